// Controller mappings in the text format of the public SDL game controller database: one line per
// controller model, "GUID,name,key:value,...", telling which raw button, axis or hat of the device
// makes each element of the standard pad layout. Values: an optional "+" or "-" (only that half of the
// raw axis), then "a<n>" with an optional "~" (raw axis n, inverted), "b<n>" (raw button n) or
// "h<n>.<mask>" (raw hat n pointing in the mask's directions: 1 up, 2 right, 4 down, 8 left). Numbers
// are decimal and saturate at the largest 32-bit value; a negative number makes the value unparsable.
//
// The mapping list is newest first and lookups take the first match, so a later line wins over an
// earlier one with the same GUID. It is filled at start from the embedded database, then the file
// "gamecontrollerdb.txt", then the environment variable "SDL_GAMECONTROLLERCONFIG", and extended by
// the built-ins. Lookups take the records of Windows (the platform of every line that names none or
// one not known) and of Linux, whose GUIDs are the ones the pads of this system report. Main thread
// only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum : int32_t { GP_KIND_NONE = 0, GP_KIND_AXIS = 1, GP_KIND_BUTTON = 2, GP_KIND_HAT = 3 };
enum : int32_t { GP_HALF_POSITIVE = 1, GP_HALF_NEGATIVE = 2, GP_INVERTED = 4 };
enum : int32_t { GP_PLATFORM_WINDOWS = 0, GP_PLATFORM_MAC = 1, GP_PLATFORM_ANDROID = 4, GP_PLATFORM_LINUX = 6 };

// Element slots, in the order of the table (also the order of writing).
enum GamepadElementSlot : int32_t {
    GP_A, GP_B, GP_X, GP_Y, GP_LEFTSHOULDER, GP_RIGHTSHOULDER, GP_LEFTTRIGGER, GP_RIGHTTRIGGER, GP_GUIDE,
    GP_START, GP_LEFTSTICK, GP_RIGHTSTICK, GP_DPUP, GP_DPDOWN, GP_DPLEFT, GP_DPRIGHT,
    GP_LEFTX, GP_PLUS_LEFTX, GP_MINUS_LEFTX, GP_LEFTY, GP_PLUS_LEFTY, GP_MINUS_LEFTY,
    GP_RIGHTX, GP_PLUS_RIGHTX, GP_MINUS_RIGHTX, GP_RIGHTY, GP_PLUS_RIGHTY, GP_MINUS_RIGHTY,
    GP_BACK, GP_ELEMENT_COUNT
};

const char* Gamepad_ElementName(int32_t slot);

struct GamepadElement {
    int32_t kind = GP_KIND_NONE;
    int32_t index = -1;
    int32_t hatMask = -1;
    int32_t flags = 0;
};

struct GamepadMapping {
    GamepadMapping(const char* guidText, const char* nameText);

    GamepadMapping* next = nullptr;
    std::string guid; // as written
    std::string name;
    int32_t platform = GP_PLATFORM_WINDOWS;
    bool listOwned = false; // else private to one pad, which frees it
    GamepadElement elements[GP_ELEMENT_COUNT];
};

// Parses every line of the text (lines end at runs of CR and LF; "#" lines are skipped) and adds each
// record to the front of the list; a line that makes none logs "Unable to parse mapping string - %s\n".
// Answers the number added.
int32_t Gamepad_ParseMappings(const char* text, size_t length);
// A new record not in the list, or null when the line has no GUID and name fields or its record cannot
// be allocated. A field without ":" ends the walk; unknown keys and empty values are skipped; a value
// that does not parse logs "Unable to parse gamepad mapping value - %s" and leaves the element's kind
// and index as they were. *refused (when given) is set when the null answer is memory refused.
[[nodiscard]] GamepadMapping* Gamepad_ParseMapping(const char* line, bool* refused = nullptr);
// Parses the whole file (the save area first, then the game's folder); 0 when it is in neither.
int32_t Gamepad_LoadMappingFile(const char* name);
// The line rebuilt: GUID, name, platform, then every mapped element in slot order, each ending in ",".
// Half-axis signs and "~" are not written.
std::string Gamepad_WriteMapping(const GamepadMapping& mapping);
// The first Windows or Linux record whose GUID text equals the 32 lower-case hexadecimal digits of the
// bytes, ignoring case; null when none.
GamepadMapping* Gamepad_FindMapping(const uint8_t guid[16]);
// The 32 lower-case hexadecimal digits of the bytes in memory order.
std::string Gamepad_GuidText(const uint8_t guid[16]);

// The list: its front, adding a record (marked list-owned) and freeing all of it.
GamepadMapping* Gamepad_FirstMapping();
void Gamepad_AddMapping(GamepadMapping* mapping);
void Gamepad_FreeMappings();
// The start-up load into an empty list: embedded database, "gamecontrollerdb.txt",
// "SDL_GAMECONTROLLERCONFIG".
void Gamepad_LoadMappings();
// The embedded database, made at build time: the "# Windows" section of the public mapping database,
// then its "# Linux" section (so a Linux row comes before a Windows row of the same GUID).
extern const char* const g_GamepadEmbeddedMappings;

// Clears n flags, then sets flag[index] for every button (axis) element whose raw index is below n.
void Gamepad_MarkUsedButtons(const GamepadMapping& mapping, uint8_t* flags, int32_t n);
void Gamepad_MarkUsedAxes(const GamepadMapping& mapping, uint8_t* flags, int32_t n);

// The value of one standard element from the device's raw values: full sticks -1..1, negative halves
// -1..0, everything else 0..1; a stick takes its first mapped reading of +half, -half, whole.
float getMappedPadValueForMappingInput(const GamepadMapping& mapping, int32_t element, const float* axes,
                                       int32_t axisCount, const float* buttons, int32_t buttonCount,
                                       const int32_t* hats, int32_t hatCount);
