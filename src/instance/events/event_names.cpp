/*
 * Builds readable text for an event from its type and subtype numbers. Event_GetName chooses a
 * pattern by type and fills in the subtype, either as a number or as a name taken from a constant
 * table, from Key_GetName or from the object's name. Composed event text goes to one static buffer
 * and composed key names to another, so a key name can be read while the event text is being
 * written. Codes without an entry get a placeholder text rather than a null pointer, so the answer
 * can go straight into a format string.
 */
#include "instance/events/event_names.h"

#include <cstdio>

#include "instance/instances/object.h"

namespace {

// Separate from g_keyName because snprintf may not read from the buffer it writes: for type 5 the
// key name is copied from there into this one. Event_GetName for a letter key therefore also
// overwrites an earlier answer of Key_GetName.
char g_eventName[512];
char g_keyName[64];

struct NamedCode {
    int32_t code;
    const char* name;
};

// Takes the table by reference so that its length N is deduced and cannot disagree with the array.
// The scan is linear, so the codes may have gaps: 20 in kMouseEvents is absent and gives the
// placeholder.
template <size_t N> const char* Lookup(const NamedCode (&table)[N], int32_t code) {
    for (const NamedCode& entry : table) {
        if (entry.code == code) return entry.name;
    }
    return "<unknown>";
}

// Codes 0 and 1 are not real keys but the "no key" and "any key" subtypes that the keyboard phase
// sends after the single keys. Digits, letters, keypad digits and function keys are left out
// because Key_GetName composes them before it looks here.
constexpr NamedCode kKeys[] = {
    {0, "<no key>"},   {1, "<any key>"},    {8, "<Backspace>"}, {9, "<Tab>"},      {13, "<Enter>"},
    {16, "<Shift>"},   {17, "<Ctrl>"},      {18, "<Alt>"},      {27, "<Escape>"},  {32, "<Space>"},
    {33, "<Page Up>"}, {34, "<Page Down>"}, {35, "<End>"},      {36, "<Home>"},    {37, "<Left>"},
    {38, "<Up>"},      {39, "<Right>"},     {40, "<Down>"},     {45, "<Insert>"},  {46, "<Delete>"},
    {106, "Keypad *"}, {107, "Keypad +"},   {109, "Keypad -"},  {110, "Keypad ."}, {111, "Keypad /"},
};

// The codes must agree with the subtypes Event_DispatchMouse sends. Holding button 2, for example,
// sends 1 to the instances under the mouse and 51 to all listed ones, which are "Right Button" and
// "Glob Right Button" here.
constexpr NamedCode kMouseEvents[] = {
    {0, "Left Button"},           {1, "Right Button"},
    {2, "Middle Button"},         {3, "No Button"},
    {4, "Left Pressed"},          {5, "Right Pressed"},
    {6, "Middle Pressed"},        {7, "Left Released"},
    {8, "Right Released"},        {9, "Middle Released"},
    {10, "Mouse Enter"},          {11, "Mouse Leave"},
    {16, "Joystick 1 Left"},      {17, "Joystick 1 Right"},
    {18, "Joystick 1 Up"},        {19, "Joystick 1 Down"},
    {21, "Joystick 1 Button 1"},  {22, "Joystick 1 Button 2"},
    {23, "Joystick 1 Button 3"},  {24, "Joystick 1 Button 4"},
    {25, "Joystick 1 Button 5"},  {26, "Joystick 1 Button 6"},
    {27, "Joystick 1 Button 7"},  {28, "Joystick 1 Button 8"},
    {31, "Joystick 2 Left"},      {32, "Joystick 2 Right"},
    {33, "Joystick 2 Up"},        {34, "Joystick 2 Down"},
    {36, "Joystick 2 Button 1"},  {37, "Joystick 2 Button 2"},
    {38, "Joystick 2 Button 3"},  {39, "Joystick 2 Button 4"},
    {40, "Joystick 2 Button 5"},  {41, "Joystick 2 Button 6"},
    {42, "Joystick 2 Button 7"},  {43, "Joystick 2 Button 8"},
    {50, "Glob Left Button"},     {51, "Glob Right Button"},
    {52, "Glob Middle Button"},   {53, "Glob Left Pressed"},
    {54, "Glob Right Pressed"},   {55, "Glob Middle Pressed"},
    {56, "Glob Left Released"},   {57, "Glob Right Released"},
    {58, "Glob Middle Released"}, {60, "Mouse Wheel Up"},
    {61, "Mouse Wheel Down"},
};

// Shares event type 7 with kAsyncEvents; the codes here stay below 60, where Event_GetName
// switches to the other table.
constexpr NamedCode kOtherEvents[] = {
    {0, "Outside Room"},     {1, "Intersect Boundary"}, {2, "Game Start"},       {3, "Game End"},
    {4, "Room Start"},       {5, "Room End"},           {6, "No More Lives"},    {7, "Animation End"},
    {8, "End Of Path"},      {9, "No More Health"},     {10, "User Defined 0"},  {11, "User Defined 1"},
    {12, "User Defined 2"},  {13, "User Defined 3"},    {14, "User Defined 4"},  {15, "User Defined 5"},
    {16, "User Defined 6"},  {17, "User Defined 7"},    {18, "User Defined 8"},  {19, "User Defined 9"},
    {20, "User Defined 10"}, {21, "User Defined 11"},   {22, "User Defined 12"}, {23, "User Defined 13"},
    {24, "User Defined 14"}, {25, "User Defined 15"},   {30, "Close Button"},    {40, "Outside View 0"},
    {41, "Outside View 1"},  {42, "Outside View 2"},    {43, "Outside View 3"},  {44, "Outside View 4"},
    {45, "Outside View 5"},  {46, "Outside View 6"},    {47, "Outside View 7"},  {50, "Boundary View 0"},
    {51, "Boundary View 1"}, {52, "Boundary View 2"},   {53, "Boundary View 3"}, {54, "Boundary View 4"},
    {55, "Boundary View 5"}, {56, "Boundary View 6"},   {57, "Boundary View 7"}, {58, "Animation Update"},
};

constexpr NamedCode kAsyncEvents[] = {
    {60, "Image Loaded"},    {61, "Sound Loaded"},   {62, "HTTP"},         {63, "Dialog"}, {67, "Cloud"},
    {68, "Networking"},      {69, "Steam"},          {70, "Social"},       {71, "Push"},   {72, "Save-Load"},
    {73, "Audio Recording"}, {74, "Audio Playback"}, {75, "System Event"},
};

} // namespace

// Digits and upper-case letters have their own character code as key code, so 65 prints as
// "A-key". The other ranges subtract a base: 98 gives "Keypad-2" and 112 gives "F1". The remaining
// keys answer a constant from the table and leave g_keyName untouched.
const char* Key_GetName(int32_t key) {
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
        std::snprintf(g_keyName, sizeof g_keyName, "%c-key", static_cast<char>(key));
    } else if (key >= 96 && key <= 105) {
        std::snprintf(g_keyName, sizeof g_keyName, "Keypad-%d", key - 96);
    } else if (key >= 112 && key <= 123) {
        std::snprintf(g_keyName, sizeof g_keyName, "F%d", key - 111);
    } else {
        return Lookup(kKeys, key);
    }
    return g_keyName;
}

const char* MouseEvent_GetName(int32_t subtype) {
    return Lookup(kMouseEvents, subtype);
}

const char* OtherEvent_GetName(int32_t subtype) {
    return Lookup(kOtherEvents, subtype);
}

const char* AsyncEvent_GetName(int32_t subtype) {
    return Lookup(kAsyncEvents, subtype);
}

const char* Event_GetName(int32_t type, int32_t subtype) {
    char* out = g_eventName;
    // snprintf stops at this size, terminator included, so an overlong object name shortens the
    // text instead of running past the buffer.
    const size_t size = sizeof g_eventName;
    switch (type) {
    case 0:
        return "Create Event";
    case 1:
        return "Destroy Event";
    case 2:
        std::snprintf(out, size, "Alarm Event for alarm %d", subtype);
        break;
    case 3:
        std::snprintf(out, size, " Step Event%d", subtype);
        break;
    case 4:
        // For type 4 the subtype is an object index, not a code from one of the tables.
        std::snprintf(out, size, " Step Event%s", Object_GetName(subtype));
        break;
    case 5:
        std::snprintf(out, size, "Keyboard Event for %s Key", Key_GetName(subtype));
        break;
    case 6:
        std::snprintf(out, size, "Mouse Event for %s", MouseEvent_GetName(subtype));
        break;
    case 7:
        if (subtype > 59) {
            std::snprintf(out, size, "Async Event: %s", AsyncEvent_GetName(subtype));
        } else {
            std::snprintf(out, size, "Other Event: %s", OtherEvent_GetName(subtype));
        }
        break;
    case 8:
        return "Draw Event";
    case 9:
        std::snprintf(out, size, "Key Press Event for %s Key", Key_GetName(subtype));
        break;
    case 10:
        std::snprintf(out, size, "Key Release Event for %s Key", Key_GetName(subtype));
        break;
    case 14:
        return "PreCreate Event";
    // Types 11 to 13 end here too, among them 13, the type under which gestures are delivered.
    default:
        return "<Unknown Event>";
    }
    return out;
}
