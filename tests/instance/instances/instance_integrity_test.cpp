// The integrity families of the instances and the objects: a whole world breaks no rule, and each kind
// of broken link, count, flag or membership is reported with its rule.
#include "base/integrity/integrity_check.h"
#include "instance/instance_world.h"
#include "instance/instances/instance_integrity.h"
#include "instance/instances/object_integrity.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

using world::Event;
using world::Object;

namespace {

// One way to break the world and its exact undoing. The cases share one world, so mend must put
// back everything breakIt touched, or the cases after it start from a broken state.
struct BrokenCase {
    const char* name;
    std::function<void()> breakIt;
    std::function<void()> mend;
    const char* rule; // a part of the rule the check must report
};

// Builds one world with an instance in each of the places the check tells apart: the current
// room's active and deactivated lists, a kept room, and the instances carried between rooms. The
// tests then damage a link, count, flag or membership at a time and read the reported rules as
// text.
class InstanceIntegrityTest : public InstanceWorld {
  protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        const auto sprite = static_cast<uint32_t>(BoxSprite(16, 16));
        // The crate object has the wall's as its parent, so a crate instance is in the wall
        // object's all-instance list too; several expected counts below rest on that.
        std::vector<ObjectInfo> objects = {Object("wall", -1, {Event(4, 0, 1)}), Object("crate", 0),
                                           Object("ghost")};
        objects[0].sprite = objects[1].sprite = sprite;
        ASSERT_TRUE(LoadObjects(objects));
        wall = Create(0, 0, 0);
        crate = Create(1, 40, 0);
        ghost = Create(2, 200, 0);
        sleeper = Create(1, 80, 0);
        sleeper->Deactivate();
        // Deactivate only asks for the change; it takes this call to move the sleeper to the
        // deactivated list before the later instances are made.
        Run_ApplyPendingChanges();
        visitor = Create(1, 120, 0);
        // The visitor leaves the current room's places first: an instance on two lists, or a kept
        // room's instance still in the id map, is itself a reported fault.
        LeaveRoom(visitor);
        kept.active.Append(visitor);
        traveller = Create(2, 160, 0);
        traveller->SetPersistent(true);
        LeaveRoom(traveller);
        // With visitor and traveller gone, three instances are active: wall, crate and ghost. This
        // call files what is still queued, so that each test starts from a world that breaks no
        // rule.
        CollisionTree_UpdateMoved();
        rooms.current = m_room.get();
        rooms.kept = {&kept};
        rooms.templates = {&resource};
        rooms.carried = {traveller};
    }

    void TearDown() override {
        // The traveller is on no room's list, so the fixture itself has to delete it.
        delete traveller;
        kept.ReleaseActive();
        InstanceWorld::TearDown();
    }

    // Out of the room as a room's end takes an instance out: its list, the id map, its object's lists and
    // the collision tree.
    void LeaveRoom(CInstance* instance) {
        // Each of these places has its own rule in the check, so skipping one would make the
        // undamaged world report a fault.
        m_room->active.Unlink(instance);
        InstanceMap_Remove(instance);
        Object_RemoveInstance(instance->object, instance);
        CollisionTree_RemoveInstance(instance);
    }

    // A new report for each call keeps the faults of an earlier check out of the answer. Any
    // family name but "instances" runs the object check.
    std::vector<std::string> Rules(const char* family) const {
        IntegrityReport report;
        report.SetFamily(family);
        if (std::string(family) == "instances")
            Instance_CheckIntegrity(report, rooms);
        else
            Object_CheckIntegrity(report);
        std::vector<std::string> rules;
        for (const IntegrityFault& fault : report.Faults())
            rules.push_back(fault.rule);
        return rules;
    }

    static std::string Joined(const std::vector<std::string>& rules) {
        std::string text;
        for (const std::string& rule : rules)
            text += rule + "\n";
        return text;
    }

    // Each case breaks a rule, which the family reports, and mends it, after which nothing is reported.
    void ExpectEachReported(const char* family, const std::vector<BrokenCase>& cases) {
        // The rule only has to appear somewhere in the text, since one break may upset several
        // rules. After the mend the text must be empty, which also shows that the mend was
        // complete.
        for (const BrokenCase& broken : cases) {
            SCOPED_TRACE(broken.name);
            broken.breakIt();
            const std::string text = Joined(Rules(family));
            EXPECT_NE(text.find(broken.rule), std::string::npos) << text;
            broken.mend();
            EXPECT_EQ(Joined(Rules(family)), "");
        }
    }

    std::optional<IntegrityFrameEndScope> m_frameEnd; // set while a case checks as at a frame's end
    CInstance* wall = nullptr;    // in the tree by its object's collision event
    CInstance* crate = nullptr;   // a child of the wall's object, in the tree too
    CInstance* ghost = nullptr;   // without sprite or events: in no tree
    CInstance* sleeper = nullptr; // on the deactivated list
    CInstance* visitor = nullptr; // left behind in a kept room
    CInstance* traveller = nullptr; // carried to the next room
    CRoomInstances kept;
    CRoomInstances resource;
    InstanceRooms rooms;
};

TEST_F(InstanceIntegrityTest, AWholeWorldBreaksNoRule) {
    EXPECT_EQ(Joined(Rules("instances")), "");
    EXPECT_EQ(Joined(Rules("objects")), "");
    // Nor one without a room.
    rooms = InstanceRooms{};
    m_room->ReleaseActive();
    m_room->ReleaseDeactivated();
    Room_Current = nullptr;
    CollisionTree_Reset();
    EXPECT_EQ(Joined(Rules("instances")), "");
}

TEST_F(InstanceIntegrityTest, EachBrokenRoomListOrFlagIsReported) {
    // Three instances are active, so raising the count gives 4 against a chain of 3. The dead and
    // marked cases set a flag on the wall without raising the purge's counter, and so are reported
    // as 1 waiting. In the template case the kept room is moved from one list of rooms to the
    // other, so that its visitor is found in a template.
    ExpectEachReported(
        "instances",
        {{"a count past its chain", [&] { ++m_room->active.count; }, [&] { --m_room->active.count; },
          "active list counts 4 instances but its chain holds 3"},
         {"a link that does not lead back", [&] { crate->roomPrevious = nullptr; }, [&] { crate->roomPrevious = wall; },
          "does not link back"},
         {"an instance on two lists", [&] { rooms.carried.push_back(wall); }, [&] { rooms.carried.pop_back(); },
          "on the current room's active list and again on the carried list"},
         {"deactivated on the active list", [&] { wall->flags |= INSTANCE_DEACTIVATED; },
          [&] { wall->flags &= ~INSTANCE_DEACTIVATED; }, "deactivated flag is set"},
         {"the deactivated-list flag on the active list", [&] { wall->flags |= INSTANCE_IN_DEACTIVATED_LIST; },
          [&] { wall->flags &= ~INSTANCE_IN_DEACTIVATED_LIST; }, "deactivated-list flag is set"},
         {"a dead instance the purge does not count", [&] { wall->flags |= INSTANCE_DEAD; },
          [&] { wall->flags &= ~INSTANCE_DEAD; }, "1 dead instances wait on the current room's lists"},
         {"a marked instance the purge does not count", [&] { wall->flags |= INSTANCE_MARKED; },
          [&] { wall->flags &= ~INSTANCE_MARKED; }, "1 marked instances wait"},
         {"a marked instance on the deactivated list",
          [&] {
              // The flag and the marked count are raised together, so the count agrees and what
              // remains wrong is the list the instance is on.
              sleeper->flags |= INSTANCE_MARKED;
              ++Room_MarkedCount;
          },
          [&] {
              sleeper->flags &= ~INSTANCE_MARKED;
              --Room_MarkedCount;
          },
          "which the purge does not walk"},
         {"a destruction stopped halfway", [&] { wall->flags |= INSTANCE_DESTROY_STARTED; },
          [&] { wall->flags &= ~INSTANCE_DESTROY_STARTED; }, "destruction started but it is not dead"},
         {"a pending activation change at a frame's end",
          [&] {
              ASSERT_TRUE(ActivationChangeList.AddOnce(wall));
              // A listed change is allowed within a phase; only with this scope open, which stands
              // for a frame's end, must the list be empty.
              m_frameEnd.emplace();
          },
          [&] {
              m_frameEnd.reset();
              ActivationChangeList.Clear();
          },
          "activation-change list holds 1 instances"},
         {"an object change never applied", [&] { wall->flags |= INSTANCE_OBJECT_CHANGED; },
          [&] { wall->flags &= ~INSTANCE_OBJECT_CHANGED; }, "object change was never applied"},
         {"a kept room holding a dead instance", [&] { visitor->flags |= INSTANCE_DEAD; },
          [&] { visitor->flags &= ~INSTANCE_DEAD; }, "a kept room holds the dead instance"},
         {"a carried instance not live", [&] { traveller->flags |= INSTANCE_DEACTIVATED; },
          [&] { traveller->flags &= ~INSTANCE_DEACTIVATED; }, "carried persistent instance is not live"},
         {"a template holding an instance", [&] { rooms.templates.push_back(&kept); rooms.kept.clear(); },
          [&] { rooms.templates.pop_back(); rooms.kept = {&kept}; }, "a room template holds an instance"}});
}

// Within a phase an activation or object change waits on its pending list: the instance listed there
// stands as the change left it and breaks no rule; the same state without the listing is reported by
// both families; and the phase's end leaves every rule whole.
TEST_F(InstanceIntegrityTest, APendingChangeIsExcusedExactlyWhileItsInstanceIsListed) {
    struct PendingCase {
        const char* name;
        CInstance* instance;
        std::function<void(CInstance*)> change;
        InstanceList& list;
        const char* instancesRule;
        // The objects family's rule, the instance's id between its two parts; none when it has nothing to report.
        const char* objectsRule[2];
    };
    // The cases run in turn on one world, and each uses another instance because each change is
    // carried through at the end. The sleeper has no object rule: activated but not yet moved to
    // the active list, it is still in no object's lists, and the object check has nothing to
    // report.
    const PendingCase cases[] = {
        {"deactivated in the phase", crate, [](CInstance* i) { i->Deactivate(); },
         ActivationChangeList, "on the current room's active list the instance's deactivated flag is set",
         {"all-instance list holds instance ", ", which is not active"}},
        {"activated in the phase", sleeper, [](CInstance* i) { i->Activate(); },
         ActivationChangeList, "on the current room's deactivated list the instance's deactivated flag is clear",
         {nullptr, nullptr}},
        {"changed to another object", wall, [](CInstance* i) { i->ChangeObject(2); },
         ChangedInstanceList, "the instance's object change was never applied",
         {"own instance list holds instance ", " of object 2"}},
    };
    for (const PendingCase& pending : cases) {
        SCOPED_TRACE(pending.name);
        CInstance* instance = pending.instance;
        pending.change(instance);
        ASSERT_TRUE(pending.list.Contains(instance));
        EXPECT_EQ(Joined(Rules("instances")), "");
        EXPECT_EQ(Joined(Rules("objects")), "");

        // Taking the instance off the list leaves its flags as they are: the state is the same,
        // but nothing excuses it now.
        pending.list.Remove(instance);
        EXPECT_NE(Joined(Rules("instances")).find(pending.instancesRule), std::string::npos)
            << Joined(Rules("instances"));
        const std::string objects = Joined(Rules("objects"));
        if (pending.objectsRule[0] != nullptr)
            EXPECT_NE(objects.find(pending.objectsRule[0] + std::to_string(instance->id) + pending.objectsRule[1]),
                      std::string::npos)
                << objects;
        else
            EXPECT_EQ(objects, "");

        // The listing is put back because Run_ApplyPendingChanges works from the pending lists;
        // unlisted, the change would not be completed.
        ASSERT_TRUE(pending.list.AddOnce(instance));
        Run_ApplyPendingChanges();
        CollisionTree_UpdateMoved();
        m_frameEnd.emplace();
        EXPECT_EQ(Joined(Rules("instances")), "");
        EXPECT_EQ(Joined(Rules("objects")), "");
        m_frameEnd.reset();
    }
}

TEST_F(InstanceIntegrityTest, EachBrokenIdMapOrObjectListMembershipIsReported) {
    // Made without linking, the stray enters no object list, room list or id map, so a case can
    // add it to exactly one place and take it out again.
    CInstance* stray = new CInstance(0, 0, 199999, 2, false);
    const int32_t wallId = wall->id;
    // The crate's object has one ancestor, so an active crate has 1 entry in an own list and 2 in
    // all-instance lists, its object's and the wall's. The sleeper, being deactivated, should have
    // none, and the visitor and traveller must be missing from the id map.
    ExpectEachReported(
        "instances",
        {{"an instance out of the id map", [&] { InstanceMap_Remove(wall); }, [&] { InstanceMap_Add(wall); },
          "not in the id map under its id"},
         {"the id map filing a stray instance", [&] { InstanceMap_Add(stray); }, [&] { InstanceMap_Remove(stray); },
          "files an instance that is on no list of a room"},
         {"an id changed under the map", [&] { wall->id = 199998; }, [&] { wall->id = wallId; },
          "files the instance of id 199998 under another id"},
         {"a kept room's instance in the id map", [&] { InstanceMap_Add(visitor); },
          [&] { InstanceMap_Remove(visitor); }, "the instance of a kept room's active list is in the id map"},
         {"a carried instance in the id map", [&] { InstanceMap_Add(traveller); },
          [&] { InstanceMap_Remove(traveller); }, "the carried persistent instance is in the id map"},
         {"an active instance out of its objects' lists", [&] { Object_RemoveInstance(crate->object, crate); },
          [&] { Object_AddInstance(crate->object, crate); }, "should be in 1 own and 2 all-instance list entries"},
         {"a deactivated instance in its objects' lists", [&] { Object_AddInstance(sleeper->object, sleeper); },
          [&] { Object_RemoveInstance(sleeper->object, sleeper); }, "should be in 0 own and 0 all-instance"},
         {"an object list holding a stray instance", [&] { Object_Get(2)->allInstances.Append(stray); },
          [&] { Object_Get(2)->allInstances.Remove(stray); }, "hold 1 entries of an instance on no list"}});
    delete stray;
}

TEST_F(InstanceIntegrityTest, EachBrokenCollisionTreeOrQueueRuleIsReported) {
    CInstance* stray = new CInstance(0, 0, 199999, 0, false);
    const float left = wall->bbox_left;
    const float stray0[2] = {0, 0};
    // The wall stands at x = 0, so its left side is 0 and the changed box begins at -5. In the
    // last case the link stays where it is in its queue and only the owner it names is changed.
    ExpectEachReported(
        "instances",
        {{"an entry without the in-tree bit", [&] { wall->flags &= ~INSTANCE_IN_COLLISION_TREE; },
          [&] { wall->flags |= INSTANCE_IN_COLLISION_TREE; }, "holds 1 entries of the instance but its in-tree bit is clear"},
         {"the in-tree bit without an entry", [&] { ghost->flags |= INSTANCE_IN_COLLISION_TREE; },
          [&] { ghost->flags &= ~INSTANCE_IN_COLLISION_TREE; }, "in-tree bit is set but the collision tree holds 0"},
         {"an instance that belongs in the tree out of it", [&] { CollisionTree_RemoveInstance(wall); },
          [&] {
              // Passing true files the wall in the tree again along with the new box; false would
              // leave the tree untold.
              wall->ComputeBoundingBox(true);
              // The wall's collision-event link has to be queued again as well; the last case
              // expects it to belong to that queue.
              wall->QueueCollisionEvents();
          },
          "belongs in the collision tree"},
         {"a box changed without the tree", [&] { wall->bbox_left = left - 5; }, [&] { wall->bbox_left = left; },
          "but its up-to-date box is (-5, 0,"},
         {"an entry of a stray instance", [&] { CollisionTree_Get()->Insert(stray0, stray0, stray); },
          [&] { EXPECT_FALSE(CollisionTree_Get()->Remove(stray0, stray0, stray)); },
          "holds 1 entries of an instance of none of the current room's lists"},
         {"a stray instance queued", [&] { stray->movedLink.InsertAfter(CollisionQueues_Moved(), CollisionQueues_Moved()); },
          [&] { stray->movedLink.Unlink(); }, "moved-instance queue holds an instance of none"},
         {"a link naming another queue", [&] { wall->collisionEventLink.owner = CollisionQueues_Moved(); },
          [&] { wall->collisionEventLink.owner = CollisionQueues_Events(); }, "names another owner"}});
    delete stray;
}

TEST_F(InstanceIntegrityTest, EachBrokenObjectLinkOrListIsReported) {
    CObject* wallObject = Object_Get(0);
    CObject* crateObject = Object_Get(1);
    // The wall object's all-instance list holds the wall and the crate, so a raised count reads 3
    // against 2. The crate's object already has the wall's as parent; pointing the wall's back at
    // it closes the cycle 0, 1, 0. Appending the crate to that list a second time is undone by one
    // Remove, which takes out one entry and leaves the other. Child lists are keyed by object
    // index, hence the 1.
    ExpectEachReported(
        "objects",
        {{"an own list holding another object's instance", [&] { wallObject->ownInstances.Append(crate); },
          [&] { wallObject->ownInstances.Remove(crate); }, "own instance list holds instance"},
         {"an all-instance list holding an instance of no descendant", [&] { crateObject->allInstances.Append(wall); },
          [&] { crateObject->allInstances.Remove(wall); }, "all-instance list holds instance"},
         {"an instance listed twice", [&] { wallObject->allInstances.Append(crate); },
          [&] { wallObject->allInstances.Remove(crate); }, "twice"},
         {"a count past the chain", [&] { ++wallObject->allInstances.count; }, [&] { --wallObject->allInstances.count; },
          "counts 3 instances but its chain holds 2"},
         {"a deactivated instance listed", [&] { crate->flags |= INSTANCE_IN_DEACTIVATED_LIST; },
          [&] { crate->flags &= ~INSTANCE_IN_DEACTIVATED_LIST; }, "which is not active"},
         {"parent links in a cycle", [&] { wallObject->parent = crateObject; }, [&] { wallObject->parent = nullptr; },
          "parent links run in a cycle"},
         {"a child its parent does not list", [&] { (void)wallObject->children.Remove(1); },
          [&] { ASSERT_TRUE(wallObject->children.Insert(1, crateObject)); }, "does not list it among its children"}});
}

} // namespace
