/*
 * Checks through the tagIConsole interface that a DummyConsole reports itself available yet prints
 * nothing when given a formatted line.
 */
#include "base/console/dummy_console.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(DummyConsole, AnswersAvailableAndDiscardsOutput) {
    std::unique_ptr<tagIConsole> console = std::make_unique<DummyConsole>();
    EXPECT_TRUE(console->IsAvailable());
    testing::internal::CaptureStdout();
    console->Output("%s %d\n", "dropped", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

} // namespace
