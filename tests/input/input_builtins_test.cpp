// The keyboard and mouse built-ins and variables over the input state.
#include "input/builtins/input_builtins.h"
#include "input/builtins/input_variables.h"
#include "input/input_messages.h"
#include "input/keyboard_string.h"
#include "input_world.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/ref_array.h"
#include "support/builtin_by_name.h"
#include "support/fake_input_window.h"
#include "support/test_values.h"

#include <algorithm>
#include <string>

using namespace testvalues;

namespace {

// Calls the built-ins by name against the input state that InputWorld sets up. A test queues
// messages through the IO_On functions, lets IO_StartStep turn them into the state of the step,
// and compares what the built-ins then return.
class InputBuiltins : public InputWorld {
  protected:
    void SetUp() override {
        InputWorld::SetUp();
        // This fixture never removes the functions again, so the lookup keeps a later test in the
        // same process from registering them twice.
        if (Function_FindBuiltin("keyboard_check") < 0) IO_InitFunctions();
    }

    // For results whose kind is checked and for calls made only for their effect; Number is the
    // one for comparing values.
    static Held Call(const char* name, std::vector<RValue> args = {}) {
        return CallBuiltin(name, std::move(args));
    }
    static double Number(const char* name, std::vector<RValue> args = {}) {
        return CallBuiltinNumber(name, std::move(args));
    }
};

TEST_F(InputBuiltins, KeyChecksTakeNoKeyAnyKeyAndCodesOutsideTheKeys) {
    EXPECT_EQ(Number("keyboard_check", {Real(0)}), 1);
    EXPECT_EQ(Number("keyboard_check", {Real(1)}), 0);
    IO_OnKeyDown(200, 0, false); // any code counts for the any-key check
    IO_StartStep();
    // Code 1 stands for any key and 0 for none. With key 200 just pressed, pressed(1) holds, and
    // released(0) holds because nothing was released. The fraction of a code is cut off, so 200.9
    // still asks for key 200, and the codes 256 and -1 lie outside the keys and give 0.
    const struct {
        const char* name;
        double code, want;
    } cases[] = {
        {"keyboard_check", 0, 0},           {"keyboard_check", 1, 1},
        {"keyboard_check", 200, 1},         {"keyboard_check", 200.9, 1},
        {"keyboard_check", 65, 0},          {"keyboard_check_pressed", 1, 1},
        {"keyboard_check_pressed", 256, 0}, {"keyboard_check_pressed", -1, 0},
        {"keyboard_check_released", 1, 0},  {"keyboard_check_released", 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Number(c.name, {Real(c.code)}), c.want) << c.name << "(" << c.code << ")";
    IO_OnKeyUp(200, 0);
    IO_StartStep();
    EXPECT_EQ(Number("keyboard_check_released", {Real(200)}), 1);
    // Key 200 is up again, so no key is held and code 0 holds as it did before the first message.
    EXPECT_EQ(Number("keyboard_check", {Real(0)}), 1);
}

TEST_F(InputBuiltins, ButtonChecksTakeNoneAnyAndDevices) {
    EXPECT_EQ(Number("mouse_check_button", {Real(0)}), 1);
    IO_OnMouseDown(4, 0, 0);
    IO_OnTouchDevice(3, 0, 0, true);
    IO_StartStep();
    // For buttons -1 means any and 0 none. The mouse is device 0 and holds button 4 here, while
    // the touch on device 3 counts as button 1 of that device. Button 6 and device 12 do not exist
    // and give 0. Released(3, 0) gives 1 because device 3 had no release in this step.
    const struct {
        const char* name;
        std::vector<double> args;
        double want;
    } cases[] = {
        {"mouse_check_button", {0}, 0},
        {"mouse_check_button", {-1}, 1},
        {"mouse_check_button", {4}, 1},
        {"mouse_check_button", {1}, 0},
        {"mouse_check_button", {6}, 0},
        {"mouse_check_button_pressed", {-1}, 1},
        {"mouse_check_button_released", {-1}, 0},
        {"device_mouse_check_button", {3, 1}, 1},
        {"device_mouse_check_button_pressed", {3, 1}, 1},
        {"device_mouse_check_button", {3, 2}, 0},
        {"device_mouse_check_button", {12, 1}, 0},
        {"Zorlik_MouseCheckButton", {3, 1}, 1},
        {"device_mouse_check_button_released", {3, 0}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Number(c.name, Reals(c.args)), c.want) << c.name << " " << ::testing::PrintToString(c.args);
    }
    bool handled = false;
    IO_OnWheelDown(-1, &handled);
    IO_StartStep();
    EXPECT_EQ(Number("mouse_wheel_down"), 1);
    EXPECT_EQ(Number("mouse_wheel_up"), 0);
    // Button 4 is still down, but its press belonged to the step before.
    EXPECT_EQ(Number("mouse_check_button_pressed", {Real(-1)}), 0);
}

TEST_F(InputBuiltins, AMappedKeyDrivesTheFlagsOfItsTarget) {
    Call("keyboard_set_map", {Real(65), Real(37)});
    EXPECT_EQ(Number("keyboard_get_map", {Real(65)}), 37);
    // A code outside the map comes back unchanged.
    EXPECT_EQ(Number("keyboard_get_map", {Real(300)}), 300);
    IO_OnKeyDown(65, 0, false);
    IO_StartStep();
    EXPECT_EQ(Number("keyboard_check", {Real(37)}), 1);
    // The message was translated on its way in, so the flag of the real key 65 stays unset.
    EXPECT_EQ(Number("keyboard_check", {Real(65)}), 0);
    Call("keyboard_unset_map");
    EXPECT_EQ(Number("keyboard_get_map", {Real(65)}), 65);
}

// The clears take the queued messages first, so what those messages report is cleared too.
TEST_F(InputBuiltins, ClearsPumpTheQueuedMessagesFirst) {
    // Static so that the lambda can count without a capture. It is set to 0 separately because a
    // static keeps its value if the test runs again in the same process.
    static int pumped;
    pumped = 0;
    const FakeInputWindow window;
    // Each pump queues a press of K and of button 2 afresh, so a clear that ran before its pump
    // would leave them for the next step to report.
    FakeInputWindow::Get().pump = [] {
        ++pumped;
        IO_OnKeyDown('K', 0, false);
        IO_OnMouseDown(2, 0, 0);
        return false;
    };
    Call("keyboard_clear", {Real('K')});
    IO_StartStep();
    EXPECT_EQ(pumped, 1);
    EXPECT_EQ(Keys(IO_Key_Pressed), std::vector<int>{});
    EXPECT_EQ(Buttons(IO_Button_Pressed, 0), std::vector<int>{2}) << "keyboard_clear leaves the mouse";

    // -1 clears all buttons of the mouse, with the press that the pump has just queued among them.
    Call("mouse_clear", {Real(-1)});
    IO_StartStep();
    EXPECT_EQ(Buttons(IO_Button_Down, 0), std::vector<int>{});

    Call("mouse_clear", {Real(0)}); // does nothing after its pump
    IO_StartStep();
    EXPECT_EQ(Buttons(IO_Button_Down, 0), std::vector<int>{2});

    IO_OnChar('z');
    Call("io_clear");
    IO_StartStep();
    // One pump for each of the four clears, mouse_clear(0) included.
    EXPECT_EQ(pumped, 4);
    EXPECT_EQ(Keys(IO_Key_Down), std::vector<int>{});
    EXPECT_EQ(Buttons(IO_Button_Down, 0), std::vector<int>{});
    EXPECT_EQ(IO_GetKeyboardString(), "");
    EXPECT_EQ(Number("device_mouse_dbclick_enable"), 0);
}

TEST_F(InputBuiltins, DevicePositionsInTheWindowTheRoomAndTheGui) {
    IO_OnMouseMove(30, 40);
    IO_OnTouchDevice(2, 7, 9, true);
    IO_StartStep();
    EXPECT_EQ(Number("device_mouse_raw_x", {Real(0)}), 30);
    EXPECT_EQ(Number("device_mouse_raw_y", {Real(2)}), 9);
    // The devices run from 0 to 9; a raw position outside them reads as 0.
    EXPECT_EQ(Number("device_mouse_raw_x", {Real(10)}), 0);
    EXPECT_EQ(Number("Zorlik_MouseYRaw", {Real(0)}), 40);
    EXPECT_EQ(Number("device_mouse_x", {Real(0)}), 30) << "without a room the window position";

    const FakeInputWindow window;
    FakeInputWindow::Get().offsetX = 1000;
    FakeInputWindow::Get().scaleY = 2;
    // The offset gives 7 + 1000 = 1007 for device 2, and the scale gives 40 * 2 = 80 for the
    // mouse. Device -1 reads as 0 and not as 1000, so the offset is not applied to a device that
    // does not exist.
    EXPECT_EQ(Number("device_mouse_x", {Real(2)}), 1007);
    EXPECT_EQ(Number("device_mouse_y", {Real(0)}), 80);
    EXPECT_EQ(Number("Zorlik_MouseX", {Real(-1)}), 0);
    EXPECT_EQ(Number("device_mouse_y", {Real(10)}), 0);

    EXPECT_EQ(Number("device_mouse_x_to_gui", {Real(0)}), 30) << "identity without a transform";
    // x' = 0.5x + 0.25y + 10.5, y' = -x + y - 0.5
    const float m[16] = {0.5f, -1, 0, 0, 0.25f, 1, 0, 0, 0, 0, 1, 0, 10.5f, -0.5f, 0, 1};
    // Elements 0 and 1 are the factors of x, 4 and 5 those of y, and 12 and 13 the shift. The
    // three results below all end in .5 and lose it, which shows that the fraction is cut off
    // rather than rounded.
    std::copy(m, m + 16, FakeInputWindow::Get().gui);
    EXPECT_EQ(Number("device_mouse_x_to_gui", {Real(0)}), 35); // 15 + 10 + 10.5 = 35.5
    EXPECT_EQ(Number("device_mouse_y_to_gui", {Real(0)}), 9);  // -30 + 40 - 0.5 = 9.5
    EXPECT_EQ(Number("device_mouse_y_to_gui", {Real(2)}), 1);  // -7 + 9 - 0.5 = 1.5
    // Call and not Number, because the kind of the result is what is checked. The raw and room
    // positions give 0 for such a device instead.
    Held left = Call("device_mouse_x_to_gui", {Real(10)});
    EXPECT_EQ(RValue_GetKind(left.get()), RVK_UNDEFINED) << "a device outside 0..9 leaves the result";
}

// Builds the table of built-in variables anew for each test. Reads go through Variable_GetBuiltIn,
// but writes call the setter from the table directly, so a refused value shows only when the
// variable is read back.
class InputVariables : public InputWorld {
  protected:
    void SetUp() override {
        InputWorld::SetUp();
        Variable_BuiltIn_Init();
        // Registered before the browser variables because ids follow the order of registration,
        // and the order test expects ids 0 to 7 here.
        IO_RegisterVariables();
        // These two have no setter, so passing their names to Set would fail its assertion.
        Variable_BuiltIn_Add("browser_width", IO_GetBrowserWidth, nullptr);
        Variable_BuiltIn_Add("browser_height", IO_GetBrowserHeight, nullptr);
    }
    void TearDown() override {
        Variable_BuiltIn_Free();
        InputWorld::TearDown();
    }

    // A failed read is reported but does not end the test, and the result is returned as it
    // stands.
    static Held Get(const char* name) {
        Held out;
        EXPECT_TRUE(Variable_GetBuiltIn(nullptr, Variable_BuiltIn_Find(name), ARRAY_INDEX_NONE, out.get()))
            << name;
        return out;
    }
    static double Number(const char* name) {
        Held value = Get(name);
        EXPECT_EQ(RValue_GetKind(value.get()), RVK_NUMBER) << name;
        return value.get()->val;
    }
    static void Set(const char* name, RValue value) {
        const int32_t id = Variable_BuiltIn_Find(name);
        // An unknown name gives a negative id, which must not index the table. The assertions
        // leave only Set, so the calling test goes on after a failure.
        ASSERT_GE(id, 0) << name;
        ASSERT_NE(g_BuiltinVariables[id].setter, nullptr) << name;
        g_BuiltinVariables[id].setter(nullptr, ARRAY_INDEX_NONE, &value);
    }
    static void Set(const char* name, const char* text) {
        Held value = Held::Text(text);
        Set(name, *value);
    }
};

TEST_F(InputVariables, RegisteredInTheOrderOfTheList) {
    const char* names[] = {"mouse_x",      "mouse_y",          "mouse_button",      "mouse_lastbutton",
                           "keyboard_key", "keyboard_lastkey", "keyboard_lastchar", "keyboard_string"};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(Variable_BuiltIn_Find(names[i]), i) << names[i];
    EXPECT_FALSE(g_BuiltinVariables[0].writable);
    EXPECT_TRUE(g_BuiltinVariables[2].writable);
}

TEST_F(InputVariables, NumbersReadTheStepAndTakeTheNearestInteger) {
    IO_OnMouseMove(5, 6);
    IO_OnMouseDown(3, 5, 6);
    IO_OnKeyDown('W', 0, false);
    IO_StartStep();
    EXPECT_EQ(Number("mouse_x"), 5);
    EXPECT_EQ(Number("mouse_y"), 6);
    EXPECT_EQ(Number("mouse_button"), 3);
    EXPECT_EQ(Number("mouse_lastbutton"), 3);
    EXPECT_EQ(Number("keyboard_key"), 'W');
    EXPECT_EQ(Number("keyboard_lastkey"), 'W');

    Set("mouse_button", Real(0)); // ignored
    EXPECT_EQ(Number("mouse_button"), 3);
    // The setters round, so 1.6 becomes 2, whereas the key checks cut the fraction off.
    Set("mouse_button", Real(1.6));
    EXPECT_EQ(Number("mouse_button"), 2);
    Set("mouse_lastbutton", Real(4.5)); // halves to even
    EXPECT_EQ(Number("mouse_lastbutton"), 4);
    Set("keyboard_key", Real(300)); // keeps the old key
    EXPECT_EQ(Number("keyboard_key"), 'W');
    Set("keyboard_key", Real(65.4));
    EXPECT_EQ(Number("keyboard_key"), 65);
    Set("keyboard_lastkey", Real(66));
    EXPECT_EQ(Number("keyboard_lastkey"), 66);
    // W is still down, but setting keyboard_lastkey ended the pending key, so this step shows 0.
    IO_StartStep();
    EXPECT_EQ(Number("keyboard_key"), 0);

    EXPECT_EQ(Number("browser_width"), 0);
    const FakeInputWindow window;
    FakeInputWindow::Get().backWidth = 1280;
    FakeInputWindow::Get().backHeight = 720;
    EXPECT_EQ(Number("browser_width"), 1280);
    EXPECT_EQ(Number("browser_height"), 720);
}

TEST_F(InputVariables, TextVariablesCrossAsUtf8) {
    IO_OnChar(0xE9);
    IO_StartStep();
    EXPECT_EQ(TextOf(*Get("keyboard_lastchar")), "\xC3\xA9");
    EXPECT_EQ(TextOf(*Get("keyboard_string")), "\xC3\xA9");

    // Only the first character is taken; the b is dropped.
    Set("keyboard_lastchar", "Ab");
    EXPECT_EQ(IO_GetLastChar(), static_cast<uint32_t>('A'));
    Set("keyboard_lastchar", Real(66)); // only a string sets it
    EXPECT_EQ(IO_GetLastChar(), static_cast<uint32_t>('A'));
    Set("keyboard_lastchar", "");
    EXPECT_EQ(TextOf(*Get("keyboard_lastchar")), "");
    // A text whose first byte lies past ASCII: that byte is the character, read back as its UTF-8.
    Set("keyboard_lastchar", "\xC3\xA9");
    // The byte 0xC3 is taken as U+00C3, which encodes as C3 83. The A9 after it is dropped.
    EXPECT_EQ(TextOf(*Get("keyboard_lastchar")), "\xC3\x83");

    // Of the 2000 characters the first 1024 are kept.
    Set("keyboard_string", std::string(2000, 'q').c_str());
    EXPECT_EQ(TextOf(*Get("keyboard_string")), std::string(1024, 'q'));
    IO_StartStep();
    EXPECT_EQ(TextOf(*Get("keyboard_string")).size(), 1024u) << "the pending string took it too";
    Set("keyboard_string", Real(5)); // any other value empties it
    EXPECT_EQ(TextOf(*Get("keyboard_string")), "");
}

} // namespace
