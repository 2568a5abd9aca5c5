/*
 * Exercises a ring of saved game states, along with its checksum, input records and log. Saving
 * takes the state from the listener and keeps it under its frame number; LoadFrame hands it back.
 * The tests therefore set FakeListener::state before a save and compare it after a load, while
 * liveBuffers on the same listener shows whether replaced states are freed. Failed assertions end
 * the process, so those cases run in child processes, as the log cases do.
 */
#include "rollback/backend/game_input.h"
#include "rollback/backend/sync.h"
#include "rollback/backend/sync_checksum.h"

#include "rollback/fake_listener.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(SyncChecksum, SumsSignedWordsInBlocksOf360) {
    const std::vector<uint8_t> word1234x360 = [] {
        // 361 words make 722 bytes, one word more than a full block; the 720-byte case reads just
        // the first 360. The bytes 0x34, 0x12 form the word 0x1234, low byte first.
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 361; ++i)
            bytes.insert(bytes.end(), {0x34, 0x12});
        return bytes;
    }();
    std::vector<uint8_t> max721;
    for (int i = 0; i < 360; ++i)
        max721.insert(max721.end(), {0xFF, 0x7F});
    // The odd last byte counts as 255, not as -1. After the 360 words the first sum stands at
    // 0xFF4B; adding 0xFF gives 0x1004A, and folding the carry back in gives 0x004B, the low half
    // of the expected result.
    max721.push_back(0xFF);
    const uint8_t five = 5;
    const uint8_t minusOne[] = {0xFF, 0xFF};
    struct Case {
        const char* what;
        const uint8_t* bytes;
        int32_t length;
        uint32_t sum;
    };
    // The low half of a result is the first sum, which starts at 0xFFFF. One block of 0x1234 gives
    // 0xFFFF + 360 * 0x1234 = 0x1A991F, folded to 0x1A + 0x991F = 0x9939. The word in the second
    // block then makes it 0xAB6D.
    const Case cases[] = {
        {"empty", nullptr, 0, 0xFFFFFFFFu},
        {"one byte, added once to both sums", &five, 1, 0x00050005u},
        {"word 0xFFFF read as -1", minusOne, 2, 0xFFFEFFFEu},
        {"720 bytes: one block", word1234x360.data(), 720, 0x891C9939u},
        {"722 bytes: two blocks", word1234x360.data(), 722, 0x348AAB6Du},
        {"odd tail: the first sum's fold kept whole", max721.data(), 721, 0x815F004Bu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sync_Checksum(c.bytes, c.length), c.sum) << c.what;
}

class SyncRing : public ::testing::Test {
  protected:
    void SetUp() override { sync.Init({&listener, 8, 0, 2}); }
    void TearDown() override {}

    // Must stay declared before sync: members are destroyed in reverse order, and sync frees its
    // saved states through the listener.
    FakeListener listener;
    Sync sync;
};

TEST_F(SyncRing, SavesEachFrameWithItsChecksumAndLoadsItBack) {
    listener.state = {1, 0};
    sync.SaveCurrentFrame();
    for (uint8_t frame = 1; frame <= 5; ++frame) {
        // The state has to be set before the call, because IncrementFrame steps the counter and
        // then saves what the listener holds.
        listener.state = {frame, 0, frame};
        sync.IncrementFrame();
        EXPECT_EQ(sync.GetLastSavedFrame().frame, frame);
        EXPECT_EQ(sync.GetLastSavedFrame().checksum, Sync_Checksum(listener.state.data(), 3));
    }
    sync.LoadFrame(2);
    EXPECT_EQ(listener.state, (std::vector<uint8_t>{2, 0, 2}));
    EXPECT_EQ(sync.GetCurrentFrame(), 2);
    EXPECT_EQ(sync.GetLastSavedFrameNumber(), 2);
    EXPECT_TRUE(sync.GetInputQueues().empty());
}

// Frame numbers are 32 bits wide: past INT32_MAX they wrap, and each frame keeps its own entry.
TEST_F(SyncRing, FramesPastTheEndOfTheIntRangeKeepTheirEntries) {
    sync.SetCurrentFrame(INT32_MAX - 1);
    listener.state = {1};
    sync.SaveCurrentFrame();
    // States 2, 3 and 4 are saved as frames INT32_MAX, INT32_MIN and INT32_MIN + 1.
    for (uint8_t state = 2; state <= 4; ++state) {
        listener.state = {state};
        sync.IncrementFrame();
        EXPECT_EQ(sync.GetLastSavedFrame().frame, sync.GetCurrentFrame());
    }
    EXPECT_EQ(sync.GetCurrentFrame(), INT32_MIN + 1);
    sync.LoadFrame(INT32_MAX);
    EXPECT_EQ(listener.state, std::vector<uint8_t>{2});
    EXPECT_EQ(sync.GetLastSavedFrame().frame, INT32_MAX);
}

TEST_F(SyncRing, TheTwentyThirdFrameReusesTheFirstEntryAndFreesWhatItHeld) {
    listener.state = {7};
    sync.SaveCurrentFrame();
    // Frames 0 to 22 make 23 saves of two buffers each, so a ring that did not free the replaced
    // state would hold 46 buffers instead of 44.
    for (int i = 1; i <= 22; ++i)
        sync.IncrementFrame();
    EXPECT_EQ(listener.liveBuffers, 2 * Sync::kRingLength);
    sync.LoadFrame(22);
    // Frame 22 now sits in the entry that frame 0 had, so the frame number no longer matches.
    EXPECT_EXIT(sync.LoadFrame(0), ::testing::ExitedWithCode(1),
                "Assertion: state->frame == frame @ .*\\(pid:");
}

// A state the listener could not save leaves the ring as it was: the frame counts on, the last saved
// frame and its state stay.
TEST_F(SyncRing, ARefusedSaveLeavesTheRingAsItWas) {
    listener.state = {1};
    EXPECT_TRUE(sync.SaveCurrentFrame());
    listener.state = {2};
    listener.refuseSaveAfter = 0;
    EXPECT_FALSE(sync.IncrementFrame());
    EXPECT_EQ(sync.GetCurrentFrame(), 1);
    EXPECT_EQ(sync.GetLastSavedFrameNumber(), 0);
    EXPECT_EQ(sync.GetLastSavedFrame().checksum, Sync_Checksum(std::vector<uint8_t>{1}.data(), 1));
    EXPECT_EQ(listener.liveBuffers, 2);
    sync.LoadFrame(0);
    EXPECT_EQ(listener.state, std::vector<uint8_t>{1});
}

// The inner block destroys sync before the buffers are counted. Thirty saves are more than the
// ring holds, so the count covers states replaced on the way as well as those left at the end.
TEST(SyncLifetime, FreesEverySavedStateThroughTheListener) {
    FakeListener listener;
    {
        Sync sync;
        sync.Init({&listener, 8, 3, 4});
        ASSERT_EQ(sync.GetInputQueues().size(), 3u);
        EXPECT_EQ(sync.GetInputQueues()[2].player, 2);
        EXPECT_EQ(sync.GetInputQueues()[2].ring[127].size, 4);
        listener.state = {1, 2, 3};
        for (int i = 0; i < 30; ++i)
            sync.IncrementFrame();
    }
    EXPECT_EQ(listener.liveBuffers, 0);
}

TEST(SyncAssertions, EmptyEntriesAndBadInputSizesEndTheProcessWithAnError) {
    EXPECT_EXIT(
        {
            FakeListener listener;
            Sync sync;
            sync.Init({&listener, 8, 0, 2});
            sync.LoadFrame(0);
        },
        ::testing::ExitedWithCode(1), "Assertion: state->state && state->state_size");
    GameInput record;
    EXPECT_EXIT(GameInput::Init(record, nullptr, 0), ::testing::ExitedWithCode(1), "Assertion: new_size @");
    // 31 is one byte too many: the 30 bytes used below are the largest size that passes.
    EXPECT_EXIT(GameInput::Init(record, nullptr, 31), ::testing::ExitedWithCode(1),
                "Assertion: new_size <= GAMEINPUT_MAX_BYTES");
    const uint8_t bytes[30] = {9, 8, 7};
    GameInput::Init(record, bytes, 30);
    EXPECT_EQ(record.frame, -1);
    EXPECT_EQ(record.input[2], 7);
}

// Runs in a death test's child. The switches are set before the first save, and the log file lands
// in folder because that is made the working directory. std::exit ends the child with the code the
// test expects, without running the destructors of sync and listener.
void SaveTwoFramesAndExit(const char* log, const char* file, const std::filesystem::path& folder) {
    setenv("rollback_log", log, 1);
    setenv("rollback_log_file", file, 1);
    std::filesystem::current_path(folder);
    FakeListener listener;
    listener.state = {1, 2};
    Sync sync;
    sync.Init({&listener, 8, 0, 2});
    sync.SaveCurrentFrame();
    sync.IncrementFrame();
    std::exit(0);
}

// The log's switches are read once per process: each case runs in a child of its own.
TEST(SyncLog, SavedFramesAreLoggedToTheProcessFileOnlyWhenSwitchedOn) {
    // In this style the child starts the test program afresh instead of continuing a fork, so it
    // reads the switches anew. It also runs the folder steps that stand before EXPECT_EXIT.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* log;
        const char* file;
        bool written;
    };
    for (const Case& c : {Case{"TRUE", "1", true}, Case{"0", "1", false}}) {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / (std::string("rollback-log-") + c.log);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        EXPECT_EXIT(SaveTwoFramesAndExit(c.log, c.file, folder), ::testing::ExitedWithCode(0), "");
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            EXPECT_EQ(entry.path().filename().string().rfind("log-", 0), 0u);
            std::ifstream in(entry.path());
            std::stringstream read;
            read << in.rdbuf();
            text += read.str();
        }
        if (c.written) {
            EXPECT_NE(text.find(" : === Saved frame info 0 (size: 2  checksum: "), std::string::npos) << text;
            EXPECT_NE(text.find("=== Saved frame info 1 (size: 2"), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, "");
        }
        std::filesystem::remove_all(folder);
    }
}

} // namespace
