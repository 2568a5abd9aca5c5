#include "base/console/console_printf.h"

#include <gtest/gtest.h>

#include <string>

#include "base/console/console.h"

namespace {

TEST(ConsolePrintf, FormatsOneLineIntoTheDebugConsoleCutAt1023Characters) {
    const bool wasAvailable = DebugConsole().IsAvailable();
    DebugConsole().SetAvailable(true);
    testing::internal::CaptureStdout();
    Console_Printf("%s %d\n", "level", 22);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "level 22\n");

    const std::string longText(2000, 'x');
    testing::internal::CaptureStdout();
    Console_Printf("%s", longText.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(1023, 'x'));

    testing::internal::CaptureStdout();
    Console_Printf(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    DebugConsole().SetAvailable(wasAvailable);
}

} // namespace
