/*
 * Checks the look-ups that turn key codes and event type and subtype pairs into display text.
 * Whole strings are compared, so a leading space or a placeholder such as <unknown> is part of
 * what is expected.
 */
#include "instance/events/event_names.h"

#include <gtest/gtest.h>

#include <string>

TEST(EventNames, KeysByRangeAndTable) {
    // The codes sit on the edges of ranges: 105 is the last keypad digit and 106 already a named
    // key, 123 is F12 and 124 has no name.
    const std::pair<int, const char*> cases[] = {
        {0, "<no key>"},   {13, "<Enter>"},  {46, "<Delete>"},  {48, "0-key"},      {90, "Z-key"},
        {96, "Keypad-0"},  {97, "Keypad-1"}, {105, "Keypad-9"}, {106, "Keypad *"},  {108, "<unknown>"},
        {111, "Keypad /"}, {112, "F1"},      {123, "F12"},      {124, "<unknown>"}, {-1, "<unknown>"},
    };
    for (const auto& [key, name] : cases)
        EXPECT_STREQ(Key_GetName(key), name) << key;
}

TEST(EventNames, EventTextsByType) {
    const struct {
        int type, subtype;
        const char* name;
    } cases[] = {
        {0, 0, "Create Event"},
        {2, 3, "Alarm Event for alarm 3"},
        {3, 1, " Step Event1"},
        {4, 12345, " Step Event<undefined>"}, // no object with that index
        {5, 37, "Keyboard Event for <Left> Key"},
        {6, 53, "Mouse Event for Glob Left Pressed"},
        {6, 20, "Mouse Event for <unknown>"},
        {7, 59, "Other Event: <unknown>"},
        {7, 12, "Other Event: User Defined 2"},
        {7, 62, "Async Event: HTTP"},
        {7, 64, "Async Event: <unknown>"},
        {9, 112, "Key Press Event for F1 Key"},
        {10, 65, "Key Release Event for A-key Key"},
        {12, 0, "<Unknown Event>"},
        {14, 0, "PreCreate Event"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Event_GetName(c.type, c.subtype), c.name) << c.type << "/" << c.subtype;
}

TEST(EventNames, NumberedRangesRunThrough) {
    // The number in a name comes from the subtype: 28 is button 8 of joystick 1, 25 is 15 because
    // user events count from 10, and 47 is view 7 because outside views count from 40.
    EXPECT_STREQ(MouseEvent_GetName(28), "Joystick 1 Button 8");
    EXPECT_STREQ(MouseEvent_GetName(36), "Joystick 2 Button 1");
    EXPECT_STREQ(OtherEvent_GetName(25), "User Defined 15");
    EXPECT_STREQ(OtherEvent_GetName(47), "Outside View 7");
    EXPECT_STREQ(OtherEvent_GetName(50), "Boundary View 0");
    EXPECT_STREQ(AsyncEvent_GetName(75), "System Event");
    EXPECT_STREQ(AsyncEvent_GetName(76), "<unknown>");
}
