/*
 * Serves SDL joysticks and game controllers through the three pad interfaces and holds the pointer
 * to the installed back end. The SDL back end keeps its opened pads in a map by SDL instance id.
 * Refresh brings that map up to date with what is attached; some calls, Poll and EnumDevices among
 * them, run it first, while others answer from the map as it stands. An SDL event watch fills a
 * second map with button presses, which XInputGetState and GetDeviceState take and clear as they
 * read. Stopping deletes the back end, so a pointer to it must not be kept beyond that.
 */
#include "platform/pads/pads.h"

#include <SDL.h>

#include <algorithm>
#include <bitset>
#include <cstring>
#include <map>

namespace {

PadBackend* g_backend = nullptr;

// One attached joystick, opened while it stays attached.
struct SdlPad {
    // Belongs to the controller when one is set, otherwise opened on its own; Close depends on the
    // difference.
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr; // XInput-class pads only
    int32_t xinput = -1;                      // 0..3 while it holds an XInput index
};

// Chooses by controller type which pads are opened as controllers and can hold an XInput index.
// The rest are opened as plain joysticks, even those SDL has a controller mapping for.
bool IsXInputClass(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return false;
    const SDL_GameControllerType type = SDL_GameControllerTypeForIndex(deviceIndex);
    return type == SDL_CONTROLLER_TYPE_XBOX360 || type == SDL_CONTROLLER_TYPE_XBOXONE;
}

// Needed where an axis is negated: -(-32768) is 32768, one more than 16 bits hold, and becomes
// 32767 instead of wrapping back to -32768.
int16_t Clamp16(int32_t value) {
    return static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

void PutWord(uint8_t* state, int32_t offset, uint32_t value) {
    std::memcpy(state + offset, &value, 4);
}

class SdlPadBackend final : public PadBackend {
  public:
    // The watch holds a bare pointer to this object, so the destructor removes it before anything
    // else goes away.
    SdlPadBackend() { SDL_AddEventWatch(WatchButtons, this); }
    ~SdlPadBackend() override {
        SDL_DelEventWatch(WatchButtons, this);
        for (auto& [id, pad] : m_pads)
            Close(pad);
    }

    bool XInputGetState(int32_t index, PadXInputState* state) override {
        Refresh();
        SDL_GameController* controller = XInputController(index);
        if (controller == nullptr) return false;
        // The position in the table is the bit number in the buttons word. Bits 10 and 11 have no
        // button and are skipped in the loop below.
        static constexpr SDL_GameControllerButton kBits[16] = {
            SDL_CONTROLLER_BUTTON_DPAD_UP,      SDL_CONTROLLER_BUTTON_DPAD_DOWN,     SDL_CONTROLLER_BUTTON_DPAD_LEFT,
            SDL_CONTROLLER_BUTTON_DPAD_RIGHT,   SDL_CONTROLLER_BUTTON_START,         SDL_CONTROLLER_BUTTON_BACK,
            SDL_CONTROLLER_BUTTON_LEFTSTICK,    SDL_CONTROLLER_BUTTON_RIGHTSTICK,    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
            SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_INVALID,      SDL_CONTROLLER_BUTTON_INVALID,
            SDL_CONTROLLER_BUTTON_A,            SDL_CONTROLLER_BUTTON_B,             SDL_CONTROLLER_BUTTON_X,
            SDL_CONTROLLER_BUTTON_Y};
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
        // Taken once for the whole pad, because taking clears the record; a second take inside the
        // loop would find nothing.
        const JoystickButtons wentDown = TakeWentDown(id);
        PadXInputState read;
        for (int32_t bit = 0; bit < 16; ++bit) {
            if (kBits[bit] == SDL_CONTROLLER_BUTTON_INVALID) continue;
            // The noted presses are numbered by joystick button, so the controller button is
            // traced back through its binding. One bound to a hat or an axis has no such number
            // and counts only by its present state.
            const SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForButton(controller, kBits[bit]);
            const bool tapped = bind.bindType == SDL_CONTROLLER_BINDTYPE_BUTTON && bind.value.button >= 0 &&
                                bind.value.button < PAD_STATE_BUTTON_COUNT && wentDown[bind.value.button];
            if (tapped || SDL_GameControllerGetButton(controller, kBits[bit]))
                read.buttons = static_cast<uint16_t>(read.buttons | (1u << bit));
        }
        auto trigger = [controller](SDL_GameControllerAxis axis) {
            // Negative values count as released. The product is formed in 32 bits before dividing,
            // so 32767 gives 255 and 16384 gives 127.
            const int32_t v = std::max<int32_t>(SDL_GameControllerGetAxis(controller, axis), 0);
            return static_cast<uint8_t>(v * 255 / 32767);
        };
        read.leftTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        read.rightTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        read.thumbLX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
        read.thumbRX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX);
        // The controller's Y grows downwards; the pad's grows upwards.
        read.thumbLY = Clamp16(-static_cast<int32_t>(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY)));
        read.thumbRY = Clamp16(-static_cast<int32_t>(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY)));
        *state = read;
        return true;
    }

    bool XInputGetCapabilities(int32_t index, int32_t* subtype) override {
        if (XInputController(index) == nullptr) return false;
        *subtype = 1;
        return true;
    }

    // The rumble is asked for 1000 milliseconds, after which SDL stops it; a longer effect needs
    // the call repeated. Speeds of 0 stop it at once.
    bool XInputSetState(int32_t index, uint16_t leftMotor, uint16_t rightMotor) override {
        SDL_GameController* controller = XInputController(index);
        return controller != nullptr && SDL_GameControllerRumble(controller, leftMotor, rightMotor, 1000) == 0;
    }

    bool EnumDevices(std::vector<PadDeviceInfo>* devices) override {
        Refresh();
        devices->clear();
        for (auto& [id, pad] : m_pads) {
            PadDeviceInfo info;
            // The instance id fills the first bytes, where CreateDevice reads it back; the text
            // from byte 8 is only a marker, and the remaining bytes stay zero.
            std::memcpy(info.instanceGuid, &id, sizeof id);
            std::memcpy(info.instanceGuid + 8, "SDLJOY", 6);
            // The database's GUIDs leave out the checksum of the device's name in bytes 2 and 3.
            const SDL_JoystickGUID guid = SDL_JoystickGetGUID(pad.joystick);
            std::memcpy(info.productGuid, guid.data, 16);
            info.productGuid[2] = info.productGuid[3] = 0;
            const char* name = SDL_JoystickName(pad.joystick);
            info.productName = info.instanceName = name != nullptr ? name : "";
            info.hid = true;
            // The "IG_" part marks pads opened as controllers, so that the input layer can tell
            // them from the devices it should read through this interface.
            info.rawName = pad.controller != nullptr ? "\\\\?\\HID#VID&PID&IG_00" : "\\\\?\\HID#VID&PID";
            devices->push_back(info);
        }
        return true;
    }

    // The handle is a heap copy of the instance id, not a pointer to the joystick. When the pad
    // leaves, the handle stays valid memory and JoystickOf simply finds nothing for it. The caller
    // gives it back through Release.
    PadDevice CreateDevice(const uint8_t instanceGuid[16]) override {
        SDL_JoystickID id;
        std::memcpy(&id, instanceGuid, sizeof id);
        if (m_pads.find(id) == m_pads.end()) return nullptr;
        return new SDL_JoystickID(id);
    }

    // Lists axes first, then buttons, then hats, each in SDL's order. The first eight axes match
    // the eight axis words GetDeviceState fills; later ones are listed as Other and have no place
    // in the state.
    bool OpenDevice(PadDevice device, std::vector<PadObjectInfo>* objects) override {
        SDL_Joystick* joystick = JoystickOf(device);
        if (joystick == nullptr) return false;
        objects->clear();
        static constexpr PadAxisType kAxes[8] = {PadAxisType::X,  PadAxisType::Y,  PadAxisType::Z,
                                                 PadAxisType::Rx, PadAxisType::Ry, PadAxisType::Rz,
                                                 PadAxisType::Slider, PadAxisType::Slider};
        const int axes = SDL_JoystickNumAxes(joystick);
        for (int a = 0; a < axes; ++a)
            objects->push_back({PadObjectKind::Axis, a < 8 ? kAxes[a] : PadAxisType::Other});
        const int buttons = std::min(SDL_JoystickNumButtons(joystick), PAD_STATE_BUTTON_COUNT);
        for (int b = 0; b < buttons; ++b)
            objects->push_back({PadObjectKind::Button, PadAxisType::Other});
        const int hats = std::min(SDL_JoystickNumHats(joystick), 4);
        for (int h = 0; h < hats; ++h)
            objects->push_back({PadObjectKind::Pov, PadAxisType::Other});
        return true;
    }

    // Nothing needs setting, since GetDeviceState already scales to -1000..1000 without a dead
    // zone; the answer only tells whether the device is still there.
    bool SetAxisRange(PadDevice device, int32_t) override { return JoystickOf(device) != nullptr; }

    uint32_t Poll(PadDevice device) override {
        Refresh();
        return JoystickOf(device) != nullptr ? PAD_OK : PAD_DEVICE_GONE;
    }

    uint32_t Acquire(PadDevice device) override { return JoystickOf(device) != nullptr ? PAD_OK : PAD_DEVICE_GONE; }

    // Does not refresh by itself, so Poll should come first to update SDL's values and drop pads
    // that left. Reading also uses up the presses noted for this pad.
    uint32_t GetDeviceState(PadDevice device, uint8_t state[PAD_STATE_SIZE]) override {
        SDL_Joystick* joystick = JoystickOf(device);
        if (joystick == nullptr) return PAD_DEVICE_GONE;
        std::memset(state, 0, PAD_STATE_SIZE);
        const int axes = std::min(SDL_JoystickNumAxes(joystick), 8);
        for (int a = 0; a < axes; ++a) {
            // The two halves have different divisors because the raw range is uneven: 32767 gives
            // 1000 and -32768 gives exactly -1000. The offset 4 * a puts axes 6 and 7 on the
            // slider words at 24 and 28.
            const int32_t raw = SDL_JoystickGetAxis(joystick, a);
            PutWord(state, 4 * a, static_cast<uint32_t>(raw >= 0 ? raw * 1000 / 32767 : raw * 1000 / 32768));
        }
        const int hats = std::min(SDL_JoystickNumHats(joystick), 4);
        for (int h = 0; h < hats; ++h)
            PutWord(state, PAD_STATE_POV + 4 * h, PovOf(SDL_JoystickGetHat(joystick, h)));
        // The cleared state would read as 0, which means up, so each POV without a hat has to be
        // marked as centred.
        for (int h = hats; h < 4; ++h)
            PutWord(state, PAD_STATE_POV + 4 * h, 0xFFFFu);
        const JoystickButtons wentDown = TakeWentDown(SDL_JoystickInstanceID(joystick));
        const int buttons = std::min(SDL_JoystickNumButtons(joystick), PAD_STATE_BUTTON_COUNT);
        // A held button is reported as 0x80, the high bit that DirectInput uses.
        for (int b = 0; b < buttons; ++b)
            state[PAD_STATE_BUTTONS + b] = wentDown[b] || SDL_JoystickGetButton(joystick, b) ? 0x80 : 0;
        return PAD_OK;
    }

    void Release(PadDevice device) override { delete static_cast<SDL_JoystickID*>(device); }

    bool JoyGetPos(int32_t joystick) override {
        Refresh();
        return LegacyJoystick(joystick) != nullptr;
    }

    // Shifts the signed axes to start at zero: -32768 becomes 0, a centred 0 becomes 32768 and
    // 32767 becomes 65535. Buttons show only their present state here, and the noted presses are
    // left for the other two interfaces. The mask has room for 32 buttons.
    bool JoyGetPosEx(int32_t index, uint32_t* x, uint32_t* y, uint32_t* buttons) override {
        Refresh();
        SDL_Joystick* joystick = LegacyJoystick(index);
        if (joystick == nullptr) return false;
        *x = static_cast<uint32_t>(SDL_JoystickGetAxis(joystick, 0) + 32768);
        *y = static_cast<uint32_t>(SDL_JoystickGetAxis(joystick, 1) + 32768);
        *buttons = 0;
        const int count = std::min(SDL_JoystickNumButtons(joystick), 32);
        for (int b = 0; b < count; ++b)
            if (SDL_JoystickGetButton(joystick, b)) *buttons |= 1u << b;
        return true;
    }

  private:
    // SDL joins two direction bits for a diagonal, so each of the eight positions has its own
    // case. The centred hat and any other combination fall to the default.
    static uint32_t PovOf(Uint8 hat) {
        switch (hat) {
        case SDL_HAT_UP:
            return 0;
        case SDL_HAT_RIGHTUP:
            return 4500;
        case SDL_HAT_RIGHT:
            return 9000;
        case SDL_HAT_RIGHTDOWN:
            return 13500;
        case SDL_HAT_DOWN:
            return 18000;
        case SDL_HAT_LEFTDOWN:
            return 22500;
        case SDL_HAT_LEFT:
            return 27000;
        case SDL_HAT_LEFTUP:
            return 31500;
        default:
            return 0xFFFFu;
        }
    }

    using JoystickButtons = std::bitset<PAD_STATE_BUTTON_COUNT>;

    // Every button that goes down is noted until its pad is next read, which then sees it down even
    // when it came up again in between: a press shorter than a step is not lost.
    static int WatchButtons(void* self, SDL_Event* event) {
        if (event->type == SDL_JOYBUTTONDOWN && event->jbutton.button < PAD_STATE_BUTTON_COUNT)
            static_cast<SdlPadBackend*>(self)->m_wentDown[event->jbutton.which].set(event->jbutton.button);
        return 0;
    }

    // Hands over the presses noted for one pad and forgets them, so each press is reported by a
    // single read. Both interfaces draw on the same record: whichever reads a pad first gets its
    // presses.
    JoystickButtons TakeWentDown(SDL_JoystickID id) {
        const auto it = m_wentDown.find(id);
        if (it == m_wentDown.end()) return {};
        const JoystickButtons buttons = it->second;
        m_wentDown.erase(it);
        return buttons;
    }

    static void Close(SdlPad& pad) {
        // Closing the controller also lets go of the joystick that came from it, so only one of
        // the two is closed. The reset leaves no stale pointers behind.
        if (pad.controller != nullptr)
            SDL_GameControllerClose(pad.controller);
        else if (pad.joystick != nullptr)
            SDL_JoystickClose(pad.joystick);
        pad = SdlPad{};
    }

    // Opens the joysticks that arrived, closes those that left, and gives each XInput-class pad the
    // lowest free XInput index, which it keeps while it stays attached.
    void Refresh() {
        // Updates SDL's view of the devices before the attachment checks. Pads that left are
        // dropped before new ones are added, so their XInput index is free again: if pad 0 of two
        // leaves, the next arrival becomes pad 0.
        SDL_JoystickUpdate();
        for (auto it = m_pads.begin(); it != m_pads.end();) {
            if (!SDL_JoystickGetAttached(it->second.joystick)) {
                Close(it->second);
                it = m_pads.erase(it);
            } else {
                ++it;
            }
        }
        const int count = SDL_NumJoysticks();
        for (int i = 0; i < count; ++i) {
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
            // A negative id means the device index is no longer valid; a known id is already open
            // and keeps its index.
            if (id < 0 || m_pads.count(id) != 0) continue;
            SdlPad pad;
            if (IsXInputClass(i)) {
                pad.controller = SDL_GameControllerOpen(i);
                if (pad.controller != nullptr) pad.joystick = SDL_GameControllerGetJoystick(pad.controller);
            } else {
                pad.joystick = SDL_JoystickOpen(i);
            }
            // A pad that could not be opened is not recorded, so the next Refresh tries it again.
            if (pad.joystick == nullptr) continue;
            if (pad.controller != nullptr) pad.xinput = FreeXInputIndex();
            m_pads[id] = pad;
        }
    }

    // With 0 and 2 taken the answer is 1. With all four taken it is -1, and the pad stays open
    // without an index.
    int32_t FreeXInputIndex() const {
        for (int32_t index = 0; index < PAD_XINPUT_COUNT; ++index) {
            bool taken = false;
            for (const auto& [id, pad] : m_pads)
                taken = taken || pad.xinput == index;
            if (!taken) return index;
        }
        return -1;
    }

    SDL_GameController* XInputController(int32_t index) const {
        for (const auto& [id, pad] : m_pads)
            if (pad.xinput == index && index >= 0) return pad.controller;
        return nullptr;
    }

    // Looks the handle's id up afresh on each call, so a pad that has been dropped gives null,
    // which the callers report as a device that is gone.
    SDL_Joystick* JoystickOf(PadDevice device) const {
        if (device == nullptr) return nullptr;
        const auto it = m_pads.find(*static_cast<const SDL_JoystickID*>(device));
        return it != m_pads.end() ? it->second.joystick : nullptr;
    }

    // The legacy joysticks are the first two SDL joysticks by device index.
    SDL_Joystick* LegacyJoystick(int32_t index) const {
        if (index < 0 || index > 1 || index >= SDL_NumJoysticks()) return nullptr;
        // Device indexes shift as joysticks come and go, so the index is turned into an instance
        // id each time. A joystick that Refresh could not open has no entry and gives null.
        const auto it = m_pads.find(SDL_JoystickGetDeviceInstanceID(index));
        return it != m_pads.end() ? it->second.joystick : nullptr;
    }

    // Keyed by instance id, which stays the same while a device is attached.
    std::map<SDL_JoystickID, SdlPad> m_pads;
    std::map<SDL_JoystickID, JoystickButtons> m_wentDown;
};

SdlPadBackend* g_sdlBackend = nullptr;

} // namespace

PadBackend* PlatformPads_Get() {
    return g_backend;
}

// Only the pointer is stored: the earlier back end is not deleted, and the caller keeps ownership
// of the new one.
void PlatformPads_Set(PadBackend* backend) {
    g_backend = backend;
}

bool PlatformPads_StartSdl() {
    // A repeated start succeeds but does not put the SDL back end in place again if another has
    // been installed since.
    if (g_sdlBackend != nullptr) return true;
    // Both hints are set before the subsystem starts, because SDL reads them while it sets up its
    // joystick drivers.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
    g_sdlBackend = new SdlPadBackend();
    g_backend = g_sdlBackend;
    return true;
}

void PlatformPads_StopSdl() {
    if (g_sdlBackend == nullptr) return;
    // A back end that someone else installed stays in place; only the SDL one is cleared, before
    // it is deleted.
    if (g_backend == g_sdlBackend) g_backend = nullptr;
    // The destructor closes the open pads, which has to happen while the SDL subsystem is still
    // running.
    delete g_sdlBackend;
    g_sdlBackend = nullptr;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}
