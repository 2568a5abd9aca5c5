// What the engine's debug console prints during a piece of a test.
#pragma once

#include "base/console/console.h"

#include <gtest/gtest.h>

#include <string>

// Runs f with the debug console available and answers what it printed; the console's availability is
// restored afterwards.
template <typename F> std::string DebugConsoleOutput(F&& f) {
    const bool was = DebugConsole().IsAvailable();
    DebugConsole().SetAvailable(true);
    testing::internal::CaptureStdout();
    f();
    const std::string printed = testing::internal::GetCapturedStdout();
    DebugConsole().SetAvailable(was);
    return printed;
}
