/*
 * Checks the text built for an error and the reporting of a script error. The formatter tests fill
 * an ErrorLocation by hand and mostly compare whole strings, so blank lines and trailing spaces
 * count too. The last test goes through Error_ReportScriptError, which finds the place of the
 * error in global event state and the live stack frame, so it saves the settings and the event
 * first and puts them back at the end.
 */
#include "runner/errors/error_report.h"

#include <gtest/gtest.h>

#include <string>

#include "instance/instances/event_dispatch.h"
#include "runner/errors/error_show.h"
#include "runtime/errors/stack_trace.h"
#include "runtime/state/runner_settings.h"
#include "runtime/values/ref_string.h"

// One location with its names filled in serves each case, so the expected texts also show what is
// left out: type 6 names obj_RAM but not tl_wave, type 100000 the reverse.
TEST(ErrorReport, TextNamesWhereTheErrorHappened) {
    ErrorLocation location;
    location.objectName = "obj_RAM";
    location.roomName = "rm_level";
    location.timeLineName = "tl_wave";
    location.shaderName = "sh_glow";
    location.actionNumber = 2;
    struct Case {
        int type, subtype;
        bool pixel;
        std::string text;
    } cases[] = {
        {-2, 0, false, "FATAL ERROR in Room Creation Code for room rm_level\n\n\nboom\n"},
        {-1, 0, true, "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n"},
        {-1, 0, false, "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n"},
        {100000, 30, false, "ERROR in\naction number 2\nat time step30\nof time line tl_wave:\n\n\nboom"},
        {6, 53, false,
         "ERROR in\naction number 2\nof Mouse Event for Glob Left Pressed\nfor object obj_RAM:\n\n\nboom"},
    };
    for (const Case& c : cases) {
        location.eventType = c.type;
        location.eventSubtype = c.subtype;
        location.pixelShader = c.pixel;
        EXPECT_EQ(Error_FormatText(location, "boom"), c.text) << c.type;
    }
    location.functionName = nullptr;
    EXPECT_EQ(Error_FormatLongText(location, "text"), "text\n");
    location.functionName = "kvl_Object_obj_RAM_Mouse_53";
    // The number alone changes nothing: 7 appears only once hasDebugInfo is set, and the frame's
    // line then begins with a space.
    location.line = 7;
    EXPECT_EQ(Error_FormatLongText(location, "text"), "text\nat kvl_Object_obj_RAM_Mouse_53\n")
        << "a line without debug information";
    location.hasDebugInfo = true;
    EXPECT_EQ(Error_FormatLongText(location, "text"), "text\n at kvl_Object_obj_RAM_Mouse_53 (line 7) - \n")
        << "a blank source line";
    location.sourceLine = "x = y / 0;";
    EXPECT_EQ(Error_FormatLongText(location, "text"),
              "text\n at kvl_Object_obj_RAM_Mouse_53 (line 7) - x = y / 0;\n");
}

TEST(ErrorReport, TextIsCappedAt32767Characters) {
    ErrorLocation location;
    location.eventType = 0;
    // The message alone is longer than the limit, so the result must be cut to exactly the cap
    // whatever heading precedes it.
    const std::string message(40000, 'x');
    EXPECT_EQ(Error_FormatText(location, message.c_str()).size(), 32767u);
}

TEST(ErrorReport, FromCatchTheReportIsShownAndControlReturns) {
    const RunnerSettings saved = g_RunnerSettings;
    const EventDispatchState savedEvent = g_CurrentEvent;
    g_RunnerSettings.noErrors = true;
    g_CurrentEvent = {-1, 0, 0};
    // The frame has to be alive during the report, because its name supplies both the action
    // number and the closing "at" line.
    StackFrameScope frame("kvl_Object_obj_RAM_Create_3", nullptr);
    testing::internal::CaptureStdout();
    Error_ReportScriptError("oops", false, true);
    const std::string console = testing::internal::GetCapturedStdout();
    // The object code's name gives the action number by its trailing digits.
    const std::string expected = "ERROR in\naction number 3\nof Create Event\nfor object "
                                 "<undefined>:\n\n\noops\nat kvl_Object_obj_RAM_Create_3\n";
    EXPECT_EQ(console, "ERROR!!! :: " + expected + "\n");
    // This check is fatal because the next line dereferences the pointer.
    ASSERT_NE(g_ErrorLast, nullptr);
    EXPECT_EQ(g_ErrorLast->text, expected);
    EXPECT_TRUE(g_ErrorOccurred);
    g_ErrorOccurred = false;
    g_CurrentEvent = savedEvent;
    g_RunnerSettings = saved;
}
