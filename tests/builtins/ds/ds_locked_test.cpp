// The locked entry points that native code (extensions, other threads) builds maps and lists with, and
// the road of an extension's result: a map built on another thread, posted, and read by a script event.
#include "base/memory/memory_manager_control.h"
#include "base/threads/thread.h"
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_locked.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds/ds_value.h"
#include "builtins/ds_functions/ds_builtins.h"
#include "builtins/json/json_builtins.h"
#include "instance/instance_world.h"
#include "io/async_queue.h"
#include "runtime/state/async_load.h"
#include "support/builtin_by_name.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using testvalues::Held;
using testvalues::Real;
using world::Event;
using world::Object;

namespace {

// The same text is expected as a raised error on the main thread and as a logged line on another
// thread.
constexpr const char kNoStructure[] = "Data structure with index does not exist.";

class DsLocked : public InstanceWorld {
  protected:
    void SetUp() override {
        // The flag has to be saved before the base SetUp, which turns the collector off; saved
        // afterwards, it would restore the wrong state for later tests.
        m_collectorWasOn = g_GCEnabled;
        InstanceWorld::SetUp();
        Thread_RecordMainThread();
        // The built-in registry outlives a single test, so a lookup by name decides whether the
        // functions still have to be registered.
        if (Function_FindBuiltin("ds_grid_sort") < 0) Function_Data_Structures_Init();
        if (Function_FindBuiltin("json_parse") < 0) Json_InitFunctions();
    }
    void TearDown() override {
        DS_FreeAll();
        InstanceWorld::TearDown();
        g_GCEnabled = m_collectorWasOn; // the instance world turns the collector off
    }

  private:
    bool m_collectorWasOn = true;
};

} // namespace

TEST_F(DsLocked, AnExtensionsMapReachesTheScriptEvent) {
    ASSERT_TRUE(LoadObjects({Object("store listener", -1, {Event(7, 70, 1)})}));
    Create(0);
    std::string found, encoded;
    // The hook copies what it reads into strings, because the map exists only until its event is
    // over and the expectations run after that.
    Hook(1) = [&](CInstance*, CInstance*) {
        Held key = Held::Text("status");
        found = testvalues::TextOf(*CallBuiltin("ds_map_find_value", {Real(g_AsyncLoadMap), *key}));
        encoded = RValue_StringOrEmpty(CallBuiltin("json_encode", {Real(g_AsyncLoadMap)}).get());
    };

    // The stand-in extension works on a thread of its own, through the callbacks it was handed.
    std::thread extension([] {
        // After the pair count come a key, a number and a text for each pair. A null text means
        // the number is the value: "id" becomes 7.0, while "event" takes its text and its 0.0 is
        // ignored.
        const int32_t map =
            DsMap_CreateFromPairs(2, "id", 7.0, nullptr, "event", 0.0, "achievement_unlocked");
        EXPECT_TRUE(DsMap_AddStringLocked(map, "status", "ok"));
        EXPECT_FALSE(DsMap_AddStringLocked(map, "status", "again")) << "a present key keeps its text";
        EXPECT_TRUE(DsMap_AddDoubleLocked(map, "count", 2));
        Async_PostDSMapEvent(map, 70);
    });
    // Joining first makes sure the map has been posted before the queue is processed, and the
    // event then runs on this thread.
    extension.join();
    HTTP_ProcessAsync();
    EXPECT_EQ(found, "ok");
    EXPECT_EQ(encoded, "{\"event\":\"achievement_unlocked\",\"count\":2.0,\"id\":7.0,\"status\":\"ok\"}")
        << "the pairs in the map's bucket order";
    int32_t highest = 0, length = 0;
    EXPECT_EQ(DS_CountMaps(&highest, &length), 0) << "the map is gone after its event";
}

TEST_F(DsLocked, MapAndListEntries) {
    const int32_t map = DS_AddMap(new CDS_Map());
    EXPECT_FALSE(DsMap_AddDoubleLocked(map + 1, "x", 1)) << "a dead map answers false and raises nothing";
    EXPECT_TRUE(DsMap_AddInt64Locked(map, "big", int64_t{1} << 40, 0));
    EXPECT_EQ(DS_MapTable.Get(map)->Find(Held::Text("big").get())->value.kind, RVK_INT64);

    const int32_t list = DsList_CreateNew();
    EXPECT_EQ(DsList_CreateNew(), list + 1) << "the ids ds_list_create gives";
    EXPECT_EQ(testvalues::ErrorOf([&] { DsMap_AddListLocked(map, "l", 9); }), "Invalid list index for value");
    // Here the list is good and the map id is dead. Neither failed call takes over the list, so
    // the next line can still add it.
    EXPECT_EQ(testvalues::ErrorOf([&] { DsMap_AddListLocked(map + 1, "l", list); }), kNoStructure);
    DsMap_AddListLocked(map, "l", list);
    EXPECT_EQ(CallBuiltin("ds_map_is_list", {Real(map), *Held::Text("l")})->val, 1);

    // This builds a chain of ownership: the map holds the list, and the list holds the nested map.
    // Clearing the outer map further down must therefore destroy both.
    const int32_t nested = DS_AddMap(new CDS_Map());
    DsList_AddMapLocked(list, nested);
    DsList_AddInt64(list, -5);
    const CDS_List* items = DS_ListTable.Get(list);
    ASSERT_EQ(items->count, 2);
    EXPECT_EQ(CallBuiltin("ds_list_is_map", {Real(list), Real(0)})->val, 1);
    EXPECT_EQ(items->items[1].kind, RVK_INT64);
    EXPECT_EQ(testvalues::ErrorOf([&] { DsList_AddInt64(list + 5, 1); }), kNoStructure);

    DsMap_ClearLocked(map);
    EXPECT_FALSE(DS_Exists(list, DS_KIND_LIST)) << "the map owned the list, the list the map";
    EXPECT_FALSE(DS_Exists(nested, DS_KIND_MAP));
    // Clearing a map that is already empty is allowed and raises nothing, whereas the list's id is
    // dead by now and does raise.
    DsMap_ClearLocked(map);
    EXPECT_EQ(testvalues::ErrorOf([&] { DsList_ClearLocked(list); }), kNoStructure);
    CallBuiltin("ds_map_destroy", {Real(map)});
    EXPECT_EQ(testvalues::ErrorOf([&] { DsMap_ClearLocked(map); }), kNoStructure);
}

// A pair that cannot be stored (memory runs out for the buckets that the ninth pair needs) is
// reported as not added, on a thread where no memory error can be raised.
TEST_F(DsLocked, APairThatCannotBeStoredIsNotReportedAdded) {
    const int32_t map = DS_AddMap(new CDS_Map());
    // Starts as true, so the false expected at the end can come only from the call.
    bool ninth = true;
    std::thread other([&] {
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(DsMap_AddDoubleLocked(map, ("k" + std::to_string(i)).c_str(), i));
        // Memory failure is switched on once eight pairs are stored, for this thread alone, and
        // off again right after the ninth. The count of 8 below shows that the refused pair left
        // nothing behind.
        MemoryManager_SetThreadHeapFailure(true);
        ninth = DsMap_AddDoubleLocked(map, "k8", 8);
        MemoryManager_SetThreadHeapFailure(false);
    });
    other.join();
    EXPECT_FALSE(ninth);
    EXPECT_EQ(DS_MapTable.Get(map)->Count(), 8);
}

TEST_F(DsLocked, ErrorsOffTheMainThreadAreLoggedNotRaised) {
    // Capturing starts before the thread does, and the output is read after the join, so both
    // lines are in it. One thread makes both calls, which fixes their order.
    testing::internal::CaptureStdout();
    std::thread other([] {
        DsMap_ClearLocked(42);
        DsList_AddMapLocked(42, 0);
    });
    other.join();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(kNoStructure) + "\n" + kNoStructure + "\n");
}
