/*
 * Checks how script errors are raised, cut to length and muted, and that the scratch allocator
 * hands out separate blocks. ErrorOf returns the raised message, or empty text when nothing was
 * raised.
 */
#include "runtime/values/code_error.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "base/memory/scratch.h"
#include "support/script_error.h"

using namespace testvalues;

TEST(CodeError, RaisesTheFormattedMessageAsAScriptException) {
    EXPECT_EQ(ErrorOf([] { Code_RaiseError("%s argument %d", "draw_text", 2); }), "draw_text argument 2");
    // The text form does no formatting, so the percent sign comes through as written.
    EXPECT_EQ(ErrorOf([] { Code_RaiseErrorText("100% sure"); }), "100% sure");
}

TEST(CodeError, LongMessagesAreCutToTheBuffer) {
    const std::string longText(1500, 'x');
    EXPECT_EQ(ErrorOf([&] { Code_RaiseError("%s", longText.c_str()); }), std::string(1023, 'x'));
    EXPECT_EQ(ErrorOf([&] { Code_RaiseErrorText(longText.c_str()); }), std::string(1023, 'x'));
}

TEST(CodeError, MutedErrorsOnlySetTheSeenFlag) {
    MutedErrors muted;
    EXPECT_EQ(ErrorOf([] { Code_RaiseError("bad %d", 1); }), "");
    EXPECT_TRUE(g_CodeErrorSeen);
}

TEST(Scratch, BlocksStayDistinctAcrossOverflowAndReset) {
    // Far more than the base block: the overflow chunks must serve every request whole.
    for (int frame = 0; frame < 2; ++frame) {
        char* blocks[200];
        for (int i = 0; i < 200; ++i) {
            // Sizes run from 100 to 6082 bytes, about 612 KB in each round.
            const size_t size = 100 + 997 * static_cast<size_t>(i % 7);
            blocks[i] = static_cast<char*>(Scratch_Alloc(size));
            ASSERT_NE(blocks[i], nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % 8, 0u);
            std::memset(blocks[i], i, size);
        }
        // Checked only once all blocks are filled, so an overlap would show as a later index. Byte
        // 99 is the last one of the smallest block.
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(blocks[i][99], static_cast<char>(i)) << i;
        Scratch_Reset();
    }
    // One request larger than any chunk so far.
    char* big = static_cast<char*>(Scratch_Alloc(1 << 20));
    ASSERT_NE(big, nullptr);
    std::memset(big, 1, 1 << 20);
    Scratch_Reset();
}
