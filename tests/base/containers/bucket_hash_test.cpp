// The chained hash table: an insertion that spreads a small table into its buckets while memory is
// refused.
#include "base/containers/bucket_hash.h"
#include "base/memory/memory_manager_control.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using Table = CBucketHash<int32_t>;

// The keys the table finds, each by a walk of its chain.
int32_t FoundKeys(const Table& table, int32_t below) {
    int32_t found = 0;
    for (int32_t key = 0; key < below; ++key)
        for (const Table::Node* node = table.Head(static_cast<uint32_t>(key)); node != nullptr; node = node->next)
            if (node->hash == static_cast<uint32_t>(key) && node->data == key) {
                ++found;
                break;
            }
    return found;
}

// The insertion that spreads a full small table, refused at each of its requests in turn: made whole, or
// the table left as it was, small, with no block of the buckets kept.
TEST(CBucketHash, AnInsertionRefusedWhileSpreadingLeavesTheTableAsItWas) {
    for (int64_t allowed = 0;; ++allowed) {
        SCOPED_TRACE("refused from request " + std::to_string(allowed));
        Table table(64);
        for (int32_t key = 0; key < Table::kSmallCount; ++key)
            ASSERT_NE(table.Insert(static_cast<uint32_t>(key), key), nullptr);
        const int64_t held = MemoryManager_ThreadBlocksHeld();
        MemoryManager_SetThreadHeapCountdown(allowed);
        const Table::Node* inserted = table.Insert(Table::kSmallCount, Table::kSmallCount);
        MemoryManager_SetThreadHeapCountdown(-1);
        if (inserted == nullptr) {
            EXPECT_EQ(MemoryManager_ThreadBlocksHeld(), held);
            EXPECT_EQ(table.count, Table::kSmallCount);
            EXPECT_EQ(FoundKeys(table, Table::kSmallCount + 1), Table::kSmallCount);
            continue;
        }
        EXPECT_EQ(MemoryManager_ThreadBlocksHeld(), held + 3) << "the node and the two bucket blocks";
        EXPECT_EQ(FoundKeys(table, Table::kSmallCount + 1), Table::kSmallCount + 1);
        EXPECT_EQ(allowed, 3);
        break;
    }
}

} // namespace
