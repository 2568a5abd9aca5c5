// The layer sequence built-ins steering the sequence instances of playing elements: pause and play
// reach the sounds the instance started, a paused head stays, and play restarts a finished instance.
#include "sequence/playback_world.h"

#include "base/memory/memory_manager_control.h"
#include "room/builtins/layer_sequence_builtins.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "runtime/gc/gc_state.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/script_ref.h"
#include "support/builtin_by_name.h"
#include "support/heap_countdown.h"

#include <climits>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

using namespace seqplay;
using testvalues::Held;
using testvalues::Real;

namespace {

class LayerSequenceControl : public PlaybackWorld {
  protected:
    void SetUp() override {
        PlaybackWorld::SetUp();
        Function_FreeTable();
        LayerSequence_InitFunctions();
    }
    void TearDown() override {
        Function_FreeTable();
        PlaybackWorld::TearDown();
    }

    static std::vector<std::string> Calls() {
        std::vector<std::string> calls = std::move(Audio().calls);
        Audio().calls.clear();
        return calls;
    }
    static double Number(const char* name, double element) {
        return CallBuiltinNumber(name, {Real(element)});
    }
};

// An element made while memory is refused at any request, raised or answered with null, is added whole
// (its instance made and listed by the room) or not at all: no element, instance or block stays behind.
TEST_F(LayerSequenceControl, AnElementRefusedMemoryAtAnyRequestIsAddedWholeOrNotAtAll) {
    ASSERT_TRUE(Load({Sequence(0, 20, {})}));
    const CLayer* layer = PlayLayer();
    Held name = Held::Text("play");
    std::vector<RValue> args = {*name.get(), Real(0), Real(0), Real(0)};
    const BuiltinFunctionPtr create = BuiltinByName("layer_sequence_create");
    Held made;
    const auto call = [&] {
        made = Held();
        create(made.get(), nullptr, nullptr, 4, args.data());
    };
    // Destroys what a call made; the room's list of sequence elements gives its block back, so that
    // every call grows it.
    const auto undo = [&] {
        if (RValue_GetKind(made.get()) == RVK_NUMBER && made->val >= 0)
            CallBuiltin("layer_sequence_destroy", {Real(made->val)});
        made = Held();
        m_room->sequenceElementIds.shrink_to_fit();
        // Until the collector's own blocks settle.
        for (int64_t held = -1; held != MemoryManager_ThreadBlocksHeld();) {
            held = MemoryManager_ThreadBlocksHeld();
            GC_FullCollect();
            GC_MergeRemembered(INT32_MAX);
        }
    };
    GC_HoldThread(true); // what a collection hands over is freed by the thread that collects
    for (int i = 0; i < 2; ++i) { // the element pool, the maps and the instance table take their blocks
        call();
        undo();
    }
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        heapcountdown::EachRefusal(call,
                                   [&](const heapcountdown::Run& run) {
                                       const bool added = RValue_GetKind(made.get()) == RVK_NUMBER && made->val >= 0;
                                       if (added) {
                                           const int32_t id = static_cast<int32_t>(made->val);
                                           auto* element = static_cast<CSequenceLayerElement*>(
                                               CLayerManager::GetElementFromID(m_room.get(), id));
                                           ASSERT_NE(element, nullptr);
                                           EXPECT_NE(InstanceOf(element), nullptr);
                                           EXPECT_EQ(m_room->sequenceElementIds, std::vector<int32_t>{id});
                                       } else {
                                           EXPECT_TRUE(run.refused);
                                           EXPECT_EQ(layer->elementCount, 0);
                                           EXPECT_TRUE(m_room->sequenceElementIds.empty());
                                           EXPECT_EQ(CSequenceManager::GetInstance(0), nullptr);
                                       }
                                       undo();
                                   },
                                   answer);
    }
    GC_HoldThread(false);
}

// The clean-up method of the tests below: counts its calls, and the first destroys the layer named.
int s_cleanUps = 0;
CRoom* s_cleanUpRoom = nullptr;
int32_t s_cleanUpLayer = -1;
void DestroyingCleanUp(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    if (s_cleanUps++ == 0) CLayerManager::DestroyLayer(s_cleanUpRoom, s_cleanUpLayer);
}

TEST_F(LayerSequenceControl, PauseAndPlayReachTheInstanceAndItsSounds) {
    // Played once: 20 frames with a sound from frame 10 to its end.
    SequenceInfo sequence =
        Sequence(0, 20, {Track("KVAudioTrack", "sound", {Frame(10, 10, {Words(0, {5, 0, 0})})})});
    ASSERT_TRUE(Load({sequence}));
    PlayLayer();
    Held layer = Held::Text("play");
    const double id = CallBuiltinNumber("layer_sequence_create", {*layer.get(), Real(0), Real(0), Real(0)});
    ASSERT_GE(id, 0);
    for (int i = 0; i < 11; ++i)
        Update();
    ASSERT_EQ(Calls().front(), "play 1000 sound 5 on 100 loop");
    const double head = Number("layer_sequence_get_headpos", id);

    Number("layer_sequence_pause", id);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"pause 1000"}));
    EXPECT_EQ(Number("layer_sequence_is_paused", id), 1);
    Update();
    Update();
    EXPECT_EQ(Number("layer_sequence_get_headpos", id), head);
    EXPECT_TRUE(Calls().empty()) << "a paused instance leaves its sound paused";

    Number("layer_sequence_play", id);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"resume 1000"}));
    EXPECT_EQ(Number("layer_sequence_is_paused", id), 0);
    Update();
    EXPECT_GT(Number("layer_sequence_get_headpos", id), head);

    for (int i = 0; i < 20 && Number("layer_sequence_is_finished", id) == 0; ++i)
        Update();
    ASSERT_EQ(Number("layer_sequence_is_finished", id), 1);
    Calls();
    Number("layer_sequence_play", id); // restarts from the start, playing forwards
    EXPECT_EQ(Number("layer_sequence_is_finished", id), 0);
    EXPECT_EQ(Number("layer_sequence_get_headpos", id), 0);
    Update();
    EXPECT_GT(Number("layer_sequence_get_headpos", id), 0);
}

TEST_F(LayerSequenceControl, ACleanUpMethodThatDestroysItsOwnLayerReleasesEachElementOnce) {
    struct Route {
        const char* name;
        std::function<void(CSequenceLayerElement*)> release;
    };
    const Route routes[] = {
        {"layer_sequence_destroy",
         [](CSequenceLayerElement* first) { Number("layer_sequence_destroy", first->id); }},
        {"the room's end",
         [this](CSequenceLayerElement*) { CLayerManager::CleanRoomElements(m_room.get()); }},
    };
    ASSERT_TRUE(Load({Sequence(0, 30)}));
    auto* method = new CScriptRef();
    method->nativeEntry = DestroyingCleanUp;
    method->functionName = "event_clean_up";
    Write(CSequenceManager::GetSequence(0), "event_clean_up", seqtest::Value(method));
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        m_layer = nullptr;
        CSequenceLayerElement* first = Play(0);
        const int32_t second = Play(0)->id;
        CLayer* other = CLayerManager::AddLayer(m_room.get(), 10, "other");
        CSequenceLayerElement* elsewhere = CLayerManager::NewSequenceElement();
        elsewhere->sequenceIndex = 0;
        CLayerManager::AddNewElement(m_room.get(), other, elsewhere, true);
        s_cleanUps = 0;
        s_cleanUpRoom = m_room.get();
        s_cleanUpLayer = PlayLayer()->id;
        route.release(first);
        EXPECT_EQ(CLayerManager::GetLayerFromID(m_room.get(), s_cleanUpLayer), nullptr);
        EXPECT_EQ(CLayerManager::GetElementFromID(m_room.get(), second), nullptr);
        const bool roomEnd = std::string(route.name) == "the room's end";
        EXPECT_EQ(s_cleanUps, roomEnd ? 3 : 2) << "once per element released";
        // Each element went back to the pool once: two new ones are two records.
        CSequenceLayerElement* a = CLayerManager::NewSequenceElement();
        CSequenceLayerElement* b = CLayerManager::NewSequenceElement();
        EXPECT_NE(a, b);
        Layer_ReturnElement(a);
        Layer_ReturnElement(b);
        CLayerManager::DestroyLayer(m_room.get(), other->id);
    }
}

} // namespace
