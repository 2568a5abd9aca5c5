// Script errors raised where a game runs them: the report names the room of a creation code, the
// time line and moment of a time-line action, the action number of an object's code and, for byte
// code with debug information, the line and its source text; before the game data is loaded the
// report is shown and its answer decides whether the game goes on.
#include "runner/errors/error_report.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "datawin/assembler.h"
#include "datawin/debug_info.h"
#include "instance/events/timeline.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/run_pending.h"
#include "loader/game_options.h"
#include "room/room_commands.h"
#include "runner/errors/error_dialog.h"
#include "runner/errors/error_show.h"
#include "runner/game_run_world.h"
#include "runner/run/install_order.h"
#include "runner/run/run_commands.h"
#include "runner/run/run_transitions.h"
#include "runner/window/message_pump.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/errors/stack_trace.h"
#include "runtime/registries/code_variable.h"
#include "runtime/state/runner_settings.h"
#include "runtime/values/code_error.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_string.h"
#include "script/code/vm_source_lines.h"
#include "script/interpreter_world.h"
#include "script/code/debug_info.h"

using world::Event;
using world::Hooks;
using world::Object;

namespace {

// The long text of the exception that run throws ("<no exception>" when it throws none).
template <typename Run> std::string LongTextOf(Run run) {
    try {
        run();
    } catch (const QXKVLException& exception) {
        const RValue& value = exception.Value();
        if (RValue_GetKind(&value) != RVK_OBJECT || value.obj == nullptr) return "<not an object>";
        const RValue* text = value.obj->FindVariable("longMessage");
        return text != nullptr ? RValue_StringOrEmpty(text) : "<missing>";
    }
    return "<no exception>";
}

// Code 1: obj_a's Step; code 2: rm_level's creation code; code 3: tl_wave's moment at time 30.
GameInfo LevelWithWave() {
    GameInfo game;
    game.header.lastInstanceId = 100010;
    game.header.roomOrder = {0};
    game.objects = {Object("obj_a", -1, {Event(3, 0, 1)})};
    RoomInfo room;
    room.name = "rm_level";
    room.creationCode = 2;
    room.instances = {Placed(0, 100001)};
    game.rooms = {room};
    TimeLineInfo wave;
    wave.name = "tl_wave";
    wave.moments = {{10, 4}, {30, 3}};
    game.timeLines = {wave};
    return game;
}

class ErrorLocationInGame : public GameRunWorld {
  protected:
    // Every hooked code fails inside a compiled frame of the given name.
    static void FailIn(int code, const char* frameName) {
        Hooks()[code] = [frameName](CInstance* self, CInstance*) {
            StackFrameScope frame(frameName, self);
            frame.SetLine(4);
            Code_RaiseError("boom");
        };
    }
};

} // namespace

// Nothing catches an error of a creation code: the report ends the process (here without a dialog).
TEST_F(ErrorLocationInGame, ARoomsCreationCodeNamesTheRoom) {
    ASSERT_TRUE(Load(LevelWithWave()));
    ASSERT_NE(g_VariableNameMap, nullptr) << "the loaded game has its names";
    Run_Start();
    FailIn(2, "kvl_Room_rm_level_Create");
    Command_RoomGoto(0, 0);
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            g_RunnerSettings.noErrors = true;
            Run_HandleRoomChange();
            std::exit(99);
        },
        ::testing::ExitedWithCode(1),
        "FATAL ERROR in Room Creation Code for room rm_level\n\n\nboom\n\nat kvl_Room_rm_level_Create\n");
}

TEST_F(ErrorLocationInGame, AnObjectsCodeNameGivesTheActionNumber) {
    ASSERT_TRUE(Load(LevelWithWave()));
    Run_Start();
    CInstance* instance = CInstance::Find(100001);
    ASSERT_NE(instance, nullptr);
    FailIn(1, "kvl_Object_obj_a_Step_2");
    EXPECT_EQ(LongTextOf([&] { PerformEvent(instance, instance, 0, 3, 0); }),
              "ERROR in\naction number 2\nof  Step Event0\nfor object obj_a:\n\n\nboom\nat kvl_Object_obj_a_Step_2\n");
}

TEST_F(ErrorLocationInGame, ATimeLineMomentNamesTheTimeLineAndItsTime) {
    ASSERT_TRUE(Load(LevelWithWave()));
    Run_Start();
    CInstance* instance = CInstance::Find(100001);
    ASSERT_NE(instance, nullptr);
    const int32_t wave = TimeLine_Find("tl_wave");
    ASSERT_GE(wave, 0);
    FailIn(3, "kvl_Timeline_tl_wave_30");
    EXPECT_EQ(LongTextOf([&] { PerformEvent_TimeLineMoment(instance, instance, wave, 1); }),
              "ERROR in\naction number 1\nat time step30\nof time line tl_wave:\n\n\nboom\n"
              "at kvl_Timeline_tl_wave_30\n");
    EXPECT_EQ(g_CurrentTimeLine, -1) << "the moment's time line is current only while it runs";
}

// Preparing the time lines visits their moments and leaves the current event and time line as they
// were.
TEST_F(ErrorLocationInGame, PreparingTheTimeLinesLeavesTheCurrentEvent) {
    ASSERT_TRUE(Load(LevelWithWave()));
    const EventDispatchState before = g_CurrentEvent;
    EXPECT_TRUE(TimeLine_Prepare());
    EXPECT_EQ(g_CurrentTimeLine, -1);
    EXPECT_EQ(g_CurrentEvent.type, before.type);
    EXPECT_EQ(g_CurrentEvent.object, before.object);
}

namespace {

// A message box that answers Abort (2) or Ignore (3).
int g_boxAnswer = 3;
int g_boxShown = 0;
int AnsweringBox(const char*, const char*, const char* const*, int) {
    ++g_boxShown;
    return g_boxAnswer;
}

class ErrorBeforeLoading : public ::testing::Test {
  protected:
    void SetUp() override {
        Runner_InstallHooks();
        Code_Variable_FreeTables();
        saved = g_RunnerSettings;
        savedBox = g_ErrorDialogBox;
        savedEvent = g_CurrentEvent;
        g_ErrorDialogBox = AnsweringBox;
        g_Options.bits = 0;
        Reset();
    }
    void TearDown() override {
        Reset();
        g_CurrentEvent = savedEvent;
        g_ErrorDialogBox = savedBox;
        g_RunnerSettings = saved;
        RefCountedString_Release(g_ErrorLast);
        g_ErrorLast = nullptr;
    }
    static void Reset() {
        g_ErrorIgnore = false;
        g_ErrorOccurred = false;
        Run_PendingRoomAction = -1;
        Runner_ProcessMessages(); // takes a quit left posted
    }

    RunnerSettings saved;
    ErrorDialogBox savedBox = nullptr;
    EventDispatchState savedEvent{};
};

} // namespace

// Without the game's names the report cannot become an exception object: the long text is shown, the
// answer to the dialog decides, and control returns to the code that raised it.
TEST_F(ErrorBeforeLoading, TheLongTextIsShownAndTheAnswerHonoured) {
    struct Case {
        const char* name;
        int answer;
        bool ends;
    } cases[] = {{"ignored", 3, false}, {"aborted", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        g_boxAnswer = c.answer;
        g_boxShown = 0;
        g_CurrentEvent = {-1, 0, 0};
        StackFrameScope frame("kvl_Script_scr_setup", nullptr);
        testing::internal::CaptureStdout();
        EXPECT_NO_THROW(Code_RaiseError("bad %s", "start"));
        const std::string console = testing::internal::GetCapturedStdout();
        const std::string longText =
            "ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\nbad start\nat kvl_Script_scr_setup\n";
        EXPECT_EQ(console, "ERROR!!! :: " + longText + "\n");
        EXPECT_EQ(g_boxShown, 1);
        ASSERT_NE(g_ErrorLast, nullptr);
        EXPECT_EQ(std::string(g_ErrorLast->text), longText);
        EXPECT_EQ(g_ErrorIgnore, c.ends);
        EXPECT_EQ(Run_PendingRoomAction, c.ends ? -400 : -1);
    }
}

namespace {

// Byte code with debug information: line 2 of its source reads a local that was never set.
class ErrorInByteCode : public vmtest::InterpreterWorld {
  protected:
    void SetUp() override {
        InterpreterWorld::SetUp();
        Runner_InstallHooks();
    }
    void TearDown() override {
        DebugInfo_Free();
        InterpreterWorld::TearDown();
    }
};

} // namespace

// With debug information the line and its text are given, a blank line too.
TEST_F(ErrorInByteCode, TheLongTextGivesTheLineAndItsSource) {
    const AssembledCode assembled =
        DataWin_Assemble(".pos 0\n push.i 1\n conv.i.v\n popz.v\n .pos 7\n push.l.v local.3\n ret.v\n");
    CodeEntryInfo info;
    info.name = "kvl_Object_obj_a_Step_5";
    info.words = assembled.words;
    info.localsCount = 4;
    ASSERT_TRUE(codeworld::LoadGame(17, {info}));
    const struct {
        const char* source;
        const char* tail;
    } cases[] = {
        {"a = 1;\nreturn q;\n", " at kvl_Object_obj_a_Step_5 (line 2) - return q;\n"},
        // The position falls on the newline that starts the empty third line.
        {"a = 1;\n\n", " at kvl_Object_obj_a_Step_5 (line 3) - \n"},
    };
    for (const auto& c : cases) {
        VMDebugInfo_FreeLineMaps(); // the next text may take the address of the one before
        CDataWinWriter debugInfo;
        DataWin_WriteDebugInfo(debugInfo, {0}, {DataWin_DebugEntry(assembled.lines, c.source)});
        DebugInfo_Read(DataWin_ToImage(debugInfo.Finish()).release(), "game.qxdebug");
        CCode code(0);
        ASSERT_NE(code.lineInfo, nullptr);
        const EventDispatchState saved = g_CurrentEvent;
        g_CurrentEvent = {-1, 3, 0};
        const std::string longText =
            LongTextOf([&] { VM_ExecCode(&code, global, global, nullptr, nullptr, 0, nullptr); });
        g_CurrentEvent = saved;
        const std::string tail = c.tail;
        ASSERT_GE(longText.size(), tail.size()) << longText;
        EXPECT_EQ(longText.substr(longText.size() - tail.size()), tail) << longText;
        EXPECT_EQ(longText.rfind("ERROR in\naction number 5\nof  Step Event0\n", 0), 0u) << longText;
    }
}
