/*
 * Checks a static store of render states 0..35 and sampler states given by two indices: its dirty
 * bits, its flush and its stack of saved sets. A setter changes the current value and sets or
 * clears that value's dirty bit by comparing it with the applied one; Flush then makes the current
 * values the applied ones. The store outlives a test, so the fixture brings it back to flushed
 * defaults before and after each. Messages are checked through the debug console, which is on only
 * while a capture runs.
 */
#include "gfx/draw/render_state_manager.h"

#include "base/console/console.h"
#include "gfx/device/state_objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using RSM = RenderStateManager;

class RenderStateManagerTest : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Pops come first because each one writes a saved set over the current values; the defaults
    // then replace these, and the flush clears the dirty bits that SetDefaults raises. Tests rely
    // on starting at depth 0 with nothing dirty.
    static void Reset() {
        DebugConsole().SetAvailable(false);
        while (RSM::StackDepth() > 0)
            RSM::PopStates();
        RSM::SetDefaults();
        RSM::Flush();
    }
    // Debug console lines of f.
    template <typename F> static std::string Logged(F&& f) {
        DebugConsole().SetAvailable(true);
        testing::internal::CaptureStdout();
        f();
        const std::string out = testing::internal::GetCapturedStdout();
        DebugConsole().SetAvailable(false);
        return out;
    }
};

TEST_F(RenderStateManagerTest, DefaultsAreInPlaceAndEverythingDirty) {
    RSM::SetDefaults();
    EXPECT_NE(RSM::AnyDirty(), 0u);
    EXPECT_EQ(RSM::RenderDirtyMask(), (uint64_t{1} << 36) - 1);
    // Eight by ten sampler states make 80 slots: 64 fill the first word and the last 16 are the
    // low bits of this one, 0xffff.
    EXPECT_EQ(RSM::SamplerDirtyWord(1), 0xffffu);
    const uint32_t expected[][2] = {{2, 3},  {4, 1},           {6, 5},           {7, 6},  {9, 4},
                                    {11, 5}, {12, 1},          {18, 0x3f800000}, {23, 3}, {24, 15},
                                    {29, 8}, {31, 0xffffffff}, {34, 5},          {35, 6}};
    for (const auto& [state, value] : expected)
        EXPECT_EQ(RSM::GetRenderState(int(state)), value) << "state " << state;
    EXPECT_EQ(RSM::GetSamplerState(7, 6), 0x41800000u); // 16.0
    EXPECT_EQ(RSM::GetSamplerState(7, 8), 16u);
    EXPECT_EQ(RSM::GetSamplerState(7, 9), 2u);
    RSM::Flush();
    EXPECT_EQ(RSM::AnyDirty(), 0u);
    EXPECT_EQ(RSM::SamplerDirtyWord(0) | RSM::SamplerDirtyWord(1), 0u);
}

// A state changed and changed back before a flush is clean again; only the changed bit moves.
TEST_F(RenderStateManagerTest, SettingAStateBackToItsAppliedValueLeavesItClean) {
    RSM::SetRenderState(12, 0);
    EXPECT_EQ(RSM::RenderDirtyMask(), uint64_t{1} << 12);
    RSM::SetRenderState(12, 1);
    EXPECT_EQ(RSM::AnyDirty(), 0u);

    RSM::SetSamplerState(3, 2, 0); // slot 32
    RSM::SetSamplerState(3, 3, 0); // slot 33
    RSM::SetSamplerState(7, 9, 0); // slot 79, in the second word
    EXPECT_EQ(RSM::SamplerDirtyWord(0), (uint64_t{1} << 32) | (uint64_t{1} << 33));
    // Slot 7 x 10 + 9 = 79 is bit 79 - 64 = 15 of this word.
    EXPECT_EQ(RSM::SamplerDirtyWord(1), uint64_t{1} << 15);
    EXPECT_EQ(RSM::AnyDirty(), 1u);
    RSM::SetSamplerState(3, 3, 1);
    EXPECT_EQ(RSM::SamplerDirtyWord(0), uint64_t{1} << 32) << "only slot 33 is cleared";
    RSM::Flush();
    EXPECT_EQ(RSM::GetAppliedSamplerState(3, 2), 0u);
    EXPECT_EQ(RSM::AnyDirty(), 0u);
}

TEST_F(RenderStateManagerTest, OutOfRangeIndicesAreIgnoredOrReadAsZero) {
    RSM::SetRenderState(36, 7);
    RSM::SetRenderState(-1, 7);
    EXPECT_EQ(RSM::AnyDirty(), 0u) << "an index outside 0..35 changes nothing";
    EXPECT_EQ(RSM::GetRenderState(36), 0u);
    RSM::SetSamplerState(8, 0, 0);
    // The second index needs a check of its own: as a plain slot number, 0 x 10 + 10 would fall on
    // slot 10, the state (1, 0).
    RSM::SetSamplerState(0, 10, 0);
    EXPECT_EQ(RSM::AnyDirty(), 0u);
    EXPECT_EQ(RSM::GetSamplerState(8, 0), 0u);
    EXPECT_EQ(RSM::GetAppliedSamplerState(0, 10), 0u);
}

TEST_F(RenderStateManagerTest, FlushWritesDirtyStatesIntoTheDeviceLayer) {
    RSM::SetRenderState(6, 2);
    RSM::SetRenderState(24, 7);
    RSM::Flush();
    EXPECT_EQ(GR_D3D_GetRenderStateBlock().srcBlend, 2u);
    EXPECT_EQ(GR_D3D_GetRenderStateBlock().colourWriteMask, 7u);
    RSM::ApplyAll();
    EXPECT_EQ(RSM::AnyDirty(), 0u);
}

// State 0 has no default. SetDefaults drops the unflushed 4 and goes back to the applied 9, and
// the fixture's reset leaves that 9 in place too.
TEST_F(RenderStateManagerTest, DefaultsKeepTheAppliedValueOfStateZero) {
    RSM::SetRenderState(0, 9);
    RSM::Flush();
    RSM::SetRenderState(0, 4);
    RSM::SetDefaults();
    EXPECT_EQ(RSM::GetRenderState(0), 9u);
}

// 31 sets fit; the 32nd push reports and is lost; 31 pops restore the saved sets in turn.
TEST_F(RenderStateManagerTest, TheStackHoldsThirtyOneSets) {
    for (uint32_t i = 0; i < 31; ++i) {
        RSM::SetRenderState(10, i);
        RSM::PushStates();
    }
    EXPECT_EQ(RSM::StackDepth(), 31);
    RSM::SetRenderState(10, 31);
    EXPECT_EQ(Logged([] { RSM::PushStates(); }), "GPU state stack has run out of space\n");
    EXPECT_EQ(RSM::StackDepth(), 31);
    // The lost push saved nothing, so the top set is still the one from i = 30, not the current
    // 31.
    EXPECT_EQ(RSM::PeekPrevState(10), 30u);
    for (int i = 30; i >= 0; --i) {
        RSM::PopStates();
        EXPECT_EQ(RSM::GetRenderState(10), uint32_t(i));
    }
    EXPECT_EQ(RSM::StackDepth(), 0);
}

// A pop only marks the states that differ; an unbalanced pop re-applies the bottom entry.
TEST_F(RenderStateManagerTest, PopsMarkOnlyRealChangesAndAnEmptyPopRestoresTheBottom) {
    RSM::SetRenderState(21, 1);
    RSM::Flush();
    RSM::PushStates();
    RSM::SetRenderState(12, 0);
    RSM::SetSamplerState(2, 0, 0);
    RSM::PopStates();
    EXPECT_EQ(RSM::AnyDirty(), 0u) << "a push and pop around changes leaves nothing dirty";

    // The stack is empty, but the set saved by the push above still sits in the bottom entry with
    // state 21 at 1.
    RSM::SetRenderState(21, 0);
    EXPECT_EQ(Logged([] { RSM::PopStates(); }), "Attempting to drop below bottom of GPU state stack\n");
    EXPECT_EQ(RSM::GetRenderState(21), 1u) << "the bottom entry is applied again";
    EXPECT_EQ(RSM::StackDepth(), 0);
    uint32_t value = 1;
    EXPECT_EQ(Logged([&] { value = RSM::PeekPrevState(21); }),
              "RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
    EXPECT_EQ(value, 0u);
}

TEST_F(RenderStateManagerTest, BlendKindsInterpolationLightingAndTheDebuggerRecord) {
    // Kind, source, destination. 0 and 7 give the same pair, and the pair goes to states 6 and 7
    // as well as 34 and 35.
    const uint32_t kinds[][3] = {{1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {0, 5, 6}, {7, 5, 6}};
    for (const auto& [kind, source, destination] : kinds) {
        GR_SetBlendKind(int(kind));
        EXPECT_EQ(RSM::GetRenderState(6), source);
        EXPECT_EQ(RSM::GetRenderState(7), destination);
        EXPECT_EQ(RSM::GetRenderState(34), source);
        EXPECT_EQ(RSM::GetRenderState(35), destination);
    }
    GR_D3D_SetTexInterpolation(false);
    EXPECT_FALSE(GR_D3D_GetTexInterpolation());
    EXPECT_EQ(RSM::GetSamplerState(7, 1), 0u);
    GR_D3D_SetTexInterpolation(true);
    EXPECT_TRUE(GR_D3D_GetTexInterpolation());
    GR_SetLighting(true);
    EXPECT_EQ(RSM::GetRenderState(21), 1u);

    // State 0 is left out, so state s is at index s - 1 and 35 entries hold states 1 to 35.
    uint32_t record[35];
    EXPECT_EQ(RSM::WriteStates(record), 35);
    EXPECT_EQ(record[0], RSM::GetRenderState(1));
    EXPECT_EQ(record[20], 1u) << "state 21";
    EXPECT_EQ(record[34], RSM::GetRenderState(35));
}

} // namespace
