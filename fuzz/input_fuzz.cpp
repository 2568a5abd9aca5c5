// The input layer's readers of outside bytes: controller-mapping texts with mapped reads of every
// element, buffer recordings played out to their end while random numbers are drawn from the generator
// they restore, legacy frames, and saved virtual-key states run through a step of touches and a draw.
// None may crash or touch memory outside what it was given; a mapping that parses writes back as a line
// that parses again.
//
// Input: the first byte picks the reader, the rest is its data.
#include "base/console/console.h"
#include "base/numbers/random.h"
#include "input/gamepad/gamepad_mapping.h"
#include "input/input_hooks.h"
#include "input/input_state.h"
#include "input/input_step.h"
#include "input/legacy_recording.h"
#include "input/touch_points.h"
#include "input/virtual_keys.h"
#include "io/buffer/buffer_table.h"
#include "io/input_recorder.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMaxPlaybackSteps = 4096;

volatile uint32_t s_draws = 0;

void Mappings(const uint8_t* data, size_t size) {
    Gamepad_FreeMappings();
    Gamepad_ParseMappings(reinterpret_cast<const char*>(data), size);
    float axes[8], buttons[8];
    int32_t hats[2];
    for (int32_t i = 0; i < 8; ++i) {
        // Raw axes lie in -1..1.
        axes[i] = size > 0 ? static_cast<float>(static_cast<int8_t>(data[i % size])) / 128.0f : 0;
        buttons[i] = (i & 1) ? 1.0f : 0.0f;
    }
    hats[0] = 3;
    hats[1] = 12;
    for (const GamepadMapping* m = Gamepad_FirstMapping(); m != nullptr; m = m->next) {
        for (int32_t element = 0; element < GP_ELEMENT_COUNT; ++element) {
            const float value = getMappedPadValueForMappingInput(*m, element, axes, 8, buttons, 8, hats, 2);
            if (!(value >= -1.0f && value <= 1.0f)) std::abort();
        }
        uint8_t used[8];
        Gamepad_MarkUsedButtons(*m, used, 8);
        Gamepad_MarkUsedAxes(*m, used, 8);
        const std::string line = Gamepad_WriteMapping(*m);
        std::unique_ptr<GamepadMapping> again(Gamepad_ParseMapping(line.c_str()));
        if (again == nullptr || Gamepad_WriteMapping(*again) != line) std::abort();
    }
    Gamepad_FreeMappings();
}

void Recording(const uint8_t* data, size_t size) {
    uLongf length = compressBound(static_cast<uLong>(size));
    std::vector<uint8_t> packed(length);
    if (compress(packed.data(), &length, data, static_cast<uLong>(size)) != Z_OK) return;
    IO_Recorder_Reset();
    IO_Playback_LoadBytes(packed.data(), static_cast<uint32_t>(length));
    IO_Playback_Start();
    // The game draws random numbers from the generator the recording restored while it plays.
    for (int32_t step = 0; step < kMaxPlaybackSteps && IO_Recorder().playing; ++step) {
        IO_Recorder_Step();
        s_draws = s_draws + Random_Next() + Random_IRandom(step + 1);
    }
    IO_Recorder_Reset();
    // The recorder's own output of the state it was left in plays back too.
    IO_Record_Start(size > 0 ? data[0] & 7 : 7);
    IO_Record_Frame();
    IO_Recorder_Reset();
}

void LegacyFrames(const uint8_t* data, size_t size) {
    for (size_t at = 0; at < size; at += IO_LEGACY_FRAME_SIZE) {
        const size_t count = std::min<size_t>(IO_LEGACY_FRAME_SIZE, size - at);
        IO_Legacy_DecodeFrame(data + at, static_cast<int32_t>(count));
        std::vector<uint8_t> frame(IO_LEGACY_FRAME_SIZE);
        IO_Legacy_EncodeFrame(frame.data());
    }
}

struct Reader {
    const uint8_t* data;
    size_t size, at = 0;
    template <typename T> bool Get(T* value) {
        if (at + sizeof(T) > size) return false;
        std::memcpy(value, data + at, sizeof(T));
        at += sizeof(T);
        return true;
    }
};

void VirtualKeys(const uint8_t* data, size_t size) {
    IO_VirtualKeys_Init();
    Reader reader{data, size};
    const IOStateReader state{&reader, [](void* u, int16_t* v) { return static_cast<Reader*>(u)->Get(v); },
                              [](void* u, int32_t* v) { return static_cast<Reader*>(u)->Get(v); }};
    IO_LoadVirtualKeys(state);
    for (int32_t i = 0; i < 4 && reader.at + 8 <= size; ++i) {
        int32_t xy[2];
        std::memcpy(xy, data + reader.at, 8);
        reader.at += 8;
        g_IOTouchSnapshot[i] = {IO_TOUCH_MOVED, xy[0], xy[1], static_cast<uint32_t>(i)};
    }
    IO_StartStep();
    IO_DrawVirtualKeys();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DebugConsole().SetAvailable(false);
    IO_Init();
    IOVirtualKeyDrawLink link;
    link.fillRect = [](float, float, float, float) {};
    IO_SetVirtualKeyDrawLink(link);
    IO_SetBackBufferSize([](int32_t* w, int32_t* h) { *w = 640, *h = 480; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t* rest = data + 1;
    const size_t count = size - 1;
    switch (data[0] % 4) {
    case 0:
        Mappings(rest, count);
        break;
    case 1:
        Recording(rest, count);
        break;
    case 2:
        LegacyFrames(rest, count);
        break;
    default:
        VirtualKeys(rest, count);
        break;
    }
    g_IOState = {};
    return 0;
}
