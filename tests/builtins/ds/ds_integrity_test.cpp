// The "ds" family of the integrity check: a world of every kind of container reports nothing, and each
// rule broken on it, one at a time, is reported.
#include "base/integrity/integrity_check.h"
#include "builtins/ds/ds_grid.h"
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_priority.h"
#include "builtins/ds/ds_queue.h"
#include "builtins/ds/ds_stack.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/families/builtins_integrity.h"
#include "support/gc_test_world.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using testvalues::Held;
using testvalues::Real;

namespace {

// The world holds live containers of each kind the checks cover, plus a second, empty list. The
// raw pointers here are borrowed: the tables hold the containers, and TearDown empties the tables
// before the collector's world beneath them is taken down, because the list refers to one of its
// arrays.
class DsIntegrity : public gctest::World {
  protected:
    void SetUp() override {
        gctest::World::SetUp();
        Builtins_AddIntegrityFamilies();
        // Twelve pairs: past the small table's eight, so the map has spread into its buckets.
        map = DS_MapTable.Get(DS_AddMap(new CDS_Map()));
        // Some cases below quote the count of 12 in their expected text, so a change to this
        // number has to be carried into those messages.
        for (int i = 0; i < 12; ++i) {
            Held key = Held::Text(("key" + std::to_string(i)).c_str());
            const RValue value = Real(i);
            EXPECT_TRUE(map->Add(key.get(), &value));
        }
        list = DS_ListTable.Get(DS_AddList(new CDS_List()));
        // This list stays empty and its id is kept, because the case of one container in two slots
        // overwrites exactly this slot.
        otherId = DS_AddList(new CDS_List());
        other = DS_ListTable.Get(otherId);
        // An array is a collectable value, so storing it gives the list a collector proxy. Two of
        // the broken rules need that proxy: one takes it away, the other lends it to the empty
        // list.
        const RValue array = gctest::ObjectValue(gctest::NewArray(1));
        list->Add(&array);
        const RValue one = Real(1);
        stack = new CDS_Stack();
        stack->Push(&one);
        stackId = DS_StackTable.Add(stack);
        ASSERT_GE(stackId, 0);
        queue = new CDS_Queue();
        // Two items put the queue's end at 2. The queue case then sets head to end + 1, which is
        // where the 3 and the 2 in its message come from.
        queue->Enqueue(&one);
        queue->Enqueue(&one);
        ASSERT_GE(DS_QueueTable.Add(queue), 0);
        priority = new CDS_Priority();
        priority->Add(&one, &one);
        ASSERT_GE(DS_PriorityTable.Add(priority), 0);
        grid = DS_GridTable.Get(DS_CreateGrid(3, 2));
        ASSERT_NE(grid, nullptr);
    }
    void TearDown() override {
        DS_FreeAll();
        gctest::World::TearDown();
    }

    // Runs the check for the "ds" family alone and keeps the rule texts in the order reported. An
    // empty result means that nothing was found broken.
    static std::vector<std::string> Rules() {
        std::vector<std::string> rules;
        for (const IntegrityFault& fault : Integrity_Check("ds"))
            rules.push_back(fault.rule);
        return rules;
    }

    int32_t stackId = -1;
    int32_t otherId = -1;
    CDS_Map* map = nullptr;
    CDS_List* list = nullptr;
    CDS_List* other = nullptr;
    CDS_Stack* stack = nullptr;
    CDS_Queue* queue = nullptr;
    CDS_Priority* priority = nullptr;
    CDS_Grid* grid = nullptr;
};

// Sets a field for the life of the scope.
template <typename T> struct Swap {
    T& field;
    T saved;
    // The old value is saved in the initializer list, before the body overwrites the field. The
    // destructor writes it back, so a check has to run while the Swap is still in scope.
    Swap(T& f, T value) : field(f), saved(f) { field = value; }
    ~Swap() { field = saved; }
};

TEST_F(DsIntegrity, AWholeWorldReportsNothing) {
    EXPECT_EQ(Rules(), std::vector<std::string>{});
    // Destroyed ids below the first free mark, a refilled map and a cleared list are whole too.
    DS_DestroyMap(0);
    // The fixture's map was the first one added and held id 0. After its destruction the next map
    // takes that free id again, and the fixture's map pointer must not be used in the rest of this
    // test.
    const int32_t small = DS_AddMap(new CDS_Map(4));
    ASSERT_EQ(small, 0);
    Held text = Held::Text("9301000000000000");
    EXPECT_TRUE(DS_MapTable.Get(small)->ReadString(RValue_StringOrEmpty(text.get())));
    list->Clear();
    Held popped;
    // Takes one of the two items, so the second check meets a queue that is partly consumed rather
    // than full or empty.
    queue->Dequeue(popped.get());
    EXPECT_EQ(Rules(), std::vector<std::string>{});
}

TEST_F(DsIntegrity, EachBrokenRuleIsReported) {
    struct Case {
        const char* name;
        std::function<void()> breakAndCheck; // breaks one rule, checks, and mends it again
    };
    std::vector<std::string> rules;
    // The result goes into a variable outside the cases, since each case has mended its damage by
    // the time the loop looks at what was reported.
    const auto check = [&] { rules = Rules(); };
    CDS_Map::Table& table = *map->table;
    CDS_Map::Table::Node* first = table.First();
    // Expected texts are matched as substrings, so a fragment such as "its key hashes to" can
    // leave out numbers that depend on the hash.
    const std::vector<std::pair<Case, const char*>> cases = {
        {{"map count", [&] { Swap<int32_t> s(table.count, table.count + 1); check(); }},
         "map counts 13 pairs but its chains hold 12"},
        {{"node hash", [&] { Swap<uint32_t> s(first->hash, first->hash ^ 0x100u); check(); }},
         "its key hashes to"},
        {{"refill aside", [&] { Swap<const CDS_Map::Table*> s(map->setAside, map->table); check(); }},
         "map keeps a refill's old content aside at rest"},
        {{"map walked", [&] { Swap<bool> s(map->walking, true); check(); }}, "map is flagged as walked"},
        {{"list count", [&] { Swap<int32_t> s(list->count, list->capacity + 1); check(); }}, "list counts"},
        {{"list proxy", [&] { Swap<DS_GCProxy*> s(list->proxy, nullptr); check(); }},
         "list holds a collectable value but has no collector proxy"},
        {{"other's proxy", [&] { Swap<DS_GCProxy*> s(other->proxy, list->proxy); check(); }},
         "list's collector proxy is of kind 2 for another container"},
        {{"stack storage", [&] { Swap<RValue*> s(stack->items, nullptr); check(); }},
         "stack has a capacity of 16 but no storage"},
        {{"queue order", [&] { Swap<int32_t> s(queue->head, queue->end + 1); check(); }},
         "queue's head 3, end 2 and capacity 16 are out of order"},
        {{"priority arrays", [&] { Swap<int32_t> s(priority->priorityCapacity, 32); check(); }},
         "priority queue's values have a capacity of 16, its priorities 32"},
        {{"grid cells", [&] { Swap<int32_t> s(grid->width, 0); check(); }}, "grid of 0 x 2 holds cells"},
        {{"free mark", [&] { Swap<int32_t> s(DS_ListTable.freeFrom, DS_ListTable.length + 1); check(); }},
         "list table's first free mark"},
        {{"table length", [&] { Swap<int32_t> s(DS_GridTable.length, DS_GridTable.capacity + 1); check(); }},
         "grid table's length"},
        {{"two slots", [&] { Swap<CDS_List*> s(DS_ListTable.slots[otherId], list); check(); }},
         "a container sits in two slots"},
        {{"free below mark",
          [&] {
              // The slot loses its pointer while the stack itself lives on. Putting the pointer
              // back matters beyond this case, because TearDown reaches the stack through the
              // table.
              Swap<CDS_Stack*> s(DS_StackTable.slots[stackId], nullptr);
              check();
          }},
         "stack slot is free below the table's first free mark"},
        {{"lock held",
          [&] {
              // The checking thread takes the lock itself, and has to release it before the case
              // ends, or the loop's second check would report it again.
              DsMutex_Lock();
              check();
              DsMutex_Unlock();
          }},
         "DsMutex is held 1 times by the checking thread at rest"},
    };
    for (const auto& [test, expected] : cases) {
        SCOPED_TRACE(test.name);
        test.breakAndCheck();
        // One broken field can upset several rules, so a single matching report among them is
        // enough.
        bool found = false;
        for (const std::string& rule : rules)
            found = found || rule.find(expected) != std::string::npos;
        EXPECT_TRUE(found) << "expected \"" << expected << "\" among " << testing::PrintToString(rules);
        // Checking again after each case pins a forgotten repair on the case that caused it, under
        // its traced name, instead of on the next one.
        EXPECT_EQ(Rules(), std::vector<std::string>{}) << "mended again";
    }
}

// A ring in a map's chain ends the walk with a report instead of a hang.
TEST_F(DsIntegrity, AChainThatRingsIsReportedOnce) {
    CDS_Map::Table::Node* first = map->table->First();
    CDS_Map::Table::Node* last = first;
    while (last->next != nullptr)
        last = last->next;
    // The tail of the first node's chain now points back to that node, or to itself if the chain
    // has one node. The Swap undoes this when the test body ends, before TearDown frees the map.
    Swap<CDS_Map::Table::Node*> ring(last->next, first);
    const std::vector<std::string> rules = Rules();
    ASSERT_FALSE(rules.empty());
    // The ring is looked for in the last report. The walk has no end of its own here, so the map's
    // count of 12 is the bound that the message names.
    EXPECT_NE(rules.back().find("map's chains hold more nodes than its count of 12"), std::string::npos);
}

} // namespace
