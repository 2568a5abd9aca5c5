#include "datawin/list_chunks.h"
#include "datawin/room_chunk.h"
#include "instance/builtins/timeline_builtins.h"
#include "instance/events/event_phases.h"
#include "instance/instance_world.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/script_ref.h"
#include "script/code/code.h"
#include "script/code/script_table.h"
#include "support/builtin_by_name.h"
#include "support/byte_code_scripts.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"

using world::Entry;
using world::Object;

namespace {

// A built-in that logs the instance it runs for.
void Mark(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    // The cast needs a self that is a CInstance, as it is for a moment's script. The entry starts
    // with a word, not a number, so tests using Mark read the log directly: std::stoi in Phase
    // would throw on it.
    world::Log().push_back("mark " + std::to_string(static_cast<CInstance*>(self)->id));
    result->kind = RVK_NUMBER;
    result->val = 1;
}

class TimeLineTest : public InstanceWorld {
  protected:
    // The built-ins are registered anew for each test because TearDown frees the function table
    // they are found in by name.
    void SetUp() override {
        InstanceWorld::SetUp();
        TimeLine_InitFunctions();
    }
    void TearDown() override {
        Function_FreeTable();
        InstanceWorld::TearDown();
    }

    // Writes the time lines as a TMLN chunk and reads it back; false when the reader refused it.
    bool LoadTimeLines(const std::vector<TimeLineInfo>& lines) {
        CDataWinWriter writer;
        DataWin_WriteTimeLines(writer, lines);
        m_lines = DataWin_ToImage(writer.Finish());
        CDataReader body = world::ChunkBody(*m_lines, "TMLN");
        TimeLine_Load(body);
        return !m_lines->Failed();
    }

    // An instance running time line 0 from position 0 at the given speed.
    CInstance* Runner(float speed, bool loop) {
        // ASSERT macros need a function that returns void, so a failed load is recorded here and
        // the null return lets the caller's own ASSERT_NE end the test.
        if (!LoadObjects({Object("a")})) {
            ADD_FAILURE() << "objects not loaded";
            return nullptr;
        }
        CInstance* a = Create(0);
        a->SetTimelineIndex(0);
        a->SetTimelineSpeed(speed);
        a->SetTimelineRunning(true);
        a->SetTimelineLoop(loop);
        return a;
    }

    // The codes the time-line phase runs in one step.
    static std::vector<int> Phase() {
        // Cleared first, so the result holds this step's runs and none from earlier steps.
        Log().clear();
        Event_DispatchTimeLines();
        // A log entry is the code, a colon and the instance id, so std::stoi stops at the colon
        // and keeps the code: an entry starting "2:" gives 2.
        std::vector<int> codes;
        for (const std::string& entry : Log())
            codes.push_back(std::stoi(entry));
        return codes;
    }

    // The image of the latest load, kept after LoadTimeLines returns so that a test can still read
    // its fault text.
    std::unique_ptr<CDataImage> m_lines;
};

TEST_F(TimeLineTest, TheChunkRoundTripsWithNamesMomentsAndEmptySlots) {
    // Each moment is a time and a code. The slot marked false still takes an index, which is why
    // tl_b is found at 2 and the count is 3.
    ASSERT_TRUE(
        LoadTimeLines({{true, "tl_intro", {{0, 1}, {5, 2}, {9, 3}}}, {false, "", {}}, {true, "tl_b", {}}}));
    EXPECT_EQ(TimeLine_Number(), 3);
    EXPECT_STREQ(TimeLine_GetName(0), "tl_intro");
    EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
    EXPECT_EQ(TimeLine_Find("tl_b"), 2);
    EXPECT_EQ(TimeLine_Find("tl_c"), -1);
    const CTimeLine* line = TimeLine_Data(0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Size(), 3);
    EXPECT_EQ(line->GetMomentTime(1), 5);
    // An index past the end gives time 0, and an index of -1 gives an empty action, so neither
    // counts as an error.
    EXPECT_EQ(line->GetMomentTime(3), 0);
    EXPECT_NE(line->GetMomentEvent(2).event, nullptr);
    EXPECT_TRUE(line->GetMomentEvent(-1).IsEmpty());
    // The look-ups return an index into the times 0, 5, 9. Forwards, 5 matches moment 1 itself,
    // 5.5 moves on to 2, and 10 gives the size, 3, for none; backwards, none is -1.
    EXPECT_EQ(line->FirstMomentAtOrAfter(5), 1);
    EXPECT_EQ(line->FirstMomentAtOrAfter(5.5), 2);
    EXPECT_EQ(line->FirstMomentAtOrAfter(10), 3);
    EXPECT_EQ(line->LastMomentAtOrBefore(4.9), 0);
    EXPECT_EQ(line->LastMomentAtOrBefore(-1), -1);
    EXPECT_EQ(TimeLine_Data(2)->FirstMomentAtOrAfter(3), 0);
    EXPECT_EQ(TimeLine_Data(2)->LastMomentAtOrBefore(3), -1);
}

TEST_F(TimeLineTest, AMomentOffsetOutsideTheFileIsRefusedAndLeavesNoTimeLines) {
    CDataWinWriter writer;
    writer.BeginChunk("TMLN");
    CDataWinWriter::List list = writer.BeginList(1);
    writer.EntryHere(list);
    writer.String("broken");
    // One moment follows, at time 0, whose event offset lies far beyond the end of this small
    // image.
    writer.U32(1);
    writer.I32(0);
    writer.U32(0x7FFFFFF0);
    writer.EndChunk();
    m_lines = DataWin_ToImage(writer.Finish());
    CDataReader body = world::ChunkBody(*m_lines, "TMLN");
    TimeLine_Load(body);
    EXPECT_TRUE(m_lines->Failed());
    EXPECT_EQ(TimeLine_Number(), 0);
}

// The look-ups search the times by halves, so a file must give them in ascending order; equal times pass.
TEST_F(TimeLineTest, MomentTimesThatGoBackAreRefused) {
    ASSERT_TRUE(LoadTimeLines({{true, "tl_same", {{3, 1}, {3, 2}, {7, 3}}}}));
    EXPECT_EQ(TimeLine_Data(0)->Size(), 3);
    // The first time line here is whole, yet it is dropped with the faulty one: a refused chunk
    // leaves a count of 0, not the part read so far.
    EXPECT_FALSE(LoadTimeLines({{true, "tl_fine", {{0, 1}}}, {true, "tl_back", {{0, 1}, {9, 2}, {4, 3}}}}));
    EXPECT_NE(std::string(m_lines->Fault()).find("moment 2 of a time line, at step 4, comes before"),
              std::string::npos)
        << m_lines->Fault();
    EXPECT_EQ(TimeLine_Number(), 0);
}

TEST_F(TimeLineTest, MomentBuiltinsKeepTimesSortedAndClearingShiftsLaterMoments) {
    const int32_t id = static_cast<int32_t>(CallBuiltinNumber("timeline_add"));
    EXPECT_EQ(id, 0);
    // An existing time line without moments answers 0, while a missing one answers -1, as checked
    // with id 7 below.
    EXPECT_EQ(CallBuiltinNumber("timeline_max_moment", Reals({0})), 0);
    for (double time : {10, 30, 20})
        CallBuiltin("timeline_moment_add_script", Reals({0, time, 100000 + time}));
    EXPECT_EQ(CallBuiltinNumber("timeline_size", Reals({0})), 3);
    EXPECT_EQ(CallBuiltinNumber("timeline_max_moment", Reals({0})), 30);
    const CTimeLine* line = TimeLine_Data(0);
    EXPECT_EQ(line->GetMomentTime(1), 20);
    // A moment already stands at time 20, so its script is replaced and the size stays 3.
    CallBuiltin("timeline_moment_add_script", Reals({0, 20, 100099}));
    EXPECT_EQ(CallBuiltinNumber("timeline_size", Reals({0})), 3);
    EXPECT_EQ(line->GetMomentEvent(1).scriptId, 100099);
    // A negative script id names no script: it neither adds a moment nor takes one's script away.
    CallBuiltin("timeline_moment_add_script", Reals({0, 20, -1}));
    CallBuiltin("timeline_moment_add_script", Reals({0, 40, -100000}));
    EXPECT_EQ(CallBuiltinNumber("timeline_size", Reals({0})), 3);
    EXPECT_EQ(line->GetMomentEvent(1).scriptId, 100099);

    CallBuiltin("timeline_moment_clear", Reals({0, 25})); // no moment there
    EXPECT_EQ(line->GetMomentEvent(1).scriptId, 100099);
    CallBuiltin("timeline_moment_clear", Reals({0, 20}));
    // Clearing moves the later moments down without shortening the arrays: 10, 20, 30 become 10,
    // 30, 30. The last slot keeps its time but loses its action, so the times stay in ascending
    // order.
    EXPECT_EQ(CallBuiltinNumber("timeline_size", Reals({0})), 3);
    EXPECT_EQ(line->GetMomentTime(1), 30);
    EXPECT_EQ(line->GetMomentEvent(1).scriptId, 100030);
    EXPECT_EQ(line->GetMomentTime(2), 30);
    EXPECT_TRUE(line->GetMomentEvent(2).IsEmpty());

    CallBuiltin("timeline_clear", Reals({0}));
    EXPECT_EQ(CallBuiltinNumber("timeline_size", Reals({0})), 0);
    EXPECT_EQ(CallBuiltinNumber("timeline_size", Reals({7})), -1);
    EXPECT_EQ(CallBuiltinNumber("timeline_max_moment", Reals({7})), -1);
    testvalues::Held name = CallBuiltin("timeline_get_name", Reals({0}));
    EXPECT_STREQ(RValue_StringOrEmpty(name.get()), "__newtimeline0");
}

// A moment added while memory is refused, at each of its requests in turn, is added whole or not at all:
// the actions and the times stay of one length.
TEST_F(TimeLineTest, AMomentAddedUnderARefusalKeepsActionsAndTimesOfOneLength) {
    // Built anew before each refused request, so one round's half-finished work can't reach the
    // next.
    std::unique_ptr<CTimeLine> line;
    heapcountdown::EachRefusalFrom(
        [&] {
            line = std::make_unique<CTimeLine>();
            line->AddMomentScript(10, 100010);
        },
        [&] { line->AddMomentScript(5, 100005); },
        [&](const heapcountdown::Run& run) {
            EXPECT_EQ(line->Actions().size(), line->Times().size());
            EXPECT_EQ(line->Size(), run.ending == heapcountdown::Ending::Completed ? 2 : 1);
            // Time 5 sorts before 10, so 10 is last whether the addition went through (two
            // moments) or was refused (one).
            EXPECT_EQ(line->GetMomentTime(line->Size() - 1), 10);
            line.reset();
        });
}

// Never needs to do anything: its address is what ties the method to the script.
void CompiledBody(QXObjectBase*, QXObjectBase*, RValue*, int32_t, RValue**) {}

// A method of a compiled script names that script, found through its function like method_get_index.
TEST_F(TimeLineTest, AMomentGivenAMethodRunsTheMethodsScript) {
    CDataWinWriter writer;
    const uint32_t chunk = writer.Pos();
    DataWin_WriteScripts(writer, {{"first", 3}, {"second", 4}});
    const std::vector<uint8_t> bytes = writer.Finish();
    // The body starts 8 bytes into the chunk, after the tag and the size, and its length leaves
    // out the same 8 bytes.
    ASSERT_TRUE(Script_Load(DataImage{bytes.data(), bytes.size()}, chunk + 8, writer.Pos() - chunk - 8));
    GameFunctionEntry entry{};
    entry.name = "kvl_Script_second";
    entry.script = CompiledBody;
    // The script record now points at a local variable, so the script table is freed before the
    // test returns.
    Script_GetByIndex(1)->compiledEntry = &entry;
    auto* method = new CScriptRef(); // as a method of a compiled script holds it: by its function
    method->nativeArrayEntry = CompiledBody;
    RValue value{};
    value.obj = method;
    value.kind = RVK_OBJECT;

    TimeLine_Add();
    CallBuiltin("timeline_moment_add_script", {testvalues::Real(0), testvalues::Real(5), value});
    // A script's id is 100000 plus its index, and "second" has index 1.
    EXPECT_EQ(TimeLine_Data(0)->GetMomentEvent(0).scriptId, 100001);
    delete method;
    Script_Free();
}

TEST_F(TimeLineTest, DeletingATimeLineMovesTheLaterOnesDown) {
    for (int i = 0; i < 4; ++i)
        TimeLine_Add();
    testvalues::Held deleted = CallBuiltin("timeline_delete", Reals({1}));
    EXPECT_EQ(deleted.get()->kind, RVK_BOOL);
    EXPECT_EQ(deleted.get()->val, 1);
    EXPECT_EQ(CallBuiltin("timeline_exists", Reals({1})).get()->val, 1);
    EXPECT_EQ(CallBuiltin("timeline_exists", Reals({2})).get()->val, 1);
    EXPECT_EQ(CallBuiltin("timeline_exists", Reals({3})).get()->val, 0);
    EXPECT_STREQ(TimeLine_GetName(1), "__newtimeline2");
    EXPECT_EQ(CallBuiltinNumber("timeline_add"), 4);
    EXPECT_EQ(testvalues::ErrorOf([] { CallBuiltin("timeline_delete", Reals({9})); }),
              "Trying to delete non-existing timeline.");
}

TEST_F(TimeLineTest, ForwardPlayRunsEachMomentOnceAndLoopsBackToZero) {
    ASSERT_TRUE(LoadTimeLines({{true, "tl", {{0, 1}, {1, 2}, {2, 3}}}}));
    CInstance* a = Runner(1, true);
    ASSERT_NE(a, nullptr);
    EventDispatchState during{};
    // Copied from inside the handler because the current event is back to -1 once the phase has
    // ended.
    Hook(2) = [&](CInstance*, CInstance*) { during = g_CurrentEvent; };
    EXPECT_EQ(Phase(), (std::vector<int>{1}));
    EXPECT_EQ(Phase(), (std::vector<int>{2}));
    EXPECT_EQ(during.type, 100000);
    EXPECT_EQ(during.subtype, 1);
    EXPECT_EQ(during.object, 0);
    EXPECT_EQ(g_CurrentEvent.type, -1);
    EXPECT_EQ(Phase(), (std::vector<int>{3}));
    EXPECT_EQ(a->GetTimelinePosition(), 0); // passed 2: back to 0
    EXPECT_EQ(Phase(), (std::vector<int>{1}));
}

TEST_F(TimeLineTest, SpeedZeroRunsWhatAMovedPositionPassedAndReversePlayRunsBackwards) {
    ASSERT_TRUE(LoadTimeLines({{true, "tl", {{0, 1}, {2, 2}, {4, 3}, {6, 4}}}}));
    CInstance* a = Runner(0, false);
    ASSERT_NE(a, nullptr);
    // The position jumps from 0 to 5 while the speed is 0. The next phase runs the moments in
    // between, and the one after it finds no movement and runs nothing.
    a->SetTimelinePosition(5);
    EXPECT_EQ(Phase(), (std::vector<int>{1, 2, 3})); // times 0..4
    EXPECT_TRUE(Phase().empty());
    a->SetTimelineSpeed(-2);
    a->SetTimelinePosition(6);
    // Going backwards, the lower end is left out, so the moment at 4 waits for the next step and
    // runs once, not twice.
    EXPECT_EQ(Phase(), (std::vector<int>{4})); // times in (4, 6]
    EXPECT_EQ(Phase(), (std::vector<int>{3})); // (2, 4]
    a->SetTimelineSpeed(-1.5f);
    a->SetTimelinePosition(6.5f);
    EXPECT_EQ(Phase(), (std::vector<int>{4})); // (5, 6.5]: a lower end between moments loses none
    a->SetTimelineLoop(true);
    a->SetTimelineSpeed(-2);
    a->SetTimelinePosition(1);
    EXPECT_EQ(Phase(), (std::vector<int>{1})); // (-1, 1]
    EXPECT_EQ(a->GetTimelinePosition(), 6);    // below 0: the last moment's time
}

TEST_F(TimeLineTest, StoppedRunningAndPendingRoomChangesRunNoMoment) {
    ASSERT_TRUE(LoadTimeLines({{true, "tl", {{0, 1}}}}));
    CInstance* a = Runner(1, false);
    ASSERT_NE(a, nullptr);
    // Each condition is set back before the next one is tried, so every empty phase has a single
    // cause. The last one is an index that names no time line.
    a->SetTimelineRunning(false);
    EXPECT_TRUE(Phase().empty());
    a->SetTimelineRunning(true);
    Run_PendingRoomAction = 2;
    EXPECT_TRUE(Phase().empty());
    Run_PendingRoomAction = -1;
    a->SetTimelineIndex(5);
    EXPECT_TRUE(Phase().empty());
}

TEST_F(TimeLineTest, AMomentScriptOnByteCodeRunsWithTheInstanceAsSelf) {
    Function_Add("mark", Mark, 0);
    ByteCodeScripts scripts({"call mark 0\n ret.v\n"});
    ASSERT_TRUE(scripts.Loaded());
    TimeLine_Add();
    CallBuiltin("timeline_moment_add_script", Reals({0, 0, 100000}));
    CInstance* a = Runner(1, false);
    ASSERT_NE(a, nullptr);
    // Emptied just before the phase, so the single expected entry can only come from the moment's
    // script.
    Log().clear();
    Event_DispatchTimeLines();
    EXPECT_EQ(Log(), (std::vector<std::string>{"mark " + std::to_string(a->id)}));
}

// A moment's code may clear, delete or replace the moment it runs in: its action lives until it
// returns, and the code after the call still runs.
TEST_F(TimeLineTest, AMomentThatRemovesItselfRunsToItsEnd) {
    Function_Add("mark", Mark, 0);
    // Drops the result of the removing call, then logs. The entry appears only if the code after
    // that call still runs.
    const std::string markAndReturn = " popz.v\n call mark 0\n ret.v\n";
    struct Case {
        const char* what;
        std::string call;
    };
    const Case cases[] = {
        {"timeline_clear", "push.i 0\n conv.i.v\n call timeline_clear 1\n"},
        {"timeline_delete", "push.i 0\n conv.i.v\n call timeline_delete 1\n"},
        {"timeline_moment_clear", "push.i 0\n conv.i.v\n push.i 0\n conv.i.v\n call timeline_moment_clear 2\n"},
        {"timeline_moment_add_script", "push.i 100000\n conv.i.v\n push.i 0\n conv.i.v\n push.i 0\n conv.i.v\n"
                                       " call timeline_moment_add_script 3\n"},
    };
    ASSERT_TRUE(LoadObjects({Object("a")}));
    for (const Case& c : cases) {
        ByteCodeScripts code({c.call + markAndReturn});
        ASSERT_TRUE(code.Loaded()) << c.what;
        ASSERT_TRUE(LoadTimeLines({{true, "tl", {{0, 0}}}})) << c.what;
        CInstance* a = Create(0);
        a->SetTimelineIndex(0);
        a->SetTimelineRunning(true);
        Log().clear();
        Event_DispatchTimeLines();
        EXPECT_EQ(Log(), (std::vector<std::string>{"mark " + std::to_string(a->id)})) << c.what;
        EXPECT_TRUE(TimeLine_Data(0) == nullptr || TimeLine_Data(0)->GetMomentEvent(0).event == nullptr) << c.what;
        // The instance lives on into the next case, where a running one would add a second entry
        // to the log.
        a->SetTimelineRunning(false);
    }
}

} // namespace
