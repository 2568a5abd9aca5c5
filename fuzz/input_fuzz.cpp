// The input layer's readers of outside bytes: controller-mapping texts with mapped reads of every
// element, buffer recordings played out to their end while random numbers are drawn from the generator
// they restore, legacy frames, and saved virtual-key states run through a step of touches and a draw.
// Both forms of recording are played as a game plays them: each frame goes through the input step
// (the buffer recorder's frame from the step's hook), then the gesture recognisers over the fingers it
// holds down, with their events made into maps, and the mouse and touch built-ins of every device.
// None may crash or touch memory outside what it was given; a mapping that parses writes back as a line
// that parses again.
//
// Input: the first byte picks the reader in its two low bits, the rest is its data. A recording is
// compressed by the target as the recorder stores it, unless bit 2 is set: then the rest is the stored
// file itself, compressed bytes and all.
#include "base/console/console.h"
#include "base/numbers/random.h"
#include "input/builtins/input_builtins.h"
#include "input/gamepad/gamepad_mapping.h"
#include "input/gesture/gesture_events.h"
#include "input/input_hooks.h"
#include "input/input_state.h"
#include "input/input_step.h"
#include "input/legacy_recording.h"
#include "input/touch_points.h"
#include "input/virtual_keys.h"
#include "io/async_queue.h"
#include "io/buffer/buffer_table.h"
#include "io/input_recorder.h"
#include "runtime/registries/code_function.h"
#include "runtime/state/loaded_game.h"
#include "support/test_values.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMaxPlaybackSteps = 4096;

volatile uint32_t s_draws = 0;
volatile double s_sum = 0;

// The engine clock of the played steps: a game step apart, so that taps, drags and flicks are told apart.
int64_t s_now = 0;
constexpr int64_t kStepMicroseconds = 16667;

// A gesture event's map reads every pair, as the map the game gets would hold them.
int32_t MakeMap(const GesturePair* pairs, int32_t count, uint64_t* serial) {
    double sum = 0;
    for (int32_t i = 0; i < count; ++i)
        sum += pairs[i].second + static_cast<double>(std::strlen(pairs[i].first));
    s_sum = s_sum + sum;
    *serial = 1;
    return 0;
}

// The mouse and touch built-ins a game calls in a step: those of a device (and a button) on every device,
// then those of the mouse. Looked up once.
const char* const kDeviceBuiltins[] = {"device_mouse_x",
                                       "device_mouse_y",
                                       "device_mouse_raw_x",
                                       "device_mouse_raw_y",
                                       "device_mouse_x_to_gui",
                                       "device_mouse_y_to_gui",
                                       "device_mouse_check_button",
                                       "device_mouse_check_button_pressed",
                                       "device_mouse_check_button_released"};
const char* const kMouseBuiltins[] = {"mouse_check_button", "mouse_check_button_pressed",
                                      "mouse_check_button_released"};
std::vector<BuiltinFunctionPtr> s_deviceBuiltins, s_mouseBuiltins;

std::vector<BuiltinFunctionPtr> LookUp(const char* const* names, size_t count) {
    std::vector<BuiltinFunctionPtr> functions(count);
    for (size_t i = 0; i < count; ++i)
        if (!Function_GetById(Function_FindBuiltin(names[i]), nullptr, &functions[i], nullptr)) std::abort();
    return functions;
}

void CallInputBuiltins() {
    RValue result = testvalues::Make(RVK_UNDEFINED);
    for (int32_t device = 0; device < 10; ++device)
        for (const BuiltinFunctionPtr function : s_deviceBuiltins) {
            RValue args[2] = {testvalues::Real(device), testvalues::Real(-1)};
            function(&result, nullptr, nullptr, 2, args);
            s_sum = s_sum + result.val;
        }
    for (const BuiltinFunctionPtr function : s_mouseBuiltins) {
        RValue args[1] = {testvalues::Real(-1)};
        function(&result, nullptr, nullptr, 1, args);
        s_sum = s_sum + result.val;
    }
}

// What a game does with the state of a played step: its gestures and its mouse and touch reads.
void UseStep() {
    s_now += kStepMicroseconds;
    Gesture_ProcessTouchesAt(s_now);
    CallInputBuiltins();
}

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

// A stored recording, its bytes compressed.
void StoredRecording(const uint8_t* stored, size_t size, uint8_t recordFlags) {
    IO_Recorder_Reset();
    IO_Playback_LoadBytes(stored, static_cast<uint32_t>(size));
    IO_Playback_Start();
    // The game draws random numbers from the generator the recording restored while it plays.
    for (int32_t step = 0; step < kMaxPlaybackSteps && IO_Recorder().playing; ++step) {
        IO_StartStep();
        UseStep();
        s_draws = s_draws + Random_Next() + Random_IRandom(step + 1);
    }
    IO_Recorder_Reset();
    Gesture_FreeAll();
    // The frame's asynchronous phase delivers the playback's end event and frees its map.
    HTTP_ProcessAsync();
    // The recorder's own output of the state it was left in plays back too.
    IO_Record_Start(recordFlags);
    IO_Record_Frame();
    IO_Recorder_Reset();
}

void Recording(const uint8_t* data, size_t size) {
    uLongf length = compressBound(static_cast<uLong>(size));
    std::vector<uint8_t> packed(length);
    if (compress(packed.data(), &length, data, static_cast<uLong>(size)) != Z_OK) return;
    StoredRecording(packed.data(), length, size > 0 ? data[0] & 7 : 7);
}

void LegacyFrames(const uint8_t* data, size_t size) {
    for (size_t at = 0; at < size; at += IO_LEGACY_FRAME_SIZE) {
        const size_t count = std::min<size_t>(IO_LEGACY_FRAME_SIZE, size - at);
        IO_Legacy_DecodeFrame(data + at, static_cast<int32_t>(count));
        UseStep();
        std::vector<uint8_t> frame(IO_LEGACY_FRAME_SIZE);
        IO_Legacy_EncodeFrame(frame.data());
    }
    Gesture_FreeAll();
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
    IO_SetRecorderStep(IO_Recorder_Step);
    IO_InitFunctions();
    s_deviceBuiltins = LookUp(kDeviceBuiltins, std::size(kDeviceBuiltins));
    s_mouseBuiltins = LookUp(kMouseBuiltins, std::size(kMouseBuiltins));
    // A game of the newer layout with objects that take gesture events: every finger is tracked.
    g_LoadedGame.newerLayout = true;
    GestureLink gestures;
    gestures.objectsWithGestures = [] { return 1; };
    gestures.makeMap = MakeMap;
    Gesture_SetLink(gestures);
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
        if ((data[0] & 4) != 0)
            StoredRecording(rest, count, 7);
        else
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
