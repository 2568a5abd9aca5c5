// Sync groups in lock-step (the test runs the group's passes between the blocks it renders): the
// block mixing, members that wrap at their own length, the group position, commands and their
// states, refused members, a member that cannot open, and the overlay through a recording drawer.
#include "audio/builtins/audio_builtins.h"
#include "audio/device/al.h"
#include "audio/ogg/audio_sync_groups.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/sound/audio_streams.h"
#include "audio/sound/sound_table.h"
#include "base/memory/memory_manager_control.h"
#include "debug/audio_debug_overlay.h"
#include "debug/debug_overlay.h"
#include "debug/debug_overlay_draw.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"
#include "support/ogg_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Builds sync groups from small generated Oggs and checks the mixed output sample by sample, along
// with the group's states, messages, memory and overlay. A test creates a group, adds members and
// starts it; Pass then carries out the pending commands and fills the group's buffers, Render
// plays them, and Audio_Tick prints queued messages and removes failed groups. Because the tests
// call Pass themselves, they can look at the state between a command and the pass that acts on it.
constexpr int32_t kSyncGroupRate = 44100;

class SyncGroups : public oggtest::OggWorld {
  protected:
    // Sounds 0..3: mono Oggs of 6000, 10000, 20000 and 30000 frames; 4: stereo; 5: not an Ogg; 6: a WAV.
    void StartSounds() {
        for (int frames : {6000, 10000, 20000, 30000})
            oggs.push_back(oggtest::MakeOgg(1, kSyncGroupRate, frames));
        oggs.push_back(oggtest::MakeOgg(2, kSyncGroupRate, 6000));
        oggs.push_back(std::vector<uint8_t>(3000, 0x33));
        oggs.push_back(DataWin_MakeWav(1, kSyncGroupRate, 16, std::vector<uint8_t>(200)));
        std::vector<SoundInfo> sounds;
        // The generated names matter: the refusal message and the overlay text expected further
        // down contain "s4.ogg" and "s0.ogg".
        for (int i = 0; i < 7; ++i)
            sounds.push_back({false, "s" + std::to_string(i), i == 6 ? 101 : oggtest::kInMemory,
                              "s" + std::to_string(i) + ".ogg", 1.0f, 0, i});
        // The device runs at the rate of the Oggs, so no resampling comes between the decoded
        // samples and the rendered ones, and tests can compare them for equality.
        Start(sounds, oggs, kSyncGroupRate);
    }
    // Looked up afresh at each use, because a tick may remove the group; the result is then null.
    static SOggSyncGroup* Group(int32_t id) { return g_OggAudio.GetSyncGroup(id); }

    // frames in blocks of 4096, the group's pass run before each.
    std::vector<int16_t> RunGroup(int32_t id, int32_t frames) {
        std::vector<int16_t> out;
        // 40000 frames make nine full blocks and a last one of 3136. The group's own blocks are
        // 8192 frames, so a pass every 4096 frames refills a played buffer before the other one
        // runs dry.
        for (int32_t done = 0; done < frames; done += 4096) {
            Group(id)->Pass();
            const std::vector<int16_t> block = Render(std::min(4096, frames - done));
            out.insert(out.end(), block.begin(), block.end());
        }
        // The result is interleaved stereo even for mono members, which is why callers read frame
        // i at index 2 * i.
        return out;
    }

    // Kept after the start so that tests can decode the same bytes and work out the samples they
    // expect.
    std::vector<std::vector<uint8_t>> oggs;
};

TEST(SyncGroupMix, RampsTruncatesAndClamps) {
    struct Case {
        std::vector<int16_t> in, out;
        float g0, g1;
        std::vector<int16_t> expected;
    };
    // The gain at sample i of n is g0 + (g1 - g0) * i / n, so four samples from 0 to 1 get 0,
    // 0.25, 0.5 and 0.75, and g1 is left for the start of the next block. Products are cut towards
    // zero (1.5 gives 1, -1.5 gives -1), and sums are held to a symmetric range, so -40000 becomes
    // -32767 and not -32768.
    const Case cases[] = {
        {{1000, 1000, 1000, 1000}, {0, 0, 0, 0}, 0.0f, 1.0f, {0, 250, 500, 750}},
        {{3, -3}, {0, 0}, 0.5f, 0.5f, {1, -1}},
        {{10000, -10000, 5}, {30000, -30000, 7}, 1.0f, 1.0f, {32767, -32767, 12}},
    };
    for (const Case& c : cases) {
        // MixBlock adds into its output, so each case works on a copy. Its length argument is in
        // bytes, hence the size times 2.
        std::vector<int16_t> out = c.out;
        SOggSyncGroup::MixBlock(out.data(), c.in.data(), static_cast<int32_t>(c.in.size() * 2), c.g0, c.g1);
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(SyncGroups, LoopingMembersWrapAtTheirOwnLengthsInOneMix) {
    StartSounds();
    const int32_t id = Audio_CreateSyncGroup(true);
    ASSERT_EQ(id, 0);
    EXPECT_EQ(Audio_PlayInSyncGroup(id, 0), 0);
    EXPECT_EQ(Audio_PlayInSyncGroup(id, 1), 1);
    Audio_StartSyncGroup(id);
    EXPECT_TRUE(Audio_IsSyncGroupPlaying(id));
    const std::vector<int16_t> a = oggtest::Decode(oggs[0]), b = oggtest::Decode(oggs[1]);
    const std::vector<int16_t> played = RunGroup(id, 40000);
    // Each member repeats at its own length, 6000 and 10000 frames, without waiting for the longer
    // one. In 40000 frames the first wraps several times at points where the second is in
    // mid-stream, so a wrap that disturbed the other member would show as a mismatch.
    for (size_t i = 0; i < 40000; ++i) {
        const int sum = a[i % a.size()] + b[i % b.size()];
        ASSERT_EQ(played[2 * i], std::clamp(sum, -32767, 32767)) << i;
    }
    // The position is the larger member's, taken modulo its length: min(max position, max length).
    const int64_t position = Group(id)->Position();
    EXPECT_LT(position, 10000);
    EXPECT_EQ(position, std::max(Group(id)->Member(0).groupPosition, Group(id)->Member(1).groupPosition));
}

// The group's source is the default listener's whatever mask the voice played last had.
TEST_F(SyncGroups, TheGroupIsHeardAfterAVoiceOfAnotherMask) {
    StartSounds();
    const int32_t id = Audio_CreateSyncGroup(false);
    EXPECT_GE(Audio_PlayInSyncGroup(id, 0), 0);
    AudioPlayParams masked;
    // Sound 6 holds only zero samples, so the masked voice adds nothing to the mix and the group's
    // output can still be compared exactly.
    masked.InitPlain(6, 0.0f, false);
    masked.listenerMask = 2;
    ASSERT_GE(Audio_PlaySound(masked), 0);
    Audio_StartSyncGroup(id);
    const std::vector<int16_t> a = oggtest::Decode(oggs[0]);
    // 4096 frames stay within the 6000 of sound 0, so the end of the member plays no part here.
    const std::vector<int16_t> played = RunGroup(id, 4096);
    for (size_t i = 0; i < 4096; ++i)
        ASSERT_EQ(played[2 * i], a[i]) << i;
}

TEST_F(SyncGroups, ThePositionRunsTwoBlocksAheadAfterTheStart) {
    StartSounds();
    const int32_t id = Audio_CreateSyncGroup(false);
    EXPECT_GE(Audio_PlayInSyncGroup(id, 2), 0);
    EXPECT_GE(Audio_PlayInSyncGroup(id, 3), 0);
    Audio_StartSyncGroup(id);
    Group(id)->Pass();
    // The first pass fills both buffers, 2 * 8192 = 16384 frames, before anything is rendered. The
    // position therefore counts what has been mixed, not what has been heard. The expected value
    // is divided as a float to match the precision of the one returned.
    EXPECT_DOUBLE_EQ(Audio_GetSyncGroupTrackPos(id), static_cast<float>(16384) / kSyncGroupRate);
    RunGroup(id, 40000);
    // Both ended: the position stays at the longest member's length.
    EXPECT_EQ(Group(id)->Position(), 30000);
    // Members that have run out do not by themselves change the group's state to stopped.
    EXPECT_TRUE(Audio_IsSyncGroupPlaying(id));
}

TEST_F(SyncGroups, CommandsAndStates) {
    StartSounds();
    const int32_t id = Audio_CreateSyncGroup(true);
    // An unknown group gives 0 here, unlike a refused member, which gives -1, so the result alone
    // does not prove that a member was added.
    EXPECT_EQ(Audio_PlayInSyncGroup(7, 0), 0); // no such group
    EXPECT_EQ(Audio_GetSyncGroupTrackPos(7), -1.0);
    Audio_StartSyncGroup(id); // no members: nothing
    Group(id)->Pass();
    EXPECT_FALSE(Audio_IsSyncGroupPlaying(id));
    EXPECT_GE(Audio_PlayInSyncGroup(id, 0), 0);
    Audio_StartSyncGroup(id);
    Group(id)->Pass();
    Audio_PauseSyncGroup(id);
    // The state query takes a pending command into account, so a caller sees the pause at once;
    // the check after the pass shows that carrying it out does not change the answer.
    EXPECT_TRUE(Audio_IsSyncGroupPaused(id)); // before the pass
    Group(id)->Pass();
    EXPECT_TRUE(Audio_IsSyncGroupPaused(id));
    Audio_ResumeSyncGroup(id);
    Group(id)->Pass();
    // The second start is refused in Pass, but its message waits for Audio_Tick to print it. The
    // second pass and tick show that it is printed once and not repeated.
    const std::string printed = DebugConsoleOutput([&] {
        Audio_StartSyncGroup(id);
        Group(id)->Pass();
        Audio_Tick();
        Group(id)->Pass();
        Audio_Tick();
    });
    EXPECT_EQ(printed, "Error (thread index 0): OggSyncThread already playing, ignoring new play request\n");
    EXPECT_TRUE(Audio_IsSyncGroupPlaying(id));
    Audio_StopSyncGroup(id);
    EXPECT_FALSE(Audio_IsSyncGroupPlaying(id));
    Group(id)->Pass();
    EXPECT_FALSE(Audio_IsSyncGroupPlaying(id));
}

TEST_F(SyncGroups, RefusedMembers) {
    StartSounds();
    const int32_t id = Audio_CreateSyncGroup(false);
    // The first member fixes the group's format at 1 channel and 44100 Hz, and this is what the
    // stereo sound 4 is measured against below.
    ASSERT_EQ(Audio_PlayInSyncGroup(id, 0), 0);
    const struct {
        int32_t sound;
        const char* line;
    } cases[] = {
        {99, "Error: no sound exists for soundid 99\n"},
        {6, "Error: cannot play uncompressed sounds in a sync group\n"},
        {4, "Sync group member s4.ogg plays 2 channels at 44100 Hz, the group 1 channels at 44100 Hz: not "
            "adding "
            "it.\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DebugConsoleOutput([&] { EXPECT_EQ(Audio_PlayInSyncGroup(id, c.sound), -1); }), c.line);
    // Numbering goes on from 1, so the refused sounds used up no places. The same sound may be
    // added again and again; indices 1 to 31 bring the group to its limit of 32.
    for (int i = 1; i < 32; ++i)
        ASSERT_EQ(Audio_PlayInSyncGroup(id, 0), i);
    EXPECT_EQ(DebugConsoleOutput([&] { EXPECT_EQ(Audio_PlayInSyncGroup(id, 1), -1); }),
              "Too many sounds added to sync group, not adding this one.\n");
    EXPECT_EQ(Group(id)->MemberCount(), 32);
}

// A group whose memory is refused at any request, the refusal thrown, releases what it had made: its
// mixing block (the leak checker sees one left), its source and its members, and leaves no source on
// the device's free list (the sources free there are taken first, so that a new one is made).
TEST_F(SyncGroups, AGroupWhoseMemoryIsRefusedReleasesWhatItMade) {
    StartSounds();
    Audio_DestroySyncGroup(Audio_CreateSyncGroup(false)); // the group table has its storage
    std::vector<uint32_t> taken;
    for (;;) { // until a source is made anew
        uint32_t source = 0;
        const uint64_t before = MemoryManager_ThreadAllocationCount();
        alGenSources(1, &source);
        // Held until the end of the test: giving a source back here would put it on the free list,
        // and the group would then take it without requesting memory.
        taken.push_back(source);
        if (MemoryManager_ThreadAllocationCount() != before) break;
    }
    struct Refused {};
    // Throwing from the handler unwinds the creation midway, so the clean-up has to come from what
    // was already built.
    MemoryManager_SetOutOfMemoryHandler([](const char*, int) { throw Refused(); });
    // Lets `allowed` requests through and refuses the next, so each round fails one step later. If
    // creation needs N requests, rounds 0 to N - 1 fail and round N completes.
    for (int64_t allowed = 0;; ++allowed) {
        const uint64_t start = MemoryManager_ThreadAllocationCount();
        const int64_t held = MemoryManager_ThreadBlocksHeld();
        int32_t id = -1;
        MemoryManager_SetThreadHeapCountdown(allowed);
        try {
            id = Audio_CreateSyncGroup(false);
        } catch (const Refused&) {
        }
        // Lifted before the checks, since a failing expectation may itself need memory.
        MemoryManager_SetThreadHeapCountdown(-1);
        // A refused request is counted too: with 3 allowed, a difference of 4 means the fourth was
        // refused, while 3 or fewer means that creation went through and the loop can end.
        if (MemoryManager_ThreadAllocationCount() - start <= static_cast<uint64_t>(allowed)) {
            Audio_DestroySyncGroup(id);
            break;
        }
        EXPECT_EQ(id, -1);
        EXPECT_EQ(MemoryManager_ThreadBlocksHeld(), held) << "at request " << allowed;
    }
    // Removed before the test leaves, as the handler throws a type that exists only inside it.
    MemoryManager_SetOutOfMemoryHandler(nullptr);
    alDeleteSources(static_cast<int32_t>(taken.size()), taken.data());
}

// Each single request of the making of a group refused, not raised: no group, or one whose 32 members
// and own buffers are all made (a member without its buffers would stream nothing).
TEST_F(SyncGroups, AGroupWithOneRefusalIsMadeWholeOrNotAtAll) {
    StartSounds();
    Audio_DestroySyncGroup(Audio_CreateSyncGroup(false)); // the group table has its storage
    int32_t id = -1;
    bool noGroup = false;
    const bool ran = heapcountdown::EachSingleRefusal([&] { id = Audio_CreateSyncGroup(false); },
                                                      [&](bool) {
                                                          // Records that at least one refusal really prevented
                                                          // the group; otherwise the test could pass without
                                                          // ever reaching that outcome.
                                                          if (id == -1) {
                                                              noGroup = true;
                                                              return;
                                                          }
                                                          for (int32_t i = 0; i < 32; ++i) {
                                                              const SOggChannel& member = Group(id)->Member(i);
                                                              // OpenAL uses buffer name 0 for no buffer, so a
                                                              // nonzero name shows that the buffer was made.
                                                              EXPECT_NE(member.buffers[0], 0u) << i;
                                                              EXPECT_NE(member.buffers[1], 0u) << i;
                                                              EXPECT_NE(member.block, nullptr) << i;
                                                          }
                                                          Audio_DestroySyncGroup(id);
                                                          // Reset so that a later round in which creation does
                                                          // not finish is not judged by the old, destroyed
                                                          // group's id.
                                                          id = -1;
                                                      });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(noGroup);
}

TEST_F(SyncGroups, AMemberThatCannotOpenEndsTheGroupAtTheNextTick) {
    StartSounds();
    const int32_t id = Audio_CreateSyncGroup(false);
    // Adding the member succeeds because its data is not opened yet; the failure comes up in the
    // first pass after the start.
    EXPECT_GE(Audio_PlayInSyncGroup(id, 5), 0);
    Audio_StartSyncGroup(id);
    EXPECT_TRUE(Group(id)->Pass());
    // The pass only queues the error. The tick prints it and removes the group, so its id no
    // longer finds anything right afterwards.
    EXPECT_EQ(DebugConsoleOutput([] { Audio_Tick(); }),
              "Error (thread index 0): failed to open stream file!");
    EXPECT_EQ(Group(id), nullptr);
    EXPECT_EQ(Audio_CreateSyncGroup(false), id); // the slot is free again
}

TEST_F(SyncGroups, ADestroyedStreamStaysUntilItsGroupIsDestroyedEvenAfterItsMemberEnded) {
    StartSounds();
    WriteGameFile("m.ogg", oggs[0]);
    const int32_t stream = Audio_CreateStream("m.ogg");
    const int32_t id = Audio_CreateSyncGroup(false);
    ASSERT_EQ(Audio_PlayInSyncGroup(id, stream), 0);
    Audio_StartSyncGroup(id);
    // 20000 frames are well past the 6000 of the file and the group does not loop, so the member
    // has certainly ended.
    RunGroup(id, 20000);
    EXPECT_FALSE(Group(id)->Member(0).active); // played out
    // The call reports success although the stream lives on: it is only marked for removal while a
    // group member refers to it. Destroying the group drops that reference, and the following tick
    // removes the stream.
    EXPECT_EQ(Audio_DestroyStream(stream), 1);
    Audio_Tick(); // the member still names it: its gain is read here
    EXPECT_TRUE(Audio_Exists(stream));
    Audio_DestroySyncGroup(id);
    Audio_Tick();
    EXPECT_FALSE(Audio_Exists(stream));
}

TEST_F(SyncGroups, AStopClosesTheMembersAndAMemberAddedWhilePlayingJoinsAtTheNextPlay) {
    StartSounds();
    const int32_t id = Audio_CreateSyncGroup(false);
    EXPECT_GE(Audio_PlayInSyncGroup(id, 3), 0);
    Audio_StartSyncGroup(id);
    Group(id)->Pass();
    // Accepted as member 1 while the group is playing, but passes leave its decoder closed until
    // the group has been stopped and started again.
    EXPECT_GE(Audio_PlayInSyncGroup(id, 2), 0);
    RunGroup(id, 8192);
    EXPECT_TRUE(Group(id)->Member(0).decoderOpen);
    EXPECT_FALSE(Group(id)->Member(1).decoderOpen);
    Audio_StopSyncGroup(id);
    // The stop takes effect on the decoders in the pass, so this one must run before the start
    // below or the two commands would not be seen separately.
    Group(id)->Pass();
    EXPECT_FALSE(Group(id)->Member(0).decoderOpen); // a stopped group holds no decoder
    Audio_StartSyncGroup(id);
    Group(id)->Pass();
    EXPECT_TRUE(Group(id)->Member(1).decoderOpen);
    EXPECT_FALSE(Group(id)->FlushMessages());
}

TEST_F(SyncGroups, StartOffsetsAndGainsFromScriptValuesStayInRange) {
    // NaN and negative offsets become 0. 2.2e6 s would be 2.2e9 ms, more than the 2147483647 an
    // int32_t can hold, so it is capped; converting an out-of-range float to an integer is
    // undefined in C++.
    const struct {
        float seconds;
        int32_t ms;
    } offsets[] = {{std::nanf(""), 0}, {-2.0f, 0}, {1.5f, 1500}, {2.2e6f, INT32_MAX}, {1e30f, INT32_MAX}};
    for (const auto& c : offsets)
        EXPECT_EQ(Ogg_OffsetMs(c.seconds), c.ms) << c.seconds;
    std::vector<int16_t> out = {5, 5};
    const std::vector<int16_t> in = {1000, -1000};
    // A NaN gain adds nothing and leaves the samples already mixed by other members as they were.
    SOggSyncGroup::MixBlock(out.data(), in.data(), 4, std::nanf(""), std::nanf(""));
    EXPECT_EQ(out, (std::vector<int16_t>{5, 5}));
}

// The overlay's canvas while it is alive: the texts and rectangles drawn on it.
class Recorder : public DebugOverlayCanvas {
  public:
    // The canvas is global and holds a bare pointer to this object, so the destructor must clear
    // it. Tests keep each Recorder in its own block for that reason, with one alive at a time.
    Recorder() { DebugOverlay_SetCanvas(this); }
    ~Recorder() override { DebugOverlay_SetCanvas(nullptr); }
    int32_t TextWidth(const char* text, int32_t) override {
        // One unit per character makes any layout based on text width independent of a real font.
        return static_cast<int32_t>(std::string(text).size());
    }
    void PrintShadowed(float x, float y, uint32_t, uint32_t colour, const char* text) override {
        // Coordinates are cut to whole numbers and the colour is written in decimal, so 4294967295
        // in the expected lines is 0xFFFFFFFF and 4278255360 is 0xFF00FF00.
        lines.push_back(std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) +
                        " " + std::to_string(colour) + " " + text);
    }
    void FillRect(float x, float y, float w, float, uint32_t) override {
        rects.push_back(std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) +
                        " w" + std::to_string(static_cast<int>(w)));
    }
    std::vector<std::string> lines, rects;
};

TEST_F(SyncGroups, TheOverlayShowsTheDebugGroup) {
    StartSounds();
    const int32_t id = Audio_CreateSyncGroup(true);
    EXPECT_GE(Audio_PlayInSyncGroup(id, 0), 0);
    Audio_StartSyncGroup(id);
    Group(id)->Pass();
    Audio_SetSyncGroupDebug(id);
    EXPECT_EQ(g_DebugOverlayFlags, 0x20u);
    {
        Recorder drawn;
        Audio_SyncGroupDebug();
        // The 4384 in brackets is the member's position after one pass: 16384 mixed frames modulo
        // its length of 6000, which is 16384 - 2 * 6000.
        EXPECT_EQ(
            drawn.lines,
            (std::vector<std::string>{
                "10,100 4294967295 Audio Sync Count 1 Debug 0, 1 channels, 0 fails",
                "10,128 4294967295 2 buffers queued",
                "10,156 4278255360 Channel 0 : s0.ogg : 6000 bytes 1 channels 44100 hz synclen 6000 (4384)",
            }));
        EXPECT_EQ(drawn.rects, (std::vector<std::string>{"10,128 w100", "115,128 w100", "10,128 w1"}));
    }
    // No group has this id, so the overlay stops after the count line and draws no details.
    Audio_SetSyncGroupDebug(5);
    {
        Recorder missing;
        Audio_SyncGroupDebug();
        EXPECT_EQ(missing.lines, std::vector<std::string>{"10,100 4294967295 Audio Sync Count 1"});
    }
    // A negative id turns the overlay off by clearing its flag, so later tests start with none
    // set.
    Audio_SetSyncGroupDebug(-1);
    EXPECT_EQ(g_DebugOverlayFlags, 0u);
}

} // namespace
