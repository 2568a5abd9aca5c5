// The legacy recording of -record and -playback: raw frames of the whole state, read back in place of
// the window messages.
#include "fake_pads.h"
#include "input/gamepad/gamepad.h"
#include "input/gamepad/gamepad_dinput.h"
#include "input/gamepad/gamepad_slots.h"
#include "input/input_messages.h"
#include "input/keyboard_string.h"
#include "input/legacy_recording.h"
#include "input/virtual_keys.h"
#include "input_world.h"
#include "support/fake_pad_events.h"
#include "support/heap_failure.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class LegacyRecording : public InputWorld {
  protected:
    void TearDown() override {
        IO_Legacy_Close();
        std::filesystem::remove(m_path);
        InputWorld::TearDown();
    }
    static std::vector<uint8_t> Frame() {
        std::vector<uint8_t> frame(IO_LEGACY_FRAME_SIZE);
        IO_Legacy_EncodeFrame(frame.data());
        return frame;
    }
    std::string m_path = (std::filesystem::temp_directory_path() / ("hc_legacy_" + std::to_string(::getpid()))).string();
};

TEST_F(LegacyRecording, RecordingThenPlaybackReproducesEveryStep) {
    IO_Legacy_Open(m_path.c_str(), nullptr);
    ASSERT_EQ(IO_Legacy_Mode(), IOLegacyMode::Record);
    std::vector<std::vector<uint8_t>> recorded;
    auto step = [&] {
        IO_StartStep();
        recorded.push_back(Frame());
    };
    IO_OnKeyDown('Q', 0, false);
    IO_OnChar(0xE9); // é
    IO_OnMouseMove(12, 34);
    step();
    IO_OnKeyUp('Q', 0);
    IO_OnMouseDown(1, 12, 34);
    bool handled = false;
    IO_OnWheelUp(120, &handled);
    step();
    IO_OnMouseUp(1, 40, 50);
    IO_OnKeyDown('W', 0, false);
    IO_OnKeyUp('W', 0);
    step();
    IO_Legacy_Close();
    EXPECT_EQ(std::filesystem::file_size(m_path), 3u * IO_LEGACY_FRAME_SIZE);

    Restart();
    IO_Legacy_Open(m_path.c_str(), m_path.c_str()); // playback wins
    ASSERT_EQ(IO_Legacy_Mode(), IOLegacyMode::Playback);
    IO_OnKeyDown('Z', 0, false); // the messages are not consulted
    for (size_t i = 0; i < recorded.size(); ++i) {
        IO_StartStep();
        std::vector<uint8_t> played = Frame();
        std::memset(played.data() + 5130, 0, 8); // the cursor is kept apart
        std::vector<uint8_t> want = recorded[i];
        std::memset(want.data() + 5130, 0, 8);
        EXPECT_EQ(played, want) << "step " << i;
        int32_t cursor[2];
        std::memcpy(cursor, recorded[i].data() + 5130, 8); // the desktop cursor as it was recorded
        int32_t x, y;
        IO_Legacy_GetPlayedCursor(&x, &y);
        EXPECT_EQ(x, cursor[0]);
        EXPECT_EQ(y, cursor[1]);
    }
    EXPECT_EQ(IO_GetKeyboardString(), "\xC3\xA9");
    EXPECT_TRUE(IO_Key_Pressed('W') && IO_Key_Released('W')) << "a tap within one step";
    // At the end of the file the state keeps its values, apart from the cleared edges.
    IO_StartStep();
    EXPECT_FALSE(IO_Key_Pressed('W'));
    EXPECT_EQ(IO_GetDeviceX(0), 12);
    EXPECT_FALSE(IO_Key_Down('Z'));
}

TEST_F(LegacyRecording, APlayedFrameGivesItsCursorApart) {
    g_IOState.deviceX[0] = 3;
    std::vector<uint8_t> frame = Frame();
    const int32_t cursor[2] = {1234, -5};
    std::memcpy(frame.data() + 5130, cursor, 8);
    g_IOState.deviceX[0] = 9;
    IO_Legacy_DecodeFrame(frame.data(), IO_LEGACY_FRAME_SIZE);
    int32_t x, y;
    IO_Legacy_GetPlayedCursor(&x, &y);
    EXPECT_EQ(x, 1234);
    EXPECT_EQ(y, -5);
    EXPECT_EQ(g_IOState.deviceX[0], 3) << "the state is the frame's";
}

TEST_F(LegacyRecording, AShortFrameOverwritesOnlyWhatItHoldsAndTheStringStaysTerminated) {
    std::vector<uint8_t> frame(IO_LEGACY_FRAME_SIZE, 0x41);
    g_IOState.deviceX[0] = 77;
    IO_Legacy_DecodeFrame(frame.data(), 4104); // last character and the whole keyboard string
    EXPECT_EQ(g_IOState.lastChar, 0x41414141u);
    EXPECT_EQ(g_IOState.keyboardString[IO_KEYBOARD_STRING_SIZE - 2], 0x41414141u);
    EXPECT_EQ(g_IOState.keyboardString[IO_KEYBOARD_STRING_SIZE - 1], 0u);
    EXPECT_EQ(g_IOState.deviceX[0], 77);
    EXPECT_EQ(IO_GetKeyboardString().size(), 4u * 1024u); // 1024 code points of four bytes
}

TEST_F(LegacyRecording, AStreamThatDoesNotOpenLeavesTheModeOnAndReadsNothing) {
    IO_Legacy_Open(nullptr, "/nonexistent/folder/playback");
    EXPECT_EQ(IO_Legacy_Mode(), IOLegacyMode::Playback);
    IO_OnKeyDown('K', 0, false);
    IO_StartStep();
    EXPECT_FALSE(IO_Key_Down('K'));
}

// A replay reads the file alone: a pad pressed, a finger on a virtual key and the buffer recorder's
// step, all live during playback, leave every played frame as it was recorded and the pad unread.
TEST_F(LegacyRecording, LiveInputDoesNotReachAReplay) {
    IO_Legacy_Open(m_path.c_str(), nullptr);
    std::vector<std::vector<uint8_t>> recorded;
    for (int32_t key : {'A', 'B', 'C'}) {
        IO_OnKeyDown(key, 0, false);
        IO_StartStep();
        recorded.push_back(Frame());
    }
    IO_Legacy_Close();

    Restart();
    IO_Legacy_Open(nullptr, m_path.c_str());
    FakePads pads;
    FakePadEvents padEvents;
    PlatformPads_Set(&pads);
    Gamepad_LoadXInput();
    pads.xinput[0] = PadXInputState{};
    Gamepad_CreateSlots();
    Gamepad_InitDirectInput();
    ASSERT_TRUE(Gamepad_Slot(0) != nullptr && Gamepad_Slot(0)->connected);
    pads.xinput[0]->buttons = 1u << 12; // A held down from now on
    const int readsBefore = pads.xinputReads;
    IOVirtualKey* key = IO_VirtualKey_FindFree();
    ASSERT_NE(key, nullptr);
    *key = {IO_VK_ACTIVE, key->index, 0, 0, 100, 100, 100, 100, 0, 0, 'V', 0};
    static int recorderSteps;
    recorderSteps = 0;
    IO_SetRecorderStep([] { ++recorderSteps; });

    for (size_t i = 0; i <= recorded.size(); ++i) { // and one step past the end of the file
        g_IOTouchSnapshot[0] = {IO_TOUCH_MOVED, 10, 10, 0};
        IO_StartStep();
        EXPECT_FALSE(IO_Key_Pressed('V') || IO_Key_Down('V')) << "step " << i;
        if (i == recorded.size()) break;
        std::vector<uint8_t> played = Frame();
        std::vector<uint8_t> want = recorded[i];
        std::memset(played.data() + 5130, 0, 8); // the cursor is kept apart
        std::memset(want.data() + 5130, 0, 8);
        EXPECT_EQ(played, want) << "step " << i;
    }
    EXPECT_EQ(pads.xinputReads, readsBefore) << "the pads are not polled";
    EXPECT_FALSE(Gamepad_Slot(0)->IsButtonDown(Gamepad_TranslateButtonCode(0, 0x8001)));
    EXPECT_EQ(recorderSteps, 0);

    IO_SetRecorderStep(nullptr);
    Gamepad_ReleaseAll();
    PlatformPads_Set(nullptr);
}

} // namespace

// A recording whose file's path the heap refuses (unraised) opens nothing and leaves no file.
TEST_F(LegacyRecording, ARecordingWhosePathIsRefusedOpensNothing) {
    {
        const ScopedHeapFailure failing;
        EXPECT_NO_THROW(IO_Legacy_Open(m_path.c_str(), nullptr));
    }
    IO_Legacy_Close();
    EXPECT_FALSE(std::filesystem::exists(m_path));
}
