#include "base/memory/scratch.h"

#include "support/next_refusal.h"

#include <gtest/gtest.h>

#include <cstring>

// A frame whose reset cannot have the larger base, with the refusal raised: the reset still ends with
// the old base in use, not with the cursor in an overflow chunk it freed.
TEST(Scratch, AResetRefusedItsLargerBaseKeepsTheOldOne) {
    Scratch_Reset();
    ASSERT_NE(Scratch_Alloc(64 * 1024), nullptr); // past the base: the next reset wants a larger one
    {
        const ScopedNextRefusal refusal(ScopedNextRefusal::Answer::Raised);
        EXPECT_NO_THROW(Scratch_Reset());
    }
    auto* block = static_cast<char*>(Scratch_Alloc(64));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, 64);
    Scratch_Reset();
}
