#include "base/console/console_printf.h"

#include <gtest/gtest.h>

#include <string>

#include "base/console/console.h"

namespace {

// A line goes out as the debug console's Output writes it: whole to the standard output of an
// older-layout game, cut at 4,095 characters in a newer-layout one.
TEST(ConsolePrintf, FormatsOneLineAsTheDebugConsoleWritesIt) {
    const bool wasAvailable = DebugConsole().IsAvailable();
    DebugConsole().SetAvailable(true);
    testing::internal::CaptureStdout();
    Console_Printf("%s %d\n", "level", 22);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "level 22\n");

    const std::string longText(5000, 'x');
    for (const bool newFormat : {false, true}) {
        Console_SetNewFormat(newFormat);
        testing::internal::CaptureStdout();
        Console_Printf("%s", longText.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), newFormat ? longText.substr(0, 4095) : longText);
    }
    Console_SetNewFormat(false);

    testing::internal::CaptureStdout();
    Console_Printf(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    DebugConsole().SetAvailable(wasAvailable);
}

} // namespace
