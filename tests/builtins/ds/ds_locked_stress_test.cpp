// Four threads build maps and lists through the locked entry points while the main thread runs ds_map
// and ds_list built-ins and makes and destroys maps and lists of its own; an extension's thread clears
// its map while a script copies a string from it. Also built alone under ThreadSanitizer
// (scripts/test).
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_locked.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds_functions/ds_builtins.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"
#include "support/builtin_by_name.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using testvalues::Held;
using testvalues::Real;

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 300;

// One round of a worker: a map holding a list that holds a map, filled and then destroyed, the nested
// ones with their holders (ids are reused by the other threads at once, so only the end counts them).
void Round(int thread, int round) {
    const int32_t map = DsMap_CreateFromPairs(2, "thread", static_cast<double>(thread), nullptr, "round",
                                              static_cast<double>(round), nullptr);
    const std::string name = "t" + std::to_string(thread);
    DsMap_AddStringLocked(map, "name", name.c_str());
    DsMap_AddDoubleLocked(map, "half", round / 2.0);
    DsMap_AddInt64Locked(map, "big", int64_t{1} << 40, 1);
    const int32_t list = DsList_CreateNew();
    DsMap_AddListLocked(map, "list", list);
    const int32_t nested = DsMap_CreateFromPairs(1, "inner", 1.0, nullptr);
    DsList_AddMapLocked(list, nested);
    DsList_AddInt64(list, round);
    if (round % 3 == 0) DsList_ClearLocked(list);
    if (round % 5 == 0) DsMap_ClearLocked(map);
    DsMap_DeleteIndex(map);
}

} // namespace

TEST(DsLockedStress, FourThreadsBuildAndDestroyWhileTheMainThreadRunsMapAndListBuiltins) {
    if (Function_FindBuiltin("ds_grid_sort") < 0) Function_Data_Structures_Init();
    std::atomic<int> running{kThreads};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([t, &running] {
            for (int round = 0; round < kRounds; ++round)
                Round(t, round);
            --running;
        });
    }
    Held key = Held::Text("key");
    int made = 0;
    while (running > 0) {
        const double own = CallBuiltinNumber("ds_map_create");
        CallBuiltin("ds_map_add", {Real(own), *key, Real(made++)});
        EXPECT_EQ(CallBuiltinNumber("ds_map_size", {Real(own)}), 1);
        CallBuiltin("ds_map_destroy", {Real(own)});
        const double list = CallBuiltinNumber("ds_list_create");
        CallBuiltin("ds_list_add", {Real(list), Real(made), *key});
        CallBuiltin("ds_list_insert", {Real(list), Real(0), Real(-1)});
        EXPECT_EQ(CallBuiltinNumber("ds_list_size", {Real(list)}), 3);
        EXPECT_EQ(CallBuiltinNumber("ds_list_find_value", {Real(list), Real(1)}), made);
        CallBuiltin("ds_list_destroy", {Real(list)});
    }
    for (std::thread& worker : workers)
        worker.join();
    int32_t highest = 0, length = 0;
    EXPECT_EQ(DS_CountMaps(&highest, &length), 0) << "no map is left";
    EXPECT_EQ(DS_CountLists(&highest, &length), 0) << "no list is left";
}

// An extension's thread fills and clears its map while a script copies the string it found there: the
// string record's count goes up on the main thread, outside DsMutex, and down on the extension's.
TEST(DsLockedStress, AScriptCopiesAStringWhileAnExtensionClearsItsMap) {
    if (Function_FindBuiltin("ds_grid_sort") < 0) Function_Data_Structures_Init();
    const int32_t map = DsMap_CreateFromPairs(1, "text", 0.0, "shared words");
    std::atomic<bool> stop{false};
    std::thread extension([map, &stop] {
        while (!stop) {
            DsMap_ClearLocked(map);
            DsMap_AddStringLocked(map, "text", "shared words");
            // Lets the script find the string now and then, however the lock is handed over.
            std::this_thread::yield();
        }
    });
    Held key = Held::Text("text");
    int copied = 0;
    for (int round = 0; round < 100000 && copied < 16000; ++round) {
        Held found = CallBuiltin("ds_map_find_value", {Real(map), *key});
        if (found.get()->kind != RVK_STRING) continue;
        for (int i = 0; i < 8; ++i) {
            RValue copy = testvalues::Make(RVK_UNDEFINED);
            RValue_Copy(&copy, found.get());
            copied += copy.str == found.get()->str ? 1 : 0;
            RValue_FreeAndSetUndefined(&copy);
        }
    }
    stop = true;
    extension.join();
    EXPECT_GT(copied, 0);
    DsMap_DeleteIndex(map);
}
