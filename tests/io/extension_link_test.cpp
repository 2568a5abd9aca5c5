// The runner interface's entries that native extensions reach above the script layer.
#include "io/extension_link.h"

#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "script/extensions/runner_interface.h"
#include "support/heap_countdown.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Whether another thread can take DsMutex within a few seconds; one that cannot is left waiting.
bool DsMutexFreeForOtherThreads() {
    auto taken = std::make_shared<std::atomic<bool>>(false);
    std::thread other([taken] {
        DsMutex_Lock();
        DsMutex_Unlock();
        *taken = true;
    });
    for (int i = 0; i < 300 && !*taken; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!*taken) {
        other.detach();
        return false;
    }
    other.join();
    return true;
}

} // namespace

// A value added to a map while memory is refused at each request, muted or raised: the map holds the
// pair or nothing, and the lock is free again for the other threads.
TEST(ExtensionLink, AMapAddRefusedMemoryLeavesTheLockAndTheMap) {
    QXRunnerInterface table{};
    Io_ExtensionServices().fillRunnerInterface(&table);
    const char* const key = "a key long enough for a block of its own";
    const int32_t map = DsMap_CreateFromPairs(0);
    const RValue value = testvalues::Real(5);
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError})
        heapcountdown::EachRefusal([&] { table.MapAddValue(map, key, &value); },
                                   [&](const heapcountdown::Run& run) {
                                       CDS_Map* record = DS_GetMap(map);
                                       const testvalues::Held name = testvalues::Held::Text(key);
                                       if (const DsPair* pair = record->Find(name.get())) {
                                           EXPECT_EQ(pair->value.val, 5);
                                           record->Delete(name.get());
                                       } else {
                                           EXPECT_TRUE(run.refused);
                                       }
                                       EXPECT_EQ(record->Count(), 0);
                                   },
                                   answer);
    // A holding left by any run would still be there.
    EXPECT_TRUE(DsMutexFreeForOtherThreads());
    DsMap_DeleteIndex(map);
}
