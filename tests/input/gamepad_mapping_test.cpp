// The controller mapping text: parsing many lines and one, writing a line back, lookups by GUID and
// reading the standard elements from raw values.
#include "base/memory/memory_manager_control.h"
#include "input/gamepad/gamepad_mapping.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"
#include "support/save_area_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks the mapping text through two routes: Gamepad_ParseMapping, which hands back one record
// for the test to own, and Gamepad_ParseMappings, which fills a list shared by the whole process.
// Because lookups and Gamepad_FirstMapping read that shared list, the fixtures free it around the
// tests so that no mapping leaks from one into the next. Further tests refuse heap requests during
// a parse, and the last one loads the embedded database and depends on its two sections being
// parsed in order.
class GamepadMappings : public ::testing::Test {
  protected:
    void SetUp() override { Gamepad_FreeMappings(); }
    void TearDown() override { Gamepad_FreeMappings(); }

    // The text must hold 32 hex digits, two for each byte in order; "030000..." gives 3, 0, 0.
    // Upper and lower case give the same bytes.
    static std::vector<uint8_t> Guid(const char* text) {
        std::vector<uint8_t> bytes(16);
        for (size_t i = 0; i < 16; ++i)
            bytes[i] = static_cast<uint8_t>(std::stoi(std::string(text + 2 * i, 2), nullptr, 16));
        return bytes;
    }
    // The vector sizes are passed as the counts of raw inputs, so a short vector stands for a pad
    // that lacks the mapped input. The line must parse, as the record is used unchecked.
    static float Read(const char* line, int32_t element, std::vector<float> axes, std::vector<float> buttons = {},
                      std::vector<int32_t> hats = {}) {
        std::unique_ptr<GamepadMapping> mapping(Gamepad_ParseMapping(line));
        return getMappedPadValueForMappingInput(*mapping, element, axes.data(), static_cast<int32_t>(axes.size()),
                                                buttons.data(), static_cast<int32_t>(buttons.size()), hats.data(),
                                                static_cast<int32_t>(hats.size()));
    }
};

// The fields are deliberately not in element order: back comes third here but is written last, and
// platform moves from the end to just after the name.
constexpr const char* kExample =
    "030000005e040000130b000000000000,Xbox Series Controller,a:b0,b:b1,back:b6,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,guide:b10,leftshoulder:b4,leftstick:b8,lefttrigger:a2,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b9,righttrigger:a5,rightx:a3,righty:a4,start:b7,x:b2,y:b3,platform:Windows,";

TEST_F(GamepadMappings, ALineIsWrittenBackInElementOrder) {
    std::unique_ptr<GamepadMapping> mapping(Gamepad_ParseMapping(kExample));
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(Gamepad_WriteMapping(*mapping),
              "030000005e040000130b000000000000,Xbox Series Controller,platform:Windows,a:b0,b:b1,x:b2,y:b3,"
              "leftshoulder:b4,rightshoulder:b5,lefttrigger:a2,righttrigger:a5,guide:b10,start:b7,leftstick:b8,"
              "rightstick:b9,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a3,righty:a4,"
              "back:b6,");
    // The GUID field need not be hex digits: "xinput" is kept as it stands. With no platform field
    // in the text, platform:Windows is still written.
    std::unique_ptr<GamepadMapping> bare(Gamepad_ParseMapping("xinput,Bare,"));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(Gamepad_WriteMapping(*bare), "xinput,Bare,platform:Windows,");
}

// The text mixes line endings: "\r\n", "\n" and a lone "\r" after the Apple row, without which the
// Linux row would not be found. Blank lines and lines that start with "#" add nothing, including
// the final one, which has no line end.
TEST_F(GamepadMappings, ATextOfManyLinesKeepsTheLaterDuplicateAndLogsWhatItCannotParse) {
    const std::string text =
        "# Windows\r\n"
        "0300000001000000aa00000000000000,First,a:b1,platform:Windows,\r\n\r\n\n"
        "0300000001000000AA00000000000000,Second,a:b2,platform:Windows,\n"
        "0300000002000000bb00000000000000,Apple,a:b3,platform:iOS,\r"
        "0300000003000000cc00000000000000,Linux,a:b4,platform:Linux,\n"
        "0300000004000000dd00000000000000,Stops,a:b5,misc1:b9,broken,b:b6,x:z7,\n"
        "no second comma\n"
        "0300000005000000ee00000000000000,Negative,a:b-3,b:b4,leftx:a-1,y:b99999999999,\n"
        "#0300000006000000ff00000000000000,Comment,a:b1,";
    int32_t added = 0;
    const std::string log = DebugConsoleOutput([&] { added = Gamepad_ParseMappings(text.data(), text.size()); });
    // First, Second, Apple, Linux, Stops and Negative make six: a row whose GUID repeats an
    // earlier one still counts, while the line without a second comma does not.
    EXPECT_EQ(added, 6);
    EXPECT_NE(log.find("Unable to parse mapping string - no second comma\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Unable to parse gamepad mapping value - b-3"), std::string::npos) << log;
    EXPECT_NE(log.find("Unable to parse gamepad mapping value - a-1"), std::string::npos) << log;

    // The two rows write the GUID as "aa" and "AA", so this also shows that they are matched by
    // bytes and not by text.
    EXPECT_EQ(Gamepad_FindMapping(Guid("0300000001000000aa00000000000000").data())->name, "Second");
    EXPECT_EQ(Gamepad_FindMapping(Guid("0300000002000000bb00000000000000").data())->name, "Apple");
    EXPECT_EQ(Gamepad_FindMapping(Guid("0300000003000000cc00000000000000").data())->name, "Linux");
    const GamepadMapping* stops = Gamepad_FindMapping(Guid("0300000004000000dd00000000000000").data());
    ASSERT_NE(stops, nullptr);
    EXPECT_EQ(stops->elements[GP_A].index, 5);
    EXPECT_EQ(stops->elements[GP_B].kind, GP_KIND_NONE); // after the field without ":"
    const GamepadMapping* negative = Gamepad_FindMapping(Guid("0300000005000000ee00000000000000").data());
    ASSERT_NE(negative, nullptr);
    // A negative index costs only its own field: a:b-3 leaves the element unset, yet b:b4 after it
    // is still read. A field without ":" instead ends the reading of its line, as in the row
    // above.
    EXPECT_EQ(negative->elements[GP_A].kind, GP_KIND_NONE);
    EXPECT_EQ(negative->elements[GP_LEFTX].kind, GP_KIND_NONE);
    EXPECT_EQ(negative->elements[GP_B].index, 4);
    // An index too large for 32 bits is clamped to the largest int32_t rather than rejected or
    // wrapped.
    EXPECT_EQ(negative->elements[GP_Y].index, 2147483647);

    // Newest first: the last line parsed is at the front.
    EXPECT_EQ(Gamepad_FirstMapping()->name, "Negative");
}

// The calling thread's heap requests fail while it lives.
struct HeapFailure {
    // The setting belongs to the thread, so other threads keep allocating normally.
    HeapFailure() { MemoryManager_SetThreadHeapFailure(true); }
    ~HeapFailure() { MemoryManager_SetThreadHeapFailure(false); }
};

TEST_F(GamepadMappings, ALineWhoseRecordCannotBeAllocatedMakesNone) {
    GamepadMapping* made = nullptr;
    // The inner block ends the failure before the checks below run, since the test library may
    // itself need the heap to report a result.
    EXPECT_NO_THROW({
        HeapFailure failing;
        made = Gamepad_ParseMapping(kExample);
    });
    EXPECT_EQ(made, nullptr);
    // The same line parses once the heap answers again, so the refusal left nothing behind that
    // blocks a later parse.
    const std::unique_ptr<GamepadMapping> later(Gamepad_ParseMapping(kExample));
    EXPECT_NE(later, nullptr);
}

// A mapping file read with the heap refused at each request, muted and raising: its text is freed however
// the parse ends, and the mappings it added are whole.
class GamepadMappingFile : public SaveAreaWorld {
  protected:
    void TearDown() override {
        // The mappings go first, while the world set up by the base class still stands.
        Gamepad_FreeMappings();
        SaveAreaWorld::TearDown();
    }
};

TEST_F(GamepadMappingFile, ATextIsFreedWhenItsParseIsRefused) {
    // The same row twice makes the second parse meet a GUID that is already listed, so refusals
    // also fall on that path.
    Write(Prefix() / "pads.txt", std::string(kExample) + "\n" + kExample + "\n");
    // A walk first, uncounted: the first refusals of a parse make what the logging keeps.
    heapcountdown::EachRefusalUncounted([] { Gamepad_LoadMappingFile("pads.txt"); },
                                        [](bool) { Gamepad_FreeMappings(); });
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError})
        heapcountdown::EachRefusal([] { Gamepad_LoadMappingFile("pads.txt"); },
                                   [](const heapcountdown::Run&) { Gamepad_FreeMappings(); }, answer);
    // With no request refused, both rows count although they share a GUID.
    EXPECT_EQ(Gamepad_LoadMappingFile("pads.txt"), 2);
}

// Sticks range from -1 to 1 and triggers from 0 to 1, so a raw -1 on a trigger's axis reads 0, and
// "~" turns that into 1. On a stick "~" flips the sign.
TEST_F(GamepadMappings, ElementsReadTheirRangesFromRawValues) {
    // For the split lefty, +a2 reads only the positive half and -a1 only the negative. With a1 =
    // -0.4 and a2 = 0.6 the result is 0.6, not the sum 0.2; with a2 = -0.6 the positive half gives
    // nothing and -0.4 remains. Axis 9 of a pad with four reads -1 on a stick, while an element
    // with no mapping reads 0.
    const struct {
        const char* line;
        int32_t element;
        std::vector<float> axes;
        float want;
    } cases[] = {
        {"g,n,righty:a3~,", GP_RIGHTY, {0, 0, 0, 0.5f}, -0.5f},
        {"g,n,lefttrigger:a5~,", GP_LEFTTRIGGER, {0, 0, 0, 0, 0, -1}, 1},
        {"g,n,lefttrigger:a5~,", GP_LEFTTRIGGER, {0, 0, 0, 0, 0, 1}, 0},
        {"g,n,lefttrigger:a2,", GP_LEFTTRIGGER, {0, 0, -1}, 0},
        {"g,n,leftx:a9,", GP_LEFTX, {0.5f, 0.5f, 0.5f, 0.5f}, -1},
        {"g,n,+lefty:+a2,-lefty:-a1,", GP_LEFTY, {0, -0.4f, 0.6f}, 0.6f},
        {"g,n,+lefty:+a2,-lefty:-a1,", GP_LEFTY, {0, -0.4f, -0.6f}, -0.4f},
        {"g,n,", GP_LEFTX, {1}, 0},
        // An unknown letter takes the sign as the half to read and keeps the raw axis.
        {"g,n,leftx:a0,leftx:-q,", GP_LEFTX, {0.5f}, 0},
        {"g,n,leftx:a0,leftx:+q,", GP_LEFTX, {-0.5f}, 0},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Read(c.line, c.element, c.axes), c.want) << c.line;
    // The number after the dot is a bit mask on the hat value: 9 is 8 + 1 and contains 1, while 2
    // does not.
    EXPECT_EQ(Read("g,n,dpup:h0.1,", GP_DPUP, {}, {}, {9}), 1); // up-left counts as up
    EXPECT_EQ(Read("g,n,dpup:h0.1,", GP_DPUP, {}, {}, {2}), 0);
    // A button's raw value passes through unrounded, and an index past the end reads 0.
    EXPECT_EQ(Read("g,n,a:b4,", GP_A, {}, {0, 0, 0, 0, 0.75f}), 0.75f);
    EXPECT_EQ(Read("g,n,a:b4,", GP_A, {}, {1}), 0);
}

// The public database's Windows section, then its Linux section: a common pad is found by the GUID that
// either kind of system reports for it, a Linux row first.
TEST_F(GamepadMappings, TheEmbeddedRowsAreTheWindowsThenTheLinuxSection) {
    const std::string text = g_GamepadEmbeddedMappings;
    EXPECT_EQ(text.rfind("# Windows\n", 0), 0u);
    // The match begins at the line break before the heading, so linux + 1 leaves that break with
    // the Windows rows and starts the second parse at "#".
    const size_t linux = text.find("\n# Linux\n");
    ASSERT_NE(linux, std::string::npos);
    // The counts are exact, so a change to the embedded rows must change them here as well.
    EXPECT_EQ(Gamepad_ParseMappings(text.data(), linux + 1), 866) << "the Windows rows";
    const int32_t added = Gamepad_ParseMappings(text.data() + linux + 1, text.size() - linux - 1);
    EXPECT_EQ(added, 734) << "the Linux rows";
    int32_t index = 0;
    // Newest first means the Linux rows, parsed second, fill the first 734 places and the Windows
    // rows follow.
    for (const GamepadMapping* m = Gamepad_FirstMapping(); m != nullptr; m = m->next, ++index)
        EXPECT_EQ(m->platform, index < added ? GP_PLATFORM_LINUX : GP_PLATFORM_WINDOWS) << m->name;

    // The two PS4 GUIDs differ only in bytes 12 and 13, yet their button a is 1 in one and 0 in
    // the other, so those bytes must count in the lookup.
    const struct {
        const char* guid;
        const char* name;
        int32_t a; // the raw button of the element a
    } pads[] = {
        {"030000004c050000c405000000000000", "PS4 Controller", 1},  // as DirectInput reports it
        {"030000004c050000c405000011810000", "PS4 Controller", 0},  // as the kernel's driver does
        {"030000006d0400001dc2000000000000", "Logitech F310", 0},
        {"030000006d040000d1ca000000000000", "Logitech Chillstream", 1}, // the Linux row over the Windows one
    };
    for (const auto& pad : pads) {
        const GamepadMapping* found = Gamepad_FindMapping(Guid(pad.guid).data());
        ASSERT_NE(found, nullptr) << pad.guid;
        EXPECT_EQ(found->name, pad.name);
        EXPECT_EQ(found->elements[GP_A].index, pad.a) << pad.guid;
    }
    // This GUID stands in both sections; the Linux row is found because it was parsed later.
    EXPECT_EQ(Gamepad_FindMapping(Guid("030000006d040000d1ca000000000000").data())->platform, GP_PLATFORM_LINUX);
}

} // namespace
