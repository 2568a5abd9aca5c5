// The engine's sites that run script code while they hold something: each row makes the held thing,
// gives a script callback (an event's code) that destroys it or grows it, runs the site and checks
// that the site stopped cleanly or went on with what is left. Run under the address sanitizer, a site
// that kept a pointer, iterator or index into what the callback freed or moved fails here.
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_nested.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds_functions/ds_builtins.h"
#include "instance/builtins/builtin_entries.h"
#include "instance/builtins/path_builtins.h"
#include "instance/collision/collision_queries.h"
#include "instance/instance_install.h"
#include "instance/instances/instance.h"
#include "runtime/gc/gc_roots.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/instance_draw.h"
#include "instance/instances/event_dispatch.h"
#include "builtins/ds/ds_map.h"
#include "io/async_queue.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/input_recorder.h"
#include "instance/motion_planning/motion_planner.h"
#include "instance/motion_planning/mp_grid.h"
#include "instance/path/path.h"
#include "instance/path/path_table.h"
#include "physics/physics_world.h"
#include "rollback/rollback_context.h"
#include "room/builtins/layer_background_builtins.h"
#include "room/builtins/tilemap_builtins.h"
#include "room/game_state/game_state.h"
#include "rollback/rollback_events.h"
#include "gfx/effects/effect_instance.h"
#include "room/layers/layer_scripts.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/script_ref.h"
#include "runner/builtins/time_builtins.h"
#include "runner/run/frame_services.h"
#include "runner/time/time_source.h"
#include "sequence/playback_world.h"
#include "sprite/builtins/draw_sprite_builtins.h"
#include "sprite/builtins/skeleton_builtins.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_link.h"
#include "sprite/skeleton/skeleton_source.h"
#include "sprite/sprite_table.h"
#include "debug/link/debug_link.h"
#include "debug/link/debug_link_state.h"
#include "input/input_state.h"
#include "room/camera/camera.h"
#include "room/camera/camera_manager.h"
#include "runtime/registries/code_variable.h"
#include "runtime/values/variable_access.h"
#include "sequence/objects/sequence_manager.h"
#include "support/builtin_by_name.h"
#include "support/save_area_world.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace engine_sites {

using world::Event;
using world::Object;

// These are indices into the object list that SetUp loads, so they must follow its order: keeper
// first, actor second. The instance track's key in SetUp names the actor by the same number, 1.
constexpr int32_t kKeeper = 0, kActor = 1;
// Event code entries: the keeper's Create, Destroy, User 0, Animation End, Animation Update, Animation
// Event, Async System and End of Path; the actor's Create.
constexpr int kKeeperCreate = 1, kKeeperDestroy = 2, kKeeperUser0 = 3, kKeeperAnimationEnd = 4,
              kKeeperAnimationUpdate = 5, kKeeperAnimationEvent = 6, kActorCreate = 7, kKeeperAsyncSystem = 8,
              kKeeperEndOfPath = 9;
// Callbacks that make instances stop after this many, so that a site that keeps visiting what its
// callbacks made fails its check instead of running out of memory.
constexpr int kMakeLimit = 20;

// Declared ahead of its definition because g_sites and the callbacks of EngineSiteRow refer to the
// fixture, while the fixture itself takes EngineSiteRow as its parameter type.
class EngineCallbackSites;
// The world of the row that runs, for the native methods below.
EngineCallbackSites* g_sites = nullptr;
// What the valueOf of StructWithValueOf runs.
std::function<void()> g_valueOf;

// A row: the site, what it holds across the script call, a set-up that makes the held thing and the
// callback that destroys or grows it, the call that runs the site, and the check.
struct EngineSiteRow {
    // RowName builds the test's name from this text. Two rows may share a site, since the row's
    // index is added to the name.
    const char* site;
    // Goes only into the failure trace and the printed parameter; no check depends on it.
    const char* held;
    // The three steps share nothing but the fixture they are handed. Whatever set-up makes and a
    // later step needs, such as an id, must be stored in one of the fixture's fields.
    std::function<void(EngineCallbackSites&)> setUp;
    std::function<void(EngineCallbackSites&)> run;
    std::function<void(EngineCallbackSites&)> check;
};

// Builds a fresh small world for each row: a room, the two objects, sequence 0 and the built-ins
// that the rows call by name. Event code entries lead to the hooks set with On, so a row decides
// what an event does without any compiled script. The public fields are scratch slots that a row's
// three steps and its callbacks use to pass ids, counts and answers to one another.
class EngineCallbackSites : public seqplay::PlaybackWorld,
                            public SaveArea,
                            public ::testing::WithParamInterface<EngineSiteRow> {
  public:
    // The base world comes first, as the rest builds on it. The function table is emptied before
    // the groups are registered, and the objects and sequence 0 are loaded last. A row that calls
    // a built-in of another group by name needs that group's init call added here.
    void SetUp() override {
        seqplay::PlaybackWorld::SetUp();
        g_sites = this;
        Instance_Install();
        Function_FreeTable();
        Function_Data_Structures_Init();
        Skeleton_InitFunctions();
        Function_Time_Init();
        Path_InitFunctions();
        Tilemap_InitFunctions();
        DrawSprite_InitFunctions();
        LayerBackground_InitFunctions();
        // A function left by an earlier row may capture that row's fixture by reference, which no
        // longer exists, so it is dropped before anything can run it.
        g_valueOf = nullptr;
        // Several rows provoke a script error on purpose and then read g_CodeErrorSeen in their
        // check.
        g_CodeErrorsMuted = true;
        // An instance track that makes an actor at frame 0.
        ASSERT_TRUE(Load({seqplay::Sequence(1, 60, {seqplay::Track("KVInstanceTrack", "actors",
                                                                   {seqplay::Frame(0, 30, {seqplay::Words(0, {1})})})})},
                         {Object("keeper", -1,
                                 {Event(0, 0, kKeeperCreate), Event(1, 0, kKeeperDestroy), Event(7, 10, kKeeperUser0),
                                  Event(7, 7, kKeeperAnimationEnd), Event(7, 58, kKeeperAnimationUpdate),
                                  Event(7, 59, kKeeperAnimationEvent), Event(7, 75, kKeeperAsyncSystem),
                                  Event(7, 8, kKeeperEndOfPath)}),
                          Object("actor", -1, {Event(0, 0, kActorCreate)})}));
    }
    // Undoes the set-up from the outside in, with the base world last. It runs for each row, so it
    // also has to cope with rows that never used a thread, a save area or a buffer.
    void TearDown() override {
        // The thread writes to this fixture and posts into the async queue, so it must have ended
        // before either is torn down. Destroying a std::thread that is still joinable would also
        // terminate the program.
        if (poster.joinable()) poster.join();
        GameState_ClearQueue();
        if (saveArea) TearDownSaveArea();
        Path_Free();
        Async_DropAll();
        // The recorder refers to its buffer by id, so it is reset while the buffer table still
        // holds its entries.
        IO_Recorder_Reset();
        Buffer_FreeAll();
        DS_FreeAll();
        Function_FreeTable();
        g_SkeletonLink = {};
        // Its root would keep the instances' prototype one collection past them, beyond the world.
        GC_RemoveRootSource(Instance_CollectRoots);
        seqplay::PlaybackWorld::TearDown();
    }

    using seqplay::PlaybackWorld::InstanceOf;
    using seqplay::PlaybackWorld::Play;
    using seqplay::PlaybackWorld::PlayLayer;
    using seqplay::PlaybackWorld::Update;
    // Lets the row lambdas and the native methods, which are not members of the fixture, reach the
    // room. The fixture's world keeps ownership.
    CRoom* Room() { return m_room.get(); }
    // Called from a row's set-up when it writes files. The flag makes TearDown undo the save area
    // only for rows that asked for it.
    void WithSaveArea() {
        SetUpSaveArea();
        saveArea = true;
    }

    // Takes the object first and lets the place default to the origin, whereas CreateInstance
    // takes the place first.
    CInstance* Make(int32_t object, float x = 0, float y = 0) { return m_room->CreateInstance(x, y, object); }

    // A keeper made by a callback, up to kMakeLimit of them; counted.
    void MakeKeeperFromCallback(float x = 0, float y = 0) {
        // The count rises before the instance is made, so a creation nested inside this one
        // already sees it. The new keeper gets the row's sprite, so that it would raise the same
        // animation events as its maker if the site wrongly visited it in the same pass. With no
        // sprite set, it gets -1.
        if (made < kMakeLimit) ++made, Make(kKeeper, x, y)->sprite_index = sprite;
    }

    // The live instances of the object.
    int32_t LiveOf(int32_t object) const {
        // Destroyed instances may still be linked in the active list, so the list's length would
        // not do; IsLive sorts them out. Each comparison adds 0 or 1 to the count.
        int32_t count = 0;
        for (CInstance* instance = m_room->active.head; instance != nullptr; instance = instance->roomNext)
            count += instance->object_index == object && instance->IsLive();
        return count;
    }

    // A skeleton sprite of the kit's skeleton (a bounding box around the root bone, the animation "walk"
    // with event keys at 0.9 s and 0.95 s), posed at 30 frames a second.
    static int32_t SkeletonSprite() {
        // Fills an empty sprite record by hand instead of loading one. The speed of 30 matters to
        // SkeletonKeeper, which relies on it to place the two event keys between frame 0 and frame
        // 29. A row that needs the imprecise path clears preciseFlag afterwards.
        const int32_t index = Sprite_AddEmpty();
        CSprite* record = Sprite_Get(index);
        record->kind = SPRITE_SKELETON;
        record->skeleton = KitSkeletonSprite(nullptr);
        record->width = record->height = 64;
        record->frameCount = 1;
        record->playbackSpeed = 30;
        record->preciseFlag = 1;
        return index;
    }

    // A keeper showing the skeleton sprite (made when there is none yet), its animation "walk" posed at
    // frame 0 and its image index at frame 29: the next pose passes both event keys.
    CInstance* SkeletonKeeper() {
        // Keepers made by repeated calls share one sprite, so deleting or replacing it affects the
        // skeleton records of them all.
        if (sprite < 0) sprite = SkeletonSprite();
        CInstance* instance = Make(kKeeper);
        instance->sprite_index = sprite;
        CSkeletonInstance* record = instance->GetSkeletonInstance();
        record->SetAnimation("walk", true, nullptr);
        // Posing at frame 0 gives the record a known last frame, from which the next pose measures
        // which keys it has passed. It has to come before the image index is moved.
        record->Update(0, 0, 0, 1, 1, 0, nullptr, nullptr);
        // At 30 frames a second, frame 29 lies at 29 / 30 = 0.967 s, beyond the keys at 0.9 s and
        // 0.95 s. Nothing is posed here: the events fire when the site under test first poses the
        // skeleton, which is the moment the rows want their callback to run.
        instance->image_index = 29;
        return instance;
    }

    // Calls a built-in with the instance as self.
    static testvalues::Held CallAs(const char* name, CInstance* self, std::vector<RValue> args) {
        // The instance is passed as both self and other. The arguments are taken by value because
        // the built-in receives a pointer to values it may change.
        testvalues::Held result;
        BuiltinByName(name)(result.get(), self, self, static_cast<int32_t>(args.size()), args.data());
        return result;
    }

    // The key is one of the code entry constants, not an event number. A second call for the same
    // entry replaces the first callback.
    static void On(int code, std::function<void(CInstance*, CInstance*)> callback) {
        world::Hooks()[code] = std::move(callback);
    }

    // A plain pointer that the fixture does not own. Some rows read its flags after its own event
    // has destroyed it, which relies on the record staying readable until the row ends.
    CInstance* keeper = nullptr;
    // -1 means none yet, which is what SkeletonKeeper tests before it makes one. Rows that use a
    // bitmap sprite set it themselves.
    int32_t sprite = -1;
    int32_t list = -1;
    // Usually the number of instances the callbacks made. The collision rectangle row keeps its
    // hit count here, and the AddNewElement row the id that was returned to it.
    int32_t made = 0;
    // Usually how many times a callback ran. The collision rectangle row adds up the hits of its
    // nested queries here instead.
    int32_t events = 0;
    // Holds an id, and not only of a buffer: rows also keep a motion-planning grid, a second path
    // or a second tile map in it.
    int32_t buffer = -1;
    // Tells a buffer from a later one under the same id, which comparing ids could not do.
    uint64_t serial = 0;
    CSequenceLayerElement* element = nullptr;
    CSequenceInstance* sequenceInstance = nullptr;
    // May dangle once a callback has destroyed the layer, so checks go by layerId instead.
    CLayer* layer = nullptr;
    // The id of whatever the row destroys or looks up again: a layer, a path, a time source, a
    // layer element, an instance or a camera. Ids are kept because a pointer could not show that
    // the thing is gone.
    int32_t layerId = -1;
    bool saveArea = false;
    bool answer = false;
    // A member rather than a local, because the thread may outlive the event that started it; the
    // row's check or TearDown joins it.
    std::thread poster;
    // Atomic because the posting thread sets it while the main thread polls it.
    std::atomic<bool> posted{false};
};

// Native methods for layer scripts and effects: one counts its calls; one destroys the layer of the
// test and adds another, which takes the destroyed layer's record, with the counting method as its
// begin script and its effect's layer_end.
void CountCall(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // A native method cannot capture anything, so it finds the running row through g_sites. The
    // result is left untouched.
    ++g_sites->events;
}

// Wraps a native function as a script method value, for places that expect a callback or a layer
// script. It can carry no state of its own, which is why the functions passed here work through
// g_sites.
RValue MethodValue(BuiltinFunctionPtr function) {
    RValue value{};
    value.obj = Script_NewFunctionObject(function, 0, false);
    value.kind = RVK_OBJECT;
    return value;
}

// An effect value whose struct has the method under the name.
RValue EffectWith(const char* name, BuiltinFunctionPtr function) {
    // Builds a script struct, hangs the method on it under the given name, and wraps the struct in
    // an EffectInstance, which becomes the object of the returned value.
    RValue made{};
    JS_NewObject(&made);
    made.obj->AddObject(name, Script_NewFunctionObject(function, 0, false), 6);
    RValue value{};
    value.obj = new EffectInstance(made.obj, nullptr);
    value.kind = RVK_OBJECT;
    return value;
}

// Makes a stale layer pointer visible even without a sanitizer. If the site goes on with the old
// pointer after this call, it finds a valid layer whose begin script and layer_end both raise the
// event count, so a count of 0 shows that the site noticed the change of owner. It works both as
// an effect's layer_begin and as an end script.
void ReplaceLayer(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    CLayerManager::DestroyLayer(g_sites->Room(), g_sites->layerId);
    CLayer* taker = CLayerManager::AddLayer(g_sites->Room(), 5, "taker");
    const RValue begin = MethodValue(CountCall);
    taker->SetBeginScript(&begin);
    const RValue effect = EffectWith("layer_end", CountCall);
    taker->SetEffect(&effect);
    taker->effectHooks = true;
}

// A sequence's create method that removes the element it runs for (the room's newest sequence element)
// and plays another, which takes the removed element's record; once.
void RemoveNewSequenceElement(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // Playing sequence 0 again runs this same create method for the new element. The counter ends
    // that recursion: the second call sees 2 and returns.
    if (++g_sites->events != 1) return;
    // The id is not known outside until the element has been added, so it is noted here for the
    // row's check to compare with the id AddNewElement returns.
    g_sites->layerId = g_sites->Room()->sequenceElementIds.back();
    CLayerManager::RemoveElement(g_sites->Room(), g_sites->layerId, true, false);
    g_sites->Play(0);
}

// A skeleton keeper whose animation events destroy it, tested against another instance.
void DestroyedByItsOwnEvent(EngineCallbackSites& w) {
    // The hook uses the self it is given and captures nothing. The destroy happens in the middle
    // of whatever query first poses the keeper.
    w.keeper = w.SkeletonKeeper();
    w.On(kKeeperAnimationEvent, [](CInstance* self, CInstance*) { Instance_Destroy(self); });
}

// A struct whose valueOf runs then: a built-in that reads it as a number runs script code.
void RunValueOf(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // The struct reads as 1 whatever the callback did, so the argument itself is valid and only
    // the destroyed thing can stop the site. The callback is not cleared, so it runs again if the
    // site converts the value more than once.
    if (g_valueOf) g_valueOf();
    RValue_ReplaceWithReal(result, 1);
}
// There is a single slot for the callback, so a row can have only one such struct in use; making a
// second would change what the first one runs.
RValue StructWithValueOf(std::function<void()> then) {
    g_valueOf = std::move(then);
    RValue made{};
    JS_NewObject(&made);
    made.obj->AddObject("valueOf", Script_NewFunctionObject(RunValueOf, 0, false), 6);
    return made;
}

// Posts a result from another thread, as an extension or a loader thread does, and waits up to a long
// while for the post to get through the queue's locks; whether it did.
bool PostFromAnotherThread(EngineCallbackSites& w) {
    // The flag is set only after the post has returned, so seeing it true means that the post got
    // through the locks.
    w.poster = std::thread([&w] {
        Async_PostDSMapEvent(DsMap_CreateFromPairs(1, "type", 0.0, "from a thread"), 75);
        w.posted = true;
    });
    // The deadline turns a deadlock into a failed check. If the site held a queue lock during the
    // event, the post could not finish until the event returned; the wait gives up, the event
    // ends, and the thread can then be joined.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!w.posted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Does not join here, as a join would wait for ever if the calling thread held the lock that
    // the post needs.
    return w.posted;
}

// A one-frame bitmap sprite whose image wraps at every image advance.
int32_t WrappingSprite() {
    // With one frame, an advance by one already reaches the frame count. The box edges are
    // inclusive: 8 pixels run from 0 to 7. Rows also use it wherever any plain bitmap sprite will
    // do.
    const int32_t index = Sprite_AddEmpty();
    CSprite* record = Sprite_Get(index);
    record->width = record->height = 8;
    record->bboxRight = record->bboxBottom = 7;
    record->frameCount = 1;
    record->playbackSpeed = 1;
    record->playbackSpeedType = 1;
    return index;
}

// Rows are built before any fixture exists, so their outer lambdas capture nothing and get the
// fixture as a parameter. Callbacks set inside them may capture it by reference, since it lives
// until the row's check is done. Test names end in the row's position, so inserting a row renames
// those after it.
const EngineSiteRow kRows[] = {
    {"Instance_DestroyTarget", "the walk over the target object's instance list",
     [](EngineCallbackSites& w) {
         // Two keepers give exactly two respawns. A walk that also reached the respawned ones
         // would destroy those too, each respawning again, until made stood at kMakeLimit, 20.
         w.Make(kKeeper);
         w.Make(kKeeper);
         w.On(kKeeperDestroy, [&w](CInstance*, CInstance*) { w.MakeKeeperFromCallback(); });
     },
     [](EngineCallbackSites&) { Instance_DestroyTarget(nullptr, nullptr, kKeeper, true); },
     [](EngineCallbackSites& w) {
         EXPECT_EQ(w.made, 2) << "each Destroy event respawns once; the respawned are not destroyed";
         EXPECT_EQ(w.LiveOf(kKeeper), 2);
     }},
    {"Event_PerformAll", "the walk over the room's active list",
     [](EngineCallbackSites& w) {
         w.Make(kKeeper);
         w.Make(kKeeper);
         // The keepers made here have the same User 0 event, so a walk that visited them would go
         // on making more up to the limit instead of stopping at 2.
         w.On(kKeeperUser0, [&w](CInstance*, CInstance*) { w.MakeKeeperFromCallback(); });
     },
     [](EngineCallbackSites&) { Event_PerformAll(EVENT_OTHER, 10); },
     [](EngineCallbackSites& w) { EXPECT_EQ(w.made, 2) << "an instance made by the event waits for the next pass"; }},
    {"Run_PreviousPositions (Animation End)", "the walk over the room's active list",
     [](EngineCallbackSites& w) {
         // Stored in the fixture before the hook is set, so that the keeper made by the callback
         // wraps as well. Only then would a wrongly extended walk show up as a count above 1.
         w.sprite = WrappingSprite();
         w.Make(kKeeper)->sprite_index = w.sprite;
         w.On(kKeeperAnimationEnd, [&w](CInstance*, CInstance*) { w.MakeKeeperFromCallback(); });
     },
     [](EngineCallbackSites&) {
         bool timeLines = false, paths = false;
         Run_PreviousPositions(&timeLines, &paths);
     },
     [](EngineCallbackSites& w) { EXPECT_EQ(w.made, 1) << "the instance made starts its image next step"; }},
    {"skeleton_find_slot (Other 58)", "the ds list it fills and the ds lock",
     [](EngineCallbackSites& w) {
         w.keeper = w.SkeletonKeeper();
         w.list = static_cast<int32_t>(CallBuiltinNumber("ds_list_create"));
         // The site poses the skeleton before it can search the slots, and that pose raises the
         // event. The list therefore exists when the call starts and is gone when there is
         // something to add to it.
         w.On(kKeeperAnimationUpdate, [&w](CInstance*, CInstance*) { DS_DestroyList(w.list); });
     },
     [](EngineCallbackSites& w) {
         w.CallAs("skeleton_find_slot", w.keeper,
                  {testvalues::Real(10), testvalues::Real(20), testvalues::Real(w.list)});
     },
     [](EngineCallbackSites& w) {
         EXPECT_TRUE(g_CodeErrorSeen) << "the list is gone: the id error";
         // The list table is read under the ds lock, here as in the other rows.
         DsMutexLock lock;
         EXPECT_EQ(DS_GetList(w.list), nullptr);
     }},
    {"skeleton_find_slot (Other 58)", "the sprite's skeleton data",
     [](EngineCallbackSites& w) {
         w.keeper = w.SkeletonKeeper();
         w.list = static_cast<int32_t>(CallBuiltinNumber("ds_list_create"));
         // The reverse of the row before: the list survives and the sprite goes, so the call has
         // somewhere to put its results but no skeleton left to search.
         w.On(kKeeperAnimationUpdate, [&w](CInstance*, CInstance*) { Sprite_Delete(w.sprite); });
     },
     [](EngineCallbackSites& w) {
         w.CallAs("skeleton_find_slot", w.keeper,
                  {testvalues::Real(10), testvalues::Real(20), testvalues::Real(w.list)});
     },
     [](EngineCallbackSites& w) {
         DsMutexLock lock;
         ASSERT_NE(DS_GetList(w.list), nullptr);
         EXPECT_EQ(DS_GetList(w.list)->count, 0) << "no slot of a deleted sprite";
         EXPECT_EQ(w.keeper->GetSkeletonInstance(), nullptr);
     }},
    {"CSkeletonInstance::DrawForSprite (Other 58)", "the instance's record and the sprite's data",
     [](EngineCallbackSites& w) {
         w.keeper = w.SkeletonKeeper();
         // The draw is called on the very sprite record that this callback deletes, so both the
         // object whose method is running and the instance's pose lose their data part way
         // through.
         w.On(kKeeperAnimationUpdate, [&w](CInstance*, CInstance*) { Sprite_Delete(w.sprite); });
     },
     [](EngineCallbackSites& w) { Sprite_Get(w.sprite)->DrawForInstance(Instance_SpriteView(w.keeper)); },
     [](EngineCallbackSites& w) { EXPECT_FALSE(Sprite_Exists(w.sprite)); }},
    {"CInstance::CollisionPoint (Other 59)", "the instance's record, its bounds and its mask sprite",
     [](EngineCallbackSites& w) {
         w.keeper = w.SkeletonKeeper();
         // The pose passes two keys, but the first event deletes the data that holds the second.
         // Hence events must be 1, where a run that deletes nothing gives 2.
         w.On(kKeeperAnimationEvent, [&w](CInstance*, CInstance*) {
             ++w.events;
             Sprite_Delete(w.sprite);
         });
     },
     [](EngineCallbackSites& w) { w.answer = w.keeper->CollisionPoint(10, 20, true); },
     [](EngineCallbackSites& w) {
         EXPECT_EQ(w.events, 1) << "the second key's event belongs to freed data";
         EXPECT_FALSE(w.answer);
     }},
    {"SkAnimationState_Apply (Other 59)", "the animation state's track list and the firing track's entry",
     [](EngineCallbackSites& w) {
         w.keeper = w.SkeletonKeeper();
         // Adding track 40 grows the track list, and clearing track 0 removes the entry whose
         // event is being delivered. The guard keeps the second key's event from repeating this,
         // so the check can tell that both keys fired and that track 40 is still there.
         w.On(kKeeperAnimationEvent, [&w](CInstance* self, CInstance*) {
             if (++w.events != 1) return;
             const testvalues::Held hold = testvalues::Held::Text("hold");
             w.CallAs("skeleton_animation_set_ext", self, {*hold.get(), testvalues::Real(40)});
             w.CallAs("skeleton_animation_clear", self, {testvalues::Real(0)});
         });
     },
     [](EngineCallbackSites& w) { w.keeper->CollisionPoint(10, 20, true); },
     [](EngineCallbackSites& w) {
         EXPECT_EQ(w.events, 2) << "both keys fire";
         EXPECT_STREQ(w.keeper->GetSkeletonInstance()->GetAnimationName(40), "hold");
     }},
    {"Sprite_Delete", "the records of instances built on the sprite's data",
     [](EngineCallbackSites& w) { w.keeper = w.SkeletonKeeper(); },
     [](EngineCallbackSites& w) { Sprite_Delete(w.sprite); },
     [](EngineCallbackSites& w) {
         testvalues::Held name = w.CallAs("skeleton_animation_get", w.keeper, {});
         EXPECT_STREQ(RValue_StringOrEmpty(name.get()), "");
         EXPECT_EQ(w.keeper->GetSkeletonInstance(), nullptr);
     }},
    {"Sprite_Assign (sprite replaced)", "the records of instances built on the sprite's data",
     [](EngineCallbackSites& w) { w.keeper = w.SkeletonKeeper(); },
     [](EngineCallbackSites& w) { EXPECT_TRUE(Sprite_Assign(w.sprite, WrappingSprite())); },
     [](EngineCallbackSites& w) {
         testvalues::Held name = w.CallAs("skeleton_animation_get", w.keeper, {});
         EXPECT_STREQ(RValue_StringOrEmpty(name.get()), "");
         EXPECT_EQ(w.keeper->GetSkeletonInstance(), nullptr) << "a bitmap sprite now";
     }},
    {"CSequenceManager::UpdateInstance", "the sequence element and its sequence instance",
     [](EngineCallbackSites& w) {
         w.element = w.Play(0);
         w.sequenceInstance = w.InstanceOf(w.element);
         // Copied because the callback must name the old element by id; by then its record may
         // belong to the new one. The first update makes the actor at frame 0, and that is what
         // runs the callback.
         const int32_t id = w.element->id;
         // The actor's Create event destroys the element and plays another, which takes its record.
         w.On(kActorCreate, [&w, id](CInstance*, CInstance*) {
             CLayerManager::RemoveElement(w.Room(), id, true, false);
             w.Play(0);
         });
     },
     [](EngineCallbackSites& w) { w.Update(); },
     [](EngineCallbackSites& w) {
         // Checks the sequence instance that belonged to the removed element, remembered from
         // set-up. Tracks in it would mean that the update went on evaluating it after the actor's
         // Create event.
         EXPECT_EQ(w.sequenceInstance->activeTracks, nullptr) << "the released instance was not evaluated";
     }},
    {"IO_Record_Frame, IO_Recorder_Reset", "the record buffer's id",
     [](EngineCallbackSites& w) {
         IO_Record_Start(IO_RECORD_DEVICE0);
         // A script deletes every buffer and makes one of its own, which takes the freed id.
         const int32_t recording = IO_Recorder().recordBuffer;
         Buffer_DestroyIndex(recording);
         w.buffer = Buffer_Create(16, buffer_fixed, 1);
         // The row proves something only if the freed id is really reused, so this is asserted
         // before the site runs.
         ASSERT_EQ(w.buffer, recording);
         w.serial = Buffer_SerialAt(w.buffer);
     },
     [](EngineCallbackSites&) {
         // Both ways of touching the buffer are tried: recording a frame would move its position
         // from 0, and resetting the recorder would destroy it and change the serial.
         IO_Record_Frame();
         IO_Recorder_Reset();
     },
     [](EngineCallbackSites& w) {
         ASSERT_EQ(Buffer_SerialAt(w.buffer), w.serial) << "the script's buffer is not the recorder's to destroy";
         EXPECT_EQ(Buffer_GetFromIndex(w.buffer)->position, 0) << "nor to write";
     }},
    {"Command_CollisionRectangle (Other 59)", "the candidate list of the query in progress",
     [](EngineCallbackSites& w) {
         std::vector<CInstance*> posed;
         for (int i = 0; i < 3; ++i) posed.push_back(w.SkeletonKeeper());
         const int32_t box = WrappingSprite();
         // The boxes stand at x = 200 to 250, the last one ending at 257, and y = 200. That puts
         // them inside the nested query's rectangle, 190 to 300 by 190 to 220, and well away from
         // the outer query's.
         for (int i = 0; i < 6; ++i) w.Make(kKeeper, 200.0f + 10 * i, 200)->sprite_index = box;
         // Filed in the tree at frame 0; the precise tests of the query then pose frame 29.
         for (CInstance* instance : posed) instance->image_index = 0;
         CObject* object = nullptr;
         Collision_PrepareTarget(-3, &object);
         for (CInstance* instance : posed) instance->image_index = 29;
         // Each animation event makes a query of its own over more instances than the outer one found.
         w.On(kKeeperAnimationEvent, [&w](CInstance*, CInstance*) {
             CollisionHitList hits;
             // This query is not precise and lies far from the skeletons, so it poses none of them
             // and does not set off further events. It finds six instances against the outer
             // query's three, enough to overwrite or regrow a candidate list that the two shared.
             Command_CollisionRectangle(nullptr, 190, 190, 300, 220, -3, false, false, &hits);
             w.events += static_cast<int32_t>(hits.size());
         });
     },
     [](EngineCallbackSites& w) {
         CollisionHitList hits;
         // The skeletons' box lies around (20, -20): y grows downwards.
         Command_CollisionRectangle(nullptr, 0, -30, 30, 0, -3, true, false, &hits);
         w.made = static_cast<int32_t>(hits.size());
     },
     [](EngineCallbackSites& w) {
         // 3 skeletons x 2 keys x 6 hits = 36. The outer query must still report its own three.
         EXPECT_EQ(w.events, 36) << "two events of each of the three skeletons, six keepers each time";
         EXPECT_EQ(w.made, 3);
     }},
    {"HTTP_ProcessAsync", "the queue's locks (HttpMutex, DsMutex) and the entry being delivered",
     [](EngineCallbackSites& w) {
         w.Make(kKeeper);
         Async_PostDSMapEvent(DsMap_CreateFromPairs(1, "type", 0.0, "from the game"), 75);
         // The event's script waits for another thread that posts a result.
         w.On(kKeeperAsyncSystem, [&w](CInstance*, CInstance*) {
             // Only the first delivery starts a thread. The second, from the check, must not
             // assign to the thread member again, although by then it has been joined.
             if (++w.events == 1) w.answer = PostFromAnotherThread(w);
         });
     },
     [](EngineCallbackSites&) { HTTP_ProcessAsync(); },
     [](EngineCallbackSites& w) {
         EXPECT_TRUE(w.answer) << "the other thread got through while the event ran";
         EXPECT_EQ(w.events, 1) << "its result comes with the next phase";
         // Joining first guarantees that the posted result is in the queue before the second pass
         // looks for it.
         w.poster.join();
         HTTP_ProcessAsync();
         EXPECT_EQ(w.events, 2);
     }},
    {"Layer_BeginContents (the effect's layer_begin)", "the layer's record",
     [](EngineCallbackSites& w) {
         w.layer = CLayerManager::AddLayer(w.Room(), 0, "lit");
         w.layerId = w.layer->id;
         const RValue effect = EffectWith("layer_begin", ReplaceLayer);
         // Beginning the layer runs ReplaceLayer through this effect. The site would turn to the
         // layer's begin script next, and in the record's new owner that is CountCall.
         w.layer->SetEffect(&effect);
         w.layer->effectHooks = true;
     },
     [](EngineCallbackSites& w) { Layer_BeginContents(w.Room(), w.layer, EVENT_DRAW, 0); },
     [](EngineCallbackSites& w) {
         EXPECT_EQ(w.events, 0) << "the begin script of the layer that took the record is not this layer's";
     }},
    {"Layer_EndContents (the end script)", "the layer's record",
     [](EngineCallbackSites& w) {
         w.layer = CLayerManager::AddLayer(w.Room(), 0, "lit");
         w.layerId = w.layer->id;
         const RValue end = MethodValue(ReplaceLayer);
         // Ending the layer runs ReplaceLayer as its end script. The new owner's effect has
         // CountCall as layer_end, which a site that still trusted the old pointer would call.
         w.layer->SetEndScript(&end);
     },
     [](EngineCallbackSites& w) { Layer_EndContents(w.Room(), w.layer, EVENT_DRAW, 0); },
     [](EngineCallbackSites& w) {
         EXPECT_EQ(w.events, 0) << "the effect of the layer that took the record is not this layer's";
     }},
    {"CLayerManager::DestroyLayer", "the walk over the layer's elements",
     [](EngineCallbackSites& w) {
         w.layer = CLayerManager::AddLayer(w.Room(), 0, "doomed");
         w.layerId = w.layer->id;
         for (int i = 0; i < 2; ++i) w.Room()->AddInstanceOnLayer(0, 0, w.layer, kKeeper);
         // Each Destroy event makes a keeper on the layer being destroyed.
         w.On(kKeeperDestroy, [&w](CInstance*, CInstance*) {
             // Counts only creations that succeeded, so a layer that refused new instances while
             // dying would leave made at 0 and fail the check.
             if (w.made < kMakeLimit && Command_CreateInstanceOnLayer(kKeeper, 0, 0, w.layerId, nullptr, nullptr, nullptr))
                 ++w.made;
         });
     },
     [](EngineCallbackSites& w) { CLayerManager::DestroyLayer(w.Room(), w.layerId); },
     [](EngineCallbackSites& w) {
         EXPECT_EQ(w.made, 2) << "the keepers made on the dying layer leave it alive";
         EXPECT_EQ(w.LiveOf(kKeeper), 2);
         EXPECT_EQ(CLayerManager::GetLayerFromID(w.Room(), w.layerId), nullptr);
     }},
    {"CPhysicsWorld::FollowPaths (End of Path)", "the walk over the room's active list",
     [](EngineCallbackSites& w) {
         // The row makes this world itself, so its check deletes it and clears the room's pointer.
         w.Room()->world = new CPhysicsWorld(0.1f, 60);
         // A path shorter than a step: a follower reaches its end at its first step.
         const int32_t path = Path_Add();
         // The two points are 1 unit apart, so the path's whole length is 1.
         Path_Find(path)->AddPoint(0, 0, 100);
         Path_Find(path)->AddPoint(1, 0, 100);
         for (int i = 0; i < 2; ++i) w.Make(kKeeper)->StartPath(path, 40, 1, 0, false, 0);
         w.On(kKeeperEndOfPath, [&w, path](CInstance*, CInstance*) {
             // A keeper made here follows the same short path, so a walk that reached it in this
             // step would end its path as well and keep making more until the limit.
             if (w.made < kMakeLimit) ++w.made, w.Make(kKeeper)->StartPath(path, 40, 1, 0, false, 0);
         });
     },
     [](EngineCallbackSites& w) { w.Room()->world->Update(60, true, w.Room()); },
     [](EngineCallbackSites& w) {
         EXPECT_EQ(w.made, 2) << "a follower made at a path's end has its End of Path from the next step";
         delete w.Room()->world;
         w.Room()->world = nullptr;
     }},
    {"Rollback_CreatePlayerObjects", "the players' layer and the player list",
     [](EngineCallbackSites& w) {
         w.layer = CLayerManager::AddLayer(w.Room(), 0, "Instances");
         w.layerId = w.layer->id;
         RollbackContext& rollback = Rollback_Context();
         rollback.playerObject = kKeeper;
         // Maps each player to an instance id, with -1 for one not made yet. Player 1 must still
         // be at -1 after the run.
         rollback.playerInstances = {{0, -1}, {1, -1}};
         // The first player's Create event destroys the layer; another takes its record.
         w.On(kKeeperCreate, [&w](CInstance*, CInstance*) {
             if (++w.events != 1) return;
             CLayerManager::DestroyLayer(w.Room(), w.layerId);
             CLayerManager::AddLayer(w.Room(), 0, "elsewhere");
         });
     },
     [](EngineCallbackSites&) { Rollback_CreatePlayerObjects(); },
     [](EngineCallbackSites& w) {
         EXPECT_EQ(w.events, 1) << "no player is made on a layer that is not the players'";
         EXPECT_EQ(Rollback_Context().playerInstances[1], -1);
         EXPECT_TRUE(g_CodeErrorSeen) << "the layer is gone";
         // The rollback context is shared by the whole program and TearDown does not touch it, so
         // the row puts it back itself.
         Rollback_Context().playerInstances.clear();
         Rollback_Context().playerObject = -1;
     }},
    {"GameState_ApplyQueuedLoad", "the id of the buffer that game_load made",
     [](EngineCallbackSites& w) {
         w.WithSaveArea();
         ASSERT_TRUE(GameState_SaveFile("state.sav"));
         GameState_QueueLoadFile("state.sav");
         // A script's clean-up deletes every buffer, then makes one of its own, which takes the freed id.
         for (int32_t id = 0; id < 8; ++id) Buffer_DestroyIndex(id);
         w.buffer = Buffer_Create(16, buffer_fixed, 1);
         w.serial = Buffer_SerialAt(w.buffer);
     },
     [](EngineCallbackSites& w) { w.answer = GameState_ApplyQueuedLoad(); },
     [](EngineCallbackSites& w) {
         EXPECT_FALSE(w.answer) << "the saved state went with its buffer";
         EXPECT_EQ(Buffer_SerialAt(w.buffer), w.serial) << "the script's buffer is neither read nor destroyed";
     }},
    {"CGrid::AddInstance (Other 59)", "the motion-planning grid",
     [](EngineCallbackSites& w) {
         w.keeper = w.SkeletonKeeper();
         w.keeper->MarkDirty(); // its box is posed when it is added
         // 20 cells of 10 units span 200 units from -100 to 100 both ways, so the keeper at the
         // origin lies within the grid. The grid's id is kept in the buffer field.
         w.buffer = MPGrid_Create(-100, -100, 20, 20, 10, 10);
         w.On(kKeeperAnimationEvent, [&w](CInstance*, CInstance*) { MPGrid_Destroy(w.buffer); });
     },
     [](EngineCallbackSites& w) { MPGrid_AddInstances(w.buffer, w.keeper, true); },
     [](EngineCallbackSites& w) { EXPECT_EQ(MPGrid_Get(w.buffer), nullptr); }},
    {"Motion_LinearPath (Other 59)", "the path being planned",
     [](EngineCallbackSites& w) {
         w.keeper = w.SkeletonKeeper();
         w.layerId = Path_Add();
         // The plan tests the keeper for collisions as it goes, and the first test poses the
         // skeleton. The path is thus deleted between the start of planning and the writing of its
         // points.
         w.On(kKeeperAnimationEvent, [&w](CInstance*, CInstance*) { Path_Delete(w.layerId); });
     },
     [](EngineCallbackSites& w) { w.answer = Motion_LinearPath(w.keeper, w.layerId, 100, 0, 10, -3, true); },
     [](EngineCallbackSites& w) {
         EXPECT_TRUE(w.answer) << "nothing is in the way";
         EXPECT_FALSE(Path_Exists(w.layerId)) << "and the deleted path stays deleted";
     }},
    {"collision_rectangle_list (Other 59)", "the ds list it fills and the ds lock",
     [](EngineCallbackSites& w) {
         w.keeper = w.SkeletonKeeper();
         w.list = static_cast<int32_t>(CallBuiltinNumber("ds_list_create"));
         w.On(kKeeperAnimationEvent, [&w](CInstance*, CInstance*) { DS_DestroyList(w.list); });
     },
     [](EngineCallbackSites& w) {
         // The rectangle runs from (0, -30) to (30, 0), the same one with which the collision
         // rectangle row finds its skeletons, so the keeper is a candidate and gets posed.
         std::vector<RValue> args = {testvalues::Real(0),  testvalues::Real(-30), testvalues::Real(30),
                                     testvalues::Real(0),  testvalues::Real(-3),  testvalues::Real(1),
                                     testvalues::Real(0),  testvalues::Real(w.list)};
         testvalues::Held result;
         // Called directly, as SetUp does not register the collision built-ins by name.
         F_CollisionRectangleList(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
     },
     [](EngineCallbackSites& w) {
         EXPECT_TRUE(g_CodeErrorSeen) << "the list is gone: the id error";
         DsMutexLock lock;
         EXPECT_EQ(DS_GetList(w.list), nullptr);
     }},
    {"time_source_reconfigure (a struct argument's valueOf)", "the time source",
     [](EngineCallbackSites& w) {
         RValue callback = MethodValue(CountCall);
         w.layerId = TimeSource_Root(0).AddConfigurableChild(1, 1, &callback, nullptr, 1, 1)->id;
     },
     [](EngineCallbackSites& w) {
         const int32_t id = w.layerId;
         // The time source exists when the call begins and is destroyed while its new period is
         // being read. The id is captured by value, so the callback does not depend on the
         // fixture.
         RValue period = StructWithValueOf([id] { CallBuiltin("time_source_destroy", {testvalues::Real(id)}); });
         RValue callback = MethodValue(CountCall);
         CallBuiltin("time_source_reconfigure", {testvalues::Real(id), period, testvalues::Real(1), callback});
     },
     [](EngineCallbackSites& w) { EXPECT_EQ(TimeSource_Find(w.layerId), nullptr); }},
    {"path_append (a struct argument's valueOf)", "the path appended to",
     [](EngineCallbackSites& w) {
         w.layerId = Path_Add();
         w.buffer = Path_Add();
         Path_Find(w.buffer)->AddPoint(1, 2, 100);
     },
     [](EngineCallbackSites& w) {
         const int32_t target = w.layerId;
         // The struct reads as 1, so the source argument is a plain number by the time the append
         // happens; what is missing is the target, deleted during that conversion.
         RValue source = StructWithValueOf([target] { Path_Delete(target); });
         CallBuiltin("path_append", {testvalues::Real(target), source});
     },
     [](EngineCallbackSites& w) {
         EXPECT_FALSE(Path_Exists(w.layerId));
         EXPECT_TRUE(g_CodeErrorSeen) << "appending to a path that is gone";
     }},
    {"skeleton_slot_colour_set (a struct argument's valueOf)", "self's skeleton record and its slot",
     [](EngineCallbackSites& w) { w.keeper = w.SkeletonKeeper(); },
     [](EngineCallbackSites& w) {
         const int32_t sprite = w.sprite;
         // Converting the colour deletes the sprite, and with it the skeleton data behind any
         // record or slot looked up before the arguments were read.
         RValue colour = StructWithValueOf([sprite] { Sprite_Delete(sprite); });
         const testvalues::Held slot = testvalues::Held::Text("head");
         w.CallAs("skeleton_slot_colour_set", w.keeper, {*slot.get(), colour, testvalues::Real(1)});
     },
     [](EngineCallbackSites& w) { EXPECT_EQ(w.keeper->GetSkeletonInstance(), nullptr); }},
    {"tilemap_set (a struct argument's valueOf)", "the tile map's cells",
     [](EngineCallbackSites& w) {
         w.layer = CLayerManager::AddLayer(w.Room(), 0, "tiles");
         w.layerId = static_cast<int32_t>(CallBuiltinNumber(
             "layer_tilemap_create", Reals({double(w.layer->id), 0, 0, -1, 300, 300})));
     },
     [](EngineCallbackSites& w) {
         // The tile map goes and another, which takes its record, comes.
         const int32_t id = w.layerId;
         // Both the old and the new map are made with the same arguments on the same layer, so a
         // pointer to the old cells would still look plausible.
         RValue word = StructWithValueOf([id, &w] {
             CallBuiltin("layer_tilemap_destroy", {testvalues::Real(id)});
             w.buffer = static_cast<int32_t>(CallBuiltinNumber(
                 "layer_tilemap_create", Reals({double(w.layer->id), 0, 0, -1, 300, 300})));
         });
         CallBuiltin("tilemap_set", {testvalues::Real(id), word, testvalues::Real(1), testvalues::Real(1)});
     },
     [](EngineCallbackSites& w) {
         EXPECT_EQ(CLayerManager::GetElementFromID(w.Room(), w.layerId), nullptr);
         // The struct reads as 1, so a write through the old record would leave 1 in cell (1, 1)
         // of the new map. Reading 0 shows that no such write took place.
         EXPECT_EQ(CallBuiltinNumber("tilemap_get", Reals({double(w.buffer), 1, 1})), 0)
             << "the new tile map is not the one set";
     }},
    {"layer_background_alpha (a struct argument's valueOf)", "the background element's settings",
     [](EngineCallbackSites& w) {
         w.layer = CLayerManager::AddLayer(w.Room(), 0, "back");
         w.layerId = static_cast<int32_t>(
             CallBuiltinNumber("layer_background_create", Reals({double(w.layer->id), -1})));
     },
     [](EngineCallbackSites& w) {
         const int32_t id = w.layerId;
         // The element is removed while the new alpha is being read, after the id has been passed
         // but before there is a value to store.
         RValue alpha =
             StructWithValueOf([id] { CallBuiltin("layer_background_destroy", {testvalues::Real(id)}); });
         CallBuiltin("layer_background_alpha", {testvalues::Real(id), alpha});
     },
     [](EngineCallbackSites& w) { EXPECT_EQ(CLayerManager::GetElementFromID(w.Room(), w.layerId), nullptr); }},
    {"CLayerManager::AddNewElement (the sequence's event_create)", "the new element's record",
     [](EngineCallbackSites&) {
         RValue method{};
         method.obj = Script_NewFunctionObject(RemoveNewSequenceElement, 0, false);
         method.kind = RVK_OBJECT;
         // Sets the method on sequence 0 itself, so it runs for each element that plays the
         // sequence, including the one that the method plays.
         Variable_SetValue(CSequenceManager::GetSequence(0), Code_Variable_FindOrAdd("event_create"),
                           ARRAY_INDEX_NONE, &method);
     },
     [](EngineCallbackSites& w) {
         CSequenceLayerElement* element = CLayerManager::NewSequenceElement();
         element->sequenceIndex = 0;
         // The element is removed and its record reused before this call returns. Reading the id
         // from the record afterwards would give the second element's, so the result is kept to
         // compare with the id noted in the callback.
         w.made = CLayerManager::AddNewElement(w.Room(), w.PlayLayer(), element, true);
     },
     [](EngineCallbackSites& w) {
         EXPECT_EQ(w.made, w.layerId) << "the id the element was given, not its record's next owner's";
         EXPECT_EQ(CLayerManager::GetElementFromID(w.Room(), w.layerId), nullptr);
     }},
    {"Command_InstancePlace (self's Other 59)", "self moved to the place, its box and flags",
     [](EngineCallbackSites& w) {
         DestroyedByItsOwnEvent(w);
         w.layerId = w.Make(kActor)->id;
     },
     [](EngineCallbackSites& w) { Command_InstancePlace(w.keeper, 5, 5, w.layerId, nullptr); },
     [](EngineCallbackSites& w) {
         // The query moves the keeper for the test and puts it back afterwards. Restoring flags
         // saved before the pose would wipe out this bit and bring a destroyed instance back to
         // life.
         EXPECT_TRUE(w.keeper->flags & INSTANCE_DEAD) << "the destroy in its animation event stays done";
     }},
    {"CInstance::CollisionSkeleton (Other 59)", "the two instances, tested after the poses",
     [](EngineCallbackSites& w) {
         DestroyedByItsOwnEvent(w);
         Sprite_Get(w.sprite)->preciseFlag = 0;
         const int32_t wide = WrappingSprite();
         CSprite* record = Sprite_Get(wide);
         record->width = record->height = 200;
         record->bboxRight = record->bboxBottom = 199;
         // The 200 pixel box placed at (-100, -100) covers -100 to 99 both ways, and so surrounds
         // the skeleton near the origin. The two overlap, which means a false answer can only come
         // from the keeper's death and not from a miss.
         CInstance* box = w.Make(kActor, -100, -100);
         box->SetSpriteIndex(wide);
         w.layerId = box->id;
     },
     [](EngineCallbackSites& w) { w.answer = w.keeper->CollisionInstance(CInstance::Find(w.layerId), true); },
     [](EngineCallbackSites& w) {
         EXPECT_TRUE(w.keeper->flags & INSTANCE_DEAD);
         EXPECT_FALSE(w.answer) << "an instance its own animation event destroyed meets nothing";
     }},
    {"CCamera::Update (its skeletal target's box, Other 59)", "the camera's record",
     [](EngineCallbackSites& w) {
         w.keeper = w.SkeletonKeeper();
         // The keeper's box must be out of date, or the camera could read it without posing the
         // skeleton and the event would not fire.
         w.keeper->MarkDirty();
         CCamera* camera = CCameraManager::NewCamera();
         camera->target = w.keeper->id;
         camera->viewWidth = camera->viewHeight = 100;
         w.layerId = camera->GetID();
         w.On(kKeeperAnimationEvent,
              [&w](CInstance*, CInstance*) { CCameraManager::DestroyCamera(w.layerId); });
     },
     [](EngineCallbackSites& w) { CCameraManager::GetCamera(w.layerId)->Update(); },
     [](EngineCallbackSites& w) {
         EXPECT_EQ(CCameraManager::GetCamera(w.layerId), nullptr);
         // TearDown does not reset the cameras, so the row does it here.
         CCameraManager::ResetAll();
     }},
    {"Debug_Pick (Other 59)", "the interpreter stopped at a break",
     [](EngineCallbackSites& w) {
         w.keeper = w.SkeletonKeeper();
         w.On(kKeeperAnimationEvent, [&w](CInstance*, CInstance*) { ++w.events; });
         g_DebugLink.lastMouseHeld = false;
         // Held now while lastMouseHeld is false looks like a button just pressed, which is what
         // makes the pick do its work. Both are global and are put back in the check.
         g_IOState.buttons[0].held[0] = 1;
     },
     [](EngineCallbackSites&) { Debug_Pick(); },
     [](EngineCallbackSites& w) {
         g_IOState.buttons[0].held[0] = 0;
         g_DebugLink.lastMouseHeld = false;
         EXPECT_EQ(w.events, 0) << "a pick runs no script";
         // SkeletonKeeper posed frame 0 and then moved the image index to 29. A pick that posed
         // the skeleton would have moved lastFrame on and passed both event keys.
         EXPECT_EQ(w.keeper->GetSkeletonInstance()->lastFrame, 0) << "the skeleton keeps its last pose";
     }},
    {"draw_sprite (a struct argument's valueOf)", "the sprite's record",
     [](EngineCallbackSites& w) { w.sprite = WrappingSprite(); },
     [](EngineCallbackSites& w) {
         const int32_t sprite = w.sprite;
         RValue subimage = StructWithValueOf([sprite] { Sprite_Delete(sprite); });
         CallBuiltin("draw_sprite", {testvalues::Real(sprite), subimage, testvalues::Real(0), testvalues::Real(0)});
     },
     [](EngineCallbackSites& w) {
         EXPECT_FALSE(Sprite_Exists(w.sprite));
         // Deleted sprite records are let go here rather than in Sprite_Delete, which lets a draw
         // that is under way finish with the record it holds.
         Sprite_ReleaseDeleted(); // the frame's end
     }},
};

// The one test body for the whole table. A new case needs only a new row, unless it calls
// built-ins that SetUp does not register.
TEST_P(EngineCallbackSites, StopsCleanlyOrGoesOnWithWhatIsLeft) {
    const EngineSiteRow& row = GetParam();
    SCOPED_TRACE(std::string(row.site) + " holding " + row.held);
    // A fatal assertion inside a row's lambda leaves only that lambda, so the later steps still
    // run. They should tolerate whatever a failed set-up leaves behind.
    row.setUp(*this);
    row.run(*this);
    row.check(*this);
}

// Test names may hold only letters, digits and underscores, so other characters are dropped and
// the index keeps names unique. The two rows for "skeleton_find_slot (Other 58)" become
// skeletonfindslotOther58_3 and skeletonfindslotOther58_4.
std::string RowName(const ::testing::TestParamInfo<EngineSiteRow>& info) {
    std::string name;
    // The cast below is needed because isalnum is undefined for negative values, which a plain
    // char can have.
    for (const char* c = info.param.site; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name + "_" + std::to_string(info.index);
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EngineSiteRow. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const EngineSiteRow& row, std::ostream* out) {
    *out << row.site << " holding " << row.held;
}

INSTANTIATE_TEST_SUITE_P(Rows, EngineCallbackSites, ::testing::ValuesIn(kRows), RowName);

} // namespace engine_sites
