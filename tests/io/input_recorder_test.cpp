// The buffer recorder: recordings of the chosen devices saved compressed into the save area, loaded
// with the random generator's state and played back over the live input until their data ends.
#include "io/input_recorder.h"

#include "base/memory/memory_manager.h"
#include "base/numbers/random.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "input/input_state.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"
#include "support/save_area_world.h"
#include "support/test_values.h"

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class InputRecorderTest : public SaveAreaWorld {
  protected:
    void SetUp() override {
        SaveAreaWorld::SetUp();
        IO_Recorder_Reset();
        g_IOState = {};
    }
    void TearDown() override {
        IO_Recorder_Reset();
        Buffer_FreeAll();
        DS_FreeAll();
        g_IOState = {};
        SaveAreaWorld::TearDown();
    }

    // The texts of "type" in the live maps that hold it.
    static std::vector<std::string> PostedTypes() {
        std::vector<std::string> types;
        int32_t highest = -1, length = 0;
        DS_CountMaps(&highest, &length);
        for (int32_t id = 0; id <= highest; ++id) {
            const CDS_Map* map = DS_MapTable.Get(id);
            if (map == nullptr) continue;
            testvalues::Held key = testvalues::Held::Text("type");
            if (const DsPair* pair = map->Find(key.get())) types.push_back(testvalues::TextOf(pair->value));
        }
        return types;
    }

    // Some state of step n: device 0 and the keyboard.
    static void StateOfStep(int n) {
        g_IOState.deviceX[0] = 10 * n;
        g_IOState.deviceY[0] = -n;
        g_IOState.mouseButton[0] = n % 3;
        g_IOState.buttons[0].held[1] = n & 1;
        g_IOState.keys.pressed['A' + n] = 1;
        g_IOState.key = 'A' + n;
        g_IOState.anyKeyPressed = 1;
        g_IOState.wheelDown[0] = 1;
    }
};

TEST_F(InputRecorderTest, ARecordingReplaysItsStepsThenZerosThenEndsWithTheEvent) {
    EXPECT_EQ(IO_Record_FrameSize(5), 3176);
    EXPECT_EQ(IO_Record_FrameSize(2), 840);
    EXPECT_EQ(IO_Record_FrameSize(0), 0);

    Random_SetSeed(1234);
    IO_Record_Start(IO_RECORD_DEVICE0 | IO_RECORD_KEYBOARD);
    std::vector<uint32_t> drawn;
    for (int i = 0; i < 5; ++i)
        drawn.push_back(Random_Next());
    const IBuffer* buffer = Buffer_GetFromIndex(IO_Recorder().recordBuffer);
    ASSERT_NE(buffer, nullptr);
    const int32_t headerEnd = buffer->position;
    std::vector<IOCurrentState> states;
    for (int n = 1; n <= 3; ++n) {
        g_IOState = {};
        StateOfStep(n);
        states.push_back(g_IOState);
        IO_Record_Frame();
        EXPECT_EQ(buffer->position - headerEnd, 3176 * n);
    }
    const int32_t bufferSize = buffer->size;
    IO_Record_Save("rec.bin");
    EXPECT_EQ(IO_Recorder().recordBuffer, -1);

    Random_SetSeed(99);
    g_IOState = {};
    const std::string log = DebugConsoleOutput([] { IO_Playback_Load("rec.bin"); });
    EXPECT_NE(log.find("Found input playback of 3 frames"), std::string::npos) << log;
    for (const uint32_t number : drawn)
        EXPECT_EQ(Random_Next(), number); // the run's random numbers repeat
    IO_Playback_Start();
    for (const IOCurrentState& want : states) {
        g_IOState = {};
        IO_Recorder_Step();
        EXPECT_EQ(g_IOState.deviceX[0], want.deviceX[0]);
        EXPECT_EQ(g_IOState.deviceY[0], want.deviceY[0]);
        EXPECT_EQ(g_IOState.mouseButton[0], want.mouseButton[0]);
        EXPECT_EQ(0, std::memcmp(&g_IOState.keys, &want.keys, sizeof want.keys));
        EXPECT_EQ(g_IOState.buttons[0].held[1], want.buttons[0].held[1]);
        EXPECT_EQ(g_IOState.anyKeyPressed, 1);
        EXPECT_EQ(g_IOState.wheelDown[0], 1);
        EXPECT_EQ(g_IOState.key, want.key);
    }
    // Then frames of the zero bytes past the data, until fewer than 16 bytes remain.
    const int32_t zeroFrames = (bufferSize - 16 - (headerEnd + 3 * 3176) + 3175) / 3176;
    for (int i = 0; i < zeroFrames; ++i) {
        StateOfStep(5);
        IO_Recorder_Step();
        ASSERT_TRUE(IO_Recorder().playing) << i;
        EXPECT_EQ(g_IOState.deviceX[0], 0);
        EXPECT_EQ(g_IOState.keys.pressed['A' + 5], 0);
    }
    EXPECT_TRUE(PostedTypes().empty());
    const std::string end = DebugConsoleOutput([] { IO_Recorder_Step(); });
    EXPECT_NE(end.find("Ending playback as we have reached the end of the buffer"), std::string::npos);
    EXPECT_FALSE(IO_Recorder().playing);
    EXPECT_EQ(PostedTypes(), std::vector<std::string>{"ReplayPlaybackStopped"});
}

TEST_F(InputRecorderTest, EachRecordingCountsOnlyItsOwnFrames) {
    auto record = [](const char* name, int frames) {
        IO_Record_Start(IO_RECORD_DEVICE0);
        for (int i = 0; i < frames; ++i)
            IO_Record_Frame();
        IO_Record_Save(name);
    };
    record("first.bin", 3);
    DebugConsoleOutput([] { IO_Playback_Load("first.bin"); });
    record("second.bin", 2);
    const std::string log = DebugConsoleOutput([] { IO_Playback_Load("second.bin"); });
    EXPECT_NE(log.find("Found input playback of 2 frames"), std::string::npos) << log;
}

// The count is a 32-bit field of the file: past INT32_MAX it wraps.
TEST_F(InputRecorderTest, TheRecordedFrameCountWrapsPastTheIntRange) {
    IO_Record_Start(IO_RECORD_DEVICE0);
    IO_Recorder().frameCount.Set(INT32_MAX);
    IO_Record_Frame();
    IO_Record_Frame();
    EXPECT_EQ(IO_Recorder().frameCount.Now(), INT32_MIN + 1);
    IO_Record_Save("wrapped.bin");
}

TEST_F(InputRecorderTest, RefusalsAreConsoleLinesOnly) {
    IO_Playback_Start();
    std::string log = DebugConsoleOutput([] { IO_Record_Start(1); });
    EXPECT_NE(log.find("Input already playing back, can't record"), std::string::npos);
    EXPECT_EQ(IO_Recorder().recordBuffer, -1);
    log = DebugConsoleOutput([] { IO_Recorder_Step(); });
    EXPECT_NE(log.find("Unable to find PlayBuffer, can't playback frame"), std::string::npos);

    IO_Recorder_Reset();
    IO_Record_Start(1);
    log = DebugConsoleOutput([] {
        IO_Record_Start(1);
        IO_Playback_Start();
        IO_Playback_Load("missing.bin");
    });
    EXPECT_NE(log.find("Input already recording, can't record"), std::string::npos);
    EXPECT_NE(log.find("Input already recording, can't playback"), std::string::npos);
    EXPECT_NE(log.find("Unable to load file unable to playback input missing.bin"), std::string::npos);
}

// A compressed file of the bytes.
std::string Compressed(const std::vector<uint8_t>& bytes) {
    uLongf length = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> packed(length);
    compress(packed.data(), &length, bytes.data(), static_cast<uLong>(bytes.size()));
    return std::string(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(length));
}

TEST_F(InputRecorderTest, AnotherVersionLeavesTheCountsAndPlaybackEndsAtOnce) {
    Write(Prefix() / "old.bin", Compressed({1, 0, 0, 0, 0, 0, 0, 0}));
    const std::string log = DebugConsoleOutput([] { IO_Playback_Load("old.bin"); });
    EXPECT_NE(log.find("Version mismatch in input playback 1 to 20817"), std::string::npos) << log;
    EXPECT_EQ(IO_Recorder().frameCount.Now(), 0);
    EXPECT_EQ(IO_Recorder().playLength, 0);
    IO_Playback_Start();
    IO_Recorder_Step();
    EXPECT_FALSE(IO_Recorder().playing);
    EXPECT_EQ(PostedTypes(), std::vector<std::string>{"ReplayPlaybackStopped"});
}

// The generator's index comes from the file: one past the state words is refused with a console line,
// leaving the generator and the counts as they were; 15, the last word, loads.
TEST_F(InputRecorderTest, AGeneratorIndexPastItsWordsIsRefused) {
    for (const uint32_t index : {16u, 0x7FFFFFFFu, 0xFFFFFFFFu, 15u}) {
        SCOPED_TRACE(index);
        IO_Recorder_Reset();
        std::vector<uint8_t> bytes(4 * 22, 0);
        const int32_t version = IO_RECORDING_VERSION, frames = 3;
        std::memcpy(bytes.data(), &version, 4);
        std::memcpy(bytes.data() + 8, &index, 4);
        std::memcpy(bytes.data() + 4 * 20, &frames, 4);
        bytes.push_back(0);
        Write(Prefix() / "index.bin", Compressed(bytes));
        Random_SetSeed(5);
        const std::string log = DebugConsoleOutput([] { IO_Playback_Load("index.bin"); });
        RandomState state;
        Random_SaveState(&state);
        if (index < 16) {
            EXPECT_EQ(state.index, index);
            EXPECT_EQ(IO_Recorder().frameCount.Now(), frames);
            continue;
        }
        EXPECT_EQ(log, "Random state index " + std::to_string(index) + " out of range in input playback\n");
        EXPECT_EQ(state.index, 0u);
        EXPECT_EQ(state.seed, 5u);
        EXPECT_EQ(IO_Recorder().frameCount.Now(), 0);
    }
}

TEST_F(InputRecorderTest, ReadsOfATruncatedRecordingStayInsideItsBuffer) {
    // A header that claims all ten devices and the keyboard, cut in the middle of its first frame.
    std::vector<uint8_t> bytes(4 * 22, 0);
    const int32_t version = IO_RECORDING_VERSION, flags = 7;
    std::memcpy(bytes.data(), &version, 4);
    std::memcpy(bytes.data() + 4 * 21, &flags, 4);
    bytes.push_back(0); // the header text
    bytes.resize(bytes.size() + 100, 0x01);
    Write(Prefix() / "cut.bin", Compressed(bytes));
    IO_Playback_Load("cut.bin");
    IO_Playback_Start();
    IO_Recorder_Step();
    EXPECT_EQ(g_IOState.deviceX[0], 0x01010101);
    EXPECT_EQ(g_IOState.deviceX[9], 0); // past the end: 0
    IO_Recorder_Step();
    EXPECT_FALSE(IO_Recorder().playing);
}

// A recording whose file cannot be written is kept and said so: saved again under a name that works,
// it is the whole recording.
TEST_F(InputRecorderTest, ARecordingTheFileRefusesIsKept) {
    IO_Record_Start(IO_RECORD_DEVICE0);
    IO_Record_Frame();
    IO_Record_Frame();
    const std::string log = DebugConsoleOutput([] { IO_Record_Save("../../outside.bin"); });
    EXPECT_NE(log.find("Unable to save recording ../../outside.bin\n"), std::string::npos) << log;
    EXPECT_GE(IO_Recorder().recordBuffer, 0);
    IO_Record_Save("kept.bin");
    EXPECT_EQ(IO_Recorder().recordBuffer, -1);
    const std::string loaded = DebugConsoleOutput([] { IO_Playback_Load("kept.bin"); });
    EXPECT_NE(loaded.find("Found input playback of 2 frames"), std::string::npos) << loaded;
}

// The compressed bytes of a recording of device 0 with the header text and frame count given.
std::string RecordingBytes(const char* text, int32_t frames) {
    std::vector<uint8_t> bytes(4 * 22, 0);
    const int32_t version = IO_RECORDING_VERSION, flags = IO_RECORD_DEVICE0;
    std::memcpy(bytes.data(), &version, 4);
    std::memcpy(bytes.data() + 4 * 20, &frames, 4);
    std::memcpy(bytes.data() + 4 * 21, &flags, 4);
    bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
    bytes.resize(bytes.size() + 84 * static_cast<size_t>(frames), 0);
    return Compressed(bytes);
}

// Bytes that are no recording leave the one playing back as it was, and say so.
TEST_F(InputRecorderTest, BytesThatDoNotDecompressKeepThePlayback) {
    Write(Prefix() / "good.bin", RecordingBytes("good", 4));
    IO_Playback_Load("good.bin");
    IO_Playback_Start();
    const int32_t playBuffer = IO_Recorder().playBuffer, playLength = IO_Recorder().playLength;
    const std::string garbage = "not a zlib stream at all";
    const std::string log = DebugConsoleOutput([&] {
        IO_Playback_LoadBytes(reinterpret_cast<const uint8_t*>(garbage.data()),
                              static_cast<uint32_t>(garbage.size()));
    });
    EXPECT_NE(log.find("Unable to decompress input playback\n"), std::string::npos) << log;
    EXPECT_EQ(IO_Recorder().playBuffer, playBuffer);
    EXPECT_EQ(IO_Recorder().playLength, playLength);
    EXPECT_EQ(IO_Recorder().frameCount.Now(), 4);
    EXPECT_STREQ(IO_Recorder().headerText, "good");
    ASSERT_NE(Buffer_GetFromIndex(IO_Recorder().playBuffer), nullptr);
    IO_Recorder_Step();
    EXPECT_TRUE(IO_Recorder().playing);
}

// A recording loaded while memory is refused at each request, muted or raised: the recorder keeps the
// header text it had or takes the new one, and a recording started afterwards writes that text.
TEST_F(InputRecorderTest, ALoadRefusedMemoryKeepsAHeaderText) {
    const std::string packed = RecordingBytes("new", 2);
    const auto* bytes = reinterpret_cast<const uint8_t*>(packed.data());
    const auto setOld = [] {
        MemoryManager_Free(IO_Recorder().headerText);
        IO_Recorder().headerText = static_cast<char*>(MemoryManager_Alloc(4, __FILE__, __LINE__, true));
        std::memcpy(IO_Recorder().headerText, "old", 4);
    };
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        setOld();
        const bool finished = heapcountdown::EachRefusalUncounted(
            [&] { IO_Playback_LoadBytes(bytes, static_cast<uint32_t>(packed.size())); },
            [&](bool) {
                ASSERT_NE(IO_Recorder().headerText, nullptr);
                const std::string text = IO_Recorder().headerText;
                EXPECT_TRUE(text == "old" || text == "new") << text;
                IO_Record_Start(IO_RECORD_DEVICE0);
                IO_Record_Save("header.bin");
                setOld();
            },
            answer);
        EXPECT_TRUE(finished);
    }
}

// A recording made while memory refuses one request at a time keeps its frames whole: every frame it
// counts plays back as it was recorded, in order; one the buffer could not grow for is left out.
TEST_F(InputRecorderTest, ARecordingRefusedMemoryKeepsWholeFrames) {
    constexpr int kFrames = 12;
    const bool finished = heapcountdown::EachSingleRefusal(
        [] {
            IO_Recorder_Reset();
            IO_Record_Start(IO_RECORD_DEVICE0 | IO_RECORD_KEYBOARD);
            for (int n = 1; n <= kFrames; ++n) {
                g_IOState = {};
                StateOfStep(n);
                IO_Record_Frame();
            }
        },
        [](bool) {
            if (IO_Recorder().recordBuffer < 0) return; // the buffer or its header was refused
            const int32_t frames = IO_Recorder().frameCount.Now();
            EXPECT_GE(frames, kFrames - 1);
            IO_Record_Save("whole.bin");
            IO_Playback_Load("whole.bin");
            IO_Playback_Start();
            int previous = 0;
            for (int i = 0; i < frames; ++i) {
                g_IOState = {};
                IO_Recorder_Step();
                const int n = g_IOState.deviceX[0] / 10;
                EXPECT_GT(n, previous) << "frame " << i;
                EXPECT_EQ(g_IOState.key, 'A' + n) << "frame " << i;
                EXPECT_EQ(g_IOState.deviceY[0], -n) << "frame " << i;
                previous = n;
            }
            IO_Recorder_Reset();
        });
    EXPECT_TRUE(finished);
}

// With errors muted, memory refused at each request of a recording, its save, its load and its playback
// is answered with the recorder's own failures, never std::bad_alloc: a save that wrote nothing keeps the
// recording, one that wrote the file lets it go.
TEST_F(InputRecorderTest, RefusalsMutedAreAnsweredByTheRecorder) {
    const std::filesystem::path file = Prefix() / "muted.bin";
    bool recorded = false;
    const bool finished = heapcountdown::EachRefusalUncounted(
        [&] {
            IO_Recorder_Reset();
            std::filesystem::remove(file);
            IO_Record_Start(IO_RECORD_DEVICE0);
            for (int n = 1; n <= 3; ++n) {
                g_IOState = {};
                StateOfStep(n);
                IO_Recorder_Step();
            }
            recorded = IO_Recorder().recordBuffer >= 0;
            IO_Record_Save("muted.bin");
            IO_Playback_Load("muted.bin");
            IO_Playback_Start();
            for (int n = 0; n < 8; ++n)
                IO_Recorder_Step();
        },
        [&](bool threw) {
            EXPECT_FALSE(threw);
            if (recorded) {
                EXPECT_EQ(std::filesystem::exists(file), IO_Recorder().recordBuffer < 0);
            }
        });
    EXPECT_TRUE(finished);
}

// A load that memory refuses leaves the playback loaded before whole (its buffer, length, counts and
// text together), or loads the new one whole.
TEST_F(InputRecorderTest, ALoadRefusedMemoryKeepsThePlaybackWhole) {
    Write(Prefix() / "old.bin", RecordingBytes("old", 4));
    const std::string packed = RecordingBytes("new", 2);
    const auto* bytes = reinterpret_cast<const uint8_t*>(packed.data());
    struct Seen {
        int32_t playBuffer, playLength, frames;
        std::string text;
    };
    const auto seen = [] {
        const InputRecorder& recorder = IO_Recorder();
        return Seen{recorder.playBuffer, recorder.playLength, recorder.frameCount.Now(),
                    recorder.headerText != nullptr ? recorder.headerText : ""};
    };
    IO_Playback_Load("old.bin");
    const Seen old = seen();
    IO_Playback_LoadBytes(bytes, static_cast<uint32_t>(packed.size()));
    const Seen loaded = seen();
    ASSERT_EQ(loaded.text, "new");
    IO_Recorder_Reset();
    const bool finished = heapcountdown::EachSingleRefusal(
        [&] {
            IO_Recorder_Reset();
            IO_Playback_Load("old.bin");
            IO_Playback_LoadBytes(bytes, static_cast<uint32_t>(packed.size()));
        },
        [&](bool) {
            const Seen now = seen();
            if (now.text.empty()) return; // the first load was refused
            const Seen& want = now.text == "new" ? loaded : old;
            EXPECT_EQ(now.playLength, want.playLength) << now.text;
            EXPECT_EQ(now.frames, want.frames) << now.text;
            const IBuffer* buffer = Buffer_GetFromIndex(now.playBuffer);
            ASSERT_NE(buffer, nullptr) << now.text;
            EXPECT_EQ(buffer->size, want.playLength) << now.text;
        });
    EXPECT_TRUE(finished);
}

} // namespace
