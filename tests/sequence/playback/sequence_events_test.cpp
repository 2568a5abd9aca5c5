// Sequence events and moments, watched through an event log: when message keys are broadcast, the
// event data map of each broadcast and its end, instances made by a handler, and moments.
#include "runtime/state/event_data.h"
#include "sequence/event_data_text.h"
#include "sequence/playback_world.h"

#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/values/script_ref.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence.h"
#include "sequence/tracks/track_keys.h"
#include "support/heap_countdown.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

using namespace seqplay;
using world::Event;

namespace {

// Plays sequences whose message and moment keys sit at chosen frames, steps them with Update and
// compares the log lines, in order, with those expected. Handlers come in two forms: the hook
// under this code, run by the listener object's event, and native entries set as methods on a
// sequence or a moment key. Both read the running broadcast through g_EventDataMap, which is -1
// between broadcasts, so a handler has to log the message while it runs. A test that needs the
// hook loads the listener object first and then creates an instance of it.
constexpr int kBroadcastCode = 1;

// Shared by the hooks and the native entries. It outlives each test, so SetUp empties it.
std::vector<std::string>& EventLog() {
    static std::vector<std::string> log;
    return log;
}

// Tests compare this count before and after a broadcast instead of expecting zero, so maps that
// are live for other reasons do not matter. The two outputs are not used.
int32_t LiveMaps() {
    int32_t highest = -1, length = 0;
    return DS_CountMaps(&highest, &length);
}

class SequenceEvents : public PlaybackWorld {
  protected:
    void SetUp() override {
        PlaybackWorld::SetUp();
        EventLog().clear();
        // Set anew for each test, which also replaces a hook of the previous test that refers to
        // that test's locals.
        world::Hooks()[kBroadcastCode] = [](CInstance* self, CInstance*) {
            EventLog().push_back(DataText("message") + "@" + std::to_string(self->id));
        };
    }

    // Loads the sequences with a listener object (Other 76 logs the message and its instance id).
    void LoadWithListener(const std::vector<SequenceInfo>& sequences) {
        // A failed assertion leaves just this helper; the calling test runs on.
        ASSERT_TRUE(Load(sequences, {world::Object("listener", -1, {Event(7, 76, kBroadcastCode)})}));
    }

    // Gives the holder's member a method that runs the native entry.
    void SetMethod(QXObjectBase* holder, const char* name, NativeEntry entry) {
        auto* method = new CScriptRef();
        // The entries passed in these tests capture nothing and reach their data through statics
        // such as the event log.
        method->nativeEntry = entry;
        method->functionName = name;
        Write(holder, name, seqtest::Value(method));
    }
};

TEST_F(SequenceEvents, MessagesFireInTheUpdateThatCrossesThem) {
    SequenceInfo first = Sequence(0, 30);
    first.messageKeyframes = {Frame(0, 0, {MessageKey({"start"})})};
    SequenceInfo last = Sequence(0, 30);
    last.messageKeyframes = {Frame(30, 0, {MessageKey({"end once"})})};
    SequenceInfo looped = Sequence(1, 30);
    looped.messageKeyframes = {Frame(30, 0, {MessageKey({"end loop"})})};
    LoadWithListener({first, last, looped});
    for (int32_t i = 0; i < 3; ++i)
        Play(i);
    m_room->CreateInstance(0, 0, 0);
    std::vector<std::string> seen;
    // Runs two updates past the end, so that a message sent a second time after the end or the
    // wrap would be seen.
    for (int update = 1; update <= 32; ++update) {
        EventLog().clear();
        Update();
        // Entries read "start@<id>"; the id is cut off and the number of the update put in front.
        for (const std::string& entry : EventLog())
            seen.push_back(std::to_string(update) + ":" + entry.substr(0, entry.find('@')));
    }
    // The first update leaves frame 0 and counts it as crossed; the thirtieth arrives at 30. The
    // looped sequence sends its end message in that same update, and not again after wrapping.
    EXPECT_EQ(seen, (std::vector<std::string>{"1:start", "30:end once", "30:end loop"}));
}

TEST_F(SequenceEvents, AWrapCollectsUpToTheEndThenFromTheStart) {
    SequenceInfo looped = Sequence(1, 30);
    looped.messageKeyframes = {Frame(0, 0, {MessageKey({"zero"})}), Frame(29.75f, 0, {MessageKey({"late"})})};
    LoadWithListener({looped});
    // One update of one frame passes 29.75, wraps at 30 and ends at 0.5, having passed 0 as well.
    InstanceOf(Play(0))->headPosition = 29.5f;
    m_room->CreateInstance(0, 0, 0);
    Update();
    ASSERT_EQ(EventLog().size(), 2u);
    // The key at 0 comes first in the list, so this order shows that messages follow the path of
    // the head and not their place in the store.
    EXPECT_EQ(EventLog()[0].substr(0, 4), "late");
    EXPECT_EQ(EventLog()[1].substr(0, 4), "zero");
}

NativeEntry LogMethod() {
    // The message is read from the map while the method runs; a map not yet in place would log "-"
    // instead.
    return [](RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
        EventLog().push_back("method " + DataText("message") + " kind " + std::to_string(self->objectKind));
    };
}

TEST_F(SequenceEvents, EachTextIsItsOwnBroadcastWithItsOwnMap) {
    SequenceInfo sequence = Sequence(0, 30);
    sequence.messageKeyframes = {Frame(0, 0, {MessageKey({"one", "two"})})};
    LoadWithListener({sequence});
    CSequenceLayerElement* element = Play(0);
    SetMethod(CSequenceManager::GetSequence(0), "event_broadcast_message", LogMethod());
    const int32_t listener = m_room->CreateInstance(0, 0, 0)->id;
    // The first broadcast's handler makes another listener: it misses that broadcast, not the next.
    int32_t made = -1;
    world::Hooks()[kBroadcastCode] = [&made, this](CInstance* self, CInstance*) {
        EventLog().push_back(DataText("message") + "@" + std::to_string(self->id) + " " +
                             DataText("event_type") + " " + DataText("element_id"));
        // The guard makes one listener only; without it, every later call would add another. The
        // entry is logged before the new instance exists.
        if (made == -1) made = m_room->CreateInstance(0, 0, 0)->id;
    };
    // Counted just before the update, so a map left over from either text would show as a
    // difference.
    const int32_t maps = LiveMaps();
    Update();
    const std::string id = std::to_string(element->id);
    // In each broadcast the sequence's own method runs before the listeners. The first has one
    // listener and the second two, which gives 2 + 3 lines.
    EXPECT_EQ(EventLog(), (std::vector<std::string>{
                              "method one kind 9",
                              "one@" + std::to_string(listener) + " sequence event " + id,
                              "method two kind 9",
                              "two@" + std::to_string(listener) + " sequence event " + id,
                              "two@" + std::to_string(made) + " sequence event " + id,
                          }));
    EXPECT_EQ(g_EventDataMap, -1);
    EXPECT_EQ(LiveMaps(), maps) << "both maps are gone";
}

// A handler that destroys the broadcast's map and makes one of its own, which takes the freed id, keeps
// it: the broadcast's end destroys only the map it made.
TEST_F(SequenceEvents, AMapAHandlerMadeUnderTheBroadcastsIdOutlivesIt) {
    SequenceInfo sequence = Sequence(0, 30);
    sequence.messageKeyframes = {Frame(0, 0, {MessageKey({"one"})})};
    LoadWithListener({sequence});
    Play(0);
    m_room->CreateInstance(0, 0, 0);
    int32_t broadcast = -1, mine = -1;
    world::Hooks()[kBroadcastCode] = [&](CInstance*, CInstance*) {
        broadcast = g_EventDataMap;
        // Frees the id while the broadcast still runs, so that the next map made can take it.
        DS_DestroyMap(broadcast);
        mine = DsMap_CreateFromPairs(1, "mine", 1.0, nullptr);
    };
    Update();
    // If the handler's map had another id, the check below would prove nothing about telling the
    // two maps apart.
    ASSERT_EQ(mine, broadcast) << "the id is taken again";
    // Ending the broadcast by its id alone would have destroyed this map, since the id is the
    // same.
    EXPECT_NE(DS_GetMap(mine), nullptr);
    // The broadcast left this map alone, so the test has to destroy it.
    DS_DestroyMap(mine);
}

// A handler that gives the key more messages each time (freeing the texts in hand) does not keep the
// broadcast going: the messages of the key when the broadcast began are sent, once each.
TEST_F(SequenceEvents, AHandlerGrowingTheKeysMessagesDoesNotExtendTheBroadcast) {
    SequenceInfo sequence = Sequence(0, 30);
    sequence.messageKeyframes = {Frame(0, 0, {MessageKey({"one", "two"})})};
    LoadWithListener({sequence});
    Play(0);
    m_room->CreateInstance(0, 0, 0);
    // The hook needs the key itself, to change its messages while they are being sent.
    auto* key = static_cast<CMessageEventKey*>(
        CSequenceManager::GetSequence(0)->messageEventStore->keys[0]->FirstKey());
    world::Hooks()[kBroadcastCode] = [key](CInstance*, CInstance*) {
        EventLog().push_back(DataText("message"));
        // A stop for the failing case: a broadcast that kept following the key would otherwise
        // never end.
        if (EventLog().size() > 10) return;
        // The key goes from 2 texts to 3 in the first call, and all of them now read "more".
        // Logging "two" next is therefore only possible if the texts were taken before any handler
        // ran.
        std::vector<const char*> texts(static_cast<size_t>(key->eventCount) + 1, "more");
        key->SetEvents(static_cast<int32_t>(texts.size()), texts.data());
    };
    Update();
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"one", "two"}));
}

// A broadcast whose event map memory refuses (each request alone answered with null, as with errors
// muted) runs no handler without its event data: the refusal goes on to the caller instead.
TEST_F(SequenceEvents, ABroadcastWhoseMapIsRefusedRunsNoHandler) {
    SequenceInfo sequence = Sequence(0, 30);
    sequence.messageKeyframes = {Frame(0, 0, {MessageKey({"one", "two"})})};
    LoadWithListener({sequence});
    Play(0);
    m_room->CreateInstance(0, 0, 0);
    int32_t handled = 0, withoutData = 0;
    world::Hooks()[kBroadcastCode] = [&](CInstance*, CInstance*) {
        ++handled;
        // Counts handlers that run with no map in place, which is the case the test rules out.
        if (g_EventDataMap < 0) ++withoutData;
    };
    Update(); // collects the key and broadcasts it; the broadcast below sends the same list again
    // One listener and two texts make two calls, which shows that the hook is reached before
    // refusals begin.
    ASSERT_EQ(handled, 2);
    int32_t refusals = 0;
    // The first function is the broadcast run under refusal; the second checks the state after a
    // run and is told whether the run threw.
    EXPECT_TRUE(heapcountdown::EachSingleRefusal([] { Sequence_BroadcastSequenceEvents(); },
                                                 [&](bool threw) {
                                                     refusals += threw ? 1 : 0;
                                                     EXPECT_EQ(withoutData, 0);
                                                     // Holds whether or not the run threw: a refused
                                                     // broadcast must not leave its id behind.
                                                     EXPECT_EQ(g_EventDataMap, -1);
                                                     // Reset so that the next run is judged by its own
                                                     // handlers.
                                                     withoutData = 0;
                                                 }));
    // At least one run must have thrown, or the checks above would never have seen a refusal reach
    // the caller.
    EXPECT_GT(refusals, 0);
}

TEST_F(SequenceEvents, ARaisingHandlerStillEndsTheBroadcast) {
    SequenceInfo sequence = Sequence(0, 30);
    sequence.messageKeyframes = {Frame(0, 0, {MessageKey({"boom"})})};
    LoadWithListener({sequence});
    Play(0);
    // The sequence's own method raises, so the exception leaves from the middle of a broadcast
    // whose map exists.
    SetMethod(
        CSequenceManager::GetSequence(0), "event_broadcast_message",
        [](RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) { Code_RaiseError("handler failed"); });
    const int32_t maps = LiveMaps();
    EXPECT_THROW(Update(), QXKVLException);
    // The exception passed through the broadcast on its way out of Update, and both the global id
    // and the map had to be cleaned up during the unwinding.
    EXPECT_EQ(g_EventDataMap, -1);
    EXPECT_EQ(LiveMaps(), maps);
}

TEST_F(SequenceEvents, MomentsRunAfterTheBroadcastsWithTheInstanceAsSelf) {
    SequenceInfo sequence = Sequence(0, 30);
    sequence.messageKeyframes = {Frame(0, 0, {MessageKey({"message"})})};
    SequenceKeyInfo moment;
    // The moment is loaded with a count of zero and gets its "event" method below, once the key
    // exists.
    moment.momentCount = 0;
    sequence.momentKeyframes = {Frame(0, 0, {moment})};
    LoadWithListener({sequence});
    CSequenceInstance* instance = InstanceOf(Play(0));
    m_room->CreateInstance(0, 0, 0);
    static CSequenceInstance* s_expected = nullptr;
    // Assigned apart from the declaration because a static is initialised once only, while a
    // repeated run of the test has a new instance.
    s_expected = instance;
    SetMethod(CSequenceManager::GetSequence(0)->momentStore->keys[0]->FirstKey(), "event",
              [](RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
                  EventLog().push_back(self == s_expected ? "moment on the instance" : "moment elsewhere");
              });
    Update();
    // Both keys sit at frame 0 and are crossed in the same update, so the order of the two lines
    // is that of the two phases, not of the frames.
    ASSERT_EQ(EventLog().size(), 2u);
    EXPECT_EQ(EventLog()[0].substr(0, 8), "message@");
    EXPECT_EQ(EventLog()[1], "moment on the instance");
}

// Logs the name of event method n (in the order of kSequenceEventNames) and whether self is the
// paused instance.
CSequenceInstance* s_paused = nullptr;
// A native entry is not told the name it was set under, so each name gets its own function through
// N.
template <int N> void NamedMethod(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    EventLog().push_back(std::string(kSequenceEventNames[N]) + (self == s_paused ? " paused" : ""));
}

TEST_F(SequenceEvents, EventMethodsRunByTheirEventForAnInstanceOrTheRoomsPlayingOnes) {
    LoadWithListener({Sequence(0, 30)});
    Play(0);
    // The first instance keeps playing and this second one is paused, so a log line tells which of
    // the two ran.
    s_paused = InstanceOf(Play(0));
    s_paused->paused = 1;
    CSequence* sequence = CSequenceManager::GetSequence(0);
    // Listed in full because a template argument must be a constant; entry i has to match name i
    // for the loop below.
    const NativeEntry methods[8] = {NamedMethod<0>, NamedMethod<1>, NamedMethod<2>, NamedMethod<3>,
                                    NamedMethod<4>, NamedMethod<5>, NamedMethod<6>, NamedMethod<7>};
    for (int32_t i = 0; i < 8; ++i)
        SetMethod(sequence, kSequenceEventNames[i], methods[i]);
    for (const auto& [type, subtype] : {std::pair{3, 1}, {3, 0}, {3, 2}, {7, 75}, {7, 76}, {0, 0}, {7, 3}})
        CSequenceManager::PerformRoomEvent(m_room.get(), type, subtype);
    // Seven events give five lines: the last two pairs run no method here. No line ends in "
    // paused", so the room's events pass over the paused instance and run once, for the playing
    // one.
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"event_step_begin", "event_step", "event_step_end",
                                                    "event_async_system", "event_broadcast_message"}));
    EventLog().clear();
    // Addressed directly, the paused instance does run its methods, step included. The pair 7, 3
    // again runs none, which leaves four lines for five events.
    for (const auto& [type, subtype] : {std::pair{0, 0}, {1, 0}, {12, 0}, {3, 0}, {7, 3}})
        CSequenceManager::PerformInstanceEvent(s_paused, type, subtype);
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"event_create paused", "event_destroy paused",
                                                    "event_clean_up paused", "event_step paused"}));
}

} // namespace
