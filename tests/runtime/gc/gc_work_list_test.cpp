#include "runtime/gc/gc_work_list.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

QXObjectBase* Fake(int32_t i) {
    return reinterpret_cast<QXObjectBase*>(static_cast<uintptr_t>(i + 1) * 64);
}

// Items come out in the order they went in across many blocks, positions keep naming their items
// while pushes and takes interleave, and Clear starts the positions again.
TEST(GCWorkList, AQueueAcrossBlocksWhosePositionsHold) {
    GCWorkList list;
    for (int round = 0; round < 2; ++round) {
        int32_t pushed = 0;
        int32_t taken = 0;
        for (int32_t burst = 0; burst < 12; ++burst) {
            for (int32_t i = 0; i < 9000; ++i, ++pushed)
                EXPECT_TRUE(list.Push(GCWorkItem{Fake(pushed), (pushed & 1) != 0, false}));
            ASSERT_EQ(list.Count(), pushed);
            for (int32_t position = list.Position(); position < list.Count(); position += 997)
                ASSERT_EQ(list.At(position).object, Fake(position));
            for (int32_t i = 0; i < 6000; ++i, ++taken) {
                const GCWorkItem item = list.Take();
                ASSERT_EQ(item.object, Fake(taken));
                ASSERT_EQ(item.forced, (taken & 1) != 0);
            }
            ASSERT_EQ(list.Position(), taken);
        }
        while (!list.Empty())
            ASSERT_EQ(list.Take().object, Fake(taken++));
        EXPECT_EQ(taken, pushed);
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.Position(), 0);
    }
    list.Release();
}

} // namespace
