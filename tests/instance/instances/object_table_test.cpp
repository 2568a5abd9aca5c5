/*
 * Checks the global object table by building small game data in memory, loading it and asking the
 * table what it holds. Most tests go through LoadObjects; those that need damaged bytes or refused
 * memory write the data themselves and run Object_Load on its OBJT chunk. CodeOf reduces an event
 * lookup to a code index, so inheritance shows as plain numbers. The object table, the current
 * event and the muted and seen error flags are global, so tests reset them between steps. Parent
 * changes and deactivation finish only in Run_ApplyPendingChanges, which has to run before the
 * instance lists are read as settled.
 */
#include "datawin/room_chunk.h"
#include "instance/builtins/event_builtins.h"
#include "instance/builtins/object_builtins.h"
#include "instance/instance_world.h"
#include "instance/instances/event.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/object_parent.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/registries/code_function.h"
#include "support/builtin_by_name.h"
#include "support/heap_countdown.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using world::Event;
using world::Object;

namespace {

// Adds no set-up of its own. A test that looks up built-ins by name registers them in its body
// after loading and calls Function_FreeTable at its end.
class ObjectTableTest : public InstanceWorld {};

// The code index an object runs for (type, subtype), or -1 without the object or the event.
int32_t CodeOf(int32_t object, int32_t type, int32_t subtype) {
    // Folds three cases into -1: no object, no event, and an event without code. GetEvent also
    // finds events taken from ancestors, so a result does not show that the object declares the
    // event itself; GetOwnEvent tells the two apart.
    const CObject* record = Object_Get(object);
    CEvent* event = record ? record->GetEvent(type, subtype) : nullptr;
    return event && event->code ? event->code->index : -1;
}

TEST_F(ObjectTableTest, ReadsBothRecordLayouts) {
    ObjectInfo info = Object("obj_a", -1, {Event(3, 0, 7), Event(0, 0, 8)});
    info.sprite = 4;
    info.solid = true;
    info.visible = false;
    info.persistent = true;
    info.depth = -12;
    info.mask = 2;
    info.physics = true;
    info.points = {{1, 2}, {3, 4}};
    info.friction = 0.75f;
    info.kinematic = true;
    // The same description is written in each version, and the expected values follow what that
    // version carries. Version 5 has no physics at all, 6 has the physics flag and points, and 9
    // and 17 add friction and the kinematic flag.
    for (uint8_t version : {5, 6, 9, 17}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(LoadObjects({info}, version));
        CObject* object = Object_Get(0);
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->name, "obj_a");
        EXPECT_EQ(object->sprite, 4);
        // The mask includes the visible bit although it is not expected, so an object wrongly
        // loaded as visible fails here.
        EXPECT_EQ(object->flags & (COBJECT_SOLID | COBJECT_VISIBLE | COBJECT_PERSISTENT),
                  COBJECT_SOLID | COBJECT_PERSISTENT);
        EXPECT_EQ(object->depth, -12);
        EXPECT_EQ(object->mask, 2);
        EXPECT_EQ(CodeOf(0, 3, 0), 7);
        EXPECT_EQ(CodeOf(0, 0, 0), 8);
        EXPECT_EQ(object->physicsEnabled, version >= 6);
        EXPECT_EQ(object->physicsPointCount, version >= 6 ? 2 : 0);
        if (version >= 6) {
            EXPECT_EQ(object->physicsPoints[1].y, 4);
        }
        // The description asks for 0.75, which is seen only from version 9 on. Version 6 falls
        // back to 0.2 and version 5 stays at 0.
        EXPECT_EQ(object->physicsFriction, version >= 9 ? 0.75f : version >= 6 ? 0.2f : 0.0f);
        EXPECT_EQ(object->physicsKinematic, version >= 9 ? 1 : 0);
        // Loading appends one internal object after those of the file. With a single object at
        // index 0 it gets index 1, and its name ends in that index.
        EXPECT_EQ(Object_InternalIndex(), 1);
        EXPECT_STREQ(Object_GetName(1), "__QXInternalObject__1");
    }
}

// A compiled game may come without a CODE chunk: its events and moments still get their code.
TEST_F(ObjectTableTest, EventsGetCodeFromCompiledFunctionsWithoutACodeChunk) {
    g_GameHasCode = false; // no CODE chunk read; the compiled table stays bound
    ASSERT_TRUE(LoadObjects({Object("a", -1, {Event(3, 0, 7)})}));
    EXPECT_EQ(CodeOf(0, 3, 0), 7);
    // One time line with a single moment that names code 9. The moment has to find that code in
    // the compiled table, as the Step event above found code 7.
    CDataWinWriter writer;
    DataWin_WriteTimeLines(writer, {{true, "tl", {{0, 9}}}});
    const std::unique_ptr<CDataImage> lines = DataWin_ToImage(writer.Finish());
    CDataReader body = world::ChunkBody(*lines, "TMLN");
    TimeLine_Load(body);
    ASSERT_NE(TimeLine_Data(0), nullptr);
    const CEvent* moment = TimeLine_Data(0)->GetMomentEvent(0).event;
    ASSERT_NE(moment, nullptr);
    ASSERT_NE(moment->code, nullptr);
    EXPECT_EQ(moment->code->index, 9);
    TimeLine_Free();
}

TEST_F(ObjectTableTest, SpriteMarkerBitIsTakenOffOnlyWhenBits28To30AreClear) {
    ObjectInfo marked = Object("marked"), plain = Object("plain");
    // 0x80000005 has bit 31 set and bits 28 to 30 clear, so the marker is removed and 5 remains.
    // In 0xFFFFFFFF those bits are set, so the word is kept whole and reads as -1, no sprite.
    marked.sprite = 0x80000005u;
    plain.sprite = 0xFFFFFFFFu;
    ASSERT_TRUE(LoadObjects({marked, plain}));
    EXPECT_EQ(Object_Get(0)->sprite, 5);
    EXPECT_EQ(Object_Get(1)->sprite, -1);
    EXPECT_EQ(Object_GetSpriteMarkerWord() & 0x80000000u, 0x80000000u);
}

// An object marked for the collision tree while the heap refuses (each request in turn) is marked with
// all its descendants or not at all: never marked above a descendant left unmarked for good.
TEST_F(ObjectTableTest, CollisionTrackingMarksAWholeSubtreeOrNone) {
    ASSERT_TRUE(
        LoadObjects({Object("root"), Object("child", 0), Object("grandchild", 1), Object("sibling", 0)}));
    const auto tracked = [](int32_t index) {
        return (Object_Get(index)->flags & COBJECT_COLLISION_TRACKED) != 0;
    };
    // The check runs after each attempt and compares every descendant with the root: both all
    // marked and none marked pass. Nothing clears the flags between attempts, so a refused attempt
    // must leave a state that a later one can still complete.
    EXPECT_TRUE(heapcountdown::EachSingleRefusal([] { Object_MarkCollisionTracked(Object_Get(0)); },
                                                 [&](bool) {
                                                     for (int32_t index : {1, 2, 3})
                                                         EXPECT_EQ(tracked(index), tracked(0)) << index;
                                                 }));
    // Without this, a call that never marks anything would pass the comparisons above.
    EXPECT_TRUE(tracked(0));
}

TEST_F(ObjectTableTest, NearestAncestorSuppliesInheritedEvents) {
    // 0 grandparent (Step 1, Draw 2), 1 parent (Step 3), 2 child (own Create 4), 3 grandchild.
    ASSERT_TRUE(LoadObjects({Object("grand", -1, {Event(3, 0, 1), Event(8, 0, 2)}),
                             Object("parent", 0, {Event(3, 0, 3)}), Object("child", 1, {Event(0, 0, 4)}),
                             Object("grandchild", 2)}));
    // Object 2 has no Step of its own, so it takes code 3 from object 1, not code 1 from object 0
    // further up. Draw exists only on object 0, so object 3 gets code 2 across three levels.
    EXPECT_EQ(CodeOf(2, 3, 0), 3);
    EXPECT_EQ(CodeOf(3, 3, 0), 3);
    EXPECT_EQ(CodeOf(3, 8, 0), 2);
    EXPECT_EQ(CodeOf(3, 0, 0), 4);
    // An inherited event keeps the declaring object as its owner: object 3 finds the Step of
    // object 1 and has no own entry for it.
    EXPECT_EQ(Object_Get(3)->GetEvent(3, 0)->ownerObject, 1);
    EXPECT_EQ(Object_Get(3)->GetOwnEvent(3, 0), nullptr);
    EXPECT_TRUE(Object_IsChildOf(Object_Get(3), 0));
    // An object does not count as its own child.
    EXPECT_FALSE(Object_IsChildOf(Object_Get(3), 3));
}

TEST_F(ObjectTableTest, CollisionEventExpandsToChildrenUnlessTheyHaveTheirOwn) {
    // 0 collides with 1 (code 10) and declares its own event for 3 (code 11); 2 and 3 are children
    // of 1, 4 a child of 2.
    ASSERT_TRUE(LoadObjects({Object("hero", -1, {Event(4, 1, 10), Event(4, 3, 11)}), Object("enemy"),
                             Object("robot", 1), Object("rocket", 1), Object("small_robot", 2)}));
    // The subtype of a collision event is the index of the other object. Code 10 is declared for 1
    // and spreads to its child 2 and from there to 4, while 3 keeps the code 11 declared for it.
    EXPECT_EQ(CodeOf(0, 4, 1), 10);
    EXPECT_EQ(CodeOf(0, 4, 2), 10);
    EXPECT_EQ(CodeOf(0, 4, 4), 10);
    EXPECT_EQ(CodeOf(0, 4, 3), 11);
    // The flag is set on every object, including those without a parent or events.
    for (int32_t object : {0, 1, 2, 3, 4})
        EXPECT_TRUE(Object_Get(object)->flags & COBJECT_EVENTS_INHERITED);
    EXPECT_TRUE(Object_Get(0)->flags & COBJECT_COLLISION_EVENTS);
    // The file declares no event between 0 and 2, so this pair can come only from the expansion.
    EXPECT_TRUE(CollisionPairs_Contains(0, 2));
}

TEST_F(ObjectTableTest, EventInheritedRunsTheParentCodeWithTheChildAsSelf) {
    ASSERT_TRUE(LoadObjects({Object("parent", -1, {Event(3, 0, 1)}), Object("child", 0, {Event(3, 0, 2)})}));
    Event_InitFunctions();
    const BuiltinFunctionPtr inherited = BuiltinByName("event_inherited");
    ASSERT_NE(inherited, nullptr);
    // Neither an object index nor the -1 of no object, so a hook that never runs cannot pass for a
    // real answer.
    int32_t objectSeen = -2;
    // Code 2 belongs to the child and calls the built-in from inside its own event, since the
    // parent's code is looked up from the event that is running.
    Hook(2) = [&](CInstance* self, CInstance* other) {
        RValue result{};
        inherited(&result, self, other, 0, nullptr);
    };
    Hook(1) = [&](CInstance*, CInstance*) { objectSeen = g_CurrentEvent.object; };
    CInstance* child = Create(1);
    PerformEvent(child, child, 1, 3, 0);
    // Each log entry is a code index and the id of self. The child's code comes first, then the
    // parent's, both with the same instance.
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"2:" + std::to_string(child->id), "1:" + std::to_string(child->id)}));
    // While the parent's code runs, the current event names object 0 rather than the child, and
    // once the outer event ends it is back to -1.
    EXPECT_EQ(objectSeen, 0);
    EXPECT_EQ(g_CurrentEvent.object, -1);
    Function_FreeTable();
}

TEST_F(ObjectTableTest, RefusesFilesWithLoopsOrOffsetsOutside) {
    // The parents run 0 to 1 to 2 and back to 0. A refused load must leave the table empty, not
    // partly filled.
    EXPECT_FALSE(LoadObjects({Object("a", 1), Object("b", 2), Object("c", 0)}));
    EXPECT_EQ(Object_Count(), 0);
    EXPECT_FALSE(LoadObjects({Object("self_parent", 0)}));

    CDataWinWriter writer;
    DataWin_WriteObjects(writer, {Object("a", -1, {Event(3, 0, 1)})}, 17);
    std::vector<uint8_t> bytes = writer.Finish();
    // Cut the file inside the object's event lists.
    const std::string tag = "OBJT";
    const auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end()) - bytes.begin();
    // Keeps the 8 bytes of chunk header, tag and size, and 60 bytes of the body.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + at + 8 + 60);
    // Both size fields are rewritten to match the cut, each counting the bytes after its own
    // 8-byte header. The headers then agree with the shortened data, and only what lies inside the
    // chunk still points past its end.
    const uint32_t size = static_cast<uint32_t>(cut.size() - 8);
    memcpy(cut.data() + 4, &size, 4);
    const uint32_t chunkSize = static_cast<uint32_t>(cut.size() - at - 8);
    memcpy(cut.data() + at + 4, &chunkSize, 4);
    EXPECT_FALSE(LoadBytes(cut));
    EXPECT_EQ(Object_Count(), 0);
}

TEST_F(ObjectTableTest, TableQueries) {
    ObjectInfo empty;
    // An absent entry still takes its index, so "c" stays at 2 and index 1 simply does not exist.
    empty.present = false;
    ASSERT_TRUE(LoadObjects({Object("a"), empty, Object("c")}));
    EXPECT_EQ(Object_Find("c"), 2);
    EXPECT_EQ(Object_Find("missing"), -1);
    EXPECT_FALSE(Object_Exists(1));
    EXPECT_STREQ(Object_GetName(9999), "<undefined>");
    // The file fills 0 to 2 and loading puts its internal object at 3, so the next ones added get
    // 4 and 5.
    EXPECT_EQ(Object_AddInternal(), 4);
    EXPECT_EQ(Object_AddInternal(), 5);
}

// An object added while memory is refused at any request, raised or answered with null, is listed whole or
// not made: its hashes and name go with it and the table stays as it was.
TEST_F(ObjectTableTest, AnObjectAddedWithRefusedMemoryIsListedWholeOrNotMade) {
    ASSERT_TRUE(LoadObjects({Object("a")}));
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        // Read again for each way of answering, because the expected index and name are built from
        // it.
        const int32_t count = Object_Count();
        int32_t made = -1;
        heapcountdown::EachRefusal(
            [&] {
                // If the call throws, the assignment below is skipped, and the index from an
                // earlier run would look like a success.
                made = -1;
                made = Object_AddInternal();
            },
            [&](const heapcountdown::Run& run) {
                if (made < 0) {
                    EXPECT_TRUE(run.refused);
                    EXPECT_EQ(Object_Count(), count);
                    EXPECT_FALSE(Object_Exists(count));
                    return;
                }
                EXPECT_EQ(made, count);
                const CObject* object = Object_Get(made);
                ASSERT_NE(object, nullptr);
                EXPECT_STREQ(object->name, ("__QXInternalObject__" + std::to_string(count)).c_str());
                // A capacity above zero shows that the event and child tables really got their
                // memory, which the listing and the name alone would not prove.
                EXPECT_GT(object->events.Capacity(), 0);
                EXPECT_GT(object->children.Capacity(), 0);
                // Removed again so that a later run does not start with this object in the table.
                EXPECT_TRUE(Object_Delete(made));
            },
            answer);
    }
}

// Objects whose tables cannot take an inherited event or a child while the file is read fail the load
// with a clear error: no object is left without its parent's events, and nothing is kept.
TEST_F(ObjectTableTest, AHierarchyRefusedMemoryFailsTheLoadOrIsWhole) {
    std::vector<ObjectEventInfo> parentEvents;
    for (int32_t subtype = 0; subtype < 6; ++subtype)
        parentEvents.push_back(Event(7, subtype, 20 + subtype)); // more than a new table takes unsized
    // Object 4 is a child of 3, so this event must also appear for subtype 4, both on the parent
    // and on everything that inherits from it.
    parentEvents.push_back(Event(4, 3, 10));
    CDataWinWriter writer;
    DataWin_WriteObjects(writer,
                         {Object("parent", -1, parentEvents), Object("child", 0, {Event(0, 0, 4)}),
                          Object("grandchild", 1), Object("other"), Object("other_child", 3)},
                         17);
    const std::vector<uint8_t> bytes = writer.Finish();
    g_LoadedGame.bytecodeVersion = 17;
    // The image is rebuilt for every run, because a failed load leaves its fault in the image.
    const int64_t runs = heapcountdown::EachRefusalFrom(
        [&] { m_image = DataWin_ToImage(bytes); },
        [&] {
            CDataReader body = world::ChunkBody(*m_image, "OBJT");
            Object_Load(body);
        },
        [&](const heapcountdown::Run& run) {
            if (m_image->Failed()) {
                EXPECT_TRUE(run.refused);
                EXPECT_EQ(Object_Count(), 0);
                EXPECT_NE(std::string(m_image->Fault()).find("no memory"), std::string::npos) << m_image->Fault();
            } else {
                for (int32_t object : {1, 2}) {
                    for (int32_t subtype = 0; subtype < 6; ++subtype)
                        EXPECT_EQ(CodeOf(object, 7, subtype), 20 + subtype) << "object " << object;
                    EXPECT_EQ(CodeOf(object, 4, 4), 10) << "object " << object;
                }
                EXPECT_EQ(CodeOf(0, 4, 4), 10);
                // Only direct children are counted: object 0 has object 1 but not the grandchild,
                // and object 3 has object 4.
                for (int32_t parent : {0, 3})
                    EXPECT_TRUE(Object_Exists(parent) && Object_Get(parent)->children.Count() == 1) << parent;
                EXPECT_NE(Object_Get(Object_InternalIndex()), nullptr);
            }
            Object_Free();
            m_image.reset();
        });
    // Guards against passing with hardly any request refused.
    EXPECT_GT(runs, 10);
}

// One request refused while the file is read, answered with null: the load fails with its error, or
// every object has the name the file gives it.
TEST_F(ObjectTableTest, ASingleRefusalFailsTheLoadOrKeepsEveryName) {
    CDataWinWriter writer;
    DataWin_WriteObjects(writer, {Object("obj_first"), Object("obj_second", 0)}, 17);
    const std::vector<uint8_t> bytes = writer.Finish();
    g_LoadedGame.bytecodeVersion = 17;
    m_image = DataWin_ToImage(bytes);
    heapcountdown::EachSingleRefusal(
        [&] {
            CDataReader body = world::ChunkBody(*m_image, "OBJT");
            Object_Load(body);
        },
        [&](bool threw) {
            // Names are compared only when the load claims success; a throw or a recorded fault is
            // an accepted outcome.
            if (!threw && !m_image->Failed()) {
                EXPECT_STREQ(Object_GetName(0), "obj_first");
                EXPECT_STREQ(Object_GetName(1), "obj_second");
            }
            Object_Free();
            m_image = DataWin_ToImage(bytes);
        });
}

// Parent chains from the file must end: a chain that loops, wherever it enters the loop, refuses the file.
TEST_F(ObjectTableTest, AFileWhoseParentChainLoopsIsRefused) {
    struct Case {
        const char* name;
        std::vector<int32_t> parents; // of objects 0, 1, ...
        bool loops;
    };
    // Entry i is the parent of object i. In the tail case the chain goes 0, 1, 2, 3, 2, so it
    // never returns to its start and comparing with the start alone would not end the walk. In the
    // meeting case 2 and 3 share parent 1, so reaching an object already seen from another chain
    // is no loop. Parents 5 and 123456 name no object, and the chain just ends there.
    const std::vector<Case> cases = {
        {"own parent", {-1, 1}, true},
        {"three in a ring", {1, 2, 0}, true},
        {"a tail into a ring", {1, 2, 3, 2}, true},
        {"chains that meet", {-1, 0, 1, 1, 3, 0}, false},
        {"a parent that is no object", {5, 0, 123456}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ObjectInfo> objects;
        for (int32_t parent : c.parents)
            objects.push_back(Object("o", parent));
        EXPECT_EQ(LoadObjects(objects), !c.loops);
        if (c.loops) {
            EXPECT_NE(std::string(m_image->Fault()).find("the parent chain loops"), std::string::npos);
        }
    }
}

TEST_F(ObjectTableTest, SetParentRefusesCyclesAndMovesInstanceLists) {
    ASSERT_TRUE(
        LoadObjects({Object("a", -1, {Event(3, 0, 1)}), Object("b", 0), Object("c", -1, {Event(3, 0, 3)})}));
    CInstance* b = Create(1);
    // With errors muted, a refused parent sets g_CodeErrorSeen instead of throwing, so the test
    // can go on and look at the object.
    g_CodeErrorsMuted = true;
    Object_SetParent(1, 1);
    EXPECT_EQ(Object_Get(1)->parentIndex, 0);
    // Object 1 is already a child of 0, so this would close a cycle of two.
    Object_SetParent(0, 1);
    EXPECT_TRUE(g_CodeErrorSeen);
    EXPECT_EQ(Object_Get(0)->parentIndex, -1);
    // Cleared so that the next check cannot pass on the error of the call before.
    g_CodeErrorSeen = false;
    Object_SetParent(1, 42);
    EXPECT_TRUE(g_CodeErrorSeen);
    EXPECT_EQ(Object_Get(1)->parentIndex, 0);

    // Events and the new ancestor's list change at once, while the old ancestor's list waits for
    // the pending changes. Until then the instance is in both lists, so a walk already under way
    // over the old one keeps its nodes.
    Object_SetParent(1, 2);
    EXPECT_EQ(CodeOf(1, 3, 0), 3);
    ASSERT_EQ(Object_Get(2)->allInstances.count, 1);
    EXPECT_EQ(Object_Get(0)->allInstances.count, 1) << "the old ancestor's list changes between phases";
    Run_ApplyPendingChanges();
    EXPECT_EQ(Object_Get(0)->allInstances.count, 0);
    ASSERT_EQ(Object_Get(2)->allInstances.count, 1);
    EXPECT_EQ(Object_Get(2)->allInstances.head->value, b);
    // The instance leaves every list it is in when it is freed.
    m_room->DeleteInstance(b, true);
    EXPECT_EQ(Object_Get(2)->allInstances.count, 0);
}

// A Destroy event run by instance_destroy on an ancestor changes its own object's parent: the walk
// of the ancestor's list goes on over the node it holds.
TEST_F(ObjectTableTest, AParentChangeInsideAWalkOfTheOldAncestorKeepsTheWalkSound) {
    ASSERT_TRUE(LoadObjects({Object("base"), Object("kid", 0, {Event(1, 0, 4)}), Object("other")}));
    CInstance* first = Create(1);
    Create(1);
    // Runs in the middle of the destroy walk over object 0, whose list holds both instances
    // because they belong to its child.
    Hook(4) = [](CInstance*, CInstance*) { Object_SetParent(1, 2); };
    Instance_DestroyTarget(first, first, 0, true);
    EXPECT_TRUE(first->flags & INSTANCE_DEAD);
    Run_ApplyPendingChanges();
    EXPECT_EQ(Object_Get(0)->allInstances.count, 0);
    // Both instances are expected here although they were just destroyed: marking an instance dead
    // does not take it off the lists.
    EXPECT_EQ(Object_Get(2)->allInstances.count, 2);
    EXPECT_EQ(Object_Get(1)->parentIndex, 2);
}

TEST_F(ObjectTableTest, DeleteIsRefusedWhileAnythingRefersToTheObject) {
    ASSERT_TRUE(LoadObjects({Object("parent", -1, {Event(3, 0, 1)}), Object("child", 0), Object("lonely"),
                             Object("performed", -1, {Event(7, 10, 5)})}));
    Object_InitFunctions();
    const BuiltinFunctionPtr objectDelete = BuiltinByName("object_delete");
    ASSERT_NE(objectDelete, nullptr);
    // Calls the built-in as a script would and returns 1 for deleted or 0 for refused. The error
    // flag is cleared first, so after each call it speaks for that call alone.
    const auto deleteObject = [&](int32_t index) {
        RValue args[1]{};
        args[0].kind = RVK_NUMBER;
        args[0].val = index;
        RValue result{};
        result.kind = RVK_UNDEFINED;
        g_CodeErrorSeen = false;
        objectDelete(&result, nullptr, nullptr, 1, args);
        return result.val;
    };
    g_CodeErrorsMuted = true;
    EXPECT_EQ(deleteObject(0), 0); // the child holds its parent's event and link
    EXPECT_TRUE(g_CodeErrorSeen);
    CInstance* lonely = Create(2);
    lonely->Deactivate();
    Run_ApplyPendingChanges();
    EXPECT_EQ(deleteObject(2), 0); // a deactivated instance still points at it
    // Once the instance itself is gone nothing refers to object 2, and the same call succeeds.
    // Trying again fails with an error, as the index no longer names an object.
    m_room->DeleteInstance(lonely, true);
    EXPECT_EQ(deleteObject(2), 1);
    EXPECT_FALSE(Object_Exists(2));
    EXPECT_EQ(deleteObject(2), 0);
    EXPECT_TRUE(g_CodeErrorSeen);

    // An object whose event runs now, here performed for an instance of another object, stays.
    double deletedWhileRunning = -1;
    // Object 3 has no instances and no children, so the running event is the only thing that can
    // hold it. The starting -1 would remain if the hook never ran.
    Hook(5) = [&](CInstance*, CInstance*) { deletedWhileRunning = deleteObject(3); };
    CInstance* performer = Create(0);
    PerformEvent_ForObject(performer, performer, 3, 7, 10);
    EXPECT_EQ(deletedWhileRunning, 0);
    EXPECT_TRUE(g_CodeErrorSeen);
    // The same deletion goes through once the event has ended.
    EXPECT_EQ(deleteObject(3), 1);
    Function_FreeTable();
}

} // namespace
