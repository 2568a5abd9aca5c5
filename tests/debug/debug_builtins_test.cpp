// show_debug_message, show_debug_message_ext, debug_event and show_debug_overlay.
#include "debug/builtins/debug_message.h"

#include "base/console/console.h"
#include "builtins/builtin_fixture.h"
#include "debug/debug_overlay.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/state/debug_event_log.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/qx_object.h"
#include "script/vm/vm_exec.h"
#include "support/converting_struct.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testvalues::Held;
using testvalues::Real;

// Starts each test with a fresh function table, both consoles available and no logged events. The
// switches the commands change are process-wide, so TearDown puts them back, or they would leak
// into other tests.
class DebugBuiltinsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Function_FreeTable();
        Function_Math_Init();
        Debug_InitMessageFunctions();
        m_wasDebug = DebugConsole().IsAvailable();
        m_wasRelease = ReleaseConsole().IsAvailable();
        DebugConsole().SetAvailable(true);
        ReleaseConsole().SetAvailable(true);
        // Taking the events empties the log; the result is dropped here so that only the test's
        // own events are counted.
        Debug_TakeEvents();
    }
    void TearDown() override {
        Function_FreeTable();
        DebugConsole().SetAvailable(m_wasDebug);
        ReleaseConsole().SetAvailable(m_wasRelease);
        Console_SetNewFormat(false);
        g_LoadedGame.newerLayout = false;
        g_DebugOverlayFlags = 0;
        g_VMLenient = false;
        Debug_TakeEvents();
    }
    // What the call printed on the standard output.
    template <typename F> static std::string Printed(F&& f) {
        // The function must return normally, as an exception would leave the capture open.
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }
    // The struct's field of that name, null when it has none.
    static const RValue* Field(const Held& result, const char* name) {
        EXPECT_EQ(RValue_GetKind(result.get()), RVK_OBJECT);
        QXObjectBase* fields = result.get()->obj;
        // Asking first tells a missing field, answered as null, from one that exists and holds
        // undefined.
        return fields->HasVariable(name) ? fields->FindVariable(name) : nullptr;
    }

    bool m_wasDebug = true;
    bool m_wasRelease = true;
};

TEST_F(DebugBuiltinsTest, MessagesPrintOneValueOrAFormattedText) {
    Held format = Held::Text("{0} and {1}");
    Held x = Held::Text("x");
    Held number = Held::Text("7");
    // At 2,500 characters the text needs three pieces, of 1,023, 1,023 and 454, yet only one
    // newline may follow the last.
    const std::string longText(2500, 'm');
    Held longValue = Held::Text(longText.c_str());
    EXPECT_EQ(Printed([&] { libtest::Call("show_debug_message", {*format.get(), Real(1), *x.get()}); }),
              "1 and x\n");
    // Only a text in first place acts as a format. After a real the further arguments are ignored,
    // and the number prints with two decimals.
    EXPECT_EQ(Printed([&] { libtest::Call("show_debug_message", {Real(2.5), *x.get()}); }), "2.50\n");
    EXPECT_EQ(Printed([&] { libtest::Call("show_debug_message", {*number.get()}); }), "7\n");
    EXPECT_EQ(Printed([&] { libtest::Call("show_debug_message", {*longValue.get()}); }), longText + "\n");
    Held array = libtest::Numbers({1, 2});
    // The array has values for {0} and {1} only; a placeholder without a value stays in the output
    // as written.
    Held dashed = Held::Text("{0}-{1}-{2}");
    EXPECT_EQ(Printed([&] { libtest::Call("show_debug_message_ext", {*dashed.get(), *array.get()}); }),
              "1-2-{2}\n");
}

// In the newer layout each console line is cut at 4,095 characters: the 1,023-character pieces keep a
// long message whole.
TEST_F(DebugBuiltinsTest, ALongMessageReachesANewerLayoutConsoleWhole) {
    Console_SetNewFormat(true);
    // 5,000 characters exceed the 4,095 limit of one line and go out as four pieces of 1,023 and
    // one of 908.
    const std::string text(5000, 'q');
    Held value = Held::Text(text.c_str());
    EXPECT_EQ(Printed([&] { libtest::Call("show_debug_message", {*value.get()}); }), text + "\n");
}

// A struct's toString may grow the array whose values are being printed, moving its items: the values
// after it are still printed as they were.
TEST_F(DebugBuiltinsTest, TheExtendedMessagePrintsValuesAfterAToStringThatGrowsTheArray) {
    Held array = libtest::Numbers({0, 5});
    Held growing(testvalues::ConvertingStruct([&] {
        // Writing index 4000 takes the array from 2 elements to 4,001 in the middle of the print.
        // The 5 at index 1 is read only after that, so a pointer to the old items would no longer
        // do.
        const RValue far = Real(9);
        EXPECT_TRUE(RValue_ArraySetValue(array.get(), &far, nullptr, 4000));
    }));
    EXPECT_TRUE(RValue_ArraySetValue(array.get(), growing.get(), nullptr, 0));
    Held dashed = Held::Text("{0}-{1}");
    EXPECT_EQ(Printed([&] {
                  libtest::Call("show_debug_message_ext", {*dashed.get(), *array.get()});
              }),
              "0-5\n");
    // The hook is shared by the whole process and its lambda refers to this test's array, so it is
    // cleared before the array goes out of scope.
    testvalues::ConvertingStructCode() = nullptr;
}

TEST_F(DebugBuiltinsTest, TheExtendedMessageNamesItsBadArguments) {
    Held text = Held::Text("{0}");
    Held array = libtest::Numbers({1});
    // The errors carry the name string_build_ext, not that of the function called, and count
    // arguments from 0.
    EXPECT_EQ(libtest::ErrorOfCall("show_debug_message_ext", {Real(1), *array.get()}),
              "string_build_ext :: argument 0 is not a string");
    EXPECT_EQ(libtest::ErrorOfCall("show_debug_message_ext", {*text.get(), Real(1)}),
              "string_build_ext :: argument 1 is not an array");
}

TEST_F(DebugBuiltinsTest, MessagesAndCommandsAreLoggedAsEventsWhereEventsAreOn) {
    Held message = Held::Text("hello");
    Held command = Held::Text("Nothing %d");
    Printed([&] { libtest::Call("show_debug_message", {*message.get()}); });
    // In the older layout the message is printed but not logged.
    EXPECT_TRUE(Debug_TakeEvents().empty());
    g_LoadedGame.newerLayout = true;
    Printed([&] {
        libtest::Call("show_debug_message", {*message.get()});
        libtest::Call("debug_event", {*command.get()});
    });
    const std::vector<DebugEvent> events = Debug_TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].category, 1);
    // The logged text lacks the newline that the console output ends with, and the %d of the
    // command below is kept as plain characters.
    EXPECT_EQ(events[0].text, "hello");
    EXPECT_EQ(events[1].text, "Nothing %d");
}

TEST_F(DebugBuiltinsTest, CommandsAreRecognisedByTheirCaseSensitiveStart) {
    // "DumpMe" and "DumpMemoryXYZ" are both accepted, so neither the full word nor an exact end is
    // needed, while "dumpmemory" fails on its case. The quiet flag stops the printing but the
    // struct is still filled. An unknown or empty command gives an empty struct and no error.
    struct Case {
        const char* command;
        bool quiet;
        const char* field; // a field the struct must hold, or null for an empty struct
        bool prints;
    } cases[] = {
        {"DumpMemoryXYZ", false, "totalUsed", true},
        {"DumpMe", true, "totalUsed", false},
        {"dumpmemory", false, nullptr, false},
        {"ResourceCounts", false, "listCount", true},
        {"ResourceCounts", true, "timelineCount", false},
        {"GetUsedMem", false, "usedMem", false},
        {"VMTraceOn", false, nullptr, false},
        {"", false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Held command = Held::Text(c.command);
        Held result;
        const std::string printed = Printed([&] {
            // Without quiet the second argument is left out altogether, which tests its default.
            result = c.quiet ? libtest::Call("debug_event", {*command.get(), testvalues::Bool(1)})
                             : libtest::Call("debug_event", {*command.get()});
        });
        EXPECT_EQ(!printed.empty(), c.prints) << printed;
        ASSERT_EQ(RValue_GetKind(result.get()), RVK_OBJECT);
        if (c.field == nullptr) {
            // One field from each kind of answer stands for the rest: if none of the three is
            // there, no reporting command has run.
            EXPECT_EQ(Field(result, "totalUsed"), nullptr);
            EXPECT_EQ(Field(result, "usedMem"), nullptr);
            EXPECT_EQ(Field(result, "listCount"), nullptr);
        } else {
            EXPECT_NE(Field(result, c.field), nullptr);
        }
    }
}

TEST_F(DebugBuiltinsTest, ResourceCountsFollowTheTablesAndPrintTheirLines) {
    Held counts;
    const std::string printed = Printed([&] {
        Held command = Held::Text("ResourceCounts");
        counts = libtest::Call("debug_event", {*command.get()});
    });
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // output begins with these lines.
    EXPECT_EQ(printed.rfind("Resource Counts\nDS Lists: 0\nDS Maps: 0\n", 0), 0u) << printed;
    EXPECT_NE(printed.find("Timelines: 0\n"), std::string::npos) << printed;
    // An empty table has no highest index, which is reported as -1.
    EXPECT_EQ(RValue_ToReal(Field(counts, "listMaxIndex")), -1);
    // Tables of higher layers without their hook count as empty.
    EXPECT_EQ(RValue_ToReal(Field(counts, "partSystemCount")), 0);
    EXPECT_EQ(RValue_ToReal(Field(counts, "partSystemMaxIndex")), -1);
    EXPECT_NE(Field(counts, "partEmitterCount"), nullptr);
    // Emitters have a count but no highest index, unlike the particle systems above.
    EXPECT_EQ(Field(counts, "partEmitterMaxIndex"), nullptr);
}

TEST_F(DebugBuiltinsTest, SwitchCommandsSetTheirSwitches) {
    // Ignoring comes first because the switch is off at the start; the second command then has
    // something to turn off.
    Held ignore = Held::Text("VMBadRefsIgnore");
    Held crash = Held::Text("VMBadRefsCrash");
    libtest::Call("debug_event", {*ignore.get()});
    EXPECT_TRUE(g_VMLenient);
    libtest::Call("debug_event", {*crash.get()});
    EXPECT_FALSE(g_VMLenient);

    Held on = Held::Text("OutputDebugOn");
    Held off = Held::Text("OutputDebugOff");
    // The copy goes to standard error, so that is captured here while Printed takes the normal
    // output. Only text written between the two commands may be copied.
    testing::internal::CaptureStderr();
    Printed([&] {
        libtest::Call("debug_event", {*on.get()});
        DebugConsole().Output("copied\n");
        libtest::Call("debug_event", {*off.get()});
        DebugConsole().Output("not copied\n");
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "copied\n");
}

TEST_F(DebugBuiltinsTest, ShowDebugOverlaySwitchesTheTimingBarAlone) {
    // Another flag is set beforehand to show that switching the bar on and off changes its own bit
    // and leaves the rest. The switch takes a bool as well as a real.
    g_DebugOverlayFlags = DEBUG_OVERLAY_AUDIO;
    libtest::Call("show_debug_overlay", {testvalues::Bool(1)});
    EXPECT_EQ(g_DebugOverlayFlags, uint32_t{DEBUG_OVERLAY_AUDIO | DEBUG_OVERLAY_ON});
    libtest::Call("show_debug_overlay", {Real(0)});
    EXPECT_EQ(g_DebugOverlayFlags, uint32_t{DEBUG_OVERLAY_AUDIO});
}

} // namespace
