// Every kind of event the engine dispatches, each with a handler that runs script code the dispatch must
// survive. The game is a data file made with the writer: one object per event kind (a row), whose event
// is a native function of this test bound through a link record of its own, and scripts for the
// callbacks (time-line moments, sequence moments, time sources). A run makes two instances of the row's
// object, each with a sprite of its own, a path and a time line, raises the event, and the handler then
// does one thing in turn: makes an instance of its own object, destroys itself and the other instance,
// deletes the sprite it draws with its path and time line, goes to another room, restarts the room, or
// raises the same event again where a built-in can (event_perform, a precise collision test inside a
// collision event, a posted asynchronous result). Where a sequence plays, the handler also destroys the
// sequence's layer, and the sequence itself where a script made it: the rows whose instances a
// sequence's instance track makes play a sequence made by script for each run.
//
// What a run must show: the dispatch ends (each run under the 2 s watchdog of hostile_sweep_watchdog.h);
// the instances it hands to an event are live, and were not made during the walk that hands them out;
// no instance runs its Destroy or Clean Up twice; and nothing the handler freed is touched (the address
// sanitizer of the test build).
#include "datawin/header_chunks.h"
#include "datawin/list_chunks.h"
#include "datawin/object_chunk.h"
#include "datawin/room_chunk.h"
#include "datawin/sequence_chunks.h"
#include "datawin/writer.h"
#include "game/game_world.h"
#include "game/hostile_sweep_watchdog.h"
#include "input/gesture/gesture_events.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/run_pending.h"
#include "loader/game_link.h"
#include "platform/window/window.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runner/window/window_proc.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/builtin_variables.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/objects/sequence_values.h"
#include "sequence/playback/sequence_instance.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence.h"
#include "sequence/tracks/sequence_track.h"
#include "sequence/tracks/track_keys.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_source.h"
#include "sprite/sprite_table.h"
#include "support/builtin_by_name.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using testvalues::Held;
using testvalues::Real;

constexpr int32_t kRoomWidth = 128, kRoomHeight = 96;
constexpr int32_t kArena = 0, kElsewhere = 1, kPhysicsRoom = 2, kViewsRoom = 3, kSequenceRoom = 4;
// Where the mouse waits, over no instance.
constexpr int32_t kMouseAwayX = 120, kMouseAwayY = 90;
// Where it stands over both instances of a run.
constexpr int32_t kMouseOverX = 48, kMouseOverY = 48;
constexpr int32_t kKeyA = 65;
constexpr int32_t kSpriteSize = 16;
// A handler makes at most this many instances a run, and posts at most this many results again, so that
// a dispatch that keeps handing out what its handlers made fails its check instead of running on.
constexpr int32_t kMakeLimit = 4;
// The first id of the instances the rooms place.
constexpr int32_t kFirstPlacedId = 100001;

// The code table: entry n < kTriggerCode is the event of row n's object; then the Step event that raises
// the user event, an event that does nothing, the scripts of the callbacks, and the scripts of a
// sequence's event methods, one a method (by the method's index in the sequence's event list).
constexpr int32_t kTriggerCode = 96, kIdleCode = 97, kTimeLineCode = 98, kMomentCode = 99,
                  kTimeSourceCode = 100, kSequenceMethodCode = 101;
constexpr int32_t kSequenceMethods = 8;
// The Create event of a Pre-Create row's object, which looks at the instance it is handed.
constexpr int32_t kCreateCheckCode = kSequenceMethodCode + kSequenceMethods;
// The script the instances' layer runs before (or after) its contents in every draw pass.
constexpr int32_t kLayerScriptCode = kCreateCheckCode + 1;
// The Step event that makes and moves the run's sequence element, and the Create event that prepares
// an instance a sequence makes when its object's event is another.
constexpr int32_t kElementStepCode = kLayerScriptCode + 1, kActorCreateCode = kElementStepCode + 1;
constexpr int32_t kCodeCount = kActorCreateCode + 1;
// An object index that names no object.
constexpr int32_t kNoObject = 999;

enum class Act { Create, Destroy, Free, GoTo, Restart, Raise, DropLayer, DropSequence };
constexpr Act kActs[] = {Act::Create,  Act::Destroy, Act::Free,      Act::GoTo,
                         Act::Restart, Act::Raise,   Act::DropLayer, Act::DropSequence};

const char* ActName(Act act) {
    switch (act) {
    case Act::Create:
        return "makes an instance of its object";
    case Act::Destroy:
        return "destroys itself and the other instance";
    case Act::Free:
        return "deletes its sprite, path and time line";
    case Act::GoTo:
        return "goes to another room";
    case Act::Restart:
        return "restarts the room";
    case Act::Raise:
        return "raises its event again";
    case Act::DropLayer:
        return "destroys the layer of the sequence";
    case Act::DropSequence:
        return "destroys the sequence";
    }
    return "";
}

class HostileEventHandlers;

// How a row's code is reached: as its object's event, as one of the callbacks, as the event method of
// the sequence that plays on the instances' layer, or as that layer's begin or end script.
enum class Source { Event, TimeLine, Moment, TimeSource, SequenceMethod, LayerBegin, LayerEnd };

// Traits of a row.
enum : uint32_t {
    kWalked = 1,     // a walk hands the instances out: one made during it must wait for the next
    kPersistent = 2, // the row's object is persistent
    kSkeleton = 4,   // the instances show a skeleton sprite, posed just before its event keys
    kPlaced = 8,     // the room of the trigger places two instances of the row's object
    kPhysics = 16,   // the instances have bodies in the physics room
    kUserEvent = 32, // the object's Step event raises the row's event (User 0)
    kPathEnds = 64,  // the path ends within a step
    kSequence = 128, // a sequence plays on the instances' layer
    kNoRaise = 256,  // no built-in raises the row's event or callback
    // The object's Animation Event (Other 59) runs the handler too: the dispatch's own precise test of
    // the skeleton fires it before the row's event.
    kPosedByTest = 512,
    kHidden = 1024,  // the instances are not drawn, so that nothing but the dispatch poses a skeleton
    kTracked = 2048, // the object has a Collision event (with no object), so the collision phase boxes it
    // The sequence that plays on the instances' layer makes the first instance: an instance track of the
    // row's object (a text track follows it, which its drawing reaches after the instance's).
    kActor = 4096,
    // The sequence's element is made and moved in a Step event, so that its first update, which makes
    // its instances, comes at its draw.
    kStepMade = 8192,
    // The sequence's instance is the run's only instance of the row's object.
    kActorOnly = 16384,
    // The room the trigger goes to places the sequence: its create method runs at the room's start.
    kPlacedSequence = 32768,
};

struct EventRow {
    const char* name;
    int32_t type, subtype;
    uint32_t traits;
    Source source;
    int32_t room;
    float x, y; // where the first instance stands; the second stands 4 pixels to its right
    // Runs what raises the event (within the watchdog's time).
    std::function<void(HostileEventHandlers&)> fire;
    // What each instance of the row needs besides its sprite, path and time line, or null.
    std::function<void(HostileEventHandlers&, CInstance*)> prepare = nullptr;
};

// One run: the row, the handler's act, and what the handler saw.
struct RunState {
    int32_t row = -1;
    Act act = Act::Create;
    bool armed = false;
    int32_t a = -1, b = -1;
    int32_t sprite = -1, path = -1, timeLine = -1, element = -1, timeSource = -1;
    int32_t sequence = -1; // the sequence the run's element plays
    int32_t runs = 0, made = 0, posted = 0, depth = 0;
    bool raised = false;
    bool raising = false;              // inside the handler's own event_perform
    std::map<int32_t, int64_t> madeAt; // instance id: the frame a handler made it in
    std::map<int32_t, int32_t> ends;   // instance id: its Destroy or Clean Up runs
    std::vector<std::string> faults;
};

RunState g_run;
HostileEventHandlers* g_world = nullptr;

const std::vector<EventRow>& Rows();

CInstance* AsInstance(QXObjectBase* object) {
    return object != nullptr && object->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(object)
                                                                           : nullptr;
}

CInstance* LiveInstance(int32_t id) {
    CInstance* instance = id >= 0 ? InstanceMap_Find(id) : nullptr;
    return instance != nullptr && instance->IsLive() ? instance : nullptr;
}

// A fault of the dispatch, with the stack that shows which walk it is.
void DispatchFault(const std::string& text) {
    g_run.faults.push_back(text);
    std::fprintf(stderr, "%s, from:\n", text.c_str());
    __sanitizer_print_stack_trace();
}

// A built-in called as game code calls it, with self and other; a script error is a fault of the run.
Held Invoke(const char* name, QXObjectBase* self, std::vector<RValue> args = {}) {
    Held result;
    const std::string error = testvalues::ErrorOf([&] {
        BuiltinByName(name)(result.get(), self, self, static_cast<int32_t>(args.size()), args.data());
    });
    if (!error.empty()) g_run.faults.push_back(std::string(name) + "() raised \"" + error + "\"");
    return result;
}

double InvokeNumber(const char* name, QXObjectBase* self, std::vector<RValue> args = {}) {
    Held result = Invoke(name, self, std::move(args));
    return RValue_ToReal(result.get());
}

bool Exists(const char* query, int32_t id) {
    return id >= 0 && RValue_ToBool(Invoke(query, nullptr, {Real(id)}).get());
}

// Sets the global built-in variable (lives, health) as game code sets it.
void SetBuiltin(const char* name, double value) {
    const int32_t id = Variable_BuiltIn_Find(name);
    ASSERT_GE(id, 0) << name;
    RValue number = Real(value);
    const std::string error =
        testvalues::ErrorOf([&] { g_BuiltinVariables[id].setter(nullptr, ARRAY_INDEX_NONE, &number); });
    if (!error.empty()) g_run.faults.push_back(std::string(name) + " raised \"" + error + "\"");
}

// Whether the sequence element is still in the current room.
bool SequenceExists(int32_t element) {
    const CLayerElement* found =
        element >= 0 ? CLayerManager::GetElementFromID(Run_GetCurrentRoom(), element) : nullptr;
    return found != nullptr && found->kind == LAYER_ELEMENT_SEQUENCE;
}

class HostileEventHandlers : public GameInSaveArea {
  public:
    void SetUp() override {
        GameInSaveArea::SetUp();
        g_world = this;
        g_run = RunState{};
    }
    void TearDown() override {
        GameInSaveArea::TearDown();
        std::filesystem::remove(m_file);
        g_world = nullptr;
    }

    // --- what the rows' triggers use ---
    void Frames(int32_t n) { driver.Frames(n); }
    void Press(int32_t x, int32_t y) {
        driver.MoveMouse(x, y);
        Frames(1);
        driver.Press();
        Frames(1);
        driver.Release();
        Frames(1);
    }
    void Mouse(int32_t x, int32_t y) { driver.MoveMouse(x, y); }
    void Key() {
        driver.PressKey(kKeyA);
        Frames(1);
        driver.ReleaseKey(kKeyA);
        Frames(1);
    }
    void Wheel() {
        WindowEvent event;
        event.kind = WindowEventKind::MouseWheel;
        event.wheel = 1;
        Window_Proc(event);
        Frames(1);
    }
    void Go(int32_t room) {
        Invoke("room_goto", nullptr, {Real(room)});
        Frames(1);
    }

    // Makes the row's instance at (x, y) with what the row needs; its id.
    int32_t Make(float x, float y, QXObjectBase* self = nullptr) {
        const int32_t object = g_run.row;
        const int32_t id = RValue_ToInt32(
            Invoke("instance_create_depth", self, {Real(x), Real(y), Real(0), Real(object)}).get());
        if (CInstance* instance = LiveInstance(id)) Prepare(instance);
        return id;
    }

    // The run's sprite, path and time line on the instance, and the row's own needs.
    void Prepare(CInstance* instance) {
        const EventRow& row = Rows()[static_cast<size_t>(g_run.row)];
        const Held sprite = Held::Text("sprite_index");
        Invoke("variable_instance_set", nullptr, {Real(instance->id), *sprite.get(), Real(g_run.sprite)});
        Invoke("path_start", instance,
               {Real(g_run.path), Real((row.traits & kPathEnds) ? 8 : 0), Real(0), Real(0)});
        const Held timeLine = Held::Text("timeline_index");
        Invoke("variable_instance_set", nullptr, {Real(instance->id), *timeLine.get(), Real(g_run.timeLine)});
        const Held running = Held::Text("timeline_running");
        Invoke("variable_instance_set", nullptr, {Real(instance->id), *running.get(), Real(1)});
        if (row.traits & (kPosedByTest | kHidden)) {
            // Not drawn, so that the dispatch's own test is the first pose of the frame.
            const Held visible = Held::Text("visible");
            Invoke("variable_instance_set", nullptr, {Real(instance->id), *visible.get(), Real(0)});
        }
        if (row.traits & kSkeleton) {
            // Posed at frame 0 of "walk" and shown at frame 29: the next pose passes both event keys.
            if (CSkeletonInstance* record = instance->GetSkeletonInstance()) {
                record->SetAnimation("walk", true, nullptr);
                record->Update(0, 0, 0, 1, 1, 0, nullptr, nullptr);
                instance->image_index = 29;
            }
        }
        if (row.traits & kPhysics) {
            const double fixture = InvokeNumber("physics_fixture_create", nullptr);
            Invoke("physics_fixture_set_box_shape", nullptr, {Real(fixture), Real(8), Real(8)});
            Invoke("physics_fixture_set_density", nullptr, {Real(fixture), Real(1)});
            Invoke("physics_fixture_bind", nullptr, {Real(fixture), Real(instance->id)});
            Invoke("physics_fixture_delete", nullptr, {Real(fixture)});
        }
        if (row.prepare) row.prepare(*this, instance);
    }

    // The handler of every row.
    void OnEvent(int32_t code, QXObjectBase* selfObject, QXObjectBase* otherObject);
    // The Step event of the user-event row.
    void OnTrigger(CInstance* self);
    // The Create event of a Pre-Create row's object.
    void OnCreateAfterPreCreate(CInstance* self);
    // The Step event that makes the run's sequence element.
    void OnElementStep(CInstance* self);
    // The Create event of an instance a sequence makes.
    void OnActorCreate(CInstance* self);

  protected:
    void StartGame();
    void RunRow(int32_t row, Act act);

  private:
    // Checks what the walk handed to the handler before it runs.
    void CheckHanded(const EventRow& row, CInstance* self);
    void Do(const EventRow& row, CInstance* self, CInstance* other);
    void Raise(const EventRow& row, CInstance* self, CInstance* other);
    // Makes the run's sprite, path and time line.
    void MakeResources(const EventRow& row);
    void FreeResources();
    void Enter(int32_t room);

    std::string m_file;
};

// --- the game's code ---

template <int N> void HandlerEventBody(CInstance* self, CInstance* other) {
    if (g_world == nullptr) return;
    if constexpr (N == kTriggerCode)
        g_world->OnTrigger(self);
    else if constexpr (N == kCreateCheckCode)
        g_world->OnCreateAfterPreCreate(self);
    else if constexpr (N == kElementStepCode)
        g_world->OnElementStep(self);
    else if constexpr (N == kActorCreateCode)
        g_world->OnActorCreate(self);
    else
        g_world->OnEvent(N, self, other);
}

template <int N> void HandlerScriptBody(QXObjectBase* self, QXObjectBase* other, RValue*, int32_t, RValue**) {
    if (g_world != nullptr) g_world->OnEvent(N, self, other);
}

template <int... N>
std::array<GameFunctionEntry, sizeof...(N)> MakeCodeTable(std::integer_sequence<int, N...>) {
    return {GameFunctionEntry{"sweep_event", {&HandlerEventBody<N>}, nullptr}...};
}

std::string SequenceMethodScript(int32_t method) {
    return "sweep_sequence_method" + std::to_string(method);
}

template <size_t Count, int... M>
void SequenceMethodEntries(std::array<GameFunctionEntry, Count>& entries, std::integer_sequence<int, M...>) {
    // The names live as long as the table.
    static const std::array<std::string, sizeof...(M)> names = {("kvl_Script_" + SequenceMethodScript(M))...};
    ((entries[kSequenceMethodCode + M] = {names[M].c_str(), {nullptr}, nullptr},
      entries[kSequenceMethodCode + M].script = &HandlerScriptBody<kSequenceMethodCode + M>),
     ...);
}

const std::array<GameFunctionEntry, kCodeCount>& CodeTable() {
    static const auto table = [] {
        auto entries = MakeCodeTable(std::make_integer_sequence<int, kCodeCount>());
        entries[kTimeLineCode] = {"kvl_Script_sweep_timeline", {nullptr}, nullptr};
        entries[kTimeLineCode].script = &HandlerScriptBody<kTimeLineCode>;
        entries[kMomentCode] = {"kvl_Script_sweep_moment", {nullptr}, nullptr};
        entries[kMomentCode].script = &HandlerScriptBody<kMomentCode>;
        entries[kTimeSourceCode] = {"kvl_Script_sweep_time_source", {nullptr}, nullptr};
        entries[kTimeSourceCode].script = &HandlerScriptBody<kTimeSourceCode>;
        entries[kLayerScriptCode] = {"kvl_Script_sweep_layer_script", {nullptr}, nullptr};
        entries[kLayerScriptCode].script = &HandlerScriptBody<kLayerScriptCode>;
        SequenceMethodEntries(entries, std::make_integer_sequence<int, kSequenceMethods>());
        return entries;
    }();
    return table;
}

bool FillLinkRecord(GameLinkRecord* record) {
    record->functionTable = CodeTable().data();
    record->functionCount = kCodeCount;
    return true;
}

// --- the rows ---

void OneFrame(HostileEventHandlers& w) {
    w.Frames(1);
}
void TwoFrames(HostileEventHandlers& w) {
    w.Frames(2);
}
void MakeFirst(HostileEventHandlers& w) {
    g_run.a = w.Make(40, 40);
    w.Frames(1);
}
void CopySecond(HostileEventHandlers& w) {
    g_run.a = RValue_ToInt32(Invoke("instance_copy", LiveInstance(g_run.b), {Real(1)}).get());
    w.Frames(1);
}
// An instance of the first row's object changes into the row's object.
void ChangeInto(HostileEventHandlers& w) {
    g_run.a = RValue_ToInt32(
        Invoke("instance_create_depth", nullptr, {Real(40), Real(40), Real(0), Real(0)}).get());
    Invoke("instance_change", LiveInstance(g_run.a), {Real(g_run.row), Real(1)});
    w.Frames(1);
}
void DestroyObject(HostileEventHandlers& w) {
    Invoke("instance_destroy", nullptr, {Real(g_run.row)});
    w.Frames(1);
}
void DestroyObjectWithoutEvent(HostileEventHandlers& w) {
    Invoke("instance_destroy", nullptr, {Real(g_run.row), Real(0)});
    w.Frames(1);
}
void GoElsewhere(HostileEventHandlers& w) {
    w.Go(kElsewhere);
}
void RestartGame(HostileEventHandlers& w) {
    Invoke("game_restart", nullptr);
    w.Frames(2);
}
void KeyA(HostileEventHandlers& w) {
    w.Key();
}
void ClickOver(HostileEventHandlers& w) {
    w.Press(kMouseOverX, kMouseOverY);
}
void ClickAway(HostileEventHandlers& w) {
    w.Press(kMouseAwayX, kMouseAwayY);
}
void TapOver(HostileEventHandlers& w) {
    w.Press(kMouseOverX, kMouseOverY);
    w.Frames(1);
}
void HoverOver(HostileEventHandlers& w) {
    w.Mouse(kMouseOverX, kMouseOverY);
    w.Frames(1);
}
void EnterOver(HostileEventHandlers& w) {
    w.Frames(1);
    w.Mouse(kMouseOverX, kMouseOverY);
    w.Frames(1);
}
void LeaveOver(HostileEventHandlers& w) {
    w.Mouse(kMouseOverX, kMouseOverY);
    w.Frames(1);
    w.Mouse(kMouseAwayX, kMouseAwayY);
    w.Frames(1);
}
void WheelUp(HostileEventHandlers& w) {
    w.Wheel();
}
void LivesGone(HostileEventHandlers& w) {
    SetBuiltin("lives", 1);
    SetBuiltin("lives", 0);
    w.Frames(1);
}
void HealthGone(HostileEventHandlers& w) {
    SetBuiltin("health", 1);
    SetBuiltin("health", 0);
    w.Frames(1);
}
void PostAsync(HostileEventHandlers& w) {
    const double map = InvokeNumber("ds_map_create", nullptr);
    Invoke("event_perform_async", LiveInstance(g_run.a), {Real(75), Real(map)});
    w.Frames(1);
}

void DestroyElement(HostileEventHandlers& w) {
    Invoke("layer_sequence_destroy", nullptr, {Real(g_run.element)});
    w.Frames(1);
}
void GoToTheSequence(HostileEventHandlers& w) {
    w.Go(kSequenceRoom);
}

const std::vector<EventRow>& Rows() {
    static const std::vector<EventRow> rows = {
        {"Create (instance_create_depth)", 0, 0, 0, Source::Event, kArena, 40, 40, MakeFirst},
        {"Create (the room's creation order)", 0, 0, kWalked | kPlaced, Source::Event, kArena, 40, 40,
         GoElsewhere},
        {"Pre-Create (instance_create_depth)", 14, 0, 0, Source::Event, kArena, 40, 40, MakeFirst},
        {"Create (a sequence's instance track)", 0, 0, kSequence | kActor, Source::Event, kArena, 40, 40,
         OneFrame},
        {"Pre-Create (a sequence's instance track)", 14, 0, kSequence | kActor, Source::Event, kArena, 40, 40,
         OneFrame},
        {"Create (a sequence's instance track, first updated at its draw)", 0, 0,
         kSequence | kActor | kStepMade, Source::Event, kArena, 40, 40, OneFrame},
        {"Pre-Create (instance_copy)", 14, 0, 0, Source::Event, kArena, 40, 40, CopySecond},
        {"Pre-Create (instance_change)", 14, 0, 0, Source::Event, kArena, 40, 40, ChangeInto},
        {"Pre-Create (the room's creation order)", 14, 0, kWalked | kPlaced, Source::Event, kArena, 40, 40,
         GoElsewhere},
        {"Destroy (instance_destroy of the object)", 1, 0, kWalked, Source::Event, kArena, 40, 40,
         DestroyObject},
        {"Clean Up (instance_destroy of the object)", 12, 0, kWalked, Source::Event, kArena, 40, 40,
         DestroyObject},
        {"Clean Up (instance_destroy without the Destroy event)", 12, 0, kWalked, Source::Event, kArena, 40,
         40, DestroyObjectWithoutEvent},
        {"Clean Up (the room's end)", 12, 0, kWalked, Source::Event, kArena, 40, 40, GoElsewhere},
        {"Clean Up (a persistent instance at the game's end)", 12, 0, kWalked | kPersistent, Source::Event,
         kArena, 40, 40, RestartGame},
        {"Begin Step", 3, 1, kWalked, Source::Event, kArena, 40, 40, OneFrame},
        {"Step", 3, 0, kWalked, Source::Event, kArena, 40, 40, OneFrame},
        {"End Step", 3, 2, kWalked, Source::Event, kArena, 40, 40, OneFrame},
        {"Alarm 0", 2, 0, kWalked, Source::Event, kArena, 40, 40, OneFrame,
         [](HostileEventHandlers&, CInstance* instance) { instance->alarm[0] = 1; }},
        {"Time-line moment", 100000, 0, kWalked | kNoRaise, Source::TimeLine, kArena, 40, 40, OneFrame},
        {"Collision with its own object", 4, -1, kWalked, Source::Event, kArena, 40, 40, OneFrame},
        {"Keyboard A", 5, kKeyA, kWalked, Source::Event, kArena, 40, 40, KeyA},
        {"Key Press A", 9, kKeyA, kWalked, Source::Event, kArena, 40, 40, KeyA},
        {"Key Release A", 10, kKeyA, kWalked, Source::Event, kArena, 40, 40, KeyA},
        {"Left Button", 6, 0, kWalked, Source::Event, kArena, 40, 40, ClickOver},
        {"Left Pressed", 6, 4, kWalked, Source::Event, kArena, 40, 40, ClickOver},
        {"Left Released", 6, 7, kWalked, Source::Event, kArena, 40, 40, ClickOver},
        {"No Button", 6, 3, kWalked, Source::Event, kArena, 40, 40, HoverOver},
        {"Glob Left Button", 6, 50, kWalked, Source::Event, kArena, 40, 40, ClickAway},
        {"Glob Left Pressed", 6, 53, kWalked, Source::Event, kArena, 40, 40, ClickAway},
        {"Glob Left Released", 6, 56, kWalked, Source::Event, kArena, 40, 40, ClickAway},
        {"Mouse Enter", 6, 10, kWalked, Source::Event, kArena, 40, 40, EnterOver},
        {"Mouse Leave", 6, 11, kWalked, Source::Event, kArena, 40, 40, LeaveOver},
        {"Mouse Wheel Up", 6, 60, kWalked, Source::Event, kArena, 40, 40, WheelUp},
        {"Tap", 13, Gesture_EventSubtype(GESTURE_TAP, false), kWalked, Source::Event, kArena, 40, 40,
         TapOver},
        {"Global Tap", 13, Gesture_EventSubtype(GESTURE_TAP, true), kWalked, Source::Event, kArena, 40, 40,
         TapOver},
        {"Outside Room", 7, 0, kWalked, Source::Event, kArena, -100, 40, OneFrame},
        {"Intersect Boundary", 7, 1, kWalked, Source::Event, kArena, -8, 40, OneFrame},
        {"Game Start", 7, 2, kWalked | kPlaced, Source::Event, kArena, 40, 40, RestartGame},
        {"Game End", 7, 3, kWalked, Source::Event, kArena, 40, 40, RestartGame},
        {"Room Start (a persistent instance carried in)", 7, 4, kWalked | kPersistent, Source::Event, kArena,
         40, 40, GoElsewhere},
        {"Room End", 7, 5, kWalked, Source::Event, kArena, 40, 40, GoElsewhere},
        {"No More Lives (lives set to 0)", 7, 6, kWalked, Source::Event, kArena, 40, 40, LivesGone},
        {"No More Health (health set to 0)", 7, 9, kWalked, Source::Event, kArena, 40, 40, HealthGone},
        {"Animation End", 7, 7, kWalked, Source::Event, kArena, 40, 40, TwoFrames},
        {"End Of Path", 7, 8, kWalked | kPathEnds, Source::Event, kArena, 40, 40, OneFrame},
        {"End Of Path (a room with a physics world)", 7, 8, kWalked | kPathEnds, Source::Event, kPhysicsRoom,
         40, 40, OneFrame},
        {"User Defined 0 (event_user in Step)", 7, 10, kWalked | kUserEvent, Source::Event, kArena, 40, 40,
         OneFrame},
        {"Outside View 0", 7, 40, kWalked, Source::Event, kViewsRoom, 100, 40, OneFrame},
        {"Boundary View 0", 7, 50, kWalked, Source::Event, kViewsRoom, 56, 40, OneFrame},
        {"Animation Update", 7, 58, kSkeleton, Source::Event, kArena, 40, 40, TwoFrames},
        {"Animation Event", 7, 59, kSkeleton, Source::Event, kArena, 40, 40, TwoFrames},
        {"Animation Event (the collision phase refreshes the box)", 7, 59,
         kWalked | kSkeleton | kHidden | kTracked, Source::Event, kArena, 40, 40, OneFrame},
        {"Async System (event_perform_async)", 7, 75, kWalked, Source::Event, kArena, 40, 40, PostAsync},
        {"Broadcast Message", 7, 76, kWalked | kSequence, Source::Event, kArena, 40, 40, TwoFrames},
        {"Sequence moment", -1, 0, kSequence | kNoRaise, Source::Moment, kArena, 40, 40, TwoFrames},
        {"Time source callback", -1, 0, kNoRaise, Source::TimeSource, kArena, 40, 40, TwoFrames},
        {"Draw", 8, 0, kWalked, Source::Event, kArena, 40, 40, OneFrame},
        {"Draw GUI", 8, 64, kWalked, Source::Event, kArena, 40, 40, OneFrame},
        {"Draw Begin", 8, 72, kWalked, Source::Event, kArena, 40, 40, OneFrame},
        {"Draw End", 8, 73, kWalked, Source::Event, kArena, 40, 40, OneFrame},
        {"Draw GUI Begin", 8, 74, kWalked, Source::Event, kArena, 40, 40, OneFrame},
        {"Draw GUI End", 8, 75, kWalked, Source::Event, kArena, 40, 40, OneFrame},
        {"Pre-Draw", 8, 76, kWalked, Source::Event, kArena, 40, 40, OneFrame},
        {"Post-Draw", 8, 77, kWalked, Source::Event, kArena, 40, 40, OneFrame},
        // Instances a sequence draws, whose events run inside the drawing of its tracks.
        {"Draw (an instance a sequence draws)", 8, 0, kWalked | kSequence | kActor | kActorOnly,
         Source::Event, kArena, 40, 40, OneFrame},
        {"Animation Event (an instance a sequence draws)", 7, 59, kSkeleton | kSequence | kActor | kActorOnly,
         Source::Event, kArena, 40, 40, TwoFrames},
        // The dispatch's own test of a skeleton's shape poses it, and its Animation Event runs first.
        {"Mouse Enter (the point test poses a skeleton)", 6, 10, kWalked | kSkeleton | kPosedByTest,
         Source::Event, kArena, 40, 40, EnterOver},
        {"Outside Room (the box of a skeleton is posed)", 7, 0, kWalked | kSkeleton | kPosedByTest,
         Source::Event, kArena, -100, 40, OneFrame},
        {"Intersect Boundary (the box of a skeleton is posed)", 7, 1, kWalked | kSkeleton | kPosedByTest,
         Source::Event, kArena, -8, 40, OneFrame},
        {"Collision (the shape test poses a skeleton)", 4, -1, kWalked | kSkeleton | kPosedByTest,
         Source::Event, kArena, 40, 40, OneFrame},
        {"Physics collision with its own object", 4, -1, kWalked | kPhysics, Source::Event, kPhysicsRoom, 40,
         40, TwoFrames},
        // The scripts of the instances' layer, run around its contents in each draw pass.
        {"Layer begin script", 8, 0, kNoRaise, Source::LayerBegin, kArena, 40, 40, OneFrame},
        {"Layer end script", 8, 0, kNoRaise, Source::LayerEnd, kArena, 40, 40, OneFrame},
        // The event methods of the sequence that plays on the instances' layer, with the sequence
        // instance as self.
        {"Sequence event_create (the room's start)", 0, 0, kSequence | kNoRaise | kPlacedSequence,
         Source::SequenceMethod, kArena, 40, 40, GoToTheSequence},
        {"Sequence event_destroy (layer_sequence_destroy)", 1, 0, kSequence | kNoRaise,
         Source::SequenceMethod, kArena, 40, 40, DestroyElement},
        {"Sequence event_clean_up (layer_sequence_destroy)", 12, 0, kSequence | kNoRaise,
         Source::SequenceMethod, kArena, 40, 40, DestroyElement},
        {"Sequence event_clean_up (the room's end)", 12, 0, kSequence | kNoRaise, Source::SequenceMethod,
         kArena, 40, 40, GoElsewhere},
        {"Sequence event_step", 3, 0, kSequence | kNoRaise, Source::SequenceMethod, kArena, 40, 40, OneFrame},
        {"Sequence event_async_system", 7, 75, kSequence, Source::SequenceMethod, kArena, 40, 40, PostAsync},
        {"Sequence event_broadcast_message", 7, 76, kSequence | kNoRaise, Source::SequenceMethod, kArena, 40,
         40, TwoFrames},
    };
    return rows;
}

int32_t RowCount() {
    return static_cast<int32_t>(Rows().size());
}

// The sequence the row's element plays: the sweep's own, the one with event methods, or the run's with
// the row's instance track.
int32_t RowSequence(const EventRow& row) {
    if (row.source == Source::SequenceMethod) return 1;
    return (row.traits & kActor) ? g_run.sequence : 0;
}

// Whether the handler's act applies to the row: the sequence's layer is destroyed where a sequence plays,
// the sequence where a script made it.
bool Applies(const EventRow& row, Act act) {
    if (act == Act::DropLayer) return (row.traits & kSequence) != 0;
    if (act == Act::DropSequence) return (row.traits & kActor) != 0;
    return true;
}

// A track with one key at frame 0, over the length.
CSequenceBaseTrack* OneKeyTrack(int32_t type, CTrackKeyBase* key, float length) {
    CSequenceBaseTrack* track = Track_New(type);
    key->channel = 0;
    KeyChannelMap* map = KeyChannelMap_New();
    map->Insert(0, key);
    track->store->AddKeyframe(0, length, false, map);
    return track;
}

// A sequence made as a script makes it: an instance track of the object, then a text track; its index.
int32_t MakeActorSequence(int32_t object) {
    CSequence* sequence = CSequenceManager::NewSequence();
    if (sequence == nullptr) return -1;
    sequence->length = 60;
    auto* text = static_cast<CTextTrackKey*>(Key_New(TRACK_TEXT));
    text->text = Sequence_CopyText("x");
    auto* actor = static_cast<CInstanceTrackKey*>(Key_New(TRACK_INSTANCE));
    actor->objectIndex = object;
    // Each added at the front: the instance track comes first.
    sequence->tracks.Add(sequence, OneKeyTrack(TRACK_TEXT, text, 60));
    sequence->tracks.Add(sequence, OneKeyTrack(TRACK_INSTANCE, actor, 60));
    return sequence->index;
}

// The element of the current room that plays the sequence instance, or -1.
int32_t ElementOf(const QXObjectBase* instance) {
    CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr || instance == nullptr || instance->objectKind != OBJECT_KIND_SEQUENCE_INSTANCE)
        return -1;
    const int32_t index = static_cast<const CSequenceInstance*>(instance)->index;
    for (const int32_t id : room->sequenceElementIds) {
        const CLayerElement* element = CLayerManager::GetElementFromID(room, id);
        if (element != nullptr && element->kind == LAYER_ELEMENT_SEQUENCE &&
            static_cast<const CSequenceLayerElement*>(element)->instanceIndex == index)
            return id;
    }
    return -1;
}

// The index of a sequence row's event method in a sequence's event list.
int32_t SequenceMethod(const EventRow& row) {
    switch (row.type) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 12:
        return 2;
    case 3:
        return 3 + row.subtype;
    default:
        return row.subtype == 75 ? 6 : 7;
    }
}

// The event of row n's object: a collision row collides with its own object.
ObjectEventInfo RowEvent(int32_t n) {
    const EventRow& row = Rows()[static_cast<size_t>(n)];
    return {row.type, row.type == 4 ? n : row.subtype, n};
}

// The ids the rooms give the instances they place: two per placing row, in row order.
int32_t PlacedId(int32_t row, int32_t k) {
    int32_t at = kFirstPlacedId;
    for (int32_t n = 0; n < row; ++n)
        if (Rows()[static_cast<size_t>(n)].traits & kPlaced) at += 2;
    return at + k;
}

RoomInfo SweepRoom(const char* name) {
    RoomInfo room;
    room.name = name;
    room.width = kRoomWidth;
    room.height = kRoomHeight;
    room.speed = 60;
    room.version = 2;
    RoomLayerInfo layer;
    layer.name = "Instances";
    layer.id = 1;
    room.layers = {layer};
    return room;
}

void Place(RoomInfo* room, int32_t row) {
    for (int32_t k = 0; k < 2; ++k) {
        RoomInstanceInfo placed;
        placed.objectIndex = row;
        placed.id = PlacedId(row, k);
        placed.x = 40 + 4 * k;
        placed.y = 40;
        room->instances.push_back(placed);
        room->layers[0].instances.push_back(placed.id);
    }
}

std::vector<uint8_t> SweepGame() {
    CDataWinWriter w;
    GeneralHeaderInfo header;
    header.gameName = "Sweep";
    header.width = kRoomWidth;
    header.height = kRoomHeight;
    header.roomOrder = {kArena, kElsewhere, kPhysicsRoom, kViewsRoom, kSequenceRoom};
    header.lastInstanceId = 100100;
    DataWin_WriteGeneralHeader(w, header);

    std::vector<ObjectInfo> objects;
    for (int32_t n = 0; n < RowCount(); ++n) {
        const EventRow& row = Rows()[static_cast<size_t>(n)];
        ObjectInfo object;
        object.name = "obj_row" + std::to_string(n);
        object.persistent = (row.traits & kPersistent) != 0;
        object.physics = (row.traits & kPhysics) != 0;
        if (row.source == Source::Event) object.events.push_back(RowEvent(n));
        if (row.traits & kUserEvent) object.events.push_back({3, 0, kTriggerCode});
        if (row.traits & kPosedByTest) object.events.push_back({7, 59, n});
        if (row.traits & kTracked) object.events.push_back({4, kNoObject, kIdleCode});
        if (row.type == 14) object.events.push_back({0, 0, kCreateCheckCode});
        if (row.traits & kStepMade) object.events.push_back({3, 0, kElementStepCode});
        if (row.traits & kActorOnly) object.events.push_back({0, 0, kActorCreateCode});
        objects.push_back(object);
    }
    DataWin_WriteObjects(w, objects, header.bytecodeVersion);
    std::vector<ScriptInfo> scripts = {{"sweep_timeline", kTimeLineCode},
                                       {"sweep_moment", kMomentCode},
                                       {"sweep_time_source", kTimeSourceCode},
                                       {"sweep_layer_script", kLayerScriptCode}};
    for (int32_t method = 0; method < kSequenceMethods; ++method)
        scripts.push_back({SequenceMethodScript(method), kSequenceMethodCode + method});
    DataWin_WriteScripts(w, scripts);

    // A sequence whose first frame holds a moment and a broadcast message.
    SequenceInfo sequence;
    sequence.name = "seq_sweep";
    SequenceKeyframeInfo moment;
    moment.length = 1;
    SequenceKeyInfo momentKey;
    momentKey.text = "sweep_moment";
    moment.channels = {momentKey};
    sequence.momentKeyframes = {moment};
    SequenceKeyframeInfo message;
    message.length = 1;
    SequenceKeyInfo messageKey;
    messageKey.events = {"sweep"};
    message.channels = {messageKey};
    sequence.messageKeyframes = {message};
    // The same with an event method for each event a row raises, but no moment.
    SequenceInfo methods = sequence;
    methods.name = "seq_methods";
    methods.momentKeyframes.clear();
    for (int32_t n = 0; n < RowCount(); ++n) {
        const EventRow& row = Rows()[static_cast<size_t>(n)];
        if (row.source == Source::SequenceMethod)
            methods.events.emplace_back(SequenceMethod(row), SequenceMethodScript(SequenceMethod(row)));
    }
    DataWin_WriteSequences(w, {sequence, methods});

    RoomInfo arena = SweepRoom("rm_arena"), elsewhere = SweepRoom("rm_elsewhere");
    RoomInfo physics = SweepRoom("rm_physics"), views = SweepRoom("rm_views");
    // The room whose assets layer places the sequence with event methods.
    RoomInfo placing = SweepRoom("rm_sequence");
    RoomLayerInfo assets;
    assets.name = "Assets";
    assets.id = 2;
    assets.type = ROOM_LAYER_ASSETS;
    RoomAssetInfo placed;
    placed.name = "placed";
    placed.index = 1;
    assets.sequences = {placed};
    placing.layers.push_back(assets);
    for (int32_t n = 0; n < RowCount(); ++n) {
        const EventRow& row = Rows()[static_cast<size_t>(n)];
        if (!(row.traits & kPlaced)) continue;
        // Placed instances are made where the trigger leads: the game's first room for its start.
        Place(row.type == 7 && row.subtype == 2 ? &arena : &elsewhere, n);
    }
    physics.physics = true;
    physics.gravityY = 0;
    views.flags = 1;
    RoomViewInfo view;
    view.visible = true;
    view.wview = kRoomWidth / 2;
    view.hview = kRoomHeight;
    view.wport = kRoomWidth;
    view.hport = kRoomHeight;
    views.views = {view};
    DataWin_WriteRooms(w, {arena, elsewhere, physics, views, placing}, header.bytecodeVersion);
    return w.Finish();
}

// --- the handler ---

void HostileEventHandlers::OnTrigger(CInstance* self) {
    if (!g_run.armed || self == nullptr || self->object_index != g_run.row) return;
    const EventRow& row = Rows()[static_cast<size_t>(g_run.row)];
    if (g_run.depth == 0) CheckHanded(row, self);
    Invoke("event_user", self, {Real(0)});
}

void HostileEventHandlers::OnElementStep(CInstance* self) {
    if (!g_run.armed || self->object_index != g_run.row || g_run.element >= 0) return;
    const Held layer = Held::Text("Instances");
    g_run.element = static_cast<int32_t>(InvokeNumber(
        "layer_sequence_create", nullptr, {*layer.get(), Real(0), Real(0), Real(g_run.sequence)}));
    // Moved in the same step: the element is first updated at its draw.
    Invoke("layer_sequence_x", nullptr, {Real(g_run.element), Real(0)});
}

void HostileEventHandlers::OnActorCreate(CInstance* self) {
    if (!g_run.armed || self->object_index != g_run.row) return;
    if (g_run.a < 0) g_run.a = self->id;
    if (self->sprite_index < 0) Prepare(self);
}

void HostileEventHandlers::OnCreateAfterPreCreate(CInstance* self) {
    if (g_run.armed && self->object_index == g_run.row && (self->flags & (INSTANCE_DEAD | INSTANCE_MARKED)))
        DispatchFault("instance " + std::to_string(self->id) +
                      " ran its Create event after it was destroyed");
}

void HostileEventHandlers::OnEvent(int32_t code, QXObjectBase* selfObject, QXObjectBase* otherObject) {
    if (!g_run.armed) return;
    const EventRow& row = Rows()[static_cast<size_t>(g_run.row)];
    const int32_t rowCode = row.source == Source::TimeLine         ? kTimeLineCode
                            : row.source == Source::Moment         ? kMomentCode
                            : row.source == Source::TimeSource     ? kTimeSourceCode
                            : row.source == Source::SequenceMethod ? kSequenceMethodCode + SequenceMethod(row)
                            : row.source == Source::LayerBegin || row.source == Source::LayerEnd
                                ? kLayerScriptCode
                                : g_run.row;
    if (code != rowCode) return;
    if ((row.traits & kPlacedSequence) && g_run.element < 0) g_run.element = ElementOf(selfObject);
    // A layer script's self is the layer's own script instance, which is in no room.
    const bool layerScript = row.source == Source::LayerBegin || row.source == Source::LayerEnd;
    CInstance* self = layerScript ? nullptr : AsInstance(selfObject);
    CInstance* other = layerScript ? nullptr : AsInstance(otherObject);
    ++g_run.runs;
    if (self != nullptr && !g_run.raising && (row.type == 1 || row.type == 12) && ++g_run.ends[self->id] > 1)
        DispatchFault("instance " + std::to_string(self->id) + " ran its " +
                      (row.type == 1 ? "Destroy" : "Clean Up") + " event again");
    if (g_run.depth == 0 && self != nullptr) CheckHanded(row, self);
    // Instances the room placed get what a run's instances have when they first run.
    if (self != nullptr && self->sprite_index < 0 && self->IsLive()) Prepare(self);
    ++g_run.depth;
    Do(row, self, other);
    --g_run.depth;
}

void HostileEventHandlers::CheckHanded(const EventRow& row, CInstance* self) {
    const bool ending = row.type == 1 || row.type == 12;
    const std::string which = "instance " + std::to_string(self->id);
    if (ending ? (self->flags & INSTANCE_DEAD) != 0 : !self->IsLive())
        DispatchFault("the dispatch handed " + which + ", which is not live (flags " +
                      std::to_string(self->flags) + ")");
    // An Animation Event comes from whatever poses the skeleton, not from the row's walk.
    const bool posed =
        (row.traits & kPosedByTest) && g_CurrentEvent.type == 7 && g_CurrentEvent.subtype == 59;
    const auto made = g_run.madeAt.find(self->id);
    if ((row.traits & kWalked) && !posed && made != g_run.madeAt.end() && made->second == Run_FrameNumber)
        DispatchFault("the dispatch handed " + which + ", which a handler made during it");
}

void HostileEventHandlers::Do(const EventRow& row, CInstance* self, CInstance* other) {
    // The instance the handler stands for: a callback's is the run's first.
    CInstance* holder = self != nullptr ? self : LiveInstance(g_run.a);
    switch (g_run.act) {
    case Act::Create: {
        if (g_run.made >= kMakeLimit || holder == nullptr) return;
        ++g_run.made;
        const int32_t id = Make(holder->x, holder->y, self);
        g_run.madeAt[id] = Run_FrameNumber;
        return;
    }
    case Act::Destroy: {
        const int32_t partner = self == nullptr || self->id == g_run.b ? g_run.a : g_run.b;
        if (self != nullptr) Invoke("instance_destroy", self);
        if (other != nullptr && other != self)
            Invoke("instance_destroy", self, {Real(other->id)});
        else if (partner >= 0)
            Invoke("instance_destroy", self, {Real(partner)});
        if (self == nullptr) Invoke("instance_destroy", nullptr, {Real(g_run.b)});
        if (row.source == Source::TimeSource)
            Invoke("time_source_destroy", nullptr, {Real(g_run.timeSource)});
        if ((row.traits & kSequence) && SequenceExists(g_run.element))
            Invoke("layer_sequence_destroy", nullptr, {Real(g_run.element)});
        return;
    }
    case Act::Free: {
        if (holder == nullptr) return;
        const int32_t path = holder->pathState != nullptr ? holder->pathState->path_index : -1;
        const int32_t timeLine = holder->pathState != nullptr ? holder->pathState->timeline_index : -1;
        if (Exists("sprite_exists", holder->sprite_index))
            Invoke("sprite_delete", self, {Real(holder->sprite_index)});
        if (Exists("path_exists", path)) Invoke("path_delete", self, {Real(path)});
        if (Exists("timeline_exists", timeLine)) Invoke("timeline_delete", self, {Real(timeLine)});
        return;
    }
    case Act::GoTo:
        Invoke("room_goto", self, {Real(Run_GetCurrentRoomIndex() == kArena ? kElsewhere : kArena)});
        return;
    case Act::Restart:
        Invoke("room_restart", self);
        return;
    case Act::Raise:
        Raise(row, self, other);
        return;
    case Act::DropLayer: {
        CLayer* layer = nullptr;
        if (SequenceExists(g_run.element))
            CLayerManager::GetElementFromID(Run_GetCurrentRoom(), g_run.element, &layer);
        if (layer != nullptr) Invoke("layer_destroy", self, {Real(layer->id)});
        return;
    }
    case Act::DropSequence:
        if (Exists("sequence_exists", g_run.sequence))
            Invoke("sequence_destroy", self, {Real(g_run.sequence)});
        return;
    }
}

void HostileEventHandlers::Raise(const EventRow& row, CInstance* self, CInstance* other) {
    if (row.type == 7 && row.subtype == 75) {
        // Posted again at each delivery: the phase must leave them to the next one.
        if (g_run.posted++ < kMakeLimit)
            Invoke("event_perform_async", self, {Real(75), Real(InvokeNumber("ds_map_create", nullptr))});
        return;
    }
    if (self == nullptr || (row.traits & kNoRaise) || g_run.raised) return;
    g_run.raised = true;
    g_run.raising = true;
    if (row.type == 4 || (row.traits & kSkeleton)) {
        // A precise test of self's shape, which poses a skeleton again.
        Invoke("place_meeting", self, {Real(self->x), Real(self->y), Real(self->object_index)});
        Invoke("instance_place", self, {Real(self->x), Real(self->y), Real(self->object_index)});
        Invoke("collision_point", self,
               {Real(self->x + 2), Real(self->y + 2), Real(self->object_index), Real(1), Real(0)});
    }
    const int32_t subtype =
        row.type == 4 && other != nullptr ? other->object_index : RowEvent(g_run.row).subtype;
    Invoke("event_perform", self, {Real(row.type), Real(subtype)});
    g_run.raising = false;
}

// --- the runs ---

void HostileEventHandlers::StartGame() {
    const std::vector<uint8_t> bytes = SweepGame();
    m_file = (std::filesystem::temp_directory_path() / ("event_sweep_" + std::to_string(getpid()) + ".win"))
                 .string();
    std::ofstream(m_file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    driver.SetLinkRecord(FillLinkRecord);
    ASSERT_TRUE(driver.Start(m_file));
    driver.MoveMouse(kMouseAwayX, kMouseAwayY);
}

void HostileEventHandlers::Enter(int32_t room) {
    Invoke(Run_GetCurrentRoomIndex() == room ? "room_restart" : "room_goto", nullptr, {Real(room)});
    Frames(1);
}

void HostileEventHandlers::MakeResources(const EventRow& row) {
    if (row.traits & kSkeleton) {
        g_run.sprite = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Get(g_run.sprite);
        sprite->kind = SPRITE_SKELETON;
        sprite->skeleton = KitSkeletonSprite(nullptr);
        // A 64 x 64 box around the origin, which holds the skeleton's shape.
        sprite->width = sprite->height = 64;
        sprite->xOrigin = sprite->yOrigin = 32;
        sprite->bboxRight = sprite->bboxBottom = 63;
        sprite->frameCount = 1;
        sprite->playbackSpeed = 30;
        sprite->preciseFlag = 1;
    } else {
        const double surface =
            InvokeNumber("surface_create", nullptr, {Real(kSpriteSize), Real(kSpriteSize)});
        Invoke("surface_set_target", nullptr, {Real(surface)});
        Invoke("draw_clear_alpha", nullptr, {Real(0xFFFFFF), Real(1)});
        Invoke("surface_reset_target", nullptr);
        g_run.sprite =
            static_cast<int32_t>(InvokeNumber("sprite_create_from_surface", nullptr,
                                              {Real(surface), Real(0), Real(0), Real(kSpriteSize),
                                               Real(kSpriteSize), Real(0), Real(0), Real(0), Real(0)}));
        Invoke("sprite_collision_mask", nullptr,
               {Real(g_run.sprite), Real(0), Real(1), Real(0), Real(0), Real(kSpriteSize - 1),
                Real(kSpriteSize - 1), Real(0), Real(0)});
        Invoke("surface_free", nullptr, {Real(surface)});
    }
    g_run.path = static_cast<int32_t>(InvokeNumber("path_add", nullptr));
    Invoke("path_add_point", nullptr, {Real(g_run.path), Real(0), Real(0), Real(100)});
    Invoke("path_add_point", nullptr, {Real(g_run.path), Real(4), Real(0), Real(100)});
    g_run.timeLine = static_cast<int32_t>(InvokeNumber("timeline_add", nullptr));
    const Held script = Held::Text("sweep_timeline");
    const double scriptId = InvokeNumber("asset_get_index", nullptr, {*script.get()});
    // A moment far ahead keeps the time line running without running it.
    Invoke("timeline_moment_add_script", nullptr,
           {Real(g_run.timeLine), Real(row.source == Source::TimeLine ? 0 : 100000), Real(scriptId)});
}

void HostileEventHandlers::FreeResources() {
    if (Exists("sprite_exists", g_run.sprite)) Invoke("sprite_delete", nullptr, {Real(g_run.sprite)});
    if (Exists("path_exists", g_run.path)) Invoke("path_delete", nullptr, {Real(g_run.path)});
    if (Exists("timeline_exists", g_run.timeLine)) Invoke("timeline_delete", nullptr, {Real(g_run.timeLine)});
    if (Exists("time_source_exists", g_run.timeSource))
        Invoke("time_source_destroy", nullptr, {Real(g_run.timeSource)});
    if (SequenceExists(g_run.element)) Invoke("layer_sequence_destroy", nullptr, {Real(g_run.element)});
    if (Exists("sequence_exists", g_run.sequence))
        Invoke("sequence_destroy", nullptr, {Real(g_run.sequence)});
}

void HostileEventHandlers::RunRow(int32_t n, Act act) {
    const EventRow& row = Rows()[static_cast<size_t>(n)];
    char description[256];
    std::snprintf(description, sizeof description, "%s, whose handler %s", row.name, ActName(act));
    SCOPED_TRACE(description);
    std::printf("event-run %s\n", description);
    std::fflush(stdout);
    g_SweepCall.Begin(description, SweepWatchdog::kCallSeconds);
    Enter(row.room);
    g_run = RunState{};
    g_run.row = n;
    g_run.act = act;
    MakeResources(row);
    if (row.traits & kActor) g_run.sequence = MakeActorSequence(n);
    if (row.traits & kPlaced) {
        g_run.a = PlacedId(n, 0);
        g_run.b = PlacedId(n, 1);
    } else if (row.traits & kActorOnly) {
        // The sequence makes the run's instance.
    } else if (row.type != 0 && row.type != 14) {
        g_run.a = Make(row.x, row.y);
        g_run.b = Make(row.x + 4, row.y);
    } else {
        // The first instance of a creation row is made by its trigger.
        g_run.b = Make(row.x + 4, row.y);
    }
    if ((row.traits & kSequence) && !(row.traits & (kStepMade | kPlacedSequence))) {
        const Held layer = Held::Text("Instances");
        const double sequence = RowSequence(row);
        g_run.element = static_cast<int32_t>(
            InvokeNumber("layer_sequence_create", nullptr, {*layer.get(), Real(0), Real(0), Real(sequence)}));
    }
    if (row.source == Source::TimeSource) {
        const Held script = Held::Text("sweep_time_source");
        Held callback = Invoke("method", nullptr,
                               {testvalues::Make(RVK_UNDEFINED),
                                Real(InvokeNumber("asset_get_index", nullptr, {*script.get()}))});
        g_run.timeSource = static_cast<int32_t>(InvokeNumber("time_source_create", nullptr,
                                                             {
                                                                 Real(1),
                                                                 Real(1),
                                                                 Real(1),
                                                                 *callback.get(),
                                                             }));
        Invoke("time_source_start", nullptr, {Real(g_run.timeSource)});
    }
    if (row.source == Source::LayerBegin || row.source == Source::LayerEnd) {
        const Held layer = Held::Text("Instances"), script = Held::Text("sweep_layer_script");
        Invoke(row.source == Source::LayerBegin ? "layer_script_begin" : "layer_script_end", nullptr,
               {*layer.get(), Real(InvokeNumber("asset_get_index", nullptr, {*script.get()}))});
    }
    EXPECT_TRUE(g_run.faults.empty()) << "the run's set-up: " << g_run.faults.front();
    g_run.faults.clear();
    g_run.armed = true;
    row.fire(*this);
    g_run.armed = false;
    g_SweepCall.Finish();
    EXPECT_GE(g_run.runs, 1) << "the event was not raised";
    for (const std::string& fault : g_run.faults)
        ADD_FAILURE() << fault;
    // Persistent instances would follow the next runs.
    if (row.traits & kPersistent) Invoke("instance_destroy", nullptr, {Real(n)});
    FreeResources();
    driver.MoveMouse(kMouseAwayX, kMouseAwayY);
}

} // namespace

TEST_F(HostileEventHandlers, EveryEventSurvivesItsHandler) {
    ASSERT_LT(RowCount(), kTriggerCode) << "a row's object event needs an entry of the code table";
    GAME_START(StartGame());
    SweepWatchdog watchdog;
    for (int32_t n = 0; n < RowCount(); ++n)
        for (Act act : kActs)
            if (Applies(Rows()[static_cast<size_t>(n)], act)) RunRow(n, act);
}
