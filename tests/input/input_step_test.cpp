// Scripted message sequences between steps give exact per-step tables of held, pressed and released
// keys and buttons.
#include "input/input_messages.h"
#include "input/keyboard_string.h"
#include "input_world.h"

#include <string>

namespace {

using Set = std::vector<int>;

// The vocabulary of the scripts. Each value but Step stands for one input call that Run makes;
// Step takes in what has arrived since the step before.
enum class Msg {
    KeyDown,
    KeyRepeat,
    KeyUp,
    KeyClear,
    MouseDown,
    MouseUp,
    MouseClear,
    WheelUp,
    WheelDown,
    Step
};

struct Event {
    Msg msg;
    // A key code or a button number. The wheel events and Step do not use it and can leave it at
    // 0.
    int code = 0;
};

// The tables expected after one step.
struct StepTables {
    // Compared as whole lists, so a code that is missing, extra or out of order fails. The
    // expected lists are written in ascending order.
    Set held, pressed, released;
    int key = 0; // keyboard_key (for keys) or mouse_button of device 0 (for buttons)
};

// The table-driven tests play their events with Run, which calls a reader after each step, and
// pass the recorded tables to Expect. Key and button scripts share this path and differ in the
// reader they hand over. The other tests call the input functions directly, since they also look
// at the state between steps.
class InputStep : public InputWorld {
  protected:
    // Sends the events in order; each Step runs IO_StartStep and records what it shows.
    template <typename Read> std::vector<StepTables> Run(const std::vector<Event>& events, Read read) {
        std::vector<StepTables> steps;
        bool handled = false;
        for (const Event& e : events) {
            switch (e.msg) {
            case Msg::KeyDown:
                IO_OnKeyDown(e.code, 0, false);
                break;
            case Msg::KeyRepeat:
                // The last argument marks an auto-repeat, which must not count as a new press
                // while the key is held.
                IO_OnKeyDown(e.code, 0, true);
                break;
            case Msg::KeyUp:
                IO_OnKeyUp(e.code, 0);
                break;
            case Msg::KeyClear:
                IO_Key_Clear(e.code);
                break;
            case Msg::MouseClear:
                IO_Button_Clear(e.code, 0);
                break;
            case Msg::MouseDown:
                // Any position would do, because the tables record none.
                IO_OnMouseDown(e.code, 5, 6);
                break;
            case Msg::MouseUp:
                IO_OnMouseUp(e.code, 5, 6);
                break;
            case Msg::WheelUp:
                IO_OnWheelUp(120, &handled);
                break;
            case Msg::WheelDown:
                IO_OnWheelDown(-120, &handled);
                break;
            case Msg::Step:
                IO_StartStep();
                // Read right after the step, before later events can touch the state. Only a Step
                // adds a table, so events after the last one in a script would go unseen.
                steps.push_back(read());
                break;
            }
        }
        return steps;
    }
    static StepTables KeyTables() {
        // The order has to match the members of StepTables; two swapped lists would still compile.
        return {Keys(IO_Key_Down), Keys(IO_Key_Pressed), Keys(IO_Key_Released), IO_GetKey()};
    }
    static StepTables ButtonTables() {
        return {Buttons(IO_Button_Down, 0), Buttons(IO_Button_Pressed, 0), Buttons(IO_Button_Released, 0),
                IO_GetMouseButton(0)};
    }
    static void Expect(const std::vector<StepTables>& got, const std::vector<StepTables>& want,
                       const char* name) {
        // The loop indexes got by the length of want, so a difference in size has to end the
        // comparison first.
        ASSERT_EQ(got.size(), want.size()) << name;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].held, want[i].held) << name << ", step " << i + 1 << ": held";
            EXPECT_EQ(got[i].pressed, want[i].pressed) << name << ", step " << i + 1 << ": pressed";
            EXPECT_EQ(got[i].released, want[i].released) << name << ", step " << i + 1 << ": released";
            EXPECT_EQ(got[i].key, want[i].key) << name << ", step " << i + 1 << ": key";
        }
    }
};

constexpr int A = 'A', B = 'B', Esc = 27;
constexpr Event Step{Msg::Step};
Event Down(int key) {
    return {Msg::KeyDown, key};
}
Event Repeat(int key) {
    return {Msg::KeyRepeat, key};
}
Event Up(int key) {
    return {Msg::KeyUp, key};
}
Event Clear(int key) {
    return {Msg::KeyClear, key};
}

TEST_F(InputStep, KeySequencesGiveExactTablesPerStep) {
    // Keys report both edges in the same step: a tap between two steps shows A as pressed and
    // released, with nothing held and the key at 0. The key falls back to one that is still held.
    // After A and B it is B, releasing B brings back A, and releasing A gives 0.
    const struct {
        const char* name;
        std::vector<Event> events;
        std::vector<StepTables> steps;
    } cases[] = {
        {"Escape pressed", {Down(Esc), Step, Step}, {{{Esc}, {Esc}, {}, Esc}, {{Esc}, {}, {}, Esc}}},
        {"down and up between steps: pressed and released, never held",
         {Down(A), Up(A), Step, Step},
         {{{}, {A}, {A}, 0}, {{}, {}, {}, 0}}},
        {"down, up and down again between steps: pressed, released and held",
         {Down(A), Up(A), Down(A), Step, Step},
         {{{A}, {A}, {A}, A}, {{A}, {}, {}, A}}},
        {"auto-repeat keeps the key held without new presses",
         {Down(A), Step, Repeat(A), Repeat(A), Step, Up(A), Step},
         {{{A}, {A}, {}, A}, {{A}, {}, {}, A}, {{}, {}, {A}, 0}}},
        {"a second down of a held key is no press",
         {Down(A), Step, Down(A), Step},
         {{{A}, {A}, {}, A}, {{A}, {}, {}, A}}},
        {"press A, press B, release B: the key is A again; release A: 0",
         {Down(A), Down(B), Step, Up(B), Step, Up(A), Step},
         {{{A, B}, {A, B}, {}, B}, {{A}, {}, {B}, A}, {{}, {}, {A}, 0}}},
        {"press A, press B, release A: the key stays B",
         {Down(A), Down(B), Up(A), Step},
         {{{B}, {A, B}, {A}, B}}},
        {"up, down, up again within one step",
         {Down(A), Step, Up(A), Down(A), Up(A), Step},
         {{{A}, {A}, {}, A}, {{}, {A}, {A}, 0}}},
        {"a tap cleared before its step is gone",
         {Down(A), Up(A), Clear(A), Step, Step},
         {{{}, {}, {}, 0}, {{}, {}, {}, 0}}},
    };
    for (const auto& c : cases) {
        // Some cases end with a key still held, which would show up in the tables of the next one.
        Reset();
        Expect(Run(c.events, KeyTables), c.steps, c.name);
    }
}

TEST_F(InputStep, ButtonSequencesGiveExactTablesPerStep) {
    const Event left{Msg::MouseDown, 1}, leftUp{Msg::MouseUp, 1}, right{Msg::MouseDown, 2},
        rightUp{Msg::MouseUp, 2}, clear{Msg::MouseClear, 1};
    // A button released before the step has seen its press stays held for that step, and the
    // release follows in the next: {1} held and pressed, then {1} released. A second press before
    // the step cancels the waiting release, so down, up, down reports none, where a key would
    // report one. Also unlike the key, mouse_button does not fall back: when the quick right click
    // ends it becomes 0, although the left button is still held.
    const struct {
        const char* name;
        std::vector<Event> events;
        std::vector<StepTables> steps;
    } cases[] = {
        {"left click over two steps",
         {left, Step, Step, leftUp, Step},
         {{{1}, {1}, {}, 1}, {{1}, {}, {}, 1}, {{}, {}, {1}, 0}}},
        {"down and up between steps: pressed and held, released in the next step",
         {left, leftUp, Step, Step, Step},
         {{{1}, {1}, {}, 1}, {{}, {}, {1}, 0}, {{}, {}, {}, 0}}},
        {"down, up and down again between steps: pressed and held on",
         {left, leftUp, left, Step, Step},
         {{{1}, {1}, {}, 1}, {{1}, {}, {}, 1}}},
        {"a quick right click while the left is held",
         {left, Step, right, rightUp, Step, Step},
         {{{1}, {1}, {}, 1}, {{1, 2}, {2}, {}, 2}, {{1}, {}, {2}, 0}}},
        {"a click cleared before its step is gone",
         {left, leftUp, clear, Step, Step},
         {{{}, {}, {}, 0}, {{}, {}, {}, 0}}},
        {"two buttons", {left, right, Step, rightUp, Step}, {{{1, 2}, {1, 2}, {}, 2}, {{1}, {}, {2}, 0}}},
    };
    for (const auto& c : cases) {
        // Held buttons of one case must not reach the next; the case with two buttons, for one,
        // ends with the left one down.
        Reset();
        Expect(Run(c.events, ButtonTables), c.steps, c.name);
    }
}

TEST_F(InputStep, WheelAndLastButtonLastOneStep) {
    bool handled = false;
    IO_OnWheelUp(120, &handled);
    EXPECT_TRUE(handled);
    IO_OnMouseDown(3, 0, 0);
    IO_OnMouseUp(3, 0, 0);
    IO_StartStep();
    EXPECT_TRUE(IO_Wheel_Up(0));
    EXPECT_FALSE(IO_Wheel_Down(0));
    EXPECT_EQ(IO_GetMouseLastButton(0), 3);
    IO_OnWheelDown(-120, &handled);
    IO_StartStep();
    EXPECT_FALSE(IO_Wheel_Up(0));
    EXPECT_TRUE(IO_Wheel_Down(0));
    IO_StartStep();
    EXPECT_FALSE(IO_Wheel_Down(0));
    // The last button outlives steps without a press, while a wheel flag is gone after one step.
    EXPECT_EQ(IO_GetMouseLastButton(0), 3);
}

TEST_F(InputStep, MousePositionAndTouchPointZeroFollowTheMouse) {
    IO_OnMouseMove(40, 30);
    EXPECT_EQ(IO_GetDeviceX(0), 0) << "the step has not run";
    IO_StartStep();
    EXPECT_EQ(IO_GetDeviceX(0), 40);
    EXPECT_EQ(IO_GetDeviceY(0), 30);
    EXPECT_EQ(g_IOTouchPoints[0].x, 40);

    // The button messages change record 0 at once, without waiting for a step, whereas the device
    // position above changed only with the step.
    IO_OnMouseDown(1, 12, 13);
    EXPECT_EQ(g_IOTouchPoints[0].state, IO_TOUCH_WENT_DOWN);
    EXPECT_EQ(g_IOTouchPoints[0].x, 12);
    IO_OnMouseUp(1, 14, 15);
    EXPECT_EQ(g_IOTouchPoints[0].state, 0u);
    EXPECT_EQ(g_IOTouchPoints[0].y, 15);
    IO_OnMouseDown(2, 99, 99); // only the left button keeps record 0
    EXPECT_EQ(g_IOTouchPoints[0].x, 14);
    IO_OnMouseDown(0, 1, 1); // no such button
    IO_OnMouseUp(6, 1, 1);
    EXPECT_EQ(g_IOTouchPoints[0].x, 14);

    // The snapshot is a copy apart from the live records: it takes over the 15 here, and IO_Init
    // sets it back to 0.
    IO_SnapshotTouchPoints();
    EXPECT_EQ(g_IOTouchSnapshot[0].y, 15);
    IO_Init();
    EXPECT_EQ(g_IOTouchSnapshot[0].y, 0);
}

TEST_F(InputStep, TouchDevicesAreSampledOncePerStep) {
    // A touch device keeps only its latest state between steps. The down at 70, 80 is overwritten
    // by the up at 71, 81, so the tap gives neither a press nor a release and leaves just the
    // position. A mouse click between two steps would have been reported.
    IO_OnTouchDevice(3, 70, 80, true);
    IO_OnTouchDevice(3, 71, 81, false);
    IO_StartStep();
    EXPECT_EQ(Buttons(IO_Button_Pressed, 3), Set{});
    EXPECT_EQ(Buttons(IO_Button_Released, 3), Set{});
    EXPECT_EQ(IO_GetDeviceX(3), 71);

    IO_OnTouchDevice(3, 72, 82, true);
    IO_StartStep();
    EXPECT_EQ(Buttons(IO_Button_Down, 3), Set{1});
    EXPECT_EQ(Buttons(IO_Button_Pressed, 3), Set{1});
    // No message came in between, so the touch stays held but is no longer a new press.
    IO_StartStep();
    EXPECT_EQ(Buttons(IO_Button_Down, 3), Set{1});
    EXPECT_EQ(Buttons(IO_Button_Pressed, 3), Set{});
    IO_OnTouchDevice(3, 72, 82, false);
    IO_StartStep();
    EXPECT_EQ(Buttons(IO_Button_Down, 3), Set{});
    EXPECT_EQ(Buttons(IO_Button_Released, 3), Set{1});
    EXPECT_EQ(Buttons(IO_Button_Down, 0), Set{}) << "the mouse is another device";
    IO_OnTouchDevice(10, 1, 1, true); // no such device
    IO_StartStep();
}

TEST_F(InputStep, ValuesSetBeforeTheFirstStepSurviveIt) {
    // Setters also reach the pending state as long as no step has run, so the test has to begin
    // before the first one.
    Restart();
    IO_SetKey(65);
    IO_SetMouseButton(2, 0);
    IO_SetKeyboardString("typed");
    IO_StartStep();
    EXPECT_EQ(IO_GetKey(), 65);
    EXPECT_EQ(IO_GetMouseButton(0), 2);
    EXPECT_EQ(IO_GetKeyboardString(), "typed");
    // Later the messages rule again.
    IO_SetKey(66);
    // The new value shows at once but lasts only until the step, which brings back the 65 that the
    // early call left in the pending state.
    EXPECT_EQ(IO_GetKey(), 66);
    IO_StartStep();
    EXPECT_EQ(IO_GetKey(), 65);
}

TEST_F(InputStep, SettersKeepTheirRanges) {
    IO_StartStep();
    // Keys run from 0 to 255. Both values are refused and the key stays 0.
    IO_SetKey(256);
    IO_SetKey(-1);
    EXPECT_EQ(IO_GetKey(), 0);
    IO_SetKey(255);
    EXPECT_EQ(IO_GetKey(), 255);

    // The 3 stands: buttons 0 and 6 are refused, and the last call names device 10, which does not
    // exist.
    IO_SetMouseButton(3, 0);
    IO_SetMouseButton(0, 0);
    IO_SetMouseButton(6, 0);
    IO_SetMouseButton(1, 10);
    EXPECT_EQ(IO_GetMouseButton(0), 3);
    // Device 9 is the last one that takes a value; device 10 reads as 0.
    IO_SetMouseLastButton(4, 9);
    EXPECT_EQ(IO_GetMouseLastButton(9), 4);
    EXPECT_EQ(IO_GetMouseLastButton(10), 0);

    IO_SetLastChar(0xE9); // a byte past ASCII is its own code point
    EXPECT_EQ(IO_GetLastChar(), 0xE9u);

    // Setting the last key also ends the pending keyboard key from the next step on.
    IO_OnKeyDown(A, 0, false);
    IO_StartStep();
    EXPECT_EQ(IO_GetKey(), A);
    // The current key stays A until the next step and then becomes 0. The held flag of A is
    // separate and is not touched.
    IO_SetLastKey(B);
    EXPECT_EQ(IO_GetLastKey(), B);
    EXPECT_EQ(IO_GetKey(), A);
    IO_StartStep();
    EXPECT_EQ(IO_GetKey(), 0);
    EXPECT_EQ(IO_GetLastKey(), B);
    EXPECT_TRUE(IO_Key_Down(A));
}

TEST_F(InputStep, KeyMapTranslatesMessagesFromTheNextOneOn) {
    IO_KeyMap_Set(A, 37);
    IO_KeyMap_Set(300, 1); // outside the map: ignored
    EXPECT_EQ(IO_KeyMap_Get(A), 37);
    EXPECT_EQ(IO_KeyMap_Get(300), 300);
    IO_OnKeyDown(A, 0, false);
    IO_StartStep();
    // Only the target is held; A itself does not appear.
    EXPECT_EQ(Keys(IO_Key_Down), Set{37});
    EXPECT_EQ(IO_GetKey(), 37);
    IO_KeyMap_Set(B, 999); // mapped outside the keys: the message is dropped
    IO_OnKeyDown(B, 0, false);
    IO_StartStep();
    EXPECT_EQ(Keys(IO_Key_Pressed), Set{});
    IO_KeyMap_Reset();
    EXPECT_EQ(IO_KeyMap_Get(A), A);
}

TEST_F(InputStep, ClearsReachThePendingStateToo) {
    IO_OnKeyDown(A, 0, false);
    IO_OnKeyDown(B, 0, false);
    IO_OnMouseDown(1, 0, 0);
    IO_OnChar('x');
    IO_StartStep();
    // Leaves a release waiting for the next step, which the clear of B then has to remove as well.
    IO_OnKeyUp(B, 0);
    IO_Key_Clear(B);
    // Outside the keys, so it clears nothing: A is still held after the step.
    IO_Key_Clear(256);
    EXPECT_FALSE(IO_Key_Down(B));
    IO_StartStep();
    EXPECT_EQ(Keys(IO_Key_Released), Set{}) << "the pending release went too";
    EXPECT_EQ(Keys(IO_Key_Down), Set{A});

    // No up message is sent. If the clear reached only the current state, the step would bring the
    // button back.
    IO_Button_Clear(1, 0);
    IO_StartStep();
    EXPECT_EQ(Buttons(IO_Button_Down, 0), Set{});

    IO_OnMouseDown(2, 0, 0);
    IO_OnMouseMove(9, 9);
    IO_StartStep();
    // Checked at once and again after a step, because the step would restore whatever was left in
    // the pending state.
    IO_Clear();
    EXPECT_EQ(IO_GetKey(), 0);
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_EQ(IO_GetKeyboardString(), "");
    IO_StartStep();
    EXPECT_EQ(Keys(IO_Key_Down), Set{});
    EXPECT_EQ(Buttons(IO_Button_Down, 0), Set{});
    EXPECT_EQ(IO_GetKeyboardString(), "");
    EXPECT_EQ(IO_GetDeviceX(0), 9) << "the mouse stays where it is";

    // The keyboard clear leaves the string; a device clear leaves the other devices.
    IO_OnChar('y');
    IO_OnKeyDown(A, 0, false);
    IO_OnTouchDevice(2, 0, 0, true);
    IO_StartStep();
    IO_ClearKeyboard();
    IO_Mouse_ClearDevice(0);
    EXPECT_EQ(IO_GetKeyboardString(), "y");
    EXPECT_EQ(Buttons(IO_Button_Down, 2), Set{1});
    // The effect shows without a step in between.
    IO_Mouse_ClearDevice(2);
    EXPECT_EQ(Buttons(IO_Button_Down, 2), Set{});
}

TEST_F(InputStep, TypingEditsTheKeyboardString) {
    for (const char c : std::string("abc"))
        IO_OnChar(static_cast<unsigned char>(c));
    // Backspace turns "abc" into "ab". The tab after it adds nothing, and U+20AC is then appended
    // and read back as its three UTF-8 bytes.
    IO_OnChar(8);
    IO_OnChar(9); // other control characters change nothing but the last character
    IO_OnChar(0x20AC);
    IO_StartStep();
    EXPECT_EQ(IO_GetKeyboardString(), "ab\xE2\x82\xAC");
    EXPECT_EQ(IO_GetLastChar(), 0x20ACu);
    // Empties the pending string too, or the next step would bring back the text typed before.
    IO_SetKeyboardString("");
    IO_OnChar(8); // backspace on nothing
    IO_StartStep();
    EXPECT_EQ(IO_GetKeyboardString(), "");
    EXPECT_EQ(IO_GetLastChar(), 8u);

    // 1023 characters fill it; the next restarts it from the last of them.
    for (int i = 0; i < 1023; ++i)
        IO_OnChar('a' + i % 26);
    IO_StartStep();
    EXPECT_EQ(IO_GetKeyboardString().size(), 1023u);
    IO_OnChar('!');
    IO_StartStep();
    // The last character typed was at index 1022, and 1022 % 26 is 8, so it is an i and the string
    // becomes "i!".
    EXPECT_EQ(IO_GetKeyboardString(), std::string(1, 'a' + 1022 % 26) + "!");
}

TEST_F(InputStep, KeyboardStringIsSetFromUtf8) {
    // C3 A9 decodes to 0xE9. E2 82 lacks its third byte, and the terminator takes that place with
    // 0: (2 << 12) + (2 << 6) + 0 = 0x2080.
    IO_SetKeyboardString("a\xC3\xA9\xE2\x82");
    // Read straight from the array, which holds one code point per element, so the length counts
    // characters and not bytes.
    const std::vector<uint32_t> codePoints(g_IOState.keyboardString,
                                           g_IOState.keyboardString + g_IOKeyboardStringLength);
    EXPECT_EQ(codePoints, (std::vector<uint32_t>{'a', 0xE9, 0x2080})) << "cut short by the end";
    // Setting accepts 1024 characters, one more than typing can fill.
    IO_SetKeyboardString(std::string(2000, 'k').c_str());
    EXPECT_EQ(IO_GetKeyboardString(), std::string(1024, 'k'));
    IO_StartStep();
    EXPECT_EQ(IO_GetKeyboardString(), std::string(1024, 'k')) << "the pending string took it too";
    // A null pointer counts as an empty text.
    IO_SetKeyboardString(nullptr);
    EXPECT_EQ(IO_GetKeyboardString(), "");
}

// A sequence that decodes to 0 is left out: it would end the string there and hide the rest, and the
// characters typed after it.
TEST_F(InputStep, KeyboardStringLeavesOutSequencesThatDecodeToZero) {
    // C0 80 decodes to 0, and so does E0 with only the terminator after it. The literal is split
    // because b is a hex digit and would otherwise be read as part of the \x80 escape.
    IO_SetKeyboardString("a\xC0\x80" "b\xE0");
    EXPECT_EQ(g_IOKeyboardStringLength, 2);
    EXPECT_EQ(IO_GetKeyboardString(), "ab");
    IO_OnChar('c');
    IO_StartStep();
    EXPECT_EQ(IO_GetKeyboardString(), "abc");
}

} // namespace
