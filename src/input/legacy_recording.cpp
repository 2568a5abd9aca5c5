/*
 * Saves the current input state as one fixed-size frame per step, or replaces it from such frames.
 * One template, FrameWalk, lists the fields for both directions, so writing and reading cannot
 * disagree on the layout. The mode and the stream are separate: a failed open leaves the mode set,
 * and the step functions therefore check both.
 */
#include "input/legacy_recording.h"

#include "input/input_state.h"
#include "platform/files/platform_files.h"
#include "platform/window/display_mode.h"

#include <cstring>

namespace {

IOLegacyMode g_mode = IOLegacyMode::Off;
std::FILE* g_stream = nullptr;
// Only decoding writes this, so it keeps the last played position after the stream has ended or
// closed.
int32_t g_playedCursor[2] = {0, 0};

// Walks the fields of a frame in their order; Field copies between the frame and the state, each
// field bounded by the bytes the frame holds.
template <bool Encode> class FrameWalk {
  public:
    FrameWalk(uint8_t* frame, int32_t length) : m_frame(frame), m_length(length) {}

    // A field that crosses the end of the frame is copied in part and later ones not at all. With
    // 4110 bytes, the key at offset 4108 gets its first two bytes and the held flags at 4112 keep
    // their old values.
    void Field(void* state, int32_t size) {
        const int32_t available = m_length - m_offset;
        const int32_t count = available < 0 ? 0 : (size < available ? size : available);
        if (count > 0) {
            if constexpr (Encode)
                std::memcpy(m_frame + m_offset, state, static_cast<size_t>(count));
            else
                std::memcpy(state, m_frame + m_offset, static_cast<size_t>(count));
        }
        // Advances by the full size even when less was copied, so each field keeps its fixed
        // offset.
        m_offset += size;
    }

    // The order and sizes here are the file format: a change makes existing recordings unreadable.
    // They add up to IO_LEGACY_FRAME_SIZE: 4112 bytes up to the key, 768 of key flags, 80 of
    // button numbers, 150 of button flags, 20 of wheel flags and 16 of positions.
    void Walk(IOCurrentState& state, int32_t cursor[2]) {
        Field(&state.lastChar, 4);
        Field(state.keyboardString, 4 * IO_KEYBOARD_STRING_SIZE);
        Field(&state.lastKey, 4);
        Field(&state.key, 4);
        Field(state.keys.held, IO_KEY_COUNT);
        Field(state.keys.released, IO_KEY_COUNT);
        Field(state.keys.pressed, IO_KEY_COUNT);
        Field(state.mouseLastButton, 4 * IO_DEVICE_COUNT);
        Field(state.mouseButton, 4 * IO_DEVICE_COUNT);
        for (IOButtonFlags& buttons : state.buttons)
            Field(buttons.held, IO_BUTTON_COUNT);
        for (IOButtonFlags& buttons : state.buttons)
            Field(buttons.released, IO_BUTTON_COUNT);
        for (IOButtonFlags& buttons : state.buttons)
            Field(buttons.pressed, IO_BUTTON_COUNT);
        Field(state.wheelUp, IO_DEVICE_COUNT);
        Field(state.wheelDown, IO_DEVICE_COUNT);
        Field(cursor, 8);
        // Only device 0's position is in the frame; playback leaves those of devices 1..9 alone.
        Field(&state.deviceX[0], 4);
        Field(&state.deviceY[0], 4);
    }

  private:
    uint8_t* m_frame;
    int32_t m_length;
    int32_t m_offset = 0;
};

static_assert(sizeof(uint32_t) * IO_KEYBOARD_STRING_SIZE == 4100, "the frame holds 1025 code points");

} // namespace

void IO_Legacy_Open(const char* recordPath, const char* playbackPath) {
    // Closing first releases an earlier stream and sets the mode to Off, which is what remains
    // when both names are null.
    IO_Legacy_Close();
    if (playbackPath != nullptr) {
        g_mode = IOLegacyMode::Playback;
        g_stream = PlatformFiles_OpenStream(playbackPath, "rb");
    } else if (recordPath != nullptr) {
        g_mode = IOLegacyMode::Record;
        g_stream = PlatformFiles_OpenStream(recordPath, "w+b");
    }
    // Has to come before the first read or write on the stream.
    if (g_stream != nullptr) std::setvbuf(g_stream, nullptr, _IONBF, 0);
}

void IO_Legacy_Close() {
    if (g_stream != nullptr) std::fclose(g_stream);
    g_stream = nullptr;
    g_mode = IOLegacyMode::Off;
}

IOLegacyMode IO_Legacy_Mode() {
    return g_mode;
}

void IO_Legacy_GetPlayedCursor(int32_t* x, int32_t* y) {
    *x = g_playedCursor[0];
    *y = g_playedCursor[1];
}

void IO_Legacy_EncodeFrame(uint8_t* frame) {
    int x = 0, y = 0;
    PlatformMouse_GetDesktopPosition(&x, &y);
    int32_t cursor[2] = {x, y};
    FrameWalk<true>(frame, IO_LEGACY_FRAME_SIZE).Walk(g_IOState, cursor);
}

void IO_Legacy_DecodeFrame(const uint8_t* frame, int32_t length) {
    // The cast is harmless because the decoding walk only reads from the frame.
    FrameWalk<false>(const_cast<uint8_t*>(frame), length).Walk(g_IOState, g_playedCursor);
    // IO_GetKeyboardString runs to the first zero, so a frame without one would send it past the
    // array.
    g_IOState.keyboardString[IO_KEYBOARD_STRING_SIZE - 1] = 0;
}

void IO_Legacy_ReadStep() {
    if (g_mode != IOLegacyMode::Playback || g_stream == nullptr || std::feof(g_stream)) return;
    uint8_t frame[IO_LEGACY_FRAME_SIZE];
    const size_t got = std::fread(frame, 1, sizeof frame, g_stream);
    // A partial last frame is still applied; when nothing was read, the state stays as it was.
    if (got > 0) IO_Legacy_DecodeFrame(frame, static_cast<int32_t>(got));
}

void IO_Legacy_WriteStep() {
    if (g_mode != IOLegacyMode::Record || g_stream == nullptr) return;
    uint8_t frame[IO_LEGACY_FRAME_SIZE];
    IO_Legacy_EncodeFrame(frame);
    std::fwrite(frame, 1, sizeof frame, g_stream);
    std::fflush(g_stream);
}
