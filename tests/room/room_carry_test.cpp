// Instances that leave a room and come back (a persistent room revisited) or move on (persistent
// instances carried into the next room): the layer they land on and their physics bodies.
#include "base/integrity/integrity_check.h"
#include "gfx/particle/particle_layers.h"
#include "instance/instances/instance_commands.h"
#include "physics/physics_joint.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "room/layers/layer.h"
#include "room/layers/layer_element_hooks.h"
#include "room/layers/layer_integrity.h"
#include "room/layers/particle_layer_link.h"
#include "room/room_instances_integrity.h"
#include "room/room_integrity.h"
#include "room_world.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/object_container.h"
#include "sprite/sprite_table.h"

#include <string>

using world::Entry;
using world::Event;
using world::Object;

namespace {

using RoomCarryTest = RoomWorld;

// A box of physics settings (10 x 10 pixels, dynamic) showing sprite 0.
ObjectInfo PhysicsBox(const char* name, bool persistent) {
    ObjectInfo info = Object(name);
    info.sprite = 0;
    info.persistent = persistent;
    info.physics = true;
    info.density = 1;
    info.points = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
    return info;
}

// Rooms with a world of 10 pixels to the metre and no gravity: rm_kept (persistent) holds two boxes
// 100001 and 100002 and the persistent box 100003; rm_next holds nothing.
GameInfo PhysicsRooms() {
    GameInfo game;
    game.header.roomOrder = {0, 1};
    game.objects = {PhysicsBox("box", false), PhysicsBox("carried_box", true)};
    RoomInfo kept;
    kept.name = "rm_kept";
    kept.persistent = true;
    kept.physics = true;
    kept.gravityY = 0;
    kept.instances = {Placed(0, 100001, 100, 100), Placed(0, 100002, 200, 100), Placed(1, 100003, 300, 100)};
    RoomInfo next = kept;
    next.name = "rm_next";
    next.persistent = false;
    next.instances = {};
    game.rooms = {kept, next};
    return game;
}

b2Body* BodyOf(int32_t id) {
    const CPhysicsObject* object = Physics_ObjectOf(InstanceMap_Find(id));
    return object != nullptr ? object->body : nullptr;
}

int32_t FixtureCount(const b2Body* body) {
    int32_t count = 0;
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) ++count;
    return count;
}

// A body built again from the object's settings: one fixture, at rest, where its instance is.
void ExpectFreshBody(int32_t id, float x, float y) {
    SCOPED_TRACE(id);
    const b2Body* body = BodyOf(id);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetWorld(), Run_GetCurrentRoom()->world->World());
    EXPECT_EQ(body->GetType(), b2_dynamicBody);
    EXPECT_EQ(FixtureCount(body), 1);
    EXPECT_EQ(body->GetLinearVelocity(), b2Vec2(0, 0));
    EXPECT_EQ(body->GetJointList(), nullptr);
    EXPECT_NEAR(body->GetPosition().x, x * 0.1f, 1e-4);
    EXPECT_NEAR(body->GetPosition().y, y * 0.1f, 1e-4);
}

TEST_F(RoomCarryTest, BodiesAreBuiltAgainInARevisitedRoomAndForACarriedInstance) {
    ASSERT_TRUE(Load(PhysicsRooms()));
    EXPECT_GE(Sprite_AddEmpty(), 0); // sprite 0: bodies are built only for instances with a sprite
    Run_RoomStart(0, true);
    CPhysicsWorld* keptWorld = Run_GetCurrentRoom()->world;
    ASSERT_NE(keptWorld, nullptr);
    ASSERT_NE(BodyOf(100001), nullptr);
    // Moving, joined and with a second fixture bound by a script.
    BodyOf(100001)->SetLinearVelocity(b2Vec2(3, 0));
    BodyOf(100003)->SetLinearVelocity(b2Vec2(0, 2));
    const int32_t joint = Physics_CreateDistanceJoint(keptWorld, Physics_ObjectOf(InstanceMap_Find(100001)),
                                                      Physics_ObjectOf(InstanceMap_Find(100002)), 100, 100, 200,
                                                      100, false);
    ASSERT_NE(PhysicsJoint::Find(joint), nullptr);
    b2PolygonShape extra;
    extra.SetAsBox(1, 1);
    BodyOf(100001)->CreateFixture(&extra, 1);
    InstanceMap_Find(100002)->SetPosition(250, 120);

    // Room end takes every body and the joint; the carried box gets its body in the next room's world.
    Run_RoomEnd(false);
    EXPECT_EQ(PhysicsJoint::Find(joint), nullptr);
    EXPECT_EQ(keptWorld->World()->GetBodyCount(), 0);
    Run_RoomStart(1, false);
    ExpectFreshBody(100003, 300, 100);
    EXPECT_EQ(Run_GetCurrentRoom()->world->World()->GetBodyCount(), 1);

    // Back in the kept room: its own instances and the carried box have bodies again.
    Run_RoomEnd(false);
    Run_RoomStart(0, false);
    EXPECT_EQ(Run_GetCurrentRoom()->world, keptWorld);
    ExpectFreshBody(100001, 100, 100);
    ExpectFreshBody(100002, 250, 120);
    ExpectFreshBody(100003, 300, 100);
    EXPECT_EQ(keptWorld->World()->GetBodyCount(), 3);
    EXPECT_EQ(PhysicsJoint::Find(joint), nullptr);
}

TEST_F(RoomCarryTest, ADeactivatedInstanceOfARevisitedRoomKeepsItsOneBody) {
    ASSERT_TRUE(Load(PhysicsRooms()));
    EXPECT_GE(Sprite_AddEmpty(), 0);
    Run_RoomStart(0, true);
    InstanceMap_Find(100002)->Deactivate();
    Run_ApplyPendingChanges();
    BodyOf(100002)->SetLinearVelocity(b2Vec2(1, 0));
    Run_RoomEnd(false);
    Run_RoomStart(1, false);
    Run_RoomEnd(false);
    Run_RoomStart(0, false);
    const CInstance* kept = Run_GetCurrentRoom()->deactivated.head;
    ASSERT_NE(kept, nullptr);
    const CPhysicsObject* object = Physics_ObjectOf(kept);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(FixtureCount(object->body), 1);
    EXPECT_EQ(object->body->GetLinearVelocity(), b2Vec2(1, 0));
}

// A persistent instance on a named layer of rm_from moves to rm_to, whose layers are "Main" and, for
// one case, "HUD".
TEST_F(RoomCarryTest, ACarriedInstanceLandsOnTheLayerOfItsNameMadeWhenMissing) {
    struct Case {
        bool toHasHud;
    };
    for (Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.toHasHud);
        Reset();
        Runner_RegisterChunkReaders();
        GameInfo game;
        game.header.roomOrder = {0, 1};
        ObjectInfo keeper = Object("keeper");
        keeper.persistent = true;
        keeper.depth = -300;
        game.objects = {keeper};
        RoomLayerInfo hud;
        hud.name = "Hud";
        hud.id = 1;
        hud.depth = -300;
        hud.instances = {100001};
        RoomInfo from;
        from.name = "rm_from";
        from.version = 2;
        from.instances = {Placed(0, 100001)};
        from.layers = {hud};
        RoomLayerInfo main;
        main.name = "Main";
        main.id = 2;
        RoomInfo to;
        to.name = "rm_to";
        to.version = 2;
        to.layers = {main};
        if (c.toHasHud) {
            RoomLayerInfo upper = hud;
            upper.name = "HUD";
            upper.id = 3;
            upper.depth = 50;
            upper.instances = {};
            to.layers.push_back(upper);
        }
        game.rooms = {from, to};
        ASSERT_TRUE(Load(game));
        Run_RoomStart(0, true);
        Run_RoomEnd(false);
        Run_RoomStart(1, false);

        CInstance* keeper100001 = InstanceMap_Find(100001);
        ASSERT_NE(keeper100001, nullptr);
        ASSERT_TRUE(keeper100001->flags & INSTANCE_ON_LAYER);
        const CLayer* layer = CLayerManager::GetLayerFromID(Run_GetCurrentRoom(), keeper100001->layerId);
        ASSERT_NE(layer, nullptr);
        EXPECT_FALSE(layer->automatic);
        ASSERT_TRUE(layer->name.has_value());
        EXPECT_EQ(*layer->name, c.toHasHud ? "HUD" : "Hud");
        EXPECT_EQ(layer->depth, c.toHasHud ? 50 : -300);
        EXPECT_EQ(CLayerManager::GetLayerFromName(Run_GetCurrentRoom(), "hud"), layer); // only one of the name
    }
}

// A persistent instance carried into a room that holds an instance of its id (both rooms place it)
// updates that instance, which leaves its own layer element for the layer the carried one left.
TEST_F(RoomCarryTest, AnInstanceOfTheCarriedIdTakesTheCarriedLayer) {
    Runner_RegisterChunkReaders();
    GameInfo game;
    game.header.roomOrder = {0, 1};
    ObjectInfo keeper = Object("keeper");
    keeper.persistent = true;
    game.objects = {keeper};
    RoomLayerInfo hud;
    hud.name = "Hud";
    hud.id = 1;
    hud.depth = -300;
    hud.instances = {100001};
    RoomLayerInfo low = hud;
    low.name = "Low";
    low.id = 2;
    low.depth = 40;
    RoomInfo a;
    a.name = "rm_a";
    a.version = 2;
    a.instances = {Placed(0, 100001)};
    a.layers = {hud};
    RoomInfo b = a;
    b.name = "rm_b";
    b.persistent = true;
    b.layers = {low};
    game.rooms = {a, b};
    ASSERT_TRUE(Load(game));
    Run_RoomStart(1, true);
    Run_RoomEnd(false);
    Run_RoomStart(0, false);

    CInstance* kept = InstanceMap_Find(100001);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(Run_GetCurrentRoom()->active.count, 1);
    ASSERT_TRUE(kept->flags & INSTANCE_ON_LAYER);
    const CLayer* layer = CLayerManager::GetLayerFromID(Run_GetCurrentRoom(), kept->layerId);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->name.has_value());
    EXPECT_EQ(*layer->name, "Low");
    EXPECT_EQ(CLayerManager::GetLayerFromName(Run_GetCurrentRoom(), "Hud")->elementCount, 0);
}

// The instance a sequence's instance track made, which the release of the sequence's tracks destroys as a
// sequence's release does.
int32_t s_madeByTrack = -1;

void DestroyWhatTheTrackMade(int32_t) {
    if (CInstance* made = InstanceMap_Find(s_madeByTrack)) Instance_Destroy(made);
}

// Persistent rm_seq or not: a layer "Play"; rm_after: a layer "Main". The actor (persistent) logs its
// Destroy event with code 1.
GameInfo SequenceRooms(bool persistentRoom) {
    GameInfo game;
    game.header.roomOrder = {0, 1};
    game.header.lastInstanceId = 100010;
    ObjectInfo actor = Object("actor", -1, {Event(1, 0, 1)});
    actor.persistent = true;
    game.objects = {actor, Object("left")};
    RoomLayerInfo play;
    play.name = "Play";
    play.id = 1;
    RoomInfo seq;
    seq.name = "rm_seq";
    seq.version = 2;
    seq.persistent = persistentRoom;
    seq.layers = {play};
    RoomInfo after = seq;
    after.name = "rm_after";
    after.persistent = false;
    after.layers[0].name = "Main";
    game.rooms = {seq, after};
    return game;
}

class CarriedSequenceTest : public RoomCarryTest {
  protected:
    // rm_seq entered at game start with a sequence element whose track made a persistent actor.
    void StartWithSequence(bool persistentRoom) {
        Reset();
        Runner_RegisterChunkReaders();
        LayerElementHooks hooks;
        hooks.newSequenceInstance = [](const CSequenceLayerElement*) { return 0; };
        hooks.releaseSequenceTracks = DestroyWhatTheTrackMade;
        Layer_SetElementHooks(hooks);
        ASSERT_TRUE(Load(SequenceRooms(persistentRoom)));
        Run_RoomStart(0, true);
        CRoom* room = Run_GetCurrentRoom();
        CLayerManager::AddNewElement(room, CLayerManager::GetLayerFromID(room, 1),
                                     CLayerManager::NewSequenceElement(), true);
        CInstance* made = Command_CreateInstance(0, 10, 10, 0);
        ASSERT_NE(made, nullptr);
        s_madeByTrack = made->id;
        Log().clear();
    }

    static std::string RoomsReport() {
        IntegrityReport report;
        report.SetFamily("rooms");
        Room_CheckIntegrity(report);
        return Integrity_Describe("the room change", report.Faults());
    }
};

// The room's end releases its elements after the persistent instances were listed: the actor that the
// sequence's release destroys (its Destroy event runs) is not carried into the next room.
TEST_F(CarriedSequenceTest, AnInstanceTheSequencesReleaseDestroysIsNotCarried) {
    for (bool persistentRoom : {false, true}) {
        SCOPED_TRACE(persistentRoom ? "persistent room" : "room not persistent");
        StartWithSequence(persistentRoom);
        Run_RoomEnd(false);
        EXPECT_EQ(Log(), (std::vector<std::string>{Entry(1, s_madeByTrack)}));
        EXPECT_TRUE(Run_CarriedInstances().empty());
        Run_RoomStart(1, false);
        EXPECT_EQ(InstanceMap_Find(s_madeByTrack), nullptr);
        EXPECT_EQ(Run_GetCurrentRoom()->active.count, 0);
        EXPECT_EQ(RoomsReport(), Integrity_Describe("the room change", {}));
    }
}

// A release of the sequence's tracks that runs a Destroy event making another instance of the object,
// as a game's event may: the new instance joins the ending room at depth -150.
int32_t s_madeByRelease = -1;

template <int32_t Object> void DestroyAndMake(int32_t track) {
    DestroyWhatTheTrackMade(track);
    CInstance* made = Command_CreateInstance(Object, 0, 0, -150);
    s_madeByRelease = made != nullptr ? made->id : -1;
}

// An instance made while a persistent room's elements are released stays with the room off every
// layer, its element unbound, as the room's other instances: the room leaves nothing bound behind it.
TEST_F(CarriedSequenceTest, AnInstanceMadeWhileTheElementsAreReleasedLeavesNoElementBound) {
    StartWithSequence(true);
    LayerElementHooks hooks = Layer_ElementHooks();
    hooks.releaseSequenceTracks = DestroyAndMake<1>; // "left"
    Layer_SetElementHooks(hooks);
    Run_RoomEnd(false);
    const CInstance* made = InstanceMap_Find(s_madeByRelease);
    ASSERT_NE(s_madeByRelease, -1);
    CRoom* kept = Run_GetRoomState(0);
    ASSERT_NE(kept, nullptr);
    bool listed = false;
    for (const CInstance* instance = kept->active.head; instance; instance = instance->roomNext) {
        listed = listed || instance->id == s_madeByRelease;
        EXPECT_FALSE(instance->flags & INSTANCE_ON_LAYER) << instance->id;
    }
    EXPECT_TRUE(listed);
    EXPECT_EQ(made, nullptr);
    Run_RoomStart(1, false);
    IntegrityReport report;
    report.SetFamily("layers");
    Layer_CheckIntegrity(report);
    EXPECT_EQ(Integrity_Describe("the room change", report.Faults()),
              Integrity_Describe("the room change", {}));
    EXPECT_EQ(RoomsReport(), Integrity_Describe("the room change", {}));
}

// A release of the tracks whose Destroy event makes a particle system on the ending room's layer 1.
int32_t s_systemByRelease = -1;

void DestroyAndMakeASystem(int32_t track) {
    DestroyWhatTheTrackMade(track);
    s_systemByRelease = ParticleSystem_CreateWithLayer(1, true);
}

// A system made while a persistent room's elements are released leaves the kept room's layers with the
// room's other systems: the next room places it, and no element of the kept room names it.
TEST_F(CarriedSequenceTest, AParticleSystemMadeWhileTheElementsAreReleasedLeavesTheKeptRoom) {
    StartWithSequence(true);
    struct Particles {
        Particles() {
            Particle_Init();
            Layer_InstallParticleLink();
        }
        ~Particles() {
            Particle_Init();
            Particle_SetLayerLink({});
        }
    } particles;
    LayerElementHooks hooks = Layer_ElementHooks();
    hooks.releaseSequenceTracks = DestroyAndMakeASystem;
    Layer_SetElementHooks(hooks);
    Run_RoomEnd(false);
    ASSERT_NE(s_systemByRelease, -1);
    Run_RoomStart(1, false);
    EXPECT_NE(ParticleSystem_GetLayer(s_systemByRelease), -1);
    const std::vector<IntegrityFault> faults = Integrity_Check("particle systems");
    EXPECT_TRUE(faults.empty()) << Integrity_Describe("the room change", faults);
}

// The persistent instance made that late is not carried: the persistent room keeps it, taken out of the
// id map and its object's lists as its other instances, and files it again on the next visit.
TEST_F(CarriedSequenceTest, APersistentInstanceMadeWhileTheElementsAreReleasedStaysTakenOutWithTheRoom) {
    StartWithSequence(true);
    LayerElementHooks hooks = Layer_ElementHooks();
    hooks.releaseSequenceTracks = DestroyAndMake<0>; // a persistent actor, made after the carried were listed
    Layer_SetElementHooks(hooks);
    Run_RoomEnd(false);
    ASSERT_NE(s_madeByRelease, -1);
    EXPECT_EQ(InstanceMap_Find(s_madeByRelease), nullptr);
    EXPECT_TRUE(Run_CarriedInstances().empty());
    CRoom* kept = Run_GetRoomState(0);
    ASSERT_NE(kept, nullptr);
    const CInstance* made = nullptr;
    for (const CInstance* instance = kept->active.head; instance; instance = instance->roomNext)
        if (instance->id == s_madeByRelease) made = instance;
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->flags & INSTANCE_ON_LAYER);
    Run_RoomStart(1, false);
    IntegrityReport report;
    report.SetFamily("instances");
    Room_CheckInstanceIntegrity(report);
    EXPECT_EQ(Integrity_Describe("the room change", report.Faults()), Integrity_Describe("the room change", {}));
    EXPECT_EQ(RoomsReport(), Integrity_Describe("the room change", {}));

    Run_RoomEnd(false);
    Run_RoomStart(0, false);
    EXPECT_EQ(InstanceMap_Find(s_madeByRelease), made);
}

// Without the collector the room's clean-up deletes the instances it frees: the room change, and a
// restart after it, read no freed record.
TEST_F(CarriedSequenceTest, WithoutTheCollectorTheRoomChangeAndARestartReadNoFreedInstance) {
    g_GCEnabled = false;
    StartWithSequence(false);
    Run_RoomEnd(false);
    Run_RoomStart(1, false);
    EXPECT_EQ(InstanceMap_Find(s_madeByTrack), nullptr);
    Run_RoomEnd(true);
    Run_FreeRoomStates();
    Run_FreePersistentInstances();
    EXPECT_EQ(Log(), (std::vector<std::string>{Entry(1, s_madeByTrack)}));
    // Without the collector nothing else frees the global object and the root container of the load.
    QXObjectBase* global = GC_GetGlobalObject();
    GCObjectContainer* roots = GC_GetRootContainer();
    GC_FlushAndFree();
    delete global;
    delete roots;
    g_GCEnabled = true;
}

} // namespace
