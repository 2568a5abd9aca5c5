// Virtual keys: the hit test over the touch snapshot, the built-ins and the saved form.
#include "input/builtins/virtual_key_builtins.h"
#include "input/virtual_keys.h"
#include "input_world.h"
#include "runtime/registries/code_function.h"
#include "support/builtin_by_name.h"
#include "support/fake_input_window.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <cstring>
#include <vector>

using namespace testvalues;

namespace {

// Tests lay out keys through the built-ins, put fingers into the global touch snapshot and run a
// step, which hit-tests the keys and sets the same key and button flags as real input. A handle is
// a key's place in the table counted from 1, so handle 1 is record 0. The last tests cover drawing
// through a link of callbacks and saving through a byte buffer.
class VirtualKeys : public InputWorld {
  protected:
    void SetUp() override {
        InputWorld::SetUp();
        if (Function_FindBuiltin("virtual_key_add") < 0) IO_VirtualKey_InitFunctions();
    }

    static double Add(int x, int y, int w, int h, int key) {
        return CallBuiltinNumber("virtual_key_add", Reals({double(x), double(y), double(w), double(h), double(key)}));
    }
    // One step with the fingers (window = GUI coordinates here) down in the snapshot.
    static void Step(const std::vector<std::pair<int, int>>& fingers) {
        // Entries beyond the given fingers are not cleared here. That works because the step sets
        // the state of a touch it has taken to 0, so a finger left out of the next call counts as
        // lifted. The same touch state serves for first contact and for resting; the press comes
        // from the key not having been hit in the step before.
        for (size_t i = 0; i < fingers.size(); ++i)
            g_IOTouchSnapshot[i] = {IO_TOUCH_MOVED, fingers[i].first, fingers[i].second, static_cast<uint32_t>(i)};
        IO_StartStep();
    }
};

TEST_F(VirtualKeys, AFingerRestingOnAKeyPressesHoldsAndReleasesIt) {
    ASSERT_EQ(Add(10, 10, 20, 20, 'A'), 1);
    // The key covers 10 to 29 on both axes. In the step of the press the key reads as pressed but
    // not yet as held, and the release lasts for one step.
    struct {
        std::vector<std::pair<int, int>> fingers;
        bool pressed, held, released;
    } steps[] = {
        {{{15, 15}}, true, false, false},
        {{{15, 15}, {16, 16}}, false, true, false}, // two fingers are one hit
        {{{29, 29}}, false, true, false},
        {{}, false, false, true},
        {{}, false, false, false},
    };
    int n = 0;
    for (const auto& s : steps) {
        Step(s.fingers);
        EXPECT_EQ(IO_Key_Pressed('A'), s.pressed) << "step " << n;
        EXPECT_EQ(IO_Key_Down('A'), s.held) << "step " << n;
        EXPECT_EQ(IO_Key_Released('A'), s.released) << "step " << n;
        ++n;
    }
    EXPECT_EQ(g_IOTouchSnapshot[0].state, 0u); // each touch is taken once
}

TEST_F(VirtualKeys, TheLeftAndTopEdgesHitTheRightAndBottomMiss) {
    const struct {
        int x, y;
        bool hit;
    } cases[] = {{10, 10, true},   {29, 29, true},         {30, 15, false},
                 {15, 30, false},  {9, 15, false},         {2147483647, 15, false}};
    for (const auto& c : cases) {
        // Without the reset, the hit at 29,29 would follow the one at 10,10 and read as held
        // instead of pressed.
        Reset();
        Add(10, 10, 20, 20, 'B');
        // 2147483520 + 127 is 2147483647, the largest 32-bit integer, so the key's right edge is
        // exactly where the last case touches.
        Add(2147483520, 10, 127, 20, 'C'); // a key at the far right edge of the coordinates
        Step({{c.x, c.y}});
        EXPECT_EQ(IO_Key_Pressed('B'), c.hit) << c.x << "," << c.y;
        EXPECT_FALSE(IO_Key_Pressed('C')) << c.x; // x2 is exclusive, even where the GUI value saturates
    }
}

TEST_F(VirtualKeys, AKeyOfCodeZeroDrivesItsMouseButtonAndTheGuiTransformMapsTouches) {
    const FakeInputWindow window;
    FakeInputWindow::Get().gui[0] = FakeInputWindow::Get().gui[5] = 0.5f;
    Add(0, 0, 10, 10, 0);
    // virtual_key_add takes no button, so it is written straight into the record of the key just
    // added.
    IO_VirtualKeys()[0].button = 2;
    Step({{18, 18}}); // GUI 9, 9
    EXPECT_TRUE(IO_Button_Pressed(2, 0));
    // The finger is still down, but 20 * 0.5 is 10, just past the key's last column 9. Sliding off
    // releases the button as lifting would.
    Step({{20, 18}}); // GUI 10: outside
    EXPECT_TRUE(IO_Button_Released(2, 0));
}

TEST_F(VirtualKeys, TheTableHolds128KeysAndHandlesAreChecked) {
    for (int i = 1; i <= 128; ++i)
        ASSERT_EQ(Add(0, 0, 1, 1, 'C'), i);
    // A full table answers -1 and not an error. Deleting 57 frees the single place that the next
    // key can take, so its handle comes back.
    EXPECT_EQ(Add(0, 0, 1, 1, 'C'), -1);
    CallBuiltin("virtual_key_delete", Reals({57}));
    EXPECT_EQ(Add(0, 0, 1, 1, 'C'), 57);

    for (const char* name : {"virtual_key_show", "virtual_key_hide", "virtual_key_delete"}) {
        // 0 and 129 lie just outside the valid handles 1 to 128.
        for (const double handle : {0.0, 129.0}) {
            MutedErrors muted;
            CallBuiltin(name, Reals({handle}));
            EXPECT_TRUE(g_CodeErrorSeen) << name << "(" << handle << ")";
        }
    }
    EXPECT_EQ(ErrorOf([] { CallBuiltin("virtual_key_show", Reals({0})); }), "Illegal virtual key handle");

    // This name acts like virtual_key_show: handle 3 gains the visible flag in record 2 and stays
    // active. Hiding removes that flag alone.
    CallBuiltin("Zorlik_ShowVirtualKey", Reals({3}));
    EXPECT_EQ(IO_VirtualKeys()[2].flags, IO_VK_ACTIVE | IO_VK_VISIBLE);
    CallBuiltin("virtual_key_hide", Reals({3}));
    EXPECT_EQ(IO_VirtualKeys()[2].flags, IO_VK_ACTIVE);
    IO_VirtualKey_DeleteAll(); // what every room end does
    EXPECT_EQ(IO_VirtualKey_FindFree(), &IO_VirtualKeys()[0]);
    for (int i = 0; i < IO_VIRTUAL_KEY_COUNT; ++i)
        EXPECT_EQ(IO_VirtualKeys()[i].flags, 0) << i;
}

TEST_F(VirtualKeys, OnlyVisibleKeysAreDrawnScaledFromGuiToWindow) {
    // The link's callbacks cannot capture, so the list is static, and it is cleared in case the
    // test runs more than once in a process.
    static std::vector<std::vector<float>> rects;
    rects.clear();
    IOVirtualKeyDrawLink link;
    link.guiSize = [](int32_t* w, int32_t* h) { *w = 100, *h = 50; };
    link.letterboxOffset = [](int32_t* l, int32_t* t) { *l = 10, *t = 0; };
    link.fillRect = [](float x1, float y1, float x2, float y2) { rects.push_back({x1, y1, x2, y2}); };
    IO_SetVirtualKeyDrawLink(link);
    const FakeInputWindow window;
    FakeInputWindow::Get().backWidth = 220;
    FakeInputWindow::Get().backHeight = 100;
    Add(10, 10, 20, 20, 'D');
    IO_DrawVirtualKeys();
    EXPECT_TRUE(rects.empty()); // added keys are not drawn until shown
    CallBuiltin("virtual_key_show", Reals({1}));
    IO_DrawVirtualKeys();
    ASSERT_EQ(rects.size(), 1u);
    // The letterbox takes 10 from both sides: 220 - 20 leaves 200 for 100 GUI units, a scale of 2,
    // and 100 / 50 is 2 as well. The left edge is 10 + 10 * 2 = 30 and the right one 10 + 30 * 2 =
    // 70; top and bottom are 20 and 60.
    EXPECT_EQ(rects[0], (std::vector<float>{30, 20, 70, 60}));
    IO_SetVirtualKeyDrawLink({});
}

// The saved form through a byte vector with 16- and 32-bit little-endian values.
struct Bytes {
    std::vector<uint8_t> data;
    size_t at = 0;
    // The writer and the reader carry a plain pointer to this object, so it must outlive them and
    // stay where it is.
    IOStateWriter Writer() {
        return {this, [](void* u, int16_t v) { Put(u, &v, 2); }, [](void* u, int32_t v) { Put(u, &v, 4); }};
    }
    IOStateReader Reader() {
        return {this, [](void* u, int16_t* v) { return Get(u, v, 2); }, [](void* u, int32_t* v) { return Get(u, v, 4); }};
    }
    static void Put(void* user, const void* v, size_t n) {
        auto* b = static_cast<Bytes*>(user);
        b->data.insert(b->data.end(), static_cast<const uint8_t*>(v), static_cast<const uint8_t*>(v) + n);
    }
    static bool Get(void* user, void* v, size_t n) {
        auto* b = static_cast<Bytes*>(user);
        // A read that would pass the end fails before it copies, leaving the target and the
        // position as they were.
        if (b->at + n > b->data.size()) return false;
        std::memcpy(v, b->data.data() + b->at, n);
        b->at += n;
        return true;
    }
    // The count is the second 32-bit value of the header, so the data must already hold at least 8
    // bytes.
    void PutCount(int32_t count) { std::memcpy(data.data() + 4, &count, 4); }
};

TEST_F(VirtualKeys, TheSavedFormRoundTripsAndBadStatesChangeNothing) {
    Add(1, 2, 3, 4, 'E');
    CallBuiltin("virtual_key_show", Reals({1}));
    Bytes saved;
    IO_SaveVirtualKeys(saved.Writer());
    // A header of 8 bytes and 128 records of 44 make 5640 bytes; free records are written too.
    EXPECT_EQ(saved.data.size(), 8u + 128u * 44u);

    IO_VirtualKey_DeleteAll();
    Bytes reader{saved.data};
    ASSERT_TRUE(IO_LoadVirtualKeys(reader.Reader()));
    const IOVirtualKey& key = IO_VirtualKeys()[0];
    EXPECT_EQ(key.flags, IO_VK_ACTIVE | IO_VK_VISIBLE);
    EXPECT_EQ(std::vector<int32_t>({key.x1, key.y1, key.x2, key.y2, key.width, key.height, key.key}),
              std::vector<int32_t>({1, 2, 4, 6, 3, 4, 'E'}));

    Bytes otherVersion{saved.data};
    otherVersion.data[0] = 0x55;
    Bytes tooMany{saved.data}, negative{saved.data}, cut{saved.data};
    tooMany.PutCount(129);
    negative.PutCount(-1);
    // Two bytes short, this state fails in the last record, after the first one has been read.
    // Record 0 must still be empty then, so a load may not touch the table until the whole state
    // has been read.
    cut.data.resize(cut.data.size() - 2);
    IO_VirtualKey_DeleteAll();
    for (Bytes* bad : {&otherVersion, &tooMany, &negative, &cut}) {
        EXPECT_FALSE(IO_LoadVirtualKeys(bad->Reader()));
        EXPECT_EQ(IO_VirtualKeys()[0].flags, 0);
        EXPECT_EQ(IO_VirtualKeyCount(), IO_VIRTUAL_KEY_COUNT);
    }

    // A state whose free second record carries another index: the next key's handle is still its place.
    Bytes renumbered{saved.data};
    const int16_t index = 1000;
    // The offset skips the header, the first record and the second record's 16-bit flags: 8 + 44 +
    // 2 = 54. The handle must come out as 2, whatever index the record holds.
    std::memcpy(renumbered.data.data() + 8 + 44 + 2, &index, 2);
    ASSERT_TRUE(IO_LoadVirtualKeys(renumbered.Reader()));
    EXPECT_EQ(Add(0, 0, 1, 1, 'F'), 2);
    CallBuiltin("virtual_key_hide", Reals({2}));
    EXPECT_EQ(IO_VirtualKeys()[1].flags, IO_VK_ACTIVE);
}

} // namespace
