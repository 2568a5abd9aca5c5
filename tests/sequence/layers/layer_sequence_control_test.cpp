// The layer sequence built-ins steering the sequence instances of playing elements: pause and play
// reach the sounds the instance started, a paused head stays, and play restarts a finished instance.
#include "sequence/playback_world.h"

#include "room/builtins/layer_sequence_builtins.h"
#include "runtime/registries/code_function.h"
#include "support/builtin_by_name.h"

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
    static double Number(const char* name, double element) { return CallBuiltinNumber(name, {Real(element)}); }
};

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

} // namespace
