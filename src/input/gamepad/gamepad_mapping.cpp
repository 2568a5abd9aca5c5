/*
 * Turns comma-separated controller mapping lines into GamepadMapping records, keeps them in one
 * global list, and uses a record to translate a device's raw axes, buttons and hats into standard
 * elements. Lines come from the built-in text, a database file and an environment variable, and
 * pass through ParseLine and ParseValue before Gamepad_AddMapping puts them at the head of the
 * list. Gamepad_FindMapping searches that list by GUID text, so loading has to come before lookup.
 * Reading goes through getMappedPadValueForMappingInput, which works on the caller's arrays and
 * leaves the list alone.
 */
#include "input/gamepad/gamepad_mapping.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "storage/load_save.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <strings.h>

namespace {

// The index is the element number that ElementOf returns, so the order must match the GP_
// constants. Each stick axis is followed by its + and - halves, which
// getMappedPadValueForMappingInput reaches as element + 1 and element + 2.
constexpr const char* kElementNames[GP_ELEMENT_COUNT] = {
    "a",      "b",       "x",       "y",          "leftshoulder", "rightshoulder", "lefttrigger",
    "righttrigger", "guide", "start", "leftstick", "rightstick", "dpup",         "dpdown",
    "dpleft", "dpright", "leftx",   "+leftx",     "-leftx",       "lefty",         "+lefty",
    "-lefty", "rightx",  "+rightx", "-rightx",    "righty",       "+righty",       "-righty",
    "back"};

// Head of the list, which owns its records; the newest comes first.
GamepadMapping* g_mappings = nullptr;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A decimal number at *text: optional white space and "+", then digits (0 when there are none),
// saturating; false for a negative number. *text moves past what was read.
bool ReadNumber(const char** text, int32_t* number) {
    const char* p = *text;
    while (IsSpace(*p))
        ++p;
    if (*p == '-') return false;
    if (*p == '+') ++p;
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        // Clamping after each digit keeps value * 10 within int64_t however long the digit string
        // is.
        if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
        ++p;
    }
    *number = static_cast<int32_t>(value);
    *text = p;
    return true;
}

// The element that the value describes, or false when it does not parse. The sign is taken before the
// letter is read: a value with an unknown letter still sets the half flags and leaves kind and index,
// while one with a negative number changes nothing.
bool ParseValue(const char* value, GamepadElement* element) {
    GamepadElement parsed;
    const char* p = value;
    if (*p == '+') {
        parsed.flags = GP_HALF_POSITIVE;
        ++p;
    } else if (*p == '-') {
        parsed.flags = GP_HALF_NEGATIVE;
        ++p;
    }
    const char letter = *p++;
    if (letter == 'a') {
        parsed.kind = GP_KIND_AXIS;
        if (!ReadNumber(&p, &parsed.index)) return false;
        // A trailing ~ turns the axis round: a4~ is axis 4 inverted.
        if (*p == '~') parsed.flags |= GP_INVERTED;
    } else if (letter == 'b') {
        parsed.kind = GP_KIND_BUTTON;
        if (!ReadNumber(&p, &parsed.index)) return false;
    } else if (letter == 'h') {
        parsed.kind = GP_KIND_HAT;
        if (!ReadNumber(&p, &parsed.index)) return false;
        // h0.4 is hat 0 with mask 4. Without a second number the mask is 0, which matches no hat
        // position.
        if (*p == '.') ++p;
        if (!ReadNumber(&p, &parsed.hatMask)) return false;
    } else {
        element->flags = parsed.flags;
        return false;
    }
    *element = parsed;
    return true;
}

int32_t PlatformOf(const char* value) {
    if (strcasecmp(value, "mac os x") == 0) return GP_PLATFORM_MAC;
    if (strcasecmp(value, "linux") == 0) return GP_PLATFORM_LINUX;
    if (strcasecmp(value, "android") == 0) return GP_PLATFORM_ANDROID;
    // Unknown names count as Windows too.
    return GP_PLATFORM_WINDOWS;
}

const char* PlatformName(int32_t platform) {
    switch (platform) {
    case GP_PLATFORM_MAC:
        return "Mac OS X";
    case GP_PLATFORM_ANDROID:
        return "android";
    case GP_PLATFORM_LINUX:
        return "linux";
    default:
        return "Windows";
    }
}

int32_t ElementOf(const char* key) {
    for (int32_t slot = 0; slot < GP_ELEMENT_COUNT; ++slot)
        if (strcasecmp(key, kElementNames[slot]) == 0) return slot;
    return -1;
}

bool IsStick(int32_t slot) {
    return slot == GP_LEFTX || slot == GP_LEFTY || slot == GP_RIGHTX || slot == GP_RIGHTY;
}
bool IsNegativeHalf(int32_t slot) {
    return slot == GP_MINUS_LEFTX || slot == GP_MINUS_LEFTY || slot == GP_MINUS_RIGHTX || slot == GP_MINUS_RIGHTY;
}

// The element's reading as d in 0..1, or false when the candidate does not read.
bool ReadCandidate(const GamepadElement& element, const float* axes, int32_t axisCount, const float* buttons,
                   int32_t buttonCount, const int32_t* hats, int32_t hatCount, float* d) {
    switch (element.kind) {
    case GP_KIND_AXIS: {
        // An axis that the device lacks still counts as read, with d at 0, so the caller tries no
        // further candidate.
        if (element.index >= axisCount) {
            *d = 0;
            return true;
        }
        float v = axes[element.index];
        // Inversion comes before the half tests, so they judge the turned value.
        if (element.flags & GP_INVERTED) v = -v;
        // A half axis answers only for its own side; false sends the caller on to the next
        // candidate.
        if (element.flags & GP_HALF_POSITIVE) {
            if (v < 0) return false;
            *d = v;
        } else if (element.flags & GP_HALF_NEGATIVE) {
            // On the negative side d runs from 0 at full deflection to 1 at rest. A reading of
            // -0.3 gives 0.7, which a minus slot with its range of -1..0 turns back into -1 + 0.7
            // = -0.3.
            if (v > 0) return false;
            *d = v + 1;
        } else {
            *d = (v + 1) / 2;
        }
        return true;
    }
    case GP_KIND_BUTTON:
        *d = element.index < buttonCount ? buttons[element.index] : 0;
        return true;
    // A diagonal sets two bits: up and right is 3, so h0.1 and h0.2 both read 1.
    case GP_KIND_HAT:
        *d = element.index < hatCount && (hats[element.index] & element.hatMask) != 0 ? 1 : 0;
        return true;
    default:
        DebugConsole().Output("Unhandled pEntry->type (%d) in getMappedPadValueForMappingInput()\n", element.kind);
        return false;
    }
}

} // namespace

const char* Gamepad_ElementName(int32_t slot) {
    return slot >= 0 && slot < GP_ELEMENT_COUNT ? kElementNames[slot] : "";
}

GamepadMapping::GamepadMapping(const char* guidText, const char* nameText)
    : guid(guidText != nullptr ? guidText : ""), name(nameText != nullptr ? nameText : "") {}

namespace {

// Expects guid,name,key:value,... and returns null when there are fewer than two commas. If a key
// is repeated, the later value that parses replaces the earlier one.
GamepadMapping* ParseLine(const char* line) {
    const std::string copy = line != nullptr ? line : "";
    const size_t firstComma = copy.find(',');
    if (firstComma == std::string::npos) return nullptr;
    const size_t secondComma = copy.find(',', firstComma + 1);
    if (secondComma == std::string::npos) return nullptr;
    // Held by a smart pointer because the string work below can throw; ownership passes to the
    // caller only at the end.
    auto mapping = std::make_unique<GamepadMapping>(copy.substr(0, firstComma).c_str(),
                                                    copy.substr(firstComma + 1, secondComma - firstComma - 1).c_str());
    size_t start = secondComma + 1;
    while (start < copy.size()) {
        size_t end = copy.find(',', start);
        if (end == std::string::npos) end = copy.size();
        const std::string field = copy.substr(start, end - start);
        start = end + 1;
        const size_t colon = field.find(':');
        // A field without a colon ends the parse, and the elements read before it are kept.
        if (colon == std::string::npos) break;
        const std::string key = field.substr(0, colon), value = field.substr(colon + 1);
        if (strcasecmp(key.c_str(), "platform") == 0) {
            mapping->platform = PlatformOf(value.c_str());
            continue;
        }
        if (value.empty()) continue;
        const int32_t slot = ElementOf(key.c_str());
        if (slot < 0) continue;
        // A bad value costs only its own element; the mapping is still returned.
        if (!ParseValue(value.c_str(), &mapping->elements[slot]))
            DebugConsole().Output("Unable to parse gamepad mapping value - %s", value.c_str());
    }
    return mapping.release();
}

} // namespace

// Null means either a malformed line or a failed allocation, and refused tells them apart. It is
// only ever set to true here, so the caller has to clear it beforehand.
GamepadMapping* Gamepad_ParseMapping(const char* line, bool* refused) {
    // A line whose record cannot be allocated is taken as one that does not parse.
    try {
        return ParseLine(line);
    } catch (const std::bad_alloc&) {
        if (refused != nullptr) *refused = true;
        return nullptr;
    }
}

int32_t Gamepad_ParseMappings(const char* text, size_t length) {
    // The length bounds the copy, so text need not end in a zero byte.
    const std::string copy(text, length);
    int32_t added = 0;
    size_t start = 0;
    while (start < copy.size()) {
        // A run of \r and \n counts as one break, which covers both line-end styles and blank
        // lines. When nothing follows, start becomes copy.size() and the loop ends.
        size_t end = copy.find_first_of("\r\n", start);
        if (end == std::string::npos) end = copy.size();
        const std::string line = copy.substr(start, end - start);
        start = copy.find_first_not_of("\r\n", end);
        if (start == std::string::npos) start = copy.size();
        if (line.empty() || line[0] == '#') continue;
        GamepadMapping* mapping = Gamepad_ParseMapping(line.c_str());
        if (mapping == nullptr) {
            DebugConsole().Output("Unable to parse mapping string - %s\n", line.c_str());
            continue;
        }
        Gamepad_AddMapping(mapping);
        ++added;
    }
    return added;
}

int32_t Gamepad_LoadMappingFile(const char* name) {
    if (name == nullptr) return 0;
    // The save area's file first, then the game folder's.
    uint32_t size = 0;
    // Owned from the start: the parse may raise when memory is refused.
    MemoryManagerPtr<uint8_t> bytes(LoadSave_ReadSaveFile(name, &size));
    // The game folder's file is a fallback: the two are not merged.
    if (bytes == nullptr) bytes.reset(LoadSave_ReadBundleFile(name, &size));
    if (bytes == nullptr) return 0;
    return Gamepad_ParseMappings(reinterpret_cast<const char*>(bytes.get()), size);
}

// Lays the fields out as ParseLine expects them, leaving out unset elements. Element a on button 1
// is written as a:b1 and a comma.
std::string Gamepad_WriteMapping(const GamepadMapping& mapping) {
    std::string text = mapping.guid + "," + mapping.name + ",platform:" + PlatformName(mapping.platform) + ",";
    for (int32_t slot = 0; slot < GP_ELEMENT_COUNT; ++slot) {
        const GamepadElement& element = mapping.elements[slot];
        if (element.kind == GP_KIND_NONE) continue;
        text += kElementNames[slot];
        text += ':';
        if (element.kind == GP_KIND_AXIS)
            text += "a" + std::to_string(element.index);
        else if (element.kind == GP_KIND_BUTTON)
            text += "b" + std::to_string(element.index);
        else
            text += "h" + std::to_string(element.index) + "." + std::to_string(element.hatMask);
        text += ',';
    }
    return text;
}

// Two digits per byte in memory order, without swapping the GUID's fields: the bytes 03 00 00 00
// 4C 05 start the text 030000004c05, as in the mapping lines.
std::string Gamepad_GuidText(const uint8_t guid[16]) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int32_t i = 0; i < 16; ++i) {
        text += kDigits[guid[i] >> 4];
        text += kDigits[guid[i] & 15];
    }
    return text;
}

// The first match wins, which is the one added last. Mac and Android mappings are passed over even
// when their GUID matches.
GamepadMapping* Gamepad_FindMapping(const uint8_t guid[16]) {
    const std::string text = Gamepad_GuidText(guid);
    for (GamepadMapping* mapping = g_mappings; mapping != nullptr; mapping = mapping->next)
        if ((mapping->platform == GP_PLATFORM_WINDOWS || mapping->platform == GP_PLATFORM_LINUX) &&
            strcasecmp(mapping->guid.c_str(), text.c_str()) == 0)
            return mapping;
    return nullptr;
}

GamepadMapping* Gamepad_FirstMapping() {
    return g_mappings;
}

// Takes ownership. The record must come from new and be in no list yet, as its next pointer is
// overwritten and Gamepad_FreeMappings deletes it.
void Gamepad_AddMapping(GamepadMapping* mapping) {
    mapping->listOwned = true;
    mapping->next = g_mappings;
    g_mappings = mapping;
}

// Pointers obtained from Gamepad_FindMapping or Gamepad_FirstMapping are invalid after this.
void Gamepad_FreeMappings() {
    while (g_mappings != nullptr) {
        GamepadMapping* next = g_mappings->next;
        delete g_mappings;
        g_mappings = next;
    }
}

// The order sets the priority, since later additions are found first: the environment variable
// beats the file, and the file beats the built-in lines. The variable is taken as a single mapping
// line, not as a list.
void Gamepad_LoadMappings() {
    Gamepad_FreeMappings();
    Gamepad_ParseMappings(g_GamepadEmbeddedMappings, std::strlen(g_GamepadEmbeddedMappings));
    Gamepad_LoadMappingFile("gamecontrollerdb.txt");
    if (const char* line = std::getenv("SDL_GAMECONTROLLERCONFIG")) {
        if (GamepadMapping* mapping = Gamepad_ParseMapping(line))
            Gamepad_AddMapping(mapping);
        else
            DebugConsole().Output("Unable to parse mapping string - %s\n", line);
    }
}


// Flags the raw buttons that the mapping reads, so that Gamepad_ReadMapped does not report them a
// second time. A mapping may name buttons that the device lacks; those are skipped to stay inside
// flags.
void Gamepad_MarkUsedButtons(const GamepadMapping& mapping, uint8_t* flags, int32_t n) {
    std::memset(flags, 0, static_cast<size_t>(n > 0 ? n : 0));
    for (const GamepadElement& element : mapping.elements)
        if (element.kind == GP_KIND_BUTTON && element.index >= 0 && element.index < n) flags[element.index] = 1;
}

void Gamepad_MarkUsedAxes(const GamepadMapping& mapping, uint8_t* flags, int32_t n) {
    // A negative n cast to size_t would ask for an enormous fill, hence the 0.
    std::memset(flags, 0, static_cast<size_t>(n > 0 ? n : 0));
    // Half elements count as well: an axis mapped on one side only is marked as a whole.
    for (const GamepadElement& element : mapping.elements)
        if (element.kind == GP_KIND_AXIS && element.index >= 0 && element.index < n) flags[element.index] = 1;
}

float getMappedPadValueForMappingInput(const GamepadMapping& mapping, int32_t element, const float* axes,
                                       int32_t axisCount, const float* buttons, int32_t buttonCount,
                                       const int32_t* hats, int32_t hatCount) {
    int32_t candidates[3] = {element, -1, -1};
    // A stick axis tries its + half, then its - half, then the whole axis. With +leftx:+a0 and
    // -leftx:-a0 and axis 0 at -0.3, the + half does not read and the - half supplies -0.3.
    if (IsStick(element)) {
        candidates[0] = element + 1;
        candidates[1] = element + 2;
        candidates[2] = element;
    }
    for (const int32_t slot : candidates) {
        if (slot < 0 || slot >= GP_ELEMENT_COUNT) continue;
        const GamepadElement& entry = mapping.elements[slot];
        if (entry.kind == GP_KIND_NONE) continue;
        float d;
        if (!ReadCandidate(entry, axes, axisCount, buttons, buttonCount, hats, hatCount, &d)) continue;
        const float low = IsStick(slot) || IsNegativeHalf(slot) ? -1.0f : 0.0f;
        const float high = IsNegativeHalf(slot) ? 0.0f : 1.0f;
        // Stretches d over the slot's range. A whole axis at 0.5 has d 0.75, which gives -1 + 2 *
        // 0.75 = 0.5 on a stick but 0.75 on a trigger, whose range is 0..1.
        return low + (high - low) * d;
    }
    return 0.0f;
}
