/*
 * Holds the readings of a gamepad and answers queries on them. Update moves the current readings
 * to the previous ones and stores new ones; pressed and released come from comparing the two
 * against buttonThreshold, so it should run once per step, before the queries. Codes carry flag
 * bits that let an axis act as a button or a button as an axis. The mapping is either owned by the
 * pad or borrowed from the shared list, and each change of it goes through FreePrivateMapping.
 * Connection changes are reported through one poster shared by all pads.
 */
#include "input/gamepad/gamepad.h"

#include "base/console/console.h"
#include "input/gamepad/gamepad_mapping.h"
#include "input/gamepad/gamepad_slots.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

// The flags sit above the index bits: 0x3002 as a button code is the negative half of axis 2, and
// 0x8001 as an axis code is axis 1 inverted. kHalfMark is only masked off and does not alter the
// reading.
constexpr int32_t kAxisAsButton = 0x1000, kNegativeHalf = 0x2000, kHalfMark = 0x4000, kInverted = 0x8000;
constexpr size_t kDescriptionLimit = 512;

GamepadEventPoster g_poster = nullptr;

// The half of axis v beyond the dead zone, as a button value.
float HalfAxis(float v, float deadzone, bool negative) {
    // The value is not rescaled, unlike in GetAxisValue: with a dead zone of 0.2, an axis at -0.6
    // gives 0.6 for the negative half and 0 for the positive one. A value exactly on the edge
    // gives 0.
    if (negative) return v < -deadzone ? std::fabs(v) : 0.0f;
    return v > deadzone ? v : 0.0f;
}

} // namespace

CGamepad::CGamepad(int32_t buttons, int32_t axes) {
    // Hats start at 0, since Resize keeps the present hat count.
    Resize(buttons, axes);
}

CGamepad::~CGamepad() {
    FreeArrays();
}

int32_t CGamepad::GetHatValue(int32_t n) const {
    // The bound is GetHatCount and not the field, so a disconnected pad gives 0.
    return n >= 0 && n < GetHatCount() ? currentHats[static_cast<size_t>(n)] : 0;
}

float CGamepad::GetAxisValue(int32_t code) const {
    if (code < 0) return 0.0f;
    if (code & kAxisAsButton) {
        // Only this one flag is removed. A code with further flags yields an index beyond the
        // buttons of an ordinary pad and reads 0. Dead zone and inversion do not apply to buttons.
        const int32_t index = code & ~kAxisAsButton;
        return index < buttonCount ? currentButtons[static_cast<size_t>(index)] : 0.0f;
    }
    const float sign = (code & kInverted) ? -1.0f : 1.0f;
    const int32_t index = code & ~kInverted;
    if (index >= axisCount) return 0.0f;
    const float v = currentAxes[static_cast<size_t>(index)];
    const float dz = axisDeadzone;
    float result = v;
    // Outside the dead zone the rest of the range is stretched to start at 0, so there is no jump
    // at the edge. With dz = 0.2, an axis at 0.6 gives (0.6 - 0.2) / 0.8, about 0.5, and full
    // deflection still gives 1. A dead zone of 1 or more is handled apart, as the division would
    // fail at 1.
    if (dz > 0) {
        if (std::fabs(v) < dz)
            result = 0.0f;
        else if (dz >= 1)
            result = v >= 0 ? 1.0f : -1.0f;
        else
            result = (v >= 0 ? 1.0f : -1.0f) * (std::fabs(v) - dz) / (1 - dz);
    }
    // Inversion comes last, so the dead zone works on the axis as it was read.
    return result * sign;
}

bool CGamepad::ButtonReading(int32_t code, bool previous, float* value) const {
    // On false, value is left unwritten. Callers must test the return first, as the && chains
    // below do with their uninitialised locals.
    if (code < 0) return false;
    if (code & kAxisAsButton) {
        const bool negative = (code & kNegativeHalf) != 0;
        const int32_t index = code & ~(kAxisAsButton | kNegativeHalf | kHalfMark);
        if (index >= axisCount) return false;
        const float v = (previous ? previousAxes : currentAxes)[static_cast<size_t>(index)];
        *value = HalfAxis(v, axisDeadzone, negative);
        return true;
    }
    if (code >= buttonCount) return false;
    *value = (previous ? previousButtons : currentButtons)[static_cast<size_t>(code)];
    return true;
}

float CGamepad::GetButtonValue(int32_t code) const {
    float value = 0.0f;
    return ButtonReading(code, false, &value) ? value : 0.0f;
}

bool CGamepad::IsButtonDown(int32_t code) const {
    float now;
    // The threshold itself counts as down, and the pressed and released tests put the equal case
    // on the same side.
    return ButtonReading(code, false, &now) && now >= buttonThreshold;
}

bool CGamepad::IsButtonPressed(int32_t code) const {
    float now, before;
    // True only in the step that crosses the threshold upwards: at 0.5, going from 0.3 to 0.5 is a
    // press, but from 0.5 to 0.7 is not.
    return ButtonReading(code, false, &now) && ButtonReading(code, true, &before) && buttonThreshold <= now &&
           buttonThreshold > before;
}

bool CGamepad::IsButtonReleased(int32_t code) const {
    float now, before;
    // The downward crossing: at a threshold of 0.5, going from 0.5 to 0.4 is a release.
    return ButtonReading(code, false, &now) && ButtonReading(code, true, &before) && buttonThreshold > now &&
           buttonThreshold <= before;
}

void CGamepad::Update(const float* buttons, const float* axes) {
    // The shift must precede the copy, or the old values would be lost. With a null array the two
    // readings end up equal, so no press or release shows. A non-null array must hold at least as
    // many values as the pad's count.
    previousButtons = currentButtons;
    previousAxes = currentAxes;
    if (buttons != nullptr) std::copy(buttons, buttons + buttonCount, currentButtons.begin());
    if (axes != nullptr) std::copy(axes, axes + axisCount, currentAxes.begin());
}

void CGamepad::UpdateWithHats(const float* buttons, const float* axes, const int32_t* hats) {
    Update(buttons, axes);
    previousHats = currentHats;
    if (hats != nullptr) std::copy(hats, hats + hatCount, currentHats.begin());
}

void CGamepad::Resize(int32_t buttons, int32_t axes) {
    ResizeWithHats(buttons, axes, hatCount);
}

namespace {

// Gives both readings of one kind the new count, zeroed. Both are made before the count or either
// reading changes: a refusal leaves the count and its readings as they were, of one length.
template <typename T> void ResizeReadings(int32_t count, int32_t* held, std::vector<T>* previous, std::vector<T>* current) {
    const auto length = static_cast<size_t>(count);
    // An unchanged count keeps the readings, so repeating a resize does not wipe held buttons. The
    // lengths are compared too, so readings that do not fit the count are rebuilt.
    if (count == *held && previous->size() == length && current->size() == length) return;
    std::vector<T> freshPrevious(length, T{});
    std::vector<T> freshCurrent(length, T{});
    // Swapping vectors allocates nothing, so from here on the change cannot stop halfway.
    previous->swap(freshPrevious);
    current->swap(freshCurrent);
    *held = count;
}

} // namespace

void CGamepad::ResizeWithHats(int32_t buttons, int32_t axes, int32_t hats) {
    // Negative counts become 0 first; converted to size_t they would turn into huge lengths.
    ResizeReadings(std::max(buttons, 0), &buttonCount, &previousButtons, &currentButtons);
    ResizeReadings(std::max(axes, 0), &axisCount, &previousAxes, &currentAxes);
    ResizeReadings(std::max(hats, 0), &hatCount, &previousHats, &currentHats);
}

void CGamepad::SetDescription(const char* text) {
    if (text == nullptr) return;
    // At most the first 512 bytes are kept, and a null text leaves the description alone.
    const std::string cut(text, std::min(std::strlen(text), kDescriptionLimit));
    if (cut != description) description = cut;
}

void CGamepad::SetVibration(float left, float right) {
    vibrationLeft = std::clamp(left, 0.0f, 1.0f);
    vibrationRight = std::clamp(right, 0.0f, 1.0f);
    // std::clamp hands NaN back, because its comparisons are all false, so NaN is turned into 0
    // afterwards.
    if (std::isnan(left)) vibrationLeft = 0.0f;
    if (std::isnan(right)) vibrationRight = 0.0f;
}

void CGamepad::FreePrivateMapping() {
    // A mapping owned by the list is only let go, never deleted, because other pads may point to
    // it.
    if (mapping != nullptr && !mapping->listOwned) delete mapping;
    mapping = nullptr;
}

void CGamepad::SetGUID(const uint8_t bytes[16]) {
    // The text and the list's mapping are had before the private mapping goes: memory refused on the
    // way leaves the pad as it was.
    std::string text = Gamepad_GuidText(bytes);
    GamepadMapping* found = Gamepad_FindMapping(bytes);
    FreePrivateMapping();
    guid = std::move(text);
    mapping = found;
    if (mapping == nullptr) DebugConsole().Output("No gamepad mapping found for GUID %s\n", guid.c_str());
}

void CGamepad::SetTestMapping(const char* line) {
    // Parsed before the old mapping goes: a line whose record memory refused leaves the pad's mapping.
    bool refused = false;
    // A null result without refusal means the line did not parse, and the pad is then left with no
    // mapping.
    GamepadMapping* parsed = Gamepad_ParseMapping(line, &refused);
    if (refused) return;
    FreePrivateMapping();
    mapping = parsed;
}

void CGamepad::RemoveMapping() {
    // The GUID stays and the list is not searched again, so the pad has no mapping until SetGUID
    // or SetTestMapping is called.
    FreePrivateMapping();
}

std::string CGamepad::GetMappingText() const {
    return mapping != nullptr ? Gamepad_WriteMapping(*mapping) : std::string();
}

GamepadOption* CGamepad::FindOption(const char* name) {
    for (GamepadOption& option : options)
        if (name != nullptr && strcasecmp(option.name.c_str(), name) == 0) return &option;
    return nullptr;
}

bool CGamepad::SetOption(const char* name, const RValue* value) {
    GamepadOption* option = FindOption(name);
    // Only an option already in the list can be set; an unknown name adds nothing.
    if (option == nullptr) return false;
    RValue_Copy(&option->value, value);
    option->changed = true;
    return true;
}

void CGamepad::SetConnected(bool now) {
    const bool was = connected;
    // The state is stored before the event is posted, so a poster that queries the pad sees the
    // new state. The readings are cleared only after the post.
    connected = now;
    if (now != was && g_poster != nullptr) g_poster(now ? "gamepad discovered" : "gamepad lost", Gamepad_FindSlot(this));
    if (now) return;
    // Both readings are zeroed, so a button held at the disconnect shows no release later. Lengths
    // and count fields stay; the count getters report 0 through the connected flag.
    std::fill(previousButtons.begin(), previousButtons.end(), 0.0f);
    std::fill(currentButtons.begin(), currentButtons.end(), 0.0f);
    std::fill(previousAxes.begin(), previousAxes.end(), 0.0f);
    std::fill(currentAxes.begin(), currentAxes.end(), 0.0f);
    std::fill(previousHats.begin(), previousHats.end(), 0);
    std::fill(currentHats.begin(), currentHats.end(), 0);
    for (GamepadOption& option : options) {
        RValue_Free(&option.value);
        // The freed value is made undefined at once, because it stays in the list and is freed
        // again in FreeArrays. The option keeps its name.
        RValue_SetUndefined(&option.value);
        option.changed = false;
    }
}

void CGamepad::FreeArrays() {
    // With the counts at 0, the index checks reject codes before the emptied arrays are read.
    buttonCount = axisCount = hatCount = 0;
    previousButtons.clear();
    currentButtons.clear();
    previousAxes.clear();
    currentAxes.clear();
    previousHats.clear();
    currentHats.clear();
    FreePrivateMapping();
    guid.clear();
    for (GamepadOption& option : options)
        RValue_Free(&option.value);
    options.clear();
}

void Gamepad_SetEventPoster(GamepadEventPoster poster) {
    g_poster = poster;
}

void Gamepad_PostEvent(CGamepad* pad, bool connected) {
    pad->SetConnected(connected);
}
