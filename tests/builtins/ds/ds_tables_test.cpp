// Id tables, nested containers through marks, the collector proxy and the machine key.
#include "builtins/ds/ds_grid.h"
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_nested.h"
#include "builtins/ds/ds_priority.h"
#include "builtins/ds/ds_proxy.h"
#include "builtins/ds/ds_queue.h"
#include "builtins/ds/ds_secure_key.h"
#include "builtins/ds/ds_stack.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds/ds_value.h"
#include "builtins/ds_functions/ds_builtins.h"
#include "builtins/family_tables_golden.h"

#include "runtime/registries/builtin_block.h"
#include "runtime/registries/code_function.h"
#include "runtime/state/async_load.h"
#include "support/builtin_by_name.h"
#include "support/gc_test_world.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

using testvalues::Held;
using testvalues::Real;

namespace {

// Checks how containers are registered under ids, how a marked id makes one container own another,
// how the machine key is built, and how containers keep collectable values alive. The DsTables
// tests work on the shared id tables, which are emptied after each test, so a test can count on
// ids starting at 0. PutMarked stores an id as a plain number and then marks the stored value with
// its holder, and clearing or destroying that holder follows the mark. The DsCollector tests leave
// the tables aside and watch arrays through weak references across full collections.
class DsTables : public ::testing::Test {
  protected:
    // Frees whatever a test left registered, so tests need not destroy their containers one by
    // one.
    void TearDown() override { DS_FreeAll(); }

    // The table takes the new container and the returned id is the way back to it, through
    // DS_MapTable.Get for maps.
    static int32_t NewMap() { return DS_AddMap(new CDS_Map()); }
    static int32_t NewList() { return DS_AddList(new CDS_List()); }

    // Stores id under key in holder, marked.
    static void PutMarked(CDS_Map* holder, const char* key, int32_t id, uint32_t mark) {
        Held name = Held::Text(key);
        const RValue value = Real(id);
        EXPECT_TRUE(holder->Add(name.get(), &value));
        // The mark goes on the value inside the map, found again by its key; marking the local
        // value would leave the stored one a plain number.
        DS_MarkNested(&holder->Find(name.get())->value, mark, holder);
    }
};

} // namespace

TEST_F(DsTables, IdsAreReusedLowestFirstAndPerKind) {
    EXPECT_EQ(NewMap(), 0);
    EXPECT_EQ(NewMap(), 1);
    EXPECT_EQ(NewMap(), 2);
    // Ids 0 to 2 are taken. Freeing 1 opens a gap, so the next map gets 1 and the one after it
    // gets 3.
    DS_DestroyMap(1);
    EXPECT_EQ(NewMap(), 1);
    EXPECT_EQ(NewMap(), 3);
    EXPECT_EQ(NewList(), 0) << "ids are per kind";
    EXPECT_TRUE(DS_Exists(0, DS_KIND_MAP));
    EXPECT_TRUE(DS_Exists(0, DS_KIND_LIST));
    // Id 0 is in use by both a map and a list, so the false answer comes from the kind alone.
    for (int32_t kind : {0, 7})
        EXPECT_FALSE(DS_Exists(0, kind)) << kind;
    EXPECT_FALSE(DS_Exists(-1, DS_KIND_MAP));
    // The maps hold ids 0 to 3, so 4 is the first one past them.
    EXPECT_FALSE(DS_Exists(4, DS_KIND_MAP));

    // A table of its own, as every table starts: the seventeenth id grows it by 16, then by half.
    DsIdTable<CDS_Stack> stacks;
    for (int i = 0; i < 17; ++i)
        EXPECT_GE(stacks.Add(new CDS_Stack()), 0);
    EXPECT_EQ(stacks.capacity, 32) << "the seventeenth grows the table by 16";
    for (int i = 17; i < 33; ++i)
        EXPECT_GE(stacks.Add(new CDS_Stack()), 0);
    // The 33rd stack does not fit in 32 slots, and half of 32 more gives 48.
    EXPECT_EQ(stacks.capacity, 48);
    // Take empties the slot and hands the stack back, so the caller has to delete it.
    for (int32_t id = 0; id < 33; ++id)
        delete stacks.Take(id);
    int32_t highest = 0, length = 0;
    // Count returns the number of slots in use and reports the highest used id, -1 when there is
    // none, apart from the table's length.
    EXPECT_EQ(stacks.Count(&highest, &length), 0);
    EXPECT_EQ(highest, -1);
    EXPECT_EQ(length, 33) << "the length stays";
    EXPECT_EQ(stacks.Add(new CDS_Stack()), 0) << "the lowest free id";
    delete stacks.Take(0);
    // This table is a local one, so its slot array is freed by hand once its stacks have been
    // taken out and deleted.
    MemoryManager_Free(stacks.slots);
    EXPECT_EQ(DS_CountMaps(&highest, &length), 4);
    EXPECT_EQ(highest, 3);
}

TEST_F(DsTables, ExistsAndPrecisionBuiltins) {
    // The builtins are looked up by name below, so the family has to be registered first.
    Function_Data_Structures_Init();
    const int32_t id = NewList();
    RValue args[2] = {Real(id), Real(DS_KIND_LIST)};
    RValue result = Real(-1);
    BuiltinByName("ds_exists")(&result, nullptr, nullptr, 2, args);
    EXPECT_EQ(result.val, 1);
    // The same id asked for as a queue: no queue was made, so the answer turns to 0.
    args[1] = Real(DS_KIND_QUEUE);
    BuiltinByName("ds_exists")(&result, nullptr, nullptr, 2, args);
    EXPECT_EQ(result.val, 0);

    RValue precision = Real(-0.5);
    // 77 is a marker that the builtin would overwrite if it wrote a result.
    result = Real(77);
    BuiltinByName("ds_set_precision")(&result, nullptr, nullptr, 1, &precision);
    // A negative precision is stored without its sign, -0.5 as 0.5.
    EXPECT_EQ(g_DSPrecision, 0.5);
    EXPECT_EQ(result.val, 77) << "the result is left alone";
    // The precision is shared state. Left at 0.5, it would carry over into later tests.
    DS_SetPrecision(1e-8);
    Function_FreeTable();
}

// The family's ids follow its table, the secure map rows among the map rows; their bodies come from the
// layer that writes files, and without it they say so.
TEST_F(DsTables, TheFamilyRegistersItsTableInOrder) {
    // Emptying the table first makes the family's first row id 0; rows registered earlier would
    // shift the comparison.
    Function_FreeTable();
    Function_Data_Structures_Init();
    GoldenRows registered;
    // Collects names and argument counts in id order, so a swapped, added or dropped row shows up
    // as a difference.
    for (int32_t id = 0; id < g_BuiltinFunctions.count; ++id)
        registered.emplace_back(g_BuiltinFunctions.records[id].name, g_BuiltinFunctions.records[id].argumentCount);
    EXPECT_EQ(registered, kDataStructuresGolden);
    EXPECT_EQ(testvalues::ErrorOf([] { CallBuiltin("ds_map_secure_load_buffer", Reals({0})); }),
              "ds_map_secure_load_buffer() is not available yet");
    Function_FreeTable();
}

TEST_F(DsTables, ClearingAMapDestroysTheMarkedListItOwns) {
    CDS_Map* holder = DS_MapTable.Get(NewMap());
    const int32_t list = NewList();
    const int32_t unmarked = NewList();
    PutMarked(holder, "list", list, DS_MARK_LIST);
    Held name = Held::Text("plain");
    const RValue plain = Real(unmarked);
    EXPECT_TRUE(holder->Add(name.get(), &plain));
    ASSERT_EQ(RValue_GetKind(&holder->Find(name.get())->value), RVK_NUMBER);

    // A copy carries the mark but not the ownership.
    CDS_Map* copy = DS_MapTable.Get(NewMap());
    EXPECT_TRUE(copy->Assign(holder));
    // The copy is cleared first, while the list still exists, so a copy that owned the list would
    // be caught here.
    copy->Clear();
    EXPECT_TRUE(DS_Exists(list, DS_KIND_LIST));

    holder->Clear();
    EXPECT_FALSE(DS_Exists(list, DS_KIND_LIST)) << "the marked list is destroyed and its id freed";
    EXPECT_TRUE(DS_Exists(unmarked, DS_KIND_LIST)) << "an unmarked number is only a number";
    // The list's id was 0 and the unmarked list still holds 1, so the freed 0 is the lowest one
    // and is handed out again.
    EXPECT_EQ(NewList(), list);
}

TEST_F(DsTables, ACopiedMarkNeverDestroysANewerContainerOfThatId) {
    CDS_Map* holder = DS_MapTable.Get(NewMap());
    const int32_t nested = NewMap();
    PutMarked(holder, "m", nested, DS_MARK_MAP);
    CDS_Map* copy = DS_MapTable.Get(NewMap());
    EXPECT_TRUE(copy->Assign(holder));
    // The holder is map 0, the nested map 1 and the copy map 2. Clearing the holder destroys map
    // 1, the next new map takes id 1, and the copy still holds a mark naming 1. Following marks by
    // id alone would destroy the newer map.
    holder->Clear();
    EXPECT_FALSE(DS_Exists(nested, DS_KIND_MAP));
    EXPECT_EQ(NewMap(), nested) << "the id is reused by a newer map";
    copy->Clear();
    EXPECT_TRUE(DS_Exists(nested, DS_KIND_MAP)) << "the copy's mark does not reach it";
}

TEST_F(DsTables, DeletingAMarkedKeyLeavesTheNestedMapAlive) {
    CDS_Map* holder = DS_MapTable.Get(NewMap());
    const int32_t nested = NewMap();
    PutMarked(holder, "m", nested, DS_MARK_MAP);
    Held key = Held::Text("m");
    // Delete drops the entry without destroying what it names, and the Clear after it no longer
    // finds a mark to follow.
    holder->Delete(key.get());
    holder->Clear();
    EXPECT_TRUE(DS_Exists(nested, DS_KIND_MAP));
}

TEST_F(DsTables, RingsAndSelfMarksAreDestroyedOnce) {
    // Two maps marked into each other, destroyed directly.
    const int32_t a = NewMap(), b = NewMap();
    PutMarked(DS_MapTable.Get(a), "b", b, DS_MARK_MAP);
    PutMarked(DS_MapTable.Get(b), "a", a, DS_MARK_MAP);
    // Destroying a leads through its mark to b, whose mark leads back to a. The walk has to end
    // there, with each map deleted a single time.
    DS_DestroyMap(a);
    EXPECT_FALSE(DS_Exists(a, DS_KIND_MAP));
    EXPECT_FALSE(DS_Exists(b, DS_KIND_MAP));

    // A map marked into itself: destroyed directly, and cleared (which keeps it).
    const int32_t self = NewMap();
    PutMarked(DS_MapTable.Get(self), "me", self, DS_MARK_MAP);
    DS_MapTable.Get(self)->Clear();
    EXPECT_TRUE(DS_Exists(self, DS_KIND_MAP));
    // Clear removed the entry along with its mark, so it is stored again before the map is
    // destroyed directly.
    PutMarked(DS_MapTable.Get(self), "me", self, DS_MARK_MAP);
    DS_DestroyMap(self);
    EXPECT_FALSE(DS_Exists(self, DS_KIND_MAP));

    // A self-marked map destroyed through the mark of another, in a ring of three through a list.
    const int32_t outer = NewMap(), inner = NewMap(), list = NewList();
    PutMarked(DS_MapTable.Get(outer), "inner", inner, DS_MARK_MAP);
    PutMarked(DS_MapTable.Get(inner), "me", inner, DS_MARK_MAP);
    PutMarked(DS_MapTable.Get(inner), "list", list, DS_MARK_LIST);
    const RValue backToOuter = Real(outer);
    CDS_List* ringList = DS_ListTable.Get(list);
    ringList->Add(&backToOuter);
    // Marks work on list items too, with the list as the holder. This closes the ring: outer leads
    // to inner, inner to itself and to the list, and the list back to outer.
    DS_MarkNested(ringList->GetItem(0), DS_MARK_MAP, ringList);
    DS_DestroyMap(outer);
    EXPECT_FALSE(DS_Exists(outer, DS_KIND_MAP));
    EXPECT_FALSE(DS_Exists(inner, DS_KIND_MAP));
    EXPECT_FALSE(DS_Exists(list, DS_KIND_LIST));
}

TEST_F(DsTables, TheLatestMarkOwns) {
    // A nested map moved from one holder to another belongs to the new one.
    CDS_Map* first = DS_MapTable.Get(NewMap());
    CDS_Map* second = DS_MapTable.Get(NewMap());
    const int32_t nested = NewMap();
    PutMarked(first, "m", nested, DS_MARK_MAP);
    Held key = Held::Text("m");
    first->Delete(key.get());
    // Marking again with the second map as holder passes the ownership on, so clearing the second
    // map destroys the nested one.
    PutMarked(second, "m", nested, DS_MARK_MAP);
    second->Clear();
    EXPECT_FALSE(DS_Exists(nested, DS_KIND_MAP));
}

TEST_F(DsTables, FreeAllEmptiesEveryTableAndResetsAsyncLoad) {
    NewMap();
    NewList();
    EXPECT_GE(DS_StackTable.Add(new CDS_Stack()), 0);
    EXPECT_GE(DS_QueueTable.Add(new CDS_Queue()), 0);
    EXPECT_GE(DS_PriorityTable.Add(new CDS_Priority()), 0);
    // Starts from a value other than -1, so the reset by DS_FreeAll can be seen.
    g_AsyncLoadMap = 0;
    DS_FreeAll();
    int32_t highest = 0, length = 0;
    // The five count functions have one signature, so a single loop covers every kind.
    for (auto count : {DS_CountMaps, DS_CountLists, DS_CountStacks, DS_CountQueues, DS_CountPriorities}) {
        EXPECT_EQ(count(&highest, &length), 0);
        EXPECT_EQ(highest, -1);
        EXPECT_GE(length, 1) << "the tables keep their length";
    }
    EXPECT_EQ(g_AsyncLoadMap, -1);
}

TEST(DsSecureKey, EightyLowerCaseHexDigitsStableOnOneMachine) {
    char* key = DS_BuildSecureKey();
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(std::strlen(key), 80u);
    // isxdigit accepts A to F as well, hence the extra check against upper case.
    for (int i = 0; i < 80; ++i)
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(key[i])) && !std::isupper(key[i])) << key;
    char* again = DS_BuildSecureKey();
    EXPECT_STREQ(key, again);
    EXPECT_TRUE(DS_CheckSecureKey(key));
    // Picks a digit that differs from the present one, so the key has changed in its last place
    // whatever it was.
    key[79] = key[79] == '0' ? '1' : '0';
    EXPECT_FALSE(DS_CheckSecureKey(key));
    EXPECT_FALSE(DS_CheckSecureKey("short"));
    // The caller owns each key it gets and frees it.
    MemoryManager_Free(key);
    MemoryManager_Free(again);
}

// A machine id or key whose memory is refused gives no key at all, never a key built from a null id.
TEST(DsSecureKey, RefusedMemoryGivesNoKeyOrTheWholeKey) {
    char* good = DS_BuildSecureKey();
    ASSERT_NE(good, nullptr);
    // Copied out before the key is freed, as the reference for the runs below.
    const std::string expected = good;
    MemoryManager_Free(good);
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        char* key = nullptr;
        heapcountdown::EachRefusal([&] { key = DS_BuildSecureKey(); },
                                   [&](const heapcountdown::Run& run) {
                                       // A null key is accepted only if memory was refused in that
                                       // run. Any other result has to be the complete key, so a
                                       // partly built one fails.
                                       if (key == nullptr)
                                           EXPECT_TRUE(run.refused);
                                       else
                                           EXPECT_EQ(key, expected) << run.allowed;
                                       MemoryManager_Free(key);
                                       // A run that ends before the assignment would otherwise
                                       // leave the freed pointer here, to be compared and freed
                                       // again.
                                       key = nullptr;
                                   },
                                   answer);
    }
}

// Containers and the collector.
namespace {

class DsCollector : public gctest::World {};

} // namespace

TEST_F(DsCollector, AnArrayHeldOnlyByAMapSurvivesACollectionButNotTheClear) {
    auto* map = new CDS_Map();
    RefDynamicArrayOfRValue* array = gctest::NewArray(2);
    // The watch is a weak reference, so it tells whether the array is alive without keeping it so.
    CWeakRef* watch = gctest::Watch(array);
    const RValue value = gctest::ObjectValue(array);
    const RValue key = Real(1);
    EXPECT_TRUE(map->Add(&key, &value));
    // Storing a collectable value gives the map its proxy, through which the collector reaches the
    // array.
    ASSERT_NE(map->proxy, nullptr);
    GC_FullCollect();
    EXPECT_TRUE(gctest::Alive(watch));
    map->Clear();
    // With its values gone the map drops the proxy, and the next full collection takes the array.
    EXPECT_EQ(map->proxy, nullptr);
    GC_FullCollect();
    EXPECT_FALSE(gctest::Alive(watch));
    delete map;
}

TEST_F(DsCollector, EveryContainerKindKeepsItsCollectableValues) {
    CDS_List list;
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Priority priority;
    CDS_Grid grid(2, 2);
    std::vector<CWeakRef*> watches;
    // Makes a new array, records a weak watch for it and returns it as a value, so both loops
    // below cover every array made here.
    const auto fresh = [&] {
        RefDynamicArrayOfRValue* array = gctest::NewArray(1);
        watches.push_back(gctest::Watch(array));
        return gctest::ObjectValue(array);
    };
    const RValue number = Real(0);
    RValue a = fresh();
    list.Add(&a);
    RValue b = fresh();
    stack.Push(&b);
    RValue c = fresh();
    // The plain number goes in first and is dequeued again, so the array sits behind a head that
    // has moved on to slot 1.
    queue.Enqueue(&number);
    queue.Enqueue(&c);
    Held out;
    queue.Dequeue(out.get()); // the proxy marks from the head on
    RValue d = fresh(), e = fresh();
    // Both the value and the priority are arrays, so the queue has to keep each of the two alive.
    priority.Add(&d, &e);
    RValue f = fresh();
    // Cell (1, 1) is the last of the 2 by 2 grid, so marking has to reach the end of the cells.
    grid.StoreCell(grid.Cell(1, 1), &f);
    GC_FullCollect();
    for (CWeakRef* watch : watches)
        EXPECT_TRUE(gctest::Alive(watch));
    // The locals a to f still point at the arrays, but that does not keep them; once the
    // containers let go, all six are collected.
    list.Clear();
    stack.Clear();
    queue.Clear();
    priority.Clear();
    grid.Free();
    GC_FullCollect();
    for (CWeakRef* watch : watches)
        EXPECT_FALSE(gctest::Alive(watch));
}
