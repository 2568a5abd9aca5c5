// The value pool: slots carved from large blocks, returned slots handed out first.
#include "runtime/values/value_pool.h"

#include "base/console/console.h"
#include "base/memory/memory_manager_control.h"
#include "runtime/values/rvalue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Takes every free slot the pool holds, so that the next request must carve a block.
std::vector<RValue*> DrainPool() {
    std::vector<RValue*> taken;
    while (ValuePool_BytesUsed() > 0)
        taken.push_back(ValuePool_Alloc());
    return taken;
}

TEST(ValuePool, ReturnedSlotsComeBackFirstAndAreCounted) {
    std::vector<RValue*> taken = DrainPool();
    RValue* carved = ValuePool_Alloc();
    EXPECT_EQ(carved->kind, RVK_UNSET);
    EXPECT_EQ(carved->v64, 0);
    const int64_t freeCarved = ValuePool_BytesUsed();
    EXPECT_GT(freeCarved, 60000 * 16) << "a megabyte block";

    ValuePool_Return(carved);
    EXPECT_EQ(ValuePool_BytesUsed(), freeCarved + 16);
    EXPECT_EQ(ValuePool_Alloc(), carved);
    EXPECT_EQ(ValuePool_BytesUsed(), freeCarved);

    taken.push_back(carved);
    for (RValue* slot : taken)
        ValuePool_Return(slot);
}

TEST(ValuePoolDeathTest, ABlockThatCannotBeHadEndsTheProcessWithAMessage) {
    std::vector<RValue*> taken = DrainPool();
    EXPECT_DEATH(
        {
            Console_SetSystemLog(true); // the console's lines on standard error too
            MemoryManager_SetThreadHeapFailure(true);
            ValuePool_Alloc()->kind = RVK_NUMBER;
        },
        "Out of memory: no block for script values");
    for (RValue* slot : taken)
        ValuePool_Return(slot);
}

} // namespace
