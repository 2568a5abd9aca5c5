#include "script/vm/vm_references.h"

#include "support/next_refusal.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace {

// References taken one after another, each with the second request of its take refused and raised (a
// new block's place in the table, when the table must grow for it): a raised take leaves no record of
// the block it let go on the free list, so the takes after it, and the drops, touch only live records.
TEST(VMReferences, ATakeRefusedItsBlocksPlaceLeavesNoFreedRecordFree) {
    RValue slot{};
    slot.kind = RVK_UNDEFINED;
    std::vector<RValue> items;
    items.reserve(256 * 70);
    {
        RValue first{}; // the table's root source and a block, so that the takes below ask only for more
        VM_MakeVariableReference(&first, &slot);
        VM_DropReference(&first);
    }
    bool raised = false;
    for (int32_t i = 0; i < 256 * 64 && !raised; ++i) {
        RValue item{};
        try {
            const ScopedNextRefusal refusal(ScopedNextRefusal::Answer::Raised, 1);
            VM_MakeVariableReference(&item, &slot);
            items.push_back(item);
        } catch (const std::bad_alloc&) {
            raised = true;
        }
    }
    EXPECT_TRUE(raised) << "no take grew the table";
    for (int32_t i = 0; i < 300; ++i) {
        RValue item{};
        VM_MakeVariableReference(&item, &slot);
        items.push_back(item);
    }
    for (const RValue& item : items) {
        RefDynamicArrayOfRValue* container = nullptr;
        EXPECT_EQ(VM_FollowReference(&item, &container), &slot);
    }
    for (const RValue& item : items)
        VM_DropReference(&item);
    EXPECT_EQ(VM_ReferenceCount(), 0);
}

} // namespace
