/*
 * Tests the collision queries at two levels. The first part builds random worlds and compares the
 * queries, in their single and their list form, with an oracle that asks each instance directly,
 * once with the tree in use and once with the objects walked. It also follows which objects and
 * instances join, leave and rejoin the tree. The second part calls the script entries with
 * hand-picked numbers and covers edges such as self as target, missing objects and lists, and
 * shapes that only touch.
 */
#include "base/integrity/integrity_check.h"
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_tables.h"
#include "instance/builtins/builtin_entries.h"
#include "instance/collision/collision_queries.h"
#include "instance/instances/instance_integrity.h"
#include "instance/instances/run_pending.h"
#include "runtime/state/loaded_game.h"
#include "instance/saving/managed_mode.h"
#include "instance/instance_world.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <cstring>
#include <random>
#include <set>

using testvalues::ErrorOf;
using testvalues::Held;
using testvalues::Real;
using world::Object;

namespace {

// Objects: 0 "parent", 1 "child" of 0, 2 "grandchild" of 1, 3 "lonely".
class CollisionQueriesTest : public InstanceWorld {
  protected:
    // The first three objects form a chain, so a query for 0 must also find instances of 1 and 2;
    // object 3 stays outside it.
    void SetUp() override {
        InstanceWorld::SetUp();
        ASSERT_TRUE(
            LoadObjects({Object("parent"), Object("child", 0), Object("grandchild", 1), Object("lonely")}));
    }
    // The managed mode and the data-structure tables are global and would otherwise carry over
    // into the next test. DS_FreeAll also frees the lists that tests add.
    void TearDown() override {
        Instance_SetManagedMode(false);
        DS_FreeAll();
        InstanceWorld::TearDown();
    }

    // The objects are loaded without a sprite, so an instance gets the box it collides with from
    // the sprite set here.
    CInstance* Place(int32_t object, int32_t sprite, float x, float y) {
        CInstance* instance = Create(object, x, y);
        instance->SetSpriteIndex(sprite);
        return instance;
    }

    // The instance id a result names, -4 for the number -4.
    static int32_t Answer(const Held& result) {
        // A query that meets nothing answers the plain number -4, one that meets something a
        // reference with the instance id in the low 32 bits of v64.
        if (RValue_GetKind(result.get()) == RVK_NUMBER) return static_cast<int32_t>(result->val);
        EXPECT_EQ(RValue_GetKind(result.get()), RVK_REF);
        return static_cast<int32_t>(result->v64 & 0xFFFFFFFF);
    }
    static std::vector<int32_t> ListIds(int32_t list) {
        std::vector<int32_t> ids;
        CDS_List* items = DS_GetList(list);
        for (int32_t i = 0; i < items->Size(); ++i)
            ids.push_back(static_cast<int32_t>(items->GetItem(i)->v64 & 0xFFFFFFFF));
        return ids;
    }
};

// --- queries against a brute-force oracle over random worlds ---

struct Query {
    // One random query. Kinds 0 and 4 use only x1 and y1, and for kind 4 precise is not used.
    int kind; // 0 point, 1 rectangle, 2 ellipse, 3 line, 4 place
    float x1, y1, x2, y2;
    int32_t target;
    bool precise, notMe;
};

// Compares the queries with the truth found by asking every instance in turn. Build fills m_all,
// the test picks m_self from it, and only then may Compare run, as both RandomQuery and Oracle
// need the two.
class RandomWorld : public CollisionQueriesTest {
  protected:
    // A few hundred instances of every object and collision kind, some turned or scaled; some dead,
    // deactivated or marked.
    void Build(std::mt19937& rng) {
        std::vector<std::string> mask(12, std::string(12, '.'));
        std::bernoulli_distribution set(0.4);
        for (auto& row : mask)
            for (char& c : row)
                c = set(rng) ? '#' : '.';
        // About four in ten pixels are set at random. Setting the pixel at the origin as well
        // makes sure that the mask is never empty.
        mask[6][6] = '#';
        // One sprite for each way of colliding: a plain box, a precise mask, and a rectangle that
        // turns with the instance.
        const int32_t sprites[] = {BoxSprite(16, 16), world::MaskSprite(mask, 6, 6, SPRITE_COLLISION_PRECISE),
                                   world::MaskSprite(std::vector<std::string>(10, std::string(20, '#')), 10,
                                                     5, SPRITE_COLLISION_ROTATED_RECT)};
        std::uniform_real_distribution<float> where(0, 600), scale(0.5f, 2.5f), angle(0, 360);
        std::uniform_int_distribution<int> pick(0, 99);
        for (int i = 0; i < 300; ++i) {
            CInstance* instance = Place(pick(rng) % 4, sprites[pick(rng) % 3], where(rng), where(rng));
            if (pick(rng) < 30) {
                instance->SetImageXScale(scale(rng));
                // Some of the scaled instances get a negative y scale, so mirrored masks and boxes
                // with swapped edges are tried too.
                instance->SetImageYScale(pick(rng) < 20 ? -scale(rng) : scale(rng));
            }
            if (pick(rng) < 30) instance->SetImageAngle(angle(rng));
            m_all.push_back(instance);
        }
        // About 5 in 100 die, 5 are deactivated and 4 are marked; the queries and the oracle must
        // agree on leaving these out.
        for (CInstance* instance : m_all) {
            const int roll = pick(rng);
            if (roll < 5)
                instance->flags |= INSTANCE_DEAD;
            else if (roll < 10)
                instance->Deactivate();
            else if (roll < 14)
                instance->flags |= INSTANCE_MARKED;
        }
        // Carries out what was only asked for above, so that the queries start from a settled
        // world.
        Run_ApplyPendingChanges();
    }

    Query RandomQuery(std::mt19937& rng) {
        // Positions run 20 past the area the instances were placed in, so some queries fall
        // outside on every side.
        std::uniform_real_distribution<float> where(-20, 620), size(0, 90);
        std::uniform_int_distribution<int> pick(0, 99);
        Query q{};
        q.kind = pick(rng) % 5;
        q.x1 = where(rng);
        q.y1 = where(rng);
        // A line gets two unrelated ends. The other shapes reach up to 90 either way: from x1 =
        // 100 a size of 30 gives x2 = 130 or 70, so corners also come in reversed order.
        q.x2 = q.kind == 3 ? where(rng) : q.x1 + (pick(rng) < 50 ? size(rng) : -size(rng));
        q.y2 = q.kind == 3 ? where(rng) : q.y1 + (pick(rng) < 50 ? size(rng) : -size(rng));
        // Everything, each of the four objects, one instance picked at random, or self. The picked
        // instance may be dead or deactivated, in which case nothing may be found.
        const int32_t targets[] = {-3, 0, 1, 2, 3, m_all[pick(rng) % m_all.size()]->id, m_self->id};
        q.target = targets[pick(rng) % 7];
        q.precise = pick(rng) < 50;
        q.notMe = pick(rng) < 50;
        return q;
    }

    // Says the target rules again without the code under test: -3 is everyone, numbers from 100000
    // up are instance ids, and what is left is an object together with its descendants.
    bool OracleMatches(const CInstance* instance, const Query& q) const {
        if (!instance->IsLive() || (q.notMe && instance == m_self)) return false;
        if (q.target == -3) return true;
        if (q.target >= 100000) return instance->id == q.target;
        return instance->object->index == q.target || Object_IsChildOf(instance->object, q.target);
    }

    // Every live instance of the target that the instance's own test says the shape meets.
    std::set<int32_t> Oracle(const Query& q) {
        std::set<int32_t> ids;
        const float sx = m_self->x, sy = m_self->y;
        // For a place query self is really moved to the spot and each candidate is tested against
        // it there. The other kinds leave self where it is.
        if (q.kind == 4) m_self->SetPosition(q.x1, q.y1);
        for (CInstance* instance : m_all) {
            if (!OracleMatches(instance, q)) continue;
            bool met = false;
            switch (q.kind) {
            case 0:
                met = instance->CollisionPoint(q.x1, q.y1, q.precise);
                break;
            case 1:
                met = instance->CollisionRectangle(q.x1, q.y1, q.x2, q.y2, q.precise);
                break;
            case 2:
                met = instance->CollisionEllipse(q.x1, q.y1, q.x2, q.y2, q.precise);
                break;
            case 3:
                met = instance->CollisionLine(q.x1, q.y1, q.x2, q.y2, q.precise);
                break;
            default:
                met = m_self->CollisionInstance(instance, true);
                break;
            }
            if (met) ids.insert(instance->id);
        }
        if (q.kind == 4) {
            m_self->SetPosition(sx, sy);
            // The tests above may have worked out self's box at the query's spot, so it is worked
            // out again once self is back.
            m_self->RefreshBox();
        }
        return ids;
    }

    // Without a hit list the command looks for one instance and returns it. With a list it
    // collects all of them, and Compare reads the list instead of the returned pointer.
    CInstance* Run(const Query& q, CollisionHitList* hits) {
        switch (q.kind) {
        case 0:
            return Command_CollisionPoint(m_self, q.x1, q.y1, q.target, q.precise, q.notMe, hits);
        case 1:
            return Command_CollisionRectangle(m_self, q.x1, q.y1, q.x2, q.y2, q.target, q.precise, q.notMe,
                                              hits);
        case 2:
            return Command_CollisionEllipse(m_self, q.x1, q.y1, q.x2, q.y2, q.target, q.precise, q.notMe,
                                            hits);
        case 3:
            return Command_CollisionLine(m_self, q.x1, q.y1, q.x2, q.y2, q.target, q.precise, q.notMe, hits);
        default:
            return Command_InstancePlace(m_self, q.x1, q.y1, q.target, hits);
        }
    }

    // Runs many random queries, single and list, and compares each with the oracle.
    void Compare(std::mt19937& rng, int count) {
        int met = 0;
        for (int i = 0; i < count; ++i) {
            Query q = RandomQuery(rng);
            // The place command has no notMe argument. Clearing it here keeps self among the
            // oracle's candidates, so that leaving self out is left to the instance test itself.
            if (q.kind == 4) q.notMe = false;
            // Brings the box up to date before it is copied; otherwise a refresh done by the query
            // would look like a change it made.
            m_self->RefreshBox();
            const float before[6] = {m_self->x,        m_self->y,          m_self->bbox_left,
                                     m_self->bbox_top, m_self->bbox_right, m_self->bbox_bottom};
            const uint32_t flagsBefore = m_self->flags;
            CInstance* single = Run(q, nullptr);
            CollisionHitList hits;
            Run(q, &hits);
            if (q.kind == 4) {
                const float after[6] = {m_self->x,        m_self->y,          m_self->bbox_left,
                                        m_self->bbox_top, m_self->bbox_right, m_self->bbox_bottom};
                // The bytes are compared, so self must come back exactly; a position off by
                // rounding would already fail.
                ASSERT_EQ(std::memcmp(before, after, sizeof before), 0) << "instance_place moved self";
                // Filing self in the tree (a first query of all) is the only change allowed.
                ASSERT_EQ(m_self->flags & ~INSTANCE_IN_COLLISION_TREE,
                          flagsBefore & ~INSTANCE_IN_COLLISION_TREE);
            }
            const std::set<int32_t> expected = Oracle(q);
            std::set<int32_t> listed;
            for (CInstance* hit : hits)
                listed.insert(hit->id);
            SCOPED_TRACE("query " + std::to_string(i) + " kind " + std::to_string(q.kind) + " target " +
                         std::to_string(q.target));
            // The set drops repeats, so a smaller set than list means that the query reported an
            // instance twice.
            EXPECT_EQ(listed.size(), hits.size()) << "an instance listed twice";
            EXPECT_EQ(listed, expected);
            if (expected.empty())
                EXPECT_EQ(single, nullptr);
            else
                EXPECT_TRUE(single && expected.count(single->id));
            // Counts the queries that should have met something. Without the check after the loop,
            // a world where nothing is ever hit would pass every comparison.
            met += !expected.empty();
        }
        EXPECT_GT(met, count / 5) << "the queries should meet something often";
    }

    // Self has to be live, and Build may have killed or deactivated the first instances it made.
    // Returns null when no instance is live.
    CInstance* FirstLive() const {
        for (CInstance* instance : m_all)
            if (instance->IsLive()) return instance;
        return nullptr;
    }

    // Plain pointers to all instances made, dead and deactivated ones included. They do not keep
    // the instances alive, so the list has to be emptied when the room releases them.
    std::vector<CInstance*> m_all;
    CInstance* m_self = nullptr;
};

TEST_F(RandomWorld, TreeQueriesAgreeWithTheInstanceTestsInBothCollisionModes) {
    for (const bool integerBounds : {false, true}) {
        SCOPED_TRACE(integerBounds ? "integer bounds" : "fractional bounds");
        // A fixed seed for each mode, so a failing query comes back under the same number on the
        // next run.
        std::mt19937 rng(integerBounds ? 7 : 3);
        // Set before the world is built, so that no box is worked out under the other mode.
        g_LoadedGame.integerBounds = integerBounds;
        Build(rng);
        m_self = FirstLive();
        Compare(rng, 400);
        // Instances moved since the tree last saw them are still found where they are now.
        std::uniform_real_distribution<float> where(0, 600);
        // Every third instance, 100 of the 300, jumps to a new place without the test telling the
        // tree. The queries after it have to notice the moves themselves.
        for (size_t i = 0; i < m_all.size(); i += 3)
            m_all[i]->SetPosition(where(rng), where(rng));
        Compare(rng, 200);
        // Takes the first world apart before the second is built. Active and deactivated instances
        // are held separately, so both have to be released.
        m_room->ReleaseActive();
        m_room->ReleaseDeactivated();
        m_all.clear();
        CollisionTree_Reset();
        // The tree is empty now, while the marks on the objects still say that their instances are
        // in it. Left set, they would keep the next world's instances from being filed on the
        // first query.
        CollisionTree_AllObjectsTracked = false;
        for (int32_t i = 0; i < 4; ++i)
            Object_Get(i)->flags &= ~COBJECT_COLLISION_TRACKED;
        g_LoadedGame.integerBounds = false;
    }
}

TEST_F(RandomWorld, WalkedQueriesAgreeWithTheInstanceTests) {
    // Managed objects are walked while the rollback code's managed-instance mode is on.
    std::mt19937 rng(11);
    Build(rng);
    m_self = FirstLive();
    // All four objects are marked, so whichever target a random query picks, its instances are
    // managed.
    for (int32_t i = 0; i < 4; ++i)
        Object_Get(i)->flags |= COBJECT_MANAGED;
    Instance_SetManagedMode(true);
    Compare(rng, 300);
    CObject* object = nullptr;
    // Confirms that the comparison really took the walking path. With the tree in use it would
    // have passed just the same and shown nothing new.
    EXPECT_EQ(Collision_PrepareTarget(1, &object), COLLISION_QUERY_WALK);
    EXPECT_EQ(object, Object_Get(1));
}

// PrepareTarget decides how a query is run, and in doing so files instances in the tree. The order
// of the calls matters here, since each one changes what the next finds.
TEST_F(CollisionQueriesTest, ObjectsJoinTheTreeOnTheirFirstQueryAndSmallOnesAreWalked) {
    const int32_t sprite = BoxSprite(8, 8);
    for (int i = 0; i < 40; ++i)
        Place(0, sprite, 10.0f * i, 0);
    CInstance* lonely = Place(3, sprite, 0, 100);
    CObject* object = nullptr;
    // There is no object 9, and object 2 exists but has no instance: neither leaves anything to
    // query.
    EXPECT_EQ(Collision_PrepareTarget(9, &object), COLLISION_QUERY_NONE);
    EXPECT_EQ(Collision_PrepareTarget(2, &object), COLLISION_QUERY_NONE);
    EXPECT_EQ(Collision_PrepareTarget(lonely->id, &object), COLLISION_QUERY_WALK);
    // None of the three calls above may have filed object 0's instances. Its own first query does
    // so below.
    EXPECT_FALSE(Object_Get(0)->flags & COBJECT_COLLISION_TRACKED);
    EXPECT_EQ(Collision_PrepareTarget(0, &object), COLLISION_QUERY_TREE);
    EXPECT_TRUE(Object_Get(0)->flags & COBJECT_COLLISION_TRACKED);
    // Tracking object 0 includes its descendants, even object 2, which has no instances yet.
    EXPECT_TRUE(Object_Get(2)->flags & COBJECT_COLLISION_TRACKED);
    EXPECT_TRUE(m_room->active.head->flags & INSTANCE_IN_COLLISION_TREE);
    // Object 3 was not asked for, so its instance stays out of the tree until the query for all at
    // the end.
    EXPECT_FALSE(lonely->flags & INSTANCE_IN_COLLISION_TREE);
    // The next check needs a tree of more than one level below the root's entries, which the 40
    // instances have to provide; otherwise the choice between walking and searching would not be
    // tested.
    ASSERT_GT(CollisionTree_Get()->Root()->level, 1);
    // One instance, a deeper tree: walked.
    EXPECT_EQ(Collision_PrepareTarget(3, &object), COLLISION_QUERY_WALK);
    EXPECT_EQ(Collision_PrepareTarget(-3, &object), COLLISION_QUERY_TREE);
    EXPECT_TRUE(lonely->flags & INSTANCE_IN_COLLISION_TREE);
}

TEST_F(CollisionQueriesTest, ManagedInstancesLeaveTheTreeAndComeBack) {
    // The mark alone changes nothing: the first query for all still files the instance. Only the
    // exclusion further down takes it out.
    Object_Get(3)->flags |= COBJECT_MANAGED;
    const int32_t sprite = BoxSprite(8, 8);
    CInstance* managed = Place(3, sprite, 0, 0);
    CInstance* plain = Place(0, sprite, 0, 0);
    CObject* object = nullptr;
    Collision_PrepareTarget(-3, &object);
    ASSERT_TRUE(managed->flags & INSTANCE_IN_COLLISION_TREE);
    ASSERT_TRUE(Object_Get(0)->flags & COBJECT_COLLISION_TRACKED);
    Run_ExcludeManagedInstances();
    EXPECT_FALSE(managed->flags & INSTANCE_IN_COLLISION_TREE);
    EXPECT_FALSE(Object_Get(0)->flags & COBJECT_COLLISION_TRACKED) << "tracking starts again";
    EXPECT_FALSE(CollisionTree_AllObjectsTracked);
    // Tracking was forgotten, so this query files everything anew. The plain instance comes back
    // and the managed one must not.
    Collision_PrepareTarget(-3, &object);
    EXPECT_FALSE(managed->flags & INSTANCE_IN_COLLISION_TREE);
    EXPECT_TRUE(plain->flags & INSTANCE_IN_COLLISION_TREE);
    // Including managed instances again does not have to file them at once; the next query for all
    // does that.
    Run_IncludeManagedInstances();
    Collision_PrepareTarget(-3, &object);
    EXPECT_TRUE(managed->flags & INSTANCE_IN_COLLISION_TREE);
    EXPECT_EQ(CollisionTree_ExclusionMask, 0x108003u);
}

// A rollback session's rebuilds forget which objects are tracked; the flag that every object is goes with
// them, so that a query for all tracks every object again and finds what was moved or activated since,
// and the tree holds every instance the check says it must.
TEST_F(CollisionQueriesTest, ARebuildThatForgetsTrackingForgetsThatEveryObjectIsTracked) {
    const int32_t sprite = BoxSprite(8, 8);
    CInstance* mover = Place(3, sprite, 0, 0);
    CInstance* sleeper = Place(3, sprite, 100, 0);
    CObject* object = nullptr;
    ASSERT_EQ(Collision_PrepareTarget(-3, &object), COLLISION_QUERY_TREE);
    ASSERT_TRUE(sleeper->flags & INSTANCE_IN_COLLISION_TREE);
    // Deactivated before the rebuild, so the sleeper is out of the room's active instances while
    // tracking is forgotten.
    sleeper->Deactivate();
    Run_ApplyPendingChanges();
    Run_ExcludeManagedInstances();
    Run_IncludeManagedInstances();
    EXPECT_FALSE(Object_Get(3)->flags & COBJECT_COLLISION_TRACKED);
    EXPECT_FALSE(CollisionTree_AllObjectsTracked);
    // Object 3 is no longer tracked when its instances move and wake, so the tree need not hear of
    // either. Should the flag for all objects still be set, the query below would skip the filing
    // and miss both.
    mover->SetPosition(300, 300);
    sleeper->Activate();
    Run_ApplyPendingChanges();
    // Runs the integrity check on the current room and returns the broken rules, one to a line. An
    // empty text means none, and a failure prints their names.
    const auto rules = [&] {
        IntegrityReport report;
        report.SetFamily("instances");
        InstanceRooms rooms;
        rooms.current = m_room.get();
        Instance_CheckIntegrity(report, rooms);
        std::string text;
        for (const IntegrityFault& fault : report.Faults())
            text += fault.rule + "\n";
        return text;
    };
    EXPECT_EQ(rules(), "");
    // Small rectangles around the two corners: 298..302 takes in the mover's new origin at 300,
    // and 98..102 the sleeper's at 100. No self is needed because notMe is false.
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 298, 298, 302, 302, -3, false, false, nullptr), mover);
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 98, -2, 102, 2, -3, false, false, nullptr), sleeper);
    EXPECT_TRUE(CollisionTree_AllObjectsTracked);
    // The rules held before the queries with nothing tracked and must hold again now that
    // everything is.
    EXPECT_EQ(rules(), "");
}

// --- the edge table ---

TEST_F(CollisionQueriesTest, PlaceQueries) {
    const int32_t sprite = BoxSprite(10, 10);
    CInstance* self = Place(0, sprite, 0, 0);
    CInstance* wall = Place(3, sprite, 30, 0);
    // At its own position, with itself as the target: never met.
    EXPECT_EQ(EntryNumber(F_InstancePlace, self, {Real(0), Real(0), Real(self->id)}), -4);
    EXPECT_EQ(EntryNumber(F_InstancePlace, self, {Real(0), Real(0), Real(-3)}), -4);
    // At x = 25 self would cover 25..35, which overlaps the wall's 30..40.
    EXPECT_EQ(Answer(CallEntry(F_InstancePlace, self, {Real(25), Real(0), Real(-3)})), wall->id);
    EXPECT_EQ(EntryNumber(F_PlaceMeeting, self, {Real(25), Real(0), Real(3)}), 1);
    EXPECT_EQ(EntryNumber(F_PlaceMeeting, wall, {Real(0), Real(0), Real(-2)}), 0);
    EXPECT_EQ(EntryNumber(F_PlaceEmpty, self, {Real(25), Real(0)}), 0);
    // The optional third argument narrows the question to one object. Only self belongs to object
    // 0, and self is not counted, so the place is empty.
    EXPECT_EQ(EntryNumber(F_PlaceEmpty, self, {Real(25), Real(0), Real(0)}), 1);
    // Free looks at solid instances only: the same place is free until the wall is made solid. At
    // 15 self ends at 25, short of the wall.
    EXPECT_EQ(EntryNumber(F_PlaceFree, self, {Real(25), Real(0)}), 1);
    wall->SetSolid(true);
    EXPECT_EQ(EntryNumber(F_PlaceFree, self, {Real(25), Real(0)}), 0);
    EXPECT_EQ(EntryNumber(F_PlaceFree, self, {Real(15), Real(0)}), 1);
    // -4 answers false at once: no query runs, so a struct self raises nothing.
    EXPECT_EQ(ErrorOf([&] {
                  EXPECT_EQ(EntryNumber(F_PlaceMeeting, nullptr, {Real(0), Real(0), Real(-4)}), 0);
              }),
              "");
    // With a real target the query does run, and then a missing instance as self is an error.
    EXPECT_EQ(ErrorOf([&] {
                  CallEntry(F_PlaceMeeting, nullptr, {Real(0), Real(0), Real(-3)});
              }),
              "current self is not an instance");
    self->SetPosition(20, 30);
    // x = 20 is a multiple of 10 and y = 30 of 15. With a step of 8, 20 leaves 4 over, so the next
    // answer is 0.
    EXPECT_EQ(EntryNumber(F_PlaceSnapped, self, {Real(10), Real(15)}), 1);
    EXPECT_EQ(EntryNumber(F_PlaceSnapped, self, {Real(8), Real(0)}), 0);
    // A step of 0 leaves that axis out of the question; x = 20 does not stand in the way.
    EXPECT_EQ(EntryNumber(F_PlaceSnapped, self, {Real(0), Real(-1)}), 1);
}

TEST_F(CollisionQueriesTest, PositionQueries) {
    const int32_t sprite = BoxSprite(10, 10);
    CInstance* a = Place(0, sprite, 0, 0);
    // Target -1 is self, whose box 0..10 holds the point. The kind is checked as well, because
    // this entry answers a bool.
    Held met = CallEntry(F_PositionMeeting, a, {Real(5), Real(5), Real(-1)});
    EXPECT_EQ(RValue_GetKind(met.get()), RVK_BOOL);
    EXPECT_EQ(met->val, 1);
    EXPECT_EQ(CallEntry(F_PositionMeeting, a, {Real(15), Real(5), Real(0)})->val, 0);
    EXPECT_EQ(CallEntry(F_PositionMeeting, a, {Real(5), Real(5), Real(3)})->val, 0);
    EXPECT_EQ(EntryNumber(F_PositionEmpty, a, {Real(5), Real(5)}), 0);
    EXPECT_EQ(EntryNumber(F_PositionEmpty, a, {Real(50), Real(5)}), 1);
    EXPECT_EQ(Answer(CallEntry(F_InstancePosition, a, {Real(5), Real(5), Real(-3)})), a->id);
    // The last argument is notMe. The point lies in a's box, but a is self and nobody else is
    // there, so the answer is -4.
    EXPECT_EQ(Answer(CallEntry(F_CollisionPoint, a, {Real(5), Real(5), Real(0), Real(1), Real(1)})), -4);
}

TEST_F(CollisionQueriesTest, DistancesFromSelfsBox) {
    const int32_t sprite = BoxSprite(10, 10);
    CInstance* self = Place(0, sprite, 0, 0);
    // 1000000 is the answer when there is nothing to measure to. On the next line object 0 has
    // only self, which does not count either.
    EXPECT_EQ(EntryNumber(F_DistanceToObject, self, {Real(3)}), 1000000);
    EXPECT_EQ(EntryNumber(F_DistanceToObject, self, {Real(0)}), 1000000);
    Place(3, sprite, 40, 50);
    // Self's box ends at 10 and the other starts at 40 and 50, so the gaps are 30 and 40 and the
    // distance is 50. It is measured between the boxes, not between the origins.
    EXPECT_EQ(EntryNumber(F_DistanceToObject, self, {Real(3)}), 50);
    EXPECT_EQ(EntryNumber(F_DistanceToPoint, self, {Real(5), Real(5)}), 0);
    // The point is 3 beyond the right edge and 4 below the bottom one, hence 5; a point inside the
    // box, as above, is at 0.
    EXPECT_EQ(EntryNumber(F_DistanceToPoint, self, {Real(13), Real(14)}), 5);
}

TEST_F(CollisionQueriesTest, ListFormsAppendInTheOrderFoundOrNearestFirst) {
    const int32_t sprite = BoxSprite(10, 10);
    // Made in the order far, near, middle, so that the order of making and the order by distance
    // cannot be mistaken for each other.
    CInstance* far = Place(0, sprite, 80, 0);
    CInstance* near = Place(0, sprite, 10, 0);
    CInstance* middle = Place(0, sprite, 40, 0);
    // The table takes over the list, and DS_FreeAll in TearDown frees it.
    const int32_t list = DS_AddList(new CDS_List());
    // Ordered: nearest to the line's start first.
    EXPECT_EQ(
        EntryNumber(F_CollisionLineList, nullptr,
                    {Real(0), Real(2), Real(100), Real(2), Real(0), Real(0), Real(0), Real(list), Real(1)}),
        3);
    EXPECT_EQ(ListIds(list), (std::vector<int32_t>{near->id, middle->id, far->id}));
    // Not ordered: as found, here by walking the object's instances in the order they were made.
    DS_GetList(list)->Clear();
    // A circle of radius 50 around x = 45 reaches from -5 to 95 and meets all three. Ordered by
    // distance the middle one would come first, so the list shows that the flag of 0 was obeyed.
    EXPECT_EQ(EntryNumber(F_CollisionCircleList, nullptr,
                          {Real(45), Real(5), Real(50), Real(0), Real(0), Real(0), Real(list), Real(0)}),
              3);
    EXPECT_EQ(ListIds(list), (std::vector<int32_t>{far->id, near->id, middle->id}));

    // instance_position_list is registered with four arguments: the ordered flag is read only when
    // a fifth is given (the sanitizers see any read beyond the four).
    DS_GetList(list)->Clear();
    // x = 15 lies only in the box of near, which covers 10..20.
    std::vector<RValue> four = {Real(15), Real(5), Real(-3), Real(list)};
    Held found;
    F_InstancePositionList(found.get(), nullptr, nullptr, 4, four.data());
    EXPECT_EQ(found->val, 1);
    EXPECT_EQ(ListIds(list), (std::vector<int32_t>{near->id}));

    // A missing list: the data-structure message, no result, nothing queried.
    Held none;
    EXPECT_EQ(ErrorOf([&] {
                  // No list has this id: the test has added a single one.
                  std::vector<RValue> args = {Real(15), Real(5), Real(-3), Real(list + 7), Real(1)};
                  F_InstancePositionList(none.get(), nullptr, nullptr, 5, args.data());
              }),
              "Data structure with index does not exist.");
    EXPECT_EQ(RValue_GetKind(none.get()), RVK_UNDEFINED);
}

TEST_F(CollisionQueriesTest, MissingObjectsMeetNothingAndChangeNothing) {
    const int32_t sprite = BoxSprite(10, 10);
    Place(0, sprite, 0, 0);
    // Object 42 does not exist. All shapes have to treat that as meeting nobody, without raising
    // an error.
    EXPECT_EQ(EntryNumber(F_CollisionRectangle, nullptr,
                          {Real(0), Real(0), Real(9), Real(9), Real(42), Real(0), Real(0)}),
              -4);
    EXPECT_EQ(EntryNumber(F_CollisionLine, nullptr,
                          {Real(0), Real(0), Real(9), Real(9), Real(42), Real(0), Real(0)}),
              -4);
    EXPECT_EQ(
        EntryNumber(F_CollisionCircle, nullptr, {Real(0), Real(0), Real(9), Real(42), Real(0), Real(0)}), -4);
    EXPECT_EQ(EntryNumber(F_InstanceNumber, nullptr, {Real(42)}), 0);
    // A query for a missing object must not start the tracking of objects that do exist, as a
    // query for all would.
    EXPECT_EQ(CollisionTree_AllObjectsTracked, false);
    EXPECT_EQ(Object_Get(0)->flags & COBJECT_COLLISION_TRACKED, 0u);
}

// One call and its answer. The arguments are kept as plain numbers and turned into values only
// when the case runs.
struct GeometryCase {
    InstanceBuiltin* function;
    std::vector<double> args;
    double answer;
};

TEST(GeometryBuiltins, CornersAndEdges) {
    // The shape asked about comes first, the one it is compared with second. Points answer 1 or 0;
    // rectangles answer 1 when wholly inside, 2 when they only overlap and 0 when apart. For the
    // circle of radius 5, (3, 4) gives 9 + 16 = 25 and is just in, while 4.01 brings the sum to
    // about 25.08 and is out. The triangle's edges differ: points on two of them count as inside,
    // points on the slanted one do not.
    const GeometryCase cases[] = {
        {F_PointInRectangle, {5, 5, 0, 0, 10, 10}, 1},
        {F_PointInRectangle, {10, 10, 0, 0, 10, 10}, 1},
        {F_PointInRectangle, {5, 5, 10, 0, 0, 10}, 0}, // x1 > x2: nothing inside
        {F_PointInCircle, {3, 4, 0, 0, 5}, 1},
        {F_PointInCircle, {3, 4.01, 0, 0, 5}, 0},
        {F_PointInTriangle, {1, 1, 0, 0, 10, 0, 0, 10}, 1},
        {F_PointInTriangle, {5, 0, 0, 0, 10, 0, 0, 10}, 1}, // on the edge p1-p2
        {F_PointInTriangle, {0, 5, 0, 0, 10, 0, 0, 10}, 1}, // on the edge p3-p1
        {F_PointInTriangle, {5, 5, 0, 0, 10, 0, 0, 10}, 0}, // on the edge p2-p3
        {F_PointInTriangle, {1, 1, 0, 0, 5, 5, 10, 10}, 0}, // degenerate
        {F_RectangleInRectangle, {2, 2, 4, 4, 0, 0, 10, 10}, 1},
        {F_RectangleInRectangle, {4, 4, 2, 2, 10, 10, 0, 0}, 1},    // both put in order first
        {F_RectangleInRectangle, {10, 0, 20, 10, 0, 0, 10, 10}, 2}, // a shared edge
        {F_RectangleInRectangle, {5, 5, 20, 20, 0, 0, 10, 10}, 2},
        {F_RectangleInRectangle, {11, 0, 20, 10, 0, 0, 10, 10}, 0},
        {F_RectangleInCircle, {-1, -1, 1, 1, 0, 0, 5}, 1},
        {F_RectangleInCircle, {-1, -1, 10, 1, 0, 0, 5}, 2},
        {F_RectangleInCircle, {6, 6, 10, 10, 0, 0, 5}, 0},
        {F_RectangleInTriangle, {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
        {F_RectangleInTriangle, {4, 4, 8, 8, 0, 0, 10, 0, 0, 10}, 2},
        {F_RectangleInTriangle, {-5, -5, 20, 20, 0, 0, 10, 0, 0, 10}, 2}, // the triangle inside
        {F_RectangleInTriangle, {5, 5, 8, 8, 0, 0, 10, 0, 0, 10}, 0},     // touching only
        {F_RectangleInTriangle, {8, 8, 12, 12, 0, 0, 10, 0, 0, 10}, 0},   // beyond the slanted edge
    };
    for (const GeometryCase& c : cases) {
        std::vector<RValue> args;
        for (double value : c.args)
            args.push_back(Real(value));
        Held result;
        c.function(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        // The table's rows have no names, so the first two arguments tell which one failed.
        EXPECT_EQ(result->val, c.answer) << "case with first arguments " << c.args[0] << ", " << c.args[1];
    }
}

} // namespace
