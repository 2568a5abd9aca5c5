/*
 * Checks the R-tree first as a bare container of test boxes, then as the collision tree that files
 * the room's instances. In both roles a search result is compared with a plain scan of the
 * candidates, and the bare tree's nodes are also walked to check fill, levels and covering boxes.
 * Position changes of instances wait on a queue until CollisionTree_UpdateMoved refiles them, so a
 * test calls it before comparing. Several tests refuse heap memory midway and then check that tree
 * or queue is still whole.
 */
#include "instance/collision/collision_events.h"
#include "instance/instance_world.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/rtree.h"
#include "support/heap_countdown.h"
#include "support/heap_failure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>

using world::Event;
using world::Object;

namespace {

// The tree stores a pointer to the item, so the item vectors are sized up front and never grow
// while a tree holds them. The box is kept here because Remove is given the same box the entry was
// filed under.
struct Item {
    float min[2], max[2];
    bool inTree = false;
};

using ItemTree = RTree<Item*, float, float, 6, 2>;

// Every node is within its fill bounds, every leaf at level 0, and every branch covers its child.
int32_t CheckNode(const ItemTree::Node* node, bool root) {
    EXPECT_LE(node->count, 6);
    // The root may hold fewer than two entries, down to none in an emptied tree, so only the nodes
    // below it have a minimum.
    if (!root) {
        EXPECT_GE(node->count, 2);
    }
    int32_t entries = 0;
    for (int i = 0; i < node->count; ++i) {
        if (node->IsLeaf()) {
            ++entries;
            continue;
        }
        const ItemTree::Node* child = node->Child(i);
        EXPECT_EQ(child->level, node->level - 1);
        const ItemTree::Rect& r = node->branch[i].rect;
        for (int b = 0; b < child->count; ++b) {
            const ItemTree::Rect& c = child->branch[b].rect;
            EXPECT_TRUE(r.min[0] <= c.min[0] && r.min[1] <= c.min[1] && c.max[0] <= r.max[0] &&
                        c.max[1] <= r.max[1]);
        }
        entries += CheckNode(child, false);
    }
    return entries;
}

// Each round changes at most one random item and then runs one query. An absent item is inserted
// whatever the drawn operation; a present one is moved for 0 to 4, removed for 5 and 6, and left
// alone for 7 to 9.
TEST(CollisionRTree, RandomInsertsMovesRemovesAndQueriesMatchABruteForceSearch) {
    std::mt19937 rng(14);
    std::uniform_real_distribution<float> position(-500, 2500), size(0, 64), step(-40, 40);
    std::uniform_int_distribution<int> pick(0, 399), op(0, 9);
    std::vector<Item> items(400);
    ItemTree tree;
    int32_t inTree = 0;
    const auto place = [&](Item& item, float x, float y) {
        item.min[0] = x;
        item.min[1] = y;
        item.max[0] = x + size(rng);
        item.max[1] = y + size(rng);
    };
    for (int round = 0; round < 6000; ++round) {
        Item& item = items[pick(rng)];
        const int what = op(rng);
        if (!item.inTree) {
            place(item, position(rng), position(rng));
            tree.Insert(item.min, item.max, &item);
            item.inTree = true;
            ++inTree;
        } else if (what < 5) {
            // Remove returns true when it finds no entry, so false is success. It has to run
            // before place overwrites the box the entry was filed under.
            EXPECT_FALSE(tree.Remove(item.min, item.max, &item));
            place(item, item.min[0] + step(rng), item.min[1] + step(rng));
            tree.Insert(item.min, item.max, &item);
        } else if (what < 7) {
            EXPECT_FALSE(tree.Remove(item.min, item.max, &item));
            EXPECT_TRUE(tree.Remove(item.min, item.max, &item)) << "removed twice";
            item.inTree = false;
            --inTree;
        }
        // One query per step against the oracle.
        float qmin[2] = {position(rng), position(rng)};
        float qmax[2] = {qmin[0] + size(rng) * 4, qmin[1] + size(rng) * 4};
        std::set<Item*> found, expected;
        const int32_t hits = tree.Search(qmin, qmax, [&](Item* hit) {
            // Comparing sets alone would hide an entry reported twice, so a failed insert is
            // checked here.
            EXPECT_TRUE(found.insert(hit).second) << "an entry reported twice";
            return true;
        });
        for (Item& candidate : items)
            if (candidate.inTree && candidate.min[0] <= qmax[0] && qmin[0] <= candidate.max[0] &&
                candidate.min[1] <= qmax[1] && qmin[1] <= candidate.max[1])
                expected.insert(&candidate);
        ASSERT_EQ(found, expected) << "round " << round;
        EXPECT_EQ(hits, static_cast<int32_t>(expected.size()));
        if (round % 500 == 0) {
            EXPECT_EQ(CheckNode(tree.Root(), true), inTree);
        }
    }
    EXPECT_EQ(CheckNode(tree.Root(), true), inTree);
}

TEST(CollisionRTree, ASearchStopsWhenTheVisitorSaysSoAndTouchingEdgesOverlap) {
    std::vector<Item> items(50);
    ItemTree tree;
    for (int i = 0; i < 50; ++i) {
        items[i] = {{float(i * 10), 0}, {float(i * 10 + 10), 10}, true};
        tree.Insert(items[i].min, items[i].max, &items[i]);
    }
    // Item 9 spans x from 90 to 100 and item 10 from 100 to 110; the query is a line at x = 100
    // that meets them only at their edge y = 10. Both count, as bounds are inclusive.
    const float touchMin[2] = {100, 10}, touchMax[2] = {100, 20};
    EXPECT_EQ(tree.Search(touchMin, touchMax, [](Item*) { return true; }), 2); // items 9 and 10 share x = 100
    const float all[2][2] = {{-1, -1}, {1000, 1000}};
    int32_t visited = 0;
    // The visitor answers true for its first two hits and false for the third, which must end the
    // search with 47 items unvisited.
    tree.Search(all[0], all[1], [&](Item*) { return ++visited < 3; });
    EXPECT_EQ(visited, 3);
}

// Rectangles whose area is infinite or NaN (sides at the float range's ends, or infinite) split and
// are found like any others.
TEST(CollisionRTree, RectanglesOfNoFiniteAreaSplitAndAreFound) {
    const float big = std::numeric_limits<float>::max(), infinite = std::numeric_limits<float>::infinity();
    std::vector<Item> items(60);
    ItemTree tree;
    for (size_t i = 0; i < items.size(); ++i) {
        const float x = static_cast<float>(i) * 10;
        items[i] = {{x, 0}, {x + 5, 5}, true};
        // Item 0 gets the largest float as its right side and item 3 gets infinity. Item 4 is 5
        // wide but reaches down to the lowest float, so its area, 5 times that height, overflows
        // to infinity.
        if (i % 3 == 0) items[i].max[0] = i % 2 ? infinite : big;
        if (i % 4 == 0) items[i].min[1] = -big;
        tree.Insert(items[i].min, items[i].max, &items[i]);
    }
    EXPECT_EQ(CheckNode(tree.Root(), true), 60);
    const float all[2][2] = {{-infinite, -infinite}, {infinite, infinite}};
    std::set<Item*> found;
    tree.Search(all[0], all[1], [&](Item* hit) { return found.insert(hit).second; });
    EXPECT_EQ(found.size(), items.size());
    for (Item& item : items)
        EXPECT_FALSE(tree.Remove(item.min, item.max, &item));
    EXPECT_EQ(CheckNode(tree.Root(), true), 0);
}

// Blocks of four nodes are too big for the pools, so every new block asks the failing heap. Each refused
// insert or removal leaves the tree whole and holding what it held; the same call then succeeds.
TEST(CollisionRTree, AnInsertOrRemoveTheHeapRefusesLeavesTheTreeAsItWas) {
    std::vector<Item> items(120);
    ItemTree tree(4);
    // The heap fails only while this lambda runs: the guard's scope ends with it, so the checks
    // and the retry that follow get memory again. A result of false means that the call was not
    // refused and has already done its work.
    const auto refused = [&](auto&& call) {
        ScopedHeapFailure failing;
        try {
            call();
        } catch (const std::bad_alloc&) {
            return true;
        }
        return false;
    };
    const auto found = [&](Item* item) {
        bool hit = false;
        tree.Search(item->min, item->max, [&](Item* candidate) { return !(hit = candidate == item); });
        return hit;
    };
    int32_t filed = 0, refusals = 0;
    for (int32_t i = 0; i < 120; ++i) {
        Item& item = items[i];
        // Boxes 15 wide on a grid of 20 leave gaps of 5, so none touch: item 13 lies in column 1,
        // row 1, from 20 to 35 on both axes.
        item = {{float(i % 12 * 20), float(i / 12 * 20)}, {float(i % 12 * 20 + 15), float(i / 12 * 20 + 15)}};
        if (refused([&] { tree.Insert(item.min, item.max, &item); })) {
            ++refusals;
            EXPECT_EQ(CheckNode(tree.Root(), true), filed);
            EXPECT_FALSE(found(&item));
            tree.Insert(item.min, item.max, &item);
        }
        EXPECT_EQ(CheckNode(tree.Root(), true), ++filed);
    }
    EXPECT_GT(refusals, 0);
    refusals = 0;
    for (Item& item : items) {
        bool missing = false;
        if (refused([&] { missing = tree.Remove(item.min, item.max, &item); })) {
            ++refusals;
            EXPECT_EQ(CheckNode(tree.Root(), true), filed);
            EXPECT_TRUE(found(&item));
            // The call that threw never set missing, so the repeated call supplies the answer
            // checked below.
            missing = tree.Remove(item.min, item.max, &item);
        }
        EXPECT_FALSE(missing);
        EXPECT_EQ(CheckNode(tree.Root(), true), --filed);
    }
    EXPECT_GT(refusals, 0);
}

// Works on the room's own collision tree and offers two ways to ask what lies in a box, whose
// answers should agree: through the tree, and through the active list with its in-tree flags. An
// entry of a freed instance would appear only in the tree's answer, an instance flagged but not
// filed only in the scan's.
class CollisionTreeTest : public InstanceWorld {
  protected:
    // Objects: 0 collides with 0; 1 has no collision at all.
    void LoadTwoObjects() {
        const int32_t sprite = BoxSprite(16, 16);
        std::vector<ObjectInfo> objects = {Object("hits", -1, {Event(4, 0, 1)}), Object("plain")};
        for (ObjectInfo& object : objects)
            object.sprite = static_cast<uint32_t>(sprite);
        ASSERT_TRUE(LoadObjects(objects));
    }

    // The instances the tree reports under the box, and those whose boxes a full scan finds there.
    static std::set<CInstance*> InTree(float left, float top, float right, float bottom) {
        std::set<CInstance*> found;
        const float min[2] = {left, top}, max[2] = {right, bottom};
        CollisionTree_Get()->Search(min, max, [&](CInstance* hit) {
            found.insert(hit);
            return true;
        });
        return found;
    }
    std::set<CInstance*> Scan(float left, float top, float right, float bottom) const {
        std::set<CInstance*> found;
        // The scan reads the boxes as they stand, so moved instances must be refiled first for the
        // two answers to agree.
        for (CInstance* i = m_room->active.head; i; i = i->roomNext)
            if ((i->flags & INSTANCE_IN_COLLISION_TREE) && i->bbox_left <= right && left <= i->bbox_right &&
                i->bbox_top <= bottom && top <= i->bbox_bottom)
                found.insert(i);
        return found;
    }
};

TEST_F(CollisionTreeTest, OnlyInstancesThatTakePartAreFiledAndTheTreeFollowsTheirMoves) {
    LoadTwoObjects();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> position(-500, 2500), step(-30, 30);
    std::vector<CInstance*> hits, plain;
    for (int i = 0; i < 300; ++i)
        hits.push_back(Create(0, position(rng), position(rng)));
    for (int i = 0; i < 50; ++i)
        plain.push_back(Create(1, position(rng), position(rng)));
    for (CInstance* instance : plain)
        EXPECT_FALSE(instance->flags & INSTANCE_IN_COLLISION_TREE);
    // Being solid is enough to take part, even for an object without a collision event; this is
    // the 301st entry counted at the end.
    plain[0]->SetSolid(true);
    std::uniform_int_distribution<size_t> pick(0, hits.size() - 1);
    for (int round = 0; round < 40; ++round) {
        for (int m = 0; m < 60; ++m) {
            CInstance* instance = hits[pick(rng)];
            instance->SetPosition(instance->x + step(rng), instance->y + step(rng));
        }
        CollisionTree_UpdateMoved();
        const float x = position(rng), y = position(rng);
        EXPECT_EQ(InTree(x, y, x + 300, y + 300), Scan(x, y, x + 300, y + 300)) << "round " << round;
    }
    EXPECT_TRUE(plain[0]->flags & INSTANCE_IN_COLLISION_TREE);
    // The box is wide enough for any drift: 40 rounds of 60 moves of at most 30 come to 72,000
    // units.
    EXPECT_EQ(InTree(-1e6f, -1e6f, 1e6f, 1e6f).size(), 301u);
}

TEST_F(CollisionTreeTest, ABoxChangedBehindTheTreesBackIsStillRemoved) {
    LoadTwoObjects();
    CInstance* a = Create(0, 10, 10);
    Create(0, 500, 500);
    a->x = 2000; // not through the setter: the tree is not told
    // The instance's box now lies near 2000 while its entry is still filed near 10, so a removal
    // guided by the present box alone would miss the entry.
    a->ComputeBoundingBox(false);
    CollisionTree_RemoveInstance(a);
    EXPECT_FALSE(a->flags & INSTANCE_IN_COLLISION_TREE);
    EXPECT_EQ(InTree(-1e6f, -1e6f, 1e6f, 1e6f).count(a), 0u);
    EXPECT_EQ(InTree(-1e6f, -1e6f, 1e6f, 1e6f).size(), 1u);
}

TEST_F(CollisionTreeTest, ABoxWithANaNSideIsNotFiledAndLeavesNoEntryBehind) {
    LoadTwoObjects();
    std::vector<CInstance*> all;
    for (int i = 0; i < 40; ++i)
        all.push_back(Create(0, float(i % 5), float(i / 5)));
    // Fourteen instances, 0, 3 and so on to 39, get a NaN side after they were filed, so the
    // update has to take their old entries out.
    for (int i = 0; i < 40; i += 3)
        all[i]->SetPosition(std::nanf(""), all[i]->y);
    CollisionTree_UpdateMoved();
    EXPECT_FALSE(all[0]->flags & INSTANCE_IN_COLLISION_TREE);
    for (int i = 0; i < 40; i += 2)
        Instance_Destroy(all[i]);
    m_room->Clean(false);
    // These indices, 1, 7, 13 up to 37, are odd and not multiples of 3: they survived the purge
    // and have finite boxes, and moving them makes the tree work on its nodes again.
    for (int i = 1; i < 40; i += 6)
        if (m_room->active.Contains(all[i])) all[i]->SetPosition(float(i), 7);
    CollisionTree_UpdateMoved();
    // Every entry the tree reports is a live instance (a freed one would fail under ASan).
    EXPECT_EQ(InTree(-1e6f, -1e6f, 1e6f, 1e6f), Scan(-1e6f, -1e6f, 1e6f, 1e6f));
}

// A scale past the float range makes a box with an infinite side: it is filed, found by what it covers
// and taken out again, among enough others to split nodes.
TEST_F(CollisionTreeTest, ABoxWithAnInfiniteSideIsFiledAndFound) {
    LoadTwoObjects();
    std::vector<CInstance*> all;
    for (int i = 0; i < 40; ++i)
        all.push_back(Create(0, float(i * 20), 0));
    for (int i = 0; i < 40; i += 3)
        all[i]->SetImageXScale(std::numeric_limits<float>::max());
    CollisionTree_UpdateMoved();
    ASSERT_TRUE(std::isinf(all[0]->bbox_right));
    EXPECT_TRUE(all[0]->flags & INSTANCE_IN_COLLISION_TREE);
    EXPECT_EQ(InTree(1e30f, 0, 1e30f, 0), Scan(1e30f, 0, 1e30f, 0));
    // One instance in three of the 40, starting at 0, makes 14 boxes that reach as far as 1e30.
    EXPECT_EQ(InTree(1e30f, 0, 1e30f, 0).size(), 14u);
    for (int i = 0; i < 40; i += 2)
        Instance_Destroy(all[i]);
    m_room->Clean(false);
    EXPECT_EQ(InTree(-1e6f, -1e6f, 1e38f, 1e6f), Scan(-1e6f, -1e6f, 1e38f, 1e6f));
}

TEST_F(CollisionTreeTest, AnUpdateOfTheMovedThatRaisesKeepsTheUnfiledQueued) {
    LoadTwoObjects();
    std::vector<CInstance*> all;
    for (int i = 0; i < 3; ++i)
        all.push_back(Create(0, float(i * 40), 0));
    Collision_HandleEvents();
    CInstanceLink* moved = CollisionQueues_Moved();
    // Without a tree, the first refresh makes one: each refused request ends the walk there or later.
    const auto prepare = [&] {
        // Deleting the tree forces new memory requests, and each move by 1 puts the instance back
        // on the moved queue.
        CollisionTree_Delete();
        for (CInstance* instance : all)
            instance->SetPosition(instance->x, instance->y + 1);
    };
    const auto check = [&](const heapcountdown::Run&) {
        int32_t queued = 0;
        for (CInstanceLink* link = moved->next; link != moved; link = link->next) {
            ASSERT_EQ(link->next->previous, link);
            ++queued;
        }
        CollisionTree_UpdateMoved();
        ASSERT_NE(CollisionTree_Get(), nullptr) << queued << " queued";
        EXPECT_EQ(InTree(-1e6f, -1e6f, 1e6f, 1e6f), Scan(-1e6f, -1e6f, 1e6f, 1e6f));
        EXPECT_EQ(InTree(-1e6f, -1e6f, 1e6f, 1e6f).size(), 3u);
        EXPECT_EQ(moved->next, moved);
    };
    EXPECT_GT(heapcountdown::EachRefusalFrom(prepare, CollisionTree_UpdateMoved, check), 1);
}

TEST_F(CollisionTreeTest, MoreThan250DeathsInAPurgeRebuildTheTree) {
    LoadTwoObjects();
    std::vector<CInstance*> all;
    for (int i = 0; i < 600; ++i)
        all.push_back(Create(0, float(i * 20), 0));
    Collision_HandleEvents(); // empties both queues
    CInstanceLink* moved = CollisionQueues_Moved();
    // Destroying only marks an instance dead; Clean is the purge that takes the batch out, so
    // count is the number of deaths one purge sees.
    const auto killFrom = [&](size_t first, size_t count) {
        for (size_t i = first; i < first + count; ++i)
            Instance_Destroy(all[i]);
        m_room->Clean(false);
    };
    // 250 are taken out one by one: nobody else is touched.
    killFrom(0, 250);
    EXPECT_EQ(moved->next, moved);
    EXPECT_EQ(InTree(-1e6f, -1e6f, 1e6f, 1e6f).size(), 350u);
    // 251 delete the tree; the rebuild files and queues every survivor.
    killFrom(250, 251);
    int32_t queued = 0;
    for (CInstanceLink* link = moved->next; link != moved; link = link->next)
        ++queued;
    // 600 less 250 less 251 leaves 99.
    EXPECT_EQ(queued, 99);
    EXPECT_EQ(InTree(-1e6f, -1e6f, 1e6f, 1e6f).size(), 99u);
    EXPECT_EQ(Room_DeathCount, 0);
}

} // namespace
