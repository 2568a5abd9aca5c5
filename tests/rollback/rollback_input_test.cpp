/*
 * Checks how device readings are packed into a player's input block and read back as named values.
 * A test defines labels bound to key codes, sets fake devices, gathers a block, hands it over as
 * the incoming one, lets the per-player update take it up, and then asks for a struct of label
 * values. The tests share global rollback state, the fake device readings, the input window and
 * pad slot 0, which the fixture resets around each test. Order matters: a change to the fake
 * readings reaches the window and pad through PlaceDevices, and key events are followed by a new
 * input step before sampling.
 */
#include "rollback/rollback_bits.h"
#include "rollback/rollback_input.h"
#include "rollback/rollback_input_state.h"

#include "support/converting_struct.h"
#include "support/heap_countdown.h"
#include "support/fake_input_window.h"
#include "support/script_error.h"

#include "base/console/console.h"
#include "input/gamepad/gamepad.h"
#include "input/gamepad/gamepad_slots.h"
#include "input/input_access.h"
#include "input/input_messages.h"
#include "input/input_step.h"
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/script_property.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using testvalues::ErrorOf;

// The devices the sampling reads besides the keyboard and mouse state: the room position the window
// mapping answers, and the readings of the first pad (the script's trigger and axis constants).
struct FakeDevices {
    int32_t roomX = 0;
    int32_t roomY = 0;
    bool gamepad = false;
    // Index 0 feeds pad button 10 and code 0x8007, index 1 feeds button 11 and code 0x8008; values
    // run from 0 to 1.
    double buttonValue[2] = {0, 0};
    // Codes 0x8011 to 0x8014 read these in order, each from -1 to 1. The signs are those script
    // sees; PlaceDevices turns the vertical ones round for the pad.
    double axis[4] = {0, 0, 0, 0};
};
FakeDevices g_devices;

// A definition struct from (label, key codes) pairs; one code is a number, several an array.
struct Definition {
    // The struct has no destructor, so a pointer taken with Get from a temporary Definition does
    // not end with that temporary.
    RValue value{};
    explicit Definition(const std::vector<std::pair<std::string, std::vector<int32_t>>>& members) {
        JS_NewObject(&value);
        for (const auto& [label, codes] : members) {
            // An empty code list does not take this branch: it becomes an array of length zero, as
            // wide(0) would give for its label k.
            if (codes.size() == 1) {
                value.obj->AddReal(label.c_str(), codes[0], 0);
                continue;
            }
            RValue array{};
            array.kind = RVK_ARRAY;
            array.flags = 0;
            array.arr = RefArray_New();
            for (size_t i = 0; i < codes.size(); ++i) {
                RValue code{};
                code.kind = RVK_NUMBER;
                code.val = codes[i];
                EXPECT_TRUE(RValue_ArraySetValue(&array, &code, nullptr, static_cast<int32_t>(i)));
            }
            value.obj->AddRValue(label.c_str(), &array, 0);
            // Gives up the reference RefArray_New returned, after the struct has been given the
            // array; releasing it before AddRValue would hand over an array that might be gone.
            RefArray_Release(array.arr);
        }
    }
    QXObjectBase* Get() const { return value.obj; }
};

// Fixture that replaces the real devices with fakes and starts each test with no definition, no
// players and no pad. Its helpers cover the usual round: Define, Hold or PlaceDevices, Frame, then
// Member on the struct that Rollback_GetInput fills.
class RollbackInput : public ::testing::Test {
  protected:
    void SetUp() override {
        RollbackInput_State() = RollbackInputState{};
        g_devices = FakeDevices{};
        // Built anew for each test, and before PlaceDevices, which writes into its settings.
        window_.emplace();
        // Slot 0 has to exist before PlaceDevices sets or empties it.
        Gamepad_SetSlotCount(1);
        PlaceDevices();
        IO_Init();
        // Taking this step here keeps the first-step behaviour out of the tests, so the step a
        // test starts after a key event is an ordinary one.
        IO_StartStep(); // the process's first step takes the current state as it is
        // Console availability is process-wide, so the earlier value is kept here and put back in
        // TearDown.
        consoleWas = DebugConsole().IsAvailable();
        DebugConsole().SetAvailable(false);
    }
    void TearDown() override {
        RollbackInput_State() = RollbackInputState{};
        window_.reset();
        // The slot holds the address of pad_, a member of the fixture, so it must be emptied
        // before the fixture is destroyed.
        Gamepad_SetSlot(0, nullptr);
        Gamepad_SetSlotCount(0);
        IO_Clear();
        DebugConsole().SetAvailable(consoleWas);
    }
    bool consoleWas = false;

    // The room position of g_devices wherever the mouse is, and its pad readings in slot 0 (the slot left
    // empty without a pad): triggers are buttons 10 and 11 of an XInput-shaped pad, the axes 0..3 with the
    // vertical ones inverted.
    void PlaceDevices() {
        FakeInputWindow::Settings& window = FakeInputWindow::Get();
        // With a scale of zero the mouse position contributes nothing and the offset alone is the
        // answer: roomX = -5 gives -5 wherever the mouse is.
        window.scaleX = window.scaleY = 0;
        window.offsetX = g_devices.roomX;
        window.offsetY = g_devices.roomY;
        if (!g_devices.gamepad) {
            Gamepad_SetSlot(0, nullptr);
            return;
        }
        float buttons[16] = {};
        buttons[10] = static_cast<float>(g_devices.buttonValue[0]);
        buttons[11] = static_cast<float>(g_devices.buttonValue[1]);
        // The axes 1 and 3 are negated to cancel the inversion on the reading side, so a test that
        // sets axis[1] to 0.5 passes -0.5 to the pad and expects 0.5 back.
        const float axes[4] = {static_cast<float>(g_devices.axis[0]), -static_cast<float>(g_devices.axis[1]),
                               static_cast<float>(g_devices.axis[2]), -static_cast<float>(g_devices.axis[3])};
        pad_.connected = true;
        pad_.Update(buttons, axes);
        Gamepad_SetSlot(0, &pad_);
    }
    // Sixteen buttons and four axes, matching the array sizes PlaceDevices passes to Update.
    CGamepad pad_{16, 4};
    std::optional<FakeInputWindow> window_;

    static void Define(const Definition& definition) { Rollback_DefineInput(definition.Get()); }

    // Samples the devices and runs one frame for a one-player session: the sampled block becomes
    // the player's current input.
    static std::vector<uint8_t> Frame() {
        // The buffers are prepared just when the player count is not yet one, so consecutive
        // frames keep the previous input that the pressed and released values are compared with.
        if (Rollback_GetInputPlayers() != 1) Rollback_PrepareInputBuffers(1);
        const std::vector<uint8_t> block = Rollback_GatherInput();
        // With one player the incoming data is exactly that player's block; with more it is their
        // blocks one after another, so this shortcut does not serve larger sessions.
        Rollback_IncomingBlock() = block;
        Rollback_UpdatePlayerInputs();
        return block;
    }

    static double Member(const RValue& input, const char* name) {
        const RValue* value = input.obj->FindVariable(name);
        // The fallback lies outside the values the tests expect, so a missing member fails the
        // comparison instead of passing for a key that is up.
        return value != nullptr ? value->val : -12345.0;
    }

    static void Hold(int32_t key, bool down) {
        if (down)
            IO_OnKeyDown(key, 0, false);
        else
            IO_OnKeyUp(key, 0);
        // The key event is turned into the held state by the start of a step; sampling straight
        // after the event would not be a fair test of the key.
        IO_StartStep();
    }
};

TEST_F(RollbackInput, DefaultDefinitionPacksTwelveKeysInKeyCodeOrder) {
    Rollback_SetDefaultInput();
    // Twelve keys at one bit each need 12 bits, which round up to two bytes.
    ASSERT_EQ(Rollback_GetInputSize(), 2);
    std::vector<std::string> order;
    for (const RollbackInputBinding& binding : Rollback_GetInputDefinition())
        order.push_back(binding.label);
    EXPECT_EQ(order, (std::vector<std::string>{"space", "left", "up", "right", "down", "a", "c", "d", "s",
                                               "w", "x", "z"}));
    Hold(32, true);
    // Space has the lowest code, 32, and so takes bit 0 of the first byte.
    EXPECT_EQ(Frame(), (std::vector<uint8_t>{0x01, 0x00}));
    Hold(32, false);
    Hold(90, true);
    // Key 90 is z, twelfth in the order, so it has bit 11: bit 3 of the second byte, which is
    // 0x08.
    EXPECT_EQ(Frame(), (std::vector<uint8_t>{0x00, 0x08}));
}

TEST_F(RollbackInput, HeldPressedAndReleasedFollowTheFrames) {
    Rollback_SetDefaultInput();
    Hold(87, true);
    Frame();
    RValue input{};
    Rollback_GetInput(&input, 0, false);
    EXPECT_EQ(Member(input, "w"), 1);
    EXPECT_EQ(Member(input, "w_pressed"), 1);
    EXPECT_EQ(Member(input, "w_released"), 0);
    // The second frame compares the key now up with the held state from the first, so released
    // becomes 1 for this frame while pressed falls to 0.
    Hold(87, false);
    Frame();
    Rollback_GetInput(&input, 0, false);
    EXPECT_EQ(Member(input, "w"), 0);
    EXPECT_EQ(Member(input, "w_pressed"), 0);
    EXPECT_EQ(Member(input, "w_released"), 1);
}

// Multi-bit fields go most significant bit first into a stream filled from each byte's low bit.
TEST_F(RollbackInput, FieldsArePackedMostSignificantBitFirst) {
    struct Case {
        const char* what;
        int32_t code;
        void (*set)();
        std::vector<uint8_t> bytes;
        double readBack;
    };
    // An axis takes 9 bits and holds (v + 1) x 250, so 0 is 250, or 011111010. Sent from the left
    // into bits 0 upwards, its first eight bits make 0xBE and the last 0 starts the second byte. A
    // full trigger is also 250 but in 8 bits, 11111010, giving 0x5F. Room x is a 32-bit two's
    // complement number: -5 ends in 11111011, whose single 0 lands in bit 5 of the last byte,
    // 0xDF.
    const Case cases[] = {
        {"room x -5", 0xA000, [] { g_devices.roomX = -5; }, {0xFF, 0xFF, 0xFF, 0xDF}, -5},
        {"axis -1", 0x8011, [] { g_devices.gamepad = true, g_devices.axis[0] = -1; }, {0x00, 0x00}, -1},
        {"axis 0", 0x8011, [] { g_devices.gamepad = true, g_devices.axis[0] = 0; }, {0xBE, 0x00}, 0},
        {"axis 1", 0x8011, [] { g_devices.gamepad = true, g_devices.axis[0] = 1; }, {0x5F, 0x00}, 1},
        {"trigger 1", 0x8007, [] { g_devices.gamepad = true, g_devices.buttonValue[0] = 1; }, {0x5F}, 1},
        {"trigger without a pad", 0x8007, [] { g_devices.buttonValue[0] = 1; }, {0x00}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_devices = FakeDevices{};
        Define(Definition({{"v", {c.code}}}));
        c.set();
        // The setter changes g_devices alone; this call carries the new readings to the window and
        // the pad before the frame samples them.
        PlaceDevices();
        EXPECT_EQ(Frame(), c.bytes);
        RValue input{};
        Rollback_GetInput(&input, 0, false);
        EXPECT_FLOAT_EQ(Member(input, "v"), c.readBack);
    }
}

TEST_F(RollbackInput, BitOrderFollowsKeyCodesAndALabelOfSeveralKeysIsAnyOfThem) {
    Define(Definition({{"late", {70}}, {"jump", {66, 32}}}));
    std::vector<int32_t> codes;
    for (const RollbackInputBinding& binding : Rollback_GetInputDefinition())
        codes.push_back(binding.keyCode);
    EXPECT_EQ(codes, (std::vector<int32_t>{32, 66, 70}));
    Hold(66, true);
    // Sorted codes 32, 66 and 70 take bits 0, 1 and 2, so key 66 alone gives 0x02. Key 32 is up,
    // yet jump reads 1 because one held key of the label is enough.
    EXPECT_EQ(Frame(), (std::vector<uint8_t>{0x02}));
    RValue input{};
    Rollback_GetInput(&input, 0, false);
    EXPECT_EQ(Member(input, "jump"), 1);
    EXPECT_EQ(Member(input, "late"), 0);
}

TEST_F(RollbackInput, BadDefinitionsAndPlayersRaiseTheirErrors) {
    // A definition ended by its error leaves the one before it (here none), its size fitting its
    // bindings: a frame samples into a block of that size.
    const auto sixteenThenTwice = [] {
        std::vector<int32_t> codes;
        for (int32_t i = 0; i < 16; ++i)
            codes.push_back(1000 + i);
        return Definition({{"k", codes}, {"again", {1000}}});
    };
    EXPECT_EQ(ErrorOf([&] { Rollback_DefineInput(sixteenThenTwice().Get()); }),
              "Input definition contains constant 1000 twice which is not allowed.");
    EXPECT_TRUE(Rollback_GetInputDefinition().empty());
    EXPECT_EQ(Rollback_GetInputSize(), 0);
    EXPECT_TRUE(Rollback_GatherInput().empty());

    Define(Definition({{"keep", {65}}}));
    EXPECT_EQ(ErrorOf([&] { Rollback_DefineInput(sixteenThenTwice().Get()); }),
              "Input definition contains constant 1000 twice which is not allowed.");
    ASSERT_EQ(Rollback_GetInputDefinition().size(), 1u);
    // The one-key definition needs a single byte; a size left over from the refused sixteen keys
    // would give two.
    EXPECT_EQ(Frame().size(), 1u);
    EXPECT_EQ(ErrorOf([] { Rollback_DefineInput(Definition({}).Get()); }), "Empty input definition.");
    // The two labels differ here, so the duplicate check must span the whole definition and not
    // just one label's array.
    EXPECT_EQ(ErrorOf([] {
                  Rollback_DefineInput(Definition({{"a", {65}}, {"b", {65}}}).Get());
              }),
              "Input definition contains constant 65 twice which is not allowed.");

    RValue text{};
    JS_NewObject(&text);
    RValue name{};
    RValue_SetString(&name, "up");
    text.obj->AddRValue("s", &name, 0);
    RValue_Free(&name);
    EXPECT_EQ(ErrorOf([&] { Rollback_DefineInput(text.obj); }),
              "Input definition with label s is not a real value or array of reals.");

    // Every wide field (144 bits) and keys up to 240 bits fit; one key more is refused whole and the
    // previous definition stays.
    const auto wide = [](int32_t keys) {
        std::vector<int32_t> codes(static_cast<size_t>(keys));
        for (int32_t i = 0; i < keys; ++i)
            codes[static_cast<size_t>(i)] = 1000 + i;
        return Definition({{"p", {0xA000, 0xA001, 0xA002, 0xA003}},
                           {"g", {0x8007, 0x8008, 0x8011, 0x8012, 0x8013, 0x8014}},
                           {"k", codes}});
    };
    // 144 bits of wide fields and 96 keys make exactly 240 bits, or 30 bytes; with 97 keys the
    // total is the 241 named in the error below.
    Define(wide(96));
    EXPECT_EQ(Rollback_GetInputSize(), 30);
    Define(Definition({{"keep", {65}}}));
    EXPECT_EQ(ErrorOf([&] { Rollback_DefineInput(wide(97).Get()); }),
              "Input definition needs 241 bits, more than the 240 bits a player's input can hold.");
    ASSERT_EQ(Rollback_GetInputDefinition().size(), 1u);
    EXPECT_EQ(Rollback_GetInputSize(), 1);

    Rollback_PrepareInputBuffers(2);
    RValue input{};
    // Two players have the ids 0 and 1, so 2 is the first id past the end.
    EXPECT_EQ(ErrorOf([&] { Rollback_GetInput(&input, 2, false); }), "Input player_id 2 is out of range.");
}

TEST_F(RollbackInput, RandomDefinitionsRoundTripThroughTheBlock) {
    // The fixed seed makes each run produce the same fifty rounds, so a failing round number can
    // be reproduced.
    std::mt19937 random(7);
    const int32_t wideCodes[] = {0xA000, 0xA001, 0x8007, 0x8008, 0x8011, 0x8012, 0x8013, 0x8014};
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        RollbackInput_State() = RollbackInputState{};
        // Drops the keys held in the round before, which would otherwise read as held although
        // they are not in this round's list.
        IO_Clear();
        g_devices = FakeDevices{};
        g_devices.gamepad = true;
        // Values are read back in single precision: room positions within its exact integers.
        g_devices.roomX = static_cast<int32_t>(random() % (1 << 24));
        // The cast comes before the minus because the generator returns an unsigned number.
        g_devices.roomY = -static_cast<int32_t>(random() % (1 << 24));
        // The pad reads in single precision.
        for (double& value : g_devices.buttonValue)
            value = static_cast<float>(static_cast<double>(random() % 251) / 250.0);
        for (double& value : g_devices.axis)
            value = static_cast<float>(static_cast<double>(random() % 501) / 250.0 - 1.0);
        PlaceDevices();
        std::vector<std::pair<std::string, std::vector<int32_t>>> members;
        std::vector<int32_t> held;
        for (const int32_t code : wideCodes)
            if (random() % 2) members.push_back({"w" + std::to_string(code), {code}});
        // At most 96 keys, so even with the wide codes chosen above the definition stays within
        // 240 bits.
        const int32_t keys = static_cast<int32_t>(random() % 97);
        for (int32_t i = 0; i < keys; ++i) {
            // Keys 100..159 and 200..236: the shift sides 160 and 161 follow the shift key.
            const int32_t key = i < 60 ? 100 + i : 140 + i;
            members.push_back({"k" + std::to_string(i), {key}});
            if (random() % 2) held.push_back(key);
        }
        // A definition without members raises an error, which the test above covers, so such a
        // round is skipped.
        if (members.empty()) continue;
        Define(Definition(members));
        for (const int32_t key : held)
            IO_OnKeyDown(key, 0, false);
        IO_StartStep();
        Frame();
        RValue input{};
        Rollback_GetInput(&input, 0, false);
        for (const auto& [label, codes] : members) {
            const int32_t code = codes[0];
            // Expected values repeat the loss of the packing. An axis at 0.5 is stored as 1.5 x
            // 500 x 0.5 = 375 and read as 375 / 500 x 2 - 1 = 0.5; a trigger at 0.5 is stored as
            // 125 and read as 125 / 250. Truncation matters because a single-precision reading can
            // lie just under a whole step and so drop to the one below.
            double expected = 0;
            if (code == 0xA000)
                expected = g_devices.roomX;
            else if (code == 0xA001)
                expected = g_devices.roomY;
            else if (code == 0x8007 || code == 0x8008)
                expected = std::trunc(g_devices.buttonValue[code - 0x8007] * 250) / 250;
            else if (code >= 0x8011) // stored as (v + 1) x 500 x 0.5, truncated
                expected = std::trunc((g_devices.axis[code - 0x8011] + 1) * 500 * 0.5) / 500 * 2 - 1;
            else
                expected = std::count(held.begin(), held.end(), code) != 0 ? 1 : 0;
            // Room positions are whole numbers within single precision and must match exactly; the
            // tolerance covers the rounding of the fractional trigger and axis values.
            EXPECT_NEAR(Member(input, label.c_str()), expected, code >= 0xA000 ? 0.0 : 1e-6) << label;
        }
    }
}

// With errors muted a struct member is converted, and its valueOf may delete the other members: every
// binding is read from the members as they were.
TEST_F(RollbackInput, AMockMembersConversionMayDeleteTheOthers) {
    RValue mock{};
    JS_NewObject(&mock);
    for (int i = 0; i < 8; ++i)
        mock.obj->AddReal(("k" + std::to_string(i)).c_str(), 65 + i, PROPERTY_ALL);
    QXObjectBase* definition = mock.obj;
    // The conversion tries to delete k0 to k15, on both sides of the odd member, so the loss would
    // show whichever way the members were walked.
    RValue odd = testvalues::ConvertingStruct([definition] {
        for (int i = 0; i < 16; ++i) {
            RValue removed{};
            JS_DefaultDelete(definition, &removed, ("k" + std::to_string(i)).c_str(), false);
        }
    });
    definition->AddObject("odd", odd.obj, 0);
    for (int i = 8; i < 16; ++i)
        definition->AddReal(("k" + std::to_string(i)).c_str(), 65 + i, PROPERTY_ALL);
    {
        testvalues::MutedErrors muted;
        Rollback_DefineMockInput(1, definition);
    }
    // Clears the shared conversion code, whose lambda holds a pointer to this definition, before
    // later code can run it.
    testvalues::ConvertingStructCode() = nullptr;
    const std::vector<RollbackInputBinding>& bindings = RollbackInput_State().mocks[1];
    ASSERT_EQ(bindings.size(), 17u);
    for (const RollbackInputBinding& binding : bindings) {
        // Label k3 must still have code 68, its value before the deletion; the converted struct
        // itself counts as code 0.
        const int expected = binding.label == "odd" ? 0 : 65 + std::stoi(binding.label.substr(1));
        EXPECT_EQ(binding.keyCode, expected) << binding.label;
    }
}

// A session's input blocks made with one request refused at a time: the player count stands with
// every player's blocks of the input's size (a count above its blocks is written past them by the next
// frame), as before or as after, and a frame of the players then runs on them.
TEST_F(RollbackInput, BlocksRefusedTheirMemoryKeepThePlayerCountWithThem) {
    Define(Definition({{"fire", {70}}, {"jump", {71}}}));
    // Two one-bit keys fit in one byte, so this is 1 and the flat buffers below hold one byte per
    // player.
    const size_t size = static_cast<size_t>(RollbackInput_State().inputSize);
    Rollback_PrepareInputBuffers(1);
    const bool ran = heapcountdown::EachSingleRefusal([] { Rollback_PrepareInputBuffers(3); }, [&](bool) {
        const RollbackInputState& state = RollbackInput_State();
        // The count may be the old one or the new one; a value in between would mean the growth
        // stopped halfway.
        ASSERT_TRUE(state.players == 1 || state.players == 3) << state.players;
        const auto players = static_cast<size_t>(state.players);
        ASSERT_EQ(state.previous.size(), players);
        ASSERT_EQ(state.current.size(), players);
        for (size_t i = 0; i < players; ++i) {
            EXPECT_EQ(state.previous[i].size(), size);
            EXPECT_EQ(state.current[i].size(), size);
        }
        // The applied and incoming data are flat, with the players' blocks end to end, unlike the
        // previous and current inputs, which have a vector for each player.
        EXPECT_EQ(state.applied.size(), size * players);
        EXPECT_EQ(state.incoming.size(), size * players);
        Rollback_UpdatePlayerInputs();
        // Returns to one player so that the next refusal again meets a growth from one to three.
        Rollback_PrepareInputBuffers(1);
    });
    EXPECT_TRUE(ran);
}

TEST_F(RollbackInput, ASyncTestReadsAPlayersMockBindingsFromTheLocalDevices) {
    Define(Definition({{"fire", {70}}}));
    RValue mock{};
    JS_NewObject(&mock);
    mock.obj->AddReal("fire", 71, 0);
    Rollback_DefineMockInput(1, mock.obj);
    Rollback_PrepareInputBuffers(2);
    Hold(71, true);
    // Both players' one-byte blocks are empty, so a 1 read below can come from the mock bindings
    // alone.
    Rollback_IncomingBlock() = {0x00, 0x00};
    Rollback_UpdatePlayerInputs();
    RValue input{};
    // The last argument selects the sync-test reading: with true, player 1 reads key 71 through
    // its mock, and with false it reads its empty block.
    Rollback_GetInput(&input, 1, true);
    EXPECT_EQ(Member(input, "fire"), 1);
    EXPECT_EQ(Member(input, "fire_pressed"), 1);
    Rollback_GetInput(&input, 1, false);
    EXPECT_EQ(Member(input, "fire"), 0);
    // Player 0 has no mock bindings, and its own key 70 is up, so holding 71 must not leak into
    // its input.
    Rollback_GetInput(&input, 0, true);
    EXPECT_EQ(Member(input, "fire"), 0);
}
} // namespace
