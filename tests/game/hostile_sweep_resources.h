// What the hostile-values sweep keeps open while it calls the built-ins: resources of every kind a
// built-in can reach, each made by built-ins as a game makes them, and the script code that destroys
// them all (SweepResources::DestroyAll), which the sweep's destroying values run from inside a
// conversion. Self and other are live instances on the sweep's own layer, with physics bodies and a
// joint between them. A resource is found again by id and made again only when it is gone, so that a
// call that destroyed nothing costs a look at each. A resource's key names its id in the pool of the
// working calls (hostile_sweep_pool.h). Main thread only.
#pragma once

#include "audio/audio_system.h"
#include "audio/recording/recording.h"
#include "game/game_objects.h"
#include "gfx/vertex/vertex_buffer.h"
#include "gfx/vertex/vertex_format.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/instance_id_map.h"
#include "instance/motion_planning/mp_grid.h"
#include "io/ini_current.h"
#include "io/net/net_socket.h"
#include "physics/physics_fixture.h"
#include "physics/physics_joint.h"
#include "base/numbers/random.h"
#include "instance/collision/collision_queries.h"
#include "instance/instances/collision_tree.h"
#include "instance/saving/managed_mode.h"
#include "rollback/rollback_context.h"
#include "rollback/rollback_frame_step.h"
#include "room/camera/camera_manager.h"
#include "runner/run/run_frame.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/ref_array.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A built-in called by name with the sweep's self and other, as compiled script code calls it.
class SweepScript {
  public:
    // Raising: an error it raises fails the test.
    static testvalues::Held Use(const char* name, const std::vector<RValue>& args = {}) {
        testvalues::Held result;
        const std::string error = testvalues::ErrorOf([&] { Run(name, args, result.get()); });
        EXPECT_EQ(error, "") << name;
        return result;
    }
    // With errors muted, for code that may meet what is gone already: whether it raised none. The
    // caller's error state (muted or raising, an error seen) is put back whatever happens.
    static bool Quiet(const char* name, const std::vector<RValue>& args = {},
                      testvalues::Held* result = nullptr) {
        testvalues::Held ignored;
        Muted muted;
        try {
            Run(name, args, result != nullptr ? result->get() : ignored.get());
        } catch (const QXKVLException&) {
            return false; // an exception the built-in raised itself
        }
        return !g_CodeErrorSeen;
    }
    // The number a built-in answered; -1 for an answer that is no number.
    static double Number(const testvalues::Held& value) {
        Muted muted;
        const double number = RValue_ToReal(value.get());
        return g_CodeErrorSeen ? -1 : number;
    }
    static RValue Text(const char* text, std::vector<testvalues::Held>& keep) {
        keep.push_back(testvalues::Held::Text(text));
        return *keep.back().get();
    }

    static CInstance* self;
    static CInstance* other;

  private:
    struct Muted {
        bool muted = g_CodeErrorsMuted, seen = g_CodeErrorSeen;
        Muted() {
            g_CodeErrorsMuted = true;
            g_CodeErrorSeen = false;
        }
        ~Muted() {
            g_CodeErrorsMuted = muted;
            g_CodeErrorSeen = seen;
        }
        Muted(const Muted&) = delete;
        Muted& operator=(const Muted&) = delete;
    };

    // The built-in's index, the table's search by name made once for each name seen last at that
    // address (the sweep and the fuzz target call a few built-ins between every two calls).
    static int32_t IdOf(const char* name) {
        // No request of the heap: it is called inside calls whose heap refuses.
        struct Slot {
            const char* name;
            int32_t id;
        };
        static Slot s_slots[4096];
        const uint64_t address = reinterpret_cast<uintptr_t>(name);
        Slot& slot = s_slots[(address * 0x9E3779B97F4A7C15ull) >> 52];
        if (slot.name != name || slot.id < 0 || slot.id >= g_BuiltinFunctions.count ||
            std::strcmp(g_BuiltinFunctions.records[slot.id].name, name) != 0)
            slot = {name, Function_FindBuiltin(name)};
        return slot.id;
    }
    static void Run(const char* name, const std::vector<RValue>& args, RValue* result) {
        const int32_t id = IdOf(name);
        if (id < 0) {
            ADD_FAILURE() << "no built-in " << name;
            return;
        }
        std::vector<RValue> copy = args;
        g_BuiltinFunctions.records[id].function(result, self, other, static_cast<int32_t>(copy.size()),
                                                copy.data());
    }
};
inline CInstance* SweepScript::self = nullptr;
inline CInstance* SweepScript::other = nullptr;

// One kind of resource: whether it is there, how it is made and how a script destroys it (none for
// those the destroying conversion leaves open: they are there for the calls with the heap failing).
struct SweepResource {
    const char* name;
    std::function<bool()> exists;
    std::function<void()> make;
    std::function<void()> destroy;
    // The name the pool of working calls gives its id (hostile_sweep_pool.h), and the id as a value;
    // none for the resources that are only there to be reached.
    const char* key = nullptr;
    std::function<RValue()> value = nullptr;
};

class SweepResources {
  public:
    // The files and the clip the resources open; the local address an HTTP request is held at ("" for
    // none); the video clip's path ("" for none).
    struct Setup {
        std::string httpAddress;
        std::string answeringAddress; // where an HTTP request is answered at once ("" for none)
        std::string videoPath;
    };

    explicit SweepResources(Setup setup) : m_setup(std::move(setup)) {
        Define();
        KeepConnectTimeout();
    }
    SweepResources(const SweepResources&) = delete;
    SweepResources& operator=(const SweepResources&) = delete;

    // Writes the binary file the resources open (a few bytes) and the skeleton's files: its JSON, its
    // atlas and the atlas's page.
    static void PrepareFiles() {
        std::vector<testvalues::Held> keep;
        const double binary = Made("file_bin_open", {SweepScript::Text(kBinaryFile, keep), Real(1)});
        for (double byte : {1, 2, 3, 4})
            SweepScript::Use("file_bin_write_byte", {Real(binary), Real(byte)});
        SweepScript::Use("file_bin_close", {Real(binary)});
        for (const auto& [name, text] : {std::pair{kSkeletonFile, kSkeletonJson}, std::pair{kAtlasFile, kAtlasText}}) {
            const double file = Made("file_text_open_write", {SweepScript::Text(name, keep)});
            SweepScript::Use("file_text_write_string", {Real(file), SweepScript::Text(text, keep)});
            SweepScript::Use("file_text_close", {Real(file)});
        }
        const double page = Made("surface_create", {Real(16), Real(16)});
        SweepScript::Use("surface_save", {Real(page), SweepScript::Text(kAtlasPage, keep)});
        SweepScript::Use("surface_free", {Real(page)});
    }

    // Makes whatever is gone, in order (a layer before its elements, a buffer before its sound); light
    // after a destroying conversion, where what is cheaper to open serves.
    void RemakeGone(bool light = false) {
        m_light = light;
        // The sweep's layer and elements belong to the current room, whatever target room a call set.
        SweepScript::Quiet("layer_reset_target_room");
        // The calls that make them run without a self or other that is gone.
        SweepScript::self = Live(m_selfId) ? InstanceMap_Find(m_selfId) : nullptr;
        SweepScript::other = Live(m_otherId) ? InstanceMap_Find(m_otherId) : nullptr;
        for (SweepResource& resource : m_resources)
            if (!resource.exists()) resource.make();
        SweepScript::self = InstanceMap_Find(m_selfId);
        SweepScript::other = InstanceMap_Find(m_otherId);
    }
    // The names of the resources that are gone, for a report.
    std::string Gone() const {
        std::string names;
        for (const SweepResource& resource : m_resources)
            if (!resource.exists()) names += std::string(names.empty() ? "" : ", ") + resource.name;
        return names;
    }

    // Destroys every resource, then every layer of the room with all that is on it, the way script code
    // does: each call with its errors caught, since a built-in the caller runs may have destroyed some
    // already.
    void DestroyAll() {
        for (SweepResource& resource : m_resources)
            if (resource.destroy) resource.destroy();
        testvalues::Held layers;
        SweepScript::Quiet("layer_get_all", {}, &layers);
        if (RValue_GetKind(layers.get()) != RVK_ARRAY || layers->arr == nullptr) return;
        std::vector<double> ids;
        for (int32_t i = 0; i < layers->arr->length; ++i)
            ids.push_back(RValue_ToReal(&layers->arr->items[i]));
        for (double id : ids)
            SweepScript::Quiet("layer_destroy", {testvalues::Real(id)});
    }

    // The id of the resource of that key as a value (a bare copy, not the caller's to release); false for
    // a key no resource has.
    bool ValueOf(const std::string& key, RValue* value) const {
        for (const SweepResource& resource : m_resources)
            if (resource.key != nullptr && key == resource.key) {
                *value = resource.value();
                return true;
            }
        return false;
    }
    // The keys of the resources, in the order they are made.
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (const SweepResource& resource : m_resources)
            if (resource.key != nullptr) keys.emplace_back(resource.key);
        return keys;
    }
    // Destroys the resource of that key (when scripts can) and makes what is gone, so that it is as
    // first made: a call that works on it finds it the same each time.
    void Refresh(const std::string& key) {
        if (IsRollbackKey(key)) m_rollbackNamed = key;
        for (SweepResource& resource : m_resources)
            if (resource.key != nullptr && key == resource.key && resource.destroy) {
                resource.destroy();
                RemakeGone(m_light);
                return;
            }
    }

    // Ends the rollback session a call left, whoever made it (the pool for a call that names it, or the
    // call itself), and the settings a session would start with (manual start, player preferences), as
    // a relaunched game does: the engine leaves managed mode and the frame is its own again, so that the
    // calls after it run as in a game without a session.
    void AfterCall() {
        m_rollbackNamed.clear();
        KeepConnectTimeout();
        const RollbackContext& rollback = Rollback_Context();
        if (rollback.sessionCreated || rollback.session || rollback.manualStart || rollback.usePlayerPrefs)
            EndRollback();
    }
    // Ends any rollback session and puts the rollback context back as the process started with it.
    static void EndRollback() {
        Rollback_ResetSession();
        Rollback_Context() = RollbackContext{};
        Instance_SetManagedMode(false);
        Run_IncludeManagedInstances();
        g_RandomSeedReadOnly = false;
        Collision_RollbackActive = false;
        Run_SetFrameHook(nullptr);
    }

    // Makes what is gone when a resource of these keys is gone: a look at each of them alone.
    void RemakeGoneOf(const std::vector<std::string>& keys) {
        for (const std::string& key : keys)
            if (IsRollbackKey(key)) m_rollbackNamed = key;
        for (const SweepResource& resource : m_resources)
            if (resource.key != nullptr && std::find(keys.begin(), keys.end(), resource.key) != keys.end() &&
                !resource.exists()) {
                RemakeGone(m_light);
                return;
            }
    }

    const std::string& AnsweringAddress() const { return m_setup.answeringAddress; }
    int32_t SelfId() const { return m_selfId; }
    double PathId() const { return *m_path; }
    int32_t OtherId() const { return m_otherId; }

    // The scale of the room's physics world (metres a pixel) the bodies are made at.
    static constexpr double kPhysicsScale = 0.1;

  private:
    static constexpr const char* kRollbackKey = "rollback";
    // The keys of the rollback session and states, each made only for a call that names it.
    static bool IsRollbackKey(const std::string& key) { return key.rfind(kRollbackKey, 0) == 0; }
    // The connect time-out of the sweep's calls. A blocking connect waits up to the time-out for the
    // connection and again for each handshake step; the port of a huge number is 65535, where any
    // process of the machine may listen without serving (another sweep or fuzz run), so the default
    // 50 s would outlast the watchdog. Three steps of this fit its 2 s.
    static constexpr int32_t kConnectTimeoutMs = 200;

    // Sets the connect time-out back when a call changed it (network_set_config option 0).
    static void KeepConnectTimeout() {
        if (Network_ConnectSettings().timeoutMs != kConnectTimeoutMs)
            SweepScript::Quiet("network_set_config", {Real(0), Real(kConnectTimeoutMs)});
    }

    static constexpr const char* kIniFile = "hostile_sweep.ini";
    static constexpr const char* kBinaryFile = "hostile_sweep.bin";
    // The skeleton of self's sprite: its bone, slot, attachment, skin, event and animation are all named
    // as the pool's text ("sweep"), so that a call given that text finds each.
    static constexpr const char* kSkeletonFile = "hostile_sweep_skeleton.json";
    // Loaded by a path with a folder: a skeleton path without one names no file.
    static constexpr const char* kSkeletonPath = "./hostile_sweep_skeleton.json";
    static constexpr const char* kAtlasFile = "hostile_sweep_skeleton.atlas";
    static constexpr const char* kAtlasPage = "hostile_sweep_skeleton.png";
    static constexpr const char* kAtlasText =
        "\nhostile_sweep_skeleton.png\nsize: 16,16\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
        "sweep\n  rotate: false\n  xy: 0, 0\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n  index: -1\n";
    static constexpr const char* kSkeletonJson = R"({
  "skeleton": {"width": 32, "height": 32},
  "bones": [{"name": "root"}, {"name": "sweep", "parent": "root", "x": 4, "length": 8}],
  "slots": [{"name": "sweep", "bone": "sweep", "attachment": "sweep"},
            {"name": "box", "bone": "root", "attachment": "box"}],
  "skins": [
    {"name": "default", "attachments": {
      "sweep": {"sweep": {"width": 16, "height": 16}},
      "box": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [-8, -8, 8, -8, 8, 8, -8, 8]}}}},
    {"name": "sweep", "attachments": {"sweep": {"sweep": {"width": 8, "height": 8}}}}
  ],
  "events": {"sweep": {"int": 1, "string": "sweep"}},
  "animations": {
    "sweep": {"bones": {"sweep": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}},
              "events": [{"time": 0.5, "name": "sweep"}]}
  }
})";
    // File handles run from 1 to 31, for text and binary files each.
    static constexpr int32_t kFileHandles = 32;

    static RValue Real(double x) { return testvalues::Real(x); }
    static bool Answers(const char* name, std::vector<RValue> args) {
        testvalues::Held result;
        return SweepScript::Quiet(name, args, &result) && RValue_ToBool(result.get());
    }
    // Whether a built-in given the id runs without an error: for kinds with no exists built-in.
    static bool Takes(const char* name, std::vector<RValue> args) { return SweepScript::Quiet(name, args); }
    static double Made(const char* name, std::vector<RValue> args = {}) {
        return SweepScript::Number(SweepScript::Use(name, args));
    }
    // Opens a file with a built-in: when every handle is taken (calls of the sweep leave files open), the
    // files that are not among ours are closed first.
    static double OpenFile(const char* open, const std::vector<RValue>& args, const char* close,
                           const std::vector<double>& ours) {
        testvalues::Held opened;
        if (SweepScript::Quiet(open, args, &opened) && RValue_ToReal(opened.get()) > 0)
            return RValue_ToReal(opened.get());
        for (int32_t handle = 1; handle < kFileHandles; ++handle)
            if (std::find(ours.begin(), ours.end(), handle) == ours.end())
                SweepScript::Quiet(close, {Real(handle)});
        return Made(open, args);
    }
    static bool Live(int32_t id) {
        CInstance* instance = id >= 0 ? InstanceMap_Find(id) : nullptr;
        return instance != nullptr && (instance->flags & (INSTANCE_DEAD | INSTANCE_DESTROY_STARTED)) == 0;
    }
    // A new instance of an object without events on the sweep's layer, with a sprite, so that masks,
    // frames and drawing have something to work on; made active again when a call deactivated it.
    int32_t MakeInstance(float x) {
        const double id =
            Made("instance_create_layer", {Real(x), Real(300), Real(m_layer), Real(OBJ_SCREENSHOT)});
        std::vector<testvalues::Held> keep;
        SweepScript::Use("variable_instance_set",
                         {Real(id), SweepScript::Text("sprite_index", keep), Real(0)});
        return static_cast<int32_t>(id);
    }
    void Activate(int32_t id) {
        CInstance* instance = InstanceMap_Find(id);
        if (instance != nullptr && (instance->flags & INSTANCE_DEACTIVATED))
            SweepScript::Use("instance_activate_all");
    }

    // An element kind of the sweep's layer: exists as (layer, element).
    void Element(const char* name, const char* key, const char* exists, std::function<double()> make,
                 const char* destroy) {
        double* id = New();
        m_resources.push_back({name,
                               [=, this] {
                                   return Answers(exists, {Real(m_layer), Real(*id)});
                               },
                               [=] { *id = make(); }, [=] { SweepScript::Quiet(destroy, {Real(*id)}); }});
        Key(key, id);
    }
    double* New() {
        m_ids.push_back(std::make_unique<double>(-1));
        return m_ids.back().get();
    }
    // Gives the resource defined last its key in the pool, with the id as a number.
    void Key(const char* key, const double* id) {
        m_resources.back().key = key;
        m_resources.back().value = [id] { return Real(*id); };
    }

    // Stores the value in a global variable too, so that the collector sees it live whatever the calls do.
    static void Keep(const char* global, const testvalues::Held& value) {
        std::vector<testvalues::Held> keep;
        SweepScript::Use("variable_global_set", {SweepScript::Text(global, keep), *value.get()});
    }

    void Define();
    // The resources in the states some built-ins need (hostile_sweep_resources_reach_a.h).
    void DefineStates();
    // The resources of hostile_sweep_resources_reach_b.h, made after these.
    void DefineMore();
    // The records the script library's further calls need (hostile_sweep_resources_reach_lib.h).
    void DefineLibrary();
    // The engine built-ins' resources (hostile_sweep_resources_reach_eng.h), made after these.
    void DefineEngineStates();
    // The server, port and socket of the connect built-ins (hostile_sweep_resources_reach_room.h).
    void DefineRoomStates();
    // The script values of hostile_sweep_resources_reach_script.h, made after these.
    void DefineScriptValues();
    // The rollback states of hostile_sweep_resources_reach_rollback.h, made after these.
    void DefineRollbackStates();
    // Activation changes pending and a curve's named channel (hostile_sweep_resources_reach_more.h).
    void DefineFurtherStates();
    // A TCP socket, not connected, under the key (hostile_sweep_resources_reach_eng.h).
    void DefineTcpSocket(const char* description, const char* key);
    // Sets a member of a struct as script code does (a sequence object's member runs its setter).
    static void SetMember(const testvalues::Held& object, const char* name, const RValue& value) {
        std::vector<testvalues::Held> keep;
        SweepScript::Use("variable_struct_set", {*object.get(), SweepScript::Text(name, keep), value});
    }
    static testvalues::Held ArrayOf(const std::vector<RValue>& values) {
        testvalues::Held array = SweepScript::Use("array_create", {Real(0)});
        for (const RValue& value : values)
            SweepScript::Use("array_push", {*array.get(), value});
        return array;
    }
    void MakeSequence() {
        m_sequence = SweepScript::Use("sequence_create");
        Keep("hostile_sweep_sequence", m_sequence);
        SetMember(m_sequence, "length", Real(60));
        // graphic, audio, real, colour, bool, string, instance, text, particle; a sprite-frames track
        // and a sequence track are left out: the one keys the sprite and the other would nest the
        // sequence in itself.
        std::vector<testvalues::Held> tracks;
        std::vector<RValue> trackValues;
        for (double type : {1, 2, 3, 4, 5, 6, 14, 17, 18}) {
            testvalues::Held track = SweepScript::Use("sequence_track_new", {Real(type)});
            testvalues::Held keyframe = SweepScript::Use("sequence_keyframe_new", {Real(type)});
            testvalues::Held key = SweepScript::Use("sequence_keyframedata_new", {Real(type)});
            if (type == 1) SetMember(key, "spriteIndex", Real(0));
            if (type == 14) SetMember(key, "objectIndex", Real(OBJ_SCREENSHOT));
            SetMember(keyframe, "length", Real(30));
            SetMember(keyframe, "channels", *ArrayOf({*key.get()}).get());
            SetMember(track, "keyframes", *ArrayOf({*keyframe.get()}).get());
            trackValues.push_back(*track.get());
            tracks.push_back(std::move(track));
        }
        SetMember(m_sequence, "tracks", *ArrayOf(trackValues).get());
        m_track = std::move(tracks.front());
        Keep("hostile_sweep_track", m_track);
    }
    void MakeCurve() {
        m_curve = SweepScript::Use("animcurve_create");
        Keep("hostile_sweep_curve", m_curve);
        testvalues::Held channel = SweepScript::Use("animcurve_channel_new");
        std::vector<testvalues::Held> points;
        std::vector<RValue> pointValues;
        for (double x : {0, 1}) {
            points.push_back(SweepScript::Use("animcurve_point_new"));
            SetMember(points.back(), "posx", Real(x));
            SetMember(points.back(), "value", Real(x * 10));
            pointValues.push_back(*points.back().get());
        }
        SetMember(channel, "points", *ArrayOf(pointValues).get());
        SetMember(m_curve, "channels", *ArrayOf({*channel.get()}).get());
    }

    Setup m_setup;
    testvalues::Held m_sequence, m_track, m_curve, m_bus, m_taggedAsset, m_tag, m_effect;
    testvalues::Held m_library = testvalues::Held::Text("libepicgames.so");
    testvalues::Held m_libraryFunction = testvalues::Held::Text("StandIn_CallCount");
    double* m_path = nullptr;
    bool m_requested = false;
    bool m_light = false, m_iniFromFile = false;
    std::string m_rollbackNamed; // the rollback session or state the call under way names ("" none)
    std::vector<SweepResource> m_resources;
    std::vector<std::unique_ptr<double>> m_ids;
    double m_layer = -1;
    int32_t m_selfId = -1, m_otherId = -1;
};

inline void SweepResources::Define() {
    // The sweep's layer, which holds the element of each kind and the two instances.
    m_resources.push_back(
        {"the sweep's layer", [this] { return Answers("layer_exists", {Real(m_layer)}); },
         [this] {
             std::vector<testvalues::Held> keep;
             m_layer = Made("layer_create", {Real(-100), SweepScript::Text("hostile_sweep", keep)});
         },
         [this] { SweepScript::Quiet("layer_destroy", {Real(m_layer)}); }});
    Key("layer", &m_layer);
    for (int32_t* id : {&m_selfId, &m_otherId}) {
        const float x = id == &m_selfId ? 400 : 440;
        m_resources.push_back({id == &m_selfId ? "self" : "other",
                               [this, id] {
                                   if (!Live(*id)) return false;
                                   Activate(*id);
                                   return true;
                               },
                               [this, id, x] { *id = MakeInstance(x); },
                               [id] { SweepScript::Quiet("instance_destroy", {Real(*id)}); }});
        m_resources.back().key = id == &m_selfId ? "self" : "other";
        m_resources.back().value = [id] { return Real(*id); };
    }

    // Each ds kind with entries in it: numbers, and an array, which the collector sees through the
    // container's proxy.
    const auto ds = [this](const char* name, const char* key, double kind, const char* create,
                           const char* destroy, std::vector<RValue> createArgs, const char* fill) {
        double* id = New();
        m_resources.push_back({name,
                               [=] {
                                   return Answers("ds_exists", {Real(*id), Real(kind)});
                               },
                               [=] {
                                   *id = Made(create, createArgs);
                                   testvalues::Held array = SweepScript::Use("array_create", {Real(2), Real(1)});
                                   if (fill == nullptr) {
                                       SweepScript::Use("ds_grid_set", {Real(*id), Real(1), Real(1), *array.get()});
                                       return;
                                   }
                                   SweepScript::Use(fill, {Real(*id), Real(1), Real(1)});
                                   // A priority queue orders by the second value: the array is the first.
                                   if (kind == 6)
                                       SweepScript::Use(fill, {Real(*id), *array.get(), Real(2)});
                                   else
                                       SweepScript::Use(fill, {Real(*id), Real(2), *array.get()});
                               },
                               [=] { SweepScript::Quiet(destroy, {Real(*id)}); }});
        Key(key, id);
    };
    ds("a ds list", "ds_list", 2, "ds_list_create", "ds_list_destroy", {}, "ds_list_add");
    ds("a ds map", "ds_map", 1, "ds_map_create", "ds_map_destroy", {}, "ds_map_add");
    ds("a ds queue", "ds_queue", 4, "ds_queue_create", "ds_queue_destroy", {}, "ds_queue_enqueue");
    ds("a ds stack", "ds_stack", 3, "ds_stack_create", "ds_stack_destroy", {}, "ds_stack_push");
    ds("a ds priority queue", "ds_priority", 6, "ds_priority_create", "ds_priority_destroy", {},
       "ds_priority_add");
    ds("a ds grid", "ds_grid", 5, "ds_grid_create", "ds_grid_destroy", {Real(4), Real(4)}, nullptr);

    double* buffer = New();
    m_resources.push_back({"a buffer", [=] { return Answers("buffer_exists", {Real(*buffer)}); },
                           [=] {
                               *buffer = Made("buffer_create", {Real(64), Real(1 /* grow */), Real(1)});
                           },
                           [=] { SweepScript::Quiet("buffer_delete", {Real(*buffer)}); }});
    Key("buffer", buffer);
    double* surface = New();
    m_resources.push_back({"a surface", [=] { return Answers("surface_exists", {Real(*surface)}); },
                           [=] {
                               *surface = Made("surface_create", {Real(16), Real(16)});
                           },
                           [=] { SweepScript::Quiet("surface_free", {Real(*surface)}); }});
    Key("surface", surface);
    double* format = New();
    m_resources.push_back(
        {"a vertex format",
         [=] { return *format >= 0 && VertexFormat_Find(static_cast<uint32_t>(*format)) != nullptr; },
         [=] {
             // A format a call began and left unfinished is ended first.
             SweepScript::Quiet("vertex_format_end");
             SweepScript::Use("vertex_format_begin");
             SweepScript::Use("vertex_format_add_position");
             SweepScript::Use("vertex_format_add_colour");
             *format = Made("vertex_format_end");
         },
         [=] { SweepScript::Quiet("vertex_format_delete", {Real(*format)}); }});
    Key("vertex_format", format);
    double* vertices = New();
    m_resources.push_back(
        {"a vertex buffer", [=] { return VertexBuffer_Get(static_cast<int32_t>(*vertices)) != nullptr; },
         [=] {
             *vertices = Made("vertex_create_buffer");
             SweepScript::Use("vertex_begin", {Real(*vertices), Real(*format)});
             for (int32_t i = 0; i < 3; ++i) {
                 SweepScript::Use("vertex_position", {Real(*vertices), Real(i * 8), Real(i * 4)});
                 SweepScript::Use("vertex_colour", {Real(*vertices), Real(0xFFFFFF), Real(1)});
             }
             SweepScript::Use("vertex_end", {Real(*vertices)});
         },
         [=] { SweepScript::Quiet("vertex_delete_buffer", {Real(*vertices)}); }});
    Key("vertex_buffer", vertices);

    // Particles: a system with an emitter and live particles of a type, and a system on the layer.
    double* type = New();
    m_resources.push_back({"a particle type", [=] { return Answers("part_type_exists", {Real(*type)}); },
                           [=] { *type = Made("part_type_create"); },
                           [=] { SweepScript::Quiet("part_type_destroy", {Real(*type)}); }});
    Key("part_type", type);
    double* system = New();
    m_resources.push_back({"a particle system",
                           [=] { return Answers("part_system_exists", {Real(*system)}); },
                           [=] {
                               *system = Made("part_system_create");
                               SweepScript::Use("part_particles_create",
                                                {Real(*system), Real(8), Real(8), Real(*type), Real(4)});
                           },
                           [=] { SweepScript::Quiet("part_system_destroy", {Real(*system)}); }});
    Key("part_system", system);
    double* emitter = New();
    m_resources.push_back({"a particle emitter",
                           [=] {
                               return Answers("part_emitter_exists", {Real(*system), Real(*emitter)});
                           },
                           [=] { *emitter = Made("part_emitter_create", {Real(*system)}); },
                           [=] {
                               SweepScript::Quiet("part_emitter_destroy", {Real(*system), Real(*emitter)});
                           }});
    Key("part_emitter", emitter);
    double* layered = New();
    m_resources.push_back({"a particle element",
                           [=] { return Answers("part_system_exists", {Real(*layered)}); },
                           [=, this] {
                               *layered = Made("part_system_create_layer", {Real(m_layer), Real(0)});
                           },
                           [=] { SweepScript::Quiet("part_system_destroy", {Real(*layered)}); }});
    Key("part_element", layered);

    double* path = New();
    m_resources.push_back(
        {"a path", [=] { return Answers("path_exists", {Real(*path)}); },
         [=] {
             *path = Made("path_add");
             SweepScript::Use("path_add_point", {Real(*path), Real(0), Real(0), Real(100)});
             SweepScript::Use("path_add_point", {Real(*path), Real(64), Real(64), Real(100)});
         },
         [=] { SweepScript::Quiet("path_delete", {Real(*path)}); }});
    Key("path", path);
    m_path = path;
    double* grid = New();
    m_resources.push_back(
        {"a motion-planning grid", [=] { return MPGrid_Get(static_cast<int32_t>(*grid)) != nullptr; },
         [=] {
             *grid = Made("mp_grid_create", {Real(0), Real(0), Real(8), Real(8), Real(16), Real(16)});
         },
         [=] { SweepScript::Quiet("mp_grid_destroy", {Real(*grid)}); }});
    Key("mp_grid", grid);
    // A ds grid of the motion-planning grid's size (8 x 8 cells), for the copy from one to the other.
    double* gridCells = New();
    m_resources.push_back({"a ds grid of the motion-planning grid's size",
                           [=] { return Answers("ds_exists", {Real(*gridCells), Real(5)}); },
                           [=] { *gridCells = Made("ds_grid_create", {Real(8), Real(8)}); },
                           [=] { SweepScript::Quiet("ds_grid_destroy", {Real(*gridCells)}); }});
    Key("mp_grid_cells", gridCells);

    // Physics: a fixture bound to self and to other (their bodies), and a joint between them.
    double* fixture = New();
    m_resources.push_back(
        {"a physics fixture",
         [=] { return CPhysicsFixture::Find(static_cast<int32_t>(*fixture)) != nullptr; },
         [=] {
             *fixture = Made("physics_fixture_create");
             SweepScript::Use("physics_fixture_set_box_shape", {Real(*fixture), Real(8), Real(8)});
             SweepScript::Use("physics_fixture_set_density", {Real(*fixture), Real(1)});
         },
         [=] { SweepScript::Quiet("physics_fixture_delete", {Real(*fixture)}); }});
    Key("fixture", fixture);
    for (int32_t* id : {&m_selfId, &m_otherId}) {
        double* bound = New();
        const auto self = &m_selfId;
        m_resources.push_back(
            {id == &m_selfId ? "self's physics body" : "other's physics body",
             [id] {
                 CInstance* instance = InstanceMap_Find(*id);
                 return instance != nullptr && instance->physicsObject != nullptr;
             },
             [=] {
                 // Everything a new body takes is put back as the body was first made from: the world's
                 // scale (a call may have made every place in metres too far for a body), the instance's
                 // place and angle (calls may have moved or turned it past where a body can be), and a
                 // definition of its own (calls may have changed the pool's fixture in every setting,
                 // its kinematic flag for good).
                 SweepScript::Use("physics_world_create", {Real(kPhysicsScale)});
                 std::vector<testvalues::Held> keep;
                 SweepScript::Use("variable_instance_set",
                                  {Real(*id), SweepScript::Text("x", keep), Real(id == self ? 400 : 440)});
                 SweepScript::Use("variable_instance_set",
                                  {Real(*id), SweepScript::Text("y", keep), Real(300)});
                 SweepScript::Use("variable_instance_set",
                                  {Real(*id), SweepScript::Text("image_angle", keep), Real(0)});
                 const double definition = Made("physics_fixture_create");
                 SweepScript::Use("physics_fixture_set_box_shape", {Real(definition), Real(8), Real(8)});
                 SweepScript::Use("physics_fixture_set_density", {Real(definition), Real(1)});
                 *bound = Made("physics_fixture_bind", {Real(definition), Real(*id)});
                 SweepScript::Use("physics_fixture_delete", {Real(definition)});
             },
             [=] {
                 SweepScript::Quiet("physics_remove_fixture", {Real(*id), Real(*bound)});
             }});
    }
    double* joint = New();
    m_resources.push_back(
        {"a physics joint", [=] { return PhysicsJoint::Find(static_cast<int32_t>(*joint)) != nullptr; },
         [=, this] {
             *joint = Made("physics_joint_distance_create", {Real(m_selfId), Real(m_otherId), Real(400),
                                                             Real(300), Real(440), Real(300), Real(0)});
         },
         [=] { SweepScript::Quiet("physics_joint_delete", {Real(*joint)}); }});
    Key("joint", joint);

    // A sequence with a track of each kind, each with a keyframe, and its instance on the layer; an
    // animation curve with a channel of two points.
    m_resources.push_back({"a sequence", [this] { return Answers("sequence_exists", {*m_sequence.get()}); },
                           [this] { MakeSequence(); },
                           [this] { SweepScript::Quiet("sequence_destroy", {*m_sequence.get()}); }});
    m_resources.back().key = "sequence";
    m_resources.back().value = [this] { return *m_sequence.get(); };
    // The graphic track: made with the sequence, there while it is.
    m_resources.push_back({"a sequence track", [] { return true; }, [] {}, nullptr});
    m_resources.back().key = "track";
    m_resources.back().value = [this] { return *m_track.get(); };
    m_resources.push_back({"an animation curve", [this] { return Answers("animcurve_exists", {*m_curve.get()}); },
                           [this] { MakeCurve(); },
                           [this] { SweepScript::Quiet("animcurve_destroy", {*m_curve.get()}); }});
    m_resources.back().key = "animcurve";
    m_resources.back().value = [this] { return *m_curve.get(); };
    Element(
        "a sequence element", "seq_element", "layer_sequence_exists",
        [this] {
            return Made("layer_sequence_create", {Real(m_layer), Real(0), Real(0), *m_sequence.get()});
        },
        "layer_sequence_destroy");
    Element(
        "a background element", "background_element", "layer_background_exists",
        [this] {
            return Made("layer_background_create", {Real(m_layer), Real(0)});
        },
        "layer_background_destroy");
    Element(
        "a sprite element", "sprite_element", "layer_sprite_exists",
        [this] {
            return Made("layer_sprite_create", {Real(m_layer), Real(0), Real(0), Real(0)});
        },
        "layer_sprite_destroy");
    Element(
        "a tile map element", "tilemap_element", "layer_tilemap_exists",
        [this] {
            return Made("layer_tilemap_create", {Real(m_layer), Real(0), Real(0), Real(0), Real(4), Real(4)});
        },
        "layer_tilemap_destroy");
    Element(
        "a tile element", "tile_element", "layer_tile_exists",
        [this] {
            return Made("layer_tile_create",
                        {Real(m_layer), Real(0), Real(0), Real(0), Real(0), Real(0), Real(8), Real(8)});
        },
        "layer_tile_destroy");

    // A time source whose callback answers without raising.
    double* source = New();
    m_resources.push_back({"a time source", [=] { return Answers("time_source_exists", {Real(*source)}); },
                           [=, this] {
                               testvalues::Held quiet =
                                   SweepScript::Use("method", {testvalues::Make(RVK_UNDEFINED),
                                                               Real(Function_FindBuiltin("gc_is_enabled"))});
                               Keep("hostile_sweep_callback", quiet);
                               *source = Made("time_source_create", {Real(1 /* game */), Real(1),
                                                                     Real(1 /* frames */), *quiet.get()});
                           },
                           [=] { SweepScript::Quiet("time_source_destroy", {Real(*source)}); }});
    Key("time_source", source);

    // Audio: a bus with an emitter on it, a buffer sound and a play queue playing.
    m_resources.push_back({"an audio bus", [this] { return RValue_GetKind(m_bus.get()) == RVK_OBJECT; },
                           [this] {
                               m_bus = SweepScript::Use("audio_bus_create");
                               Keep("hostile_sweep_bus", m_bus);
                           },
                           [this] {
                               // A bus lives while a value holds it: it is emptied and let go.
                               SweepScript::Quiet("audio_bus_clear_emitters", {*m_bus.get()});
                               m_bus = testvalues::Held();
                               Keep("hostile_sweep_bus", m_bus);
                           }});
    m_resources.back().key = "audio_bus";
    m_resources.back().value = [this] { return *m_bus.get(); };
    double* audioEmitter = New();
    m_resources.push_back({"an audio emitter",
                           [=] { return Answers("audio_emitter_exists", {Real(*audioEmitter)}); },
                           [=, this] {
                               *audioEmitter = Made("audio_emitter_create");
                               SweepScript::Use("audio_emitter_bus", {Real(*audioEmitter), *m_bus.get()});
                           },
                           [=] { SweepScript::Quiet("audio_emitter_free", {Real(*audioEmitter)}); }});
    Key("audio_emitter", audioEmitter);
    // Sounds play from a fixed buffer: 64 bytes of silence.
    double* samples = New();
    m_resources.push_back(
        {"a buffer of samples", [=] { return Answers("buffer_exists", {Real(*samples)}); },
         [=] {
             *samples = Made("buffer_create", {Real(64), Real(0 /* fixed */), Real(1)});
             for (int32_t i = 0; i < 32; ++i)
                 SweepScript::Use("buffer_write", {Real(*samples), Real(4 /* s16 */), Real(0)});
         },
         [=] { SweepScript::Quiet("buffer_delete", {Real(*samples)}); }});
    Key("samples", samples);
    double* bufferSound = New();
    m_resources.push_back({"a buffer sound", [=] { return Audio_Exists(static_cast<int32_t>(*bufferSound)); },
                           [=] {
                               *bufferSound = Made("audio_create_buffer_sound",
                                                   {Real(*samples), Real(4 /* s16 */), Real(44100), Real(0),
                                                    Real(64), Real(0)});
                               SweepScript::Use("audio_play_sound", {Real(*bufferSound), Real(0), Real(1)});
                           },
                           nullptr});
    Key("buffer_sound", bufferSound);
    double* queue = New();
    m_resources.push_back(
        {"a play queue", [=] { return Audio_Exists(static_cast<int32_t>(*queue)); },
         [=] {
             *queue = Made("audio_create_play_queue", {Real(4 /* s16 */), Real(44100), Real(0)});
             SweepScript::Use("audio_queue_sound", {Real(*queue), Real(*samples), Real(0), Real(64)});
             SweepScript::Use("audio_play_sound", {Real(*queue), Real(0), Real(1)});
         },
         [=] { SweepScript::Quiet("audio_free_play_queue", {Real(*queue)}); }});
    Key("play_queue", queue);

    // A skeletal sprite from the sweep's files (PrepareFiles), self's sprite; self's mask stays the game's
    // sprite 0.
    double* skeleton = New();
    m_resources.push_back({"self's skeletal sprite",
                           [=, this] {
                               CInstance* self = InstanceMap_Find(m_selfId);
                               return Answers("sprite_exists", {Real(*skeleton)}) && self != nullptr &&
                                      self->sprite_index == static_cast<int32_t>(*skeleton);
                           },
                           [=, this] {
                               std::vector<testvalues::Held> keep;
                               if (!Answers("sprite_exists", {Real(*skeleton)}))
                                   *skeleton = Made("sprite_add", {SweepScript::Text(kSkeletonPath, keep), Real(0),
                                                                   Real(0), Real(0), Real(0), Real(0)});
                               for (const char* variable : {"sprite_index", "mask_index"})
                                   SweepScript::Use("variable_instance_set",
                                                    {Real(m_selfId), SweepScript::Text(variable, keep),
                                                     Real(variable[0] == 's' ? *skeleton : 0)});
                           },
                           [=] { SweepScript::Quiet("sprite_delete", {Real(*skeleton)}); }});
    Key("skeleton", skeleton);

    // A sprite made from the surface, and a font made from a sprite of the game.
    double* sprite = New();
    m_resources.push_back({"a run-time sprite", [=] { return Answers("sprite_exists", {Real(*sprite)}); },
                           [=] {
                               *sprite = Made("sprite_create_from_surface",
                                              {Real(*surface), Real(0), Real(0), Real(16), Real(16), Real(0),
                                               Real(0), Real(0), Real(0)});
                           },
                           [=] { SweepScript::Quiet("sprite_delete", {Real(*sprite)}); }});
    Key("sprite", sprite);
    double* font = New();
    m_resources.push_back({"a run-time font", [=] { return Answers("font_exists", {Real(*font)}); },
                           [=] {
                               *font = Made("font_add_sprite", {Real(*sprite), Real(32), Real(1), Real(1)});
                           },
                           [=] { SweepScript::Quiet("font_delete", {Real(*font)}); }});
    Key("font", font);

    // The open ini file with a section and keys, and text and binary files open for reading and writing.
    // The ini file is opened on its file where every resource must be there in full (a close then writes
    // it), and from its text after a destroying conversion, which closes it again and again. The file
    // starts empty each time: the calls write texts of a megabyte into it, which a read would then parse.
    m_resources.push_back(
        {"the open ini file", [this] { return Ini_Current() != nullptr && (m_iniFromFile || m_light); },
         [this] {
             std::vector<testvalues::Held> keep;
             if (m_light) {
                 SweepScript::Use("ini_open_from_string",
                                  {SweepScript::Text("[sweep]\nnumber=1\ntext=words\n", keep)});
             } else {
                 SweepScript::Quiet("ini_close");
                 SweepScript::Quiet("file_delete", {SweepScript::Text(kIniFile, keep)});
                 SweepScript::Use("ini_open", {SweepScript::Text(kIniFile, keep)});
                 SweepScript::Use("ini_write_real", {SweepScript::Text("sweep", keep),
                                                     SweepScript::Text("number", keep), Real(1)});
                 SweepScript::Use("ini_write_string",
                                  {SweepScript::Text("sweep", keep), SweepScript::Text("text", keep),
                                   SweepScript::Text("words", keep)});
             }
             m_iniFromFile = !m_light;
         },
         [] { SweepScript::Quiet("ini_close"); }});
    double* read = New();
    double* written = New();
    m_resources.push_back(
        {"a text file open for writing",
         [=] {
             std::vector<testvalues::Held> keep;
             return Takes("file_text_write_string", {Real(*written), SweepScript::Text("", keep)});
         },
         [=] {
             std::vector<testvalues::Held> keep;
             *written = OpenFile("file_text_open_write", {SweepScript::Text("hostile_sweep_out.txt", keep)},
                                 "file_text_close", {*written, *read});
         },
         [=] { SweepScript::Quiet("file_text_close", {Real(*written)}); }});
    Key("text_file_written", written);
    m_resources.push_back(
        {"a text file open for reading", [=] { return Takes("file_text_eof", {Real(*read)}); },
         [=] {
             std::vector<testvalues::Held> keep;
             *read = OpenFile("file_text_open_from_string", {SweepScript::Text("1\nline\n", keep)},
                              "file_text_close", {*written, *read});
         },
         [=] { SweepScript::Quiet("file_text_close", {Real(*read)}); }});
    Key("text_file_read", read);
    // The binary file is left open by the destroying conversion (the text files and the ini file stand for
    // the files it closes): reopening it after each would cost more than all the rest.
    double* binary = New();
    m_resources.push_back({"a binary file open for reading and writing",
                           [=] { return Takes("file_bin_position", {Real(*binary)}); },
                           [=] {
                               std::vector<testvalues::Held> keep;
                               *binary =
                                   OpenFile("file_bin_open", {SweepScript::Text(kBinaryFile, keep), Real(2)},
                                            "file_bin_close", {*binary});
                           },
                           nullptr});
    Key("binary_file", binary);
    // A file name for the calls that open a file: made afresh, it closes every text and binary file the
    // calls before left open (all but the three above), so that the call finds a free handle however many
    // of them the hostile values took. One to read (the binary file) and one to write.
    const auto toOpen = [=, this](const char* name, const char* key, const char* file) {
        auto text = std::make_shared<testvalues::Held>(testvalues::Held::Text(file));
        m_resources.push_back({name, [] { return true; }, [] {},
                               [=] {
                                   for (int32_t handle = 1; handle < kFileHandles; ++handle) {
                                       const double id = handle;
                                       if (id == *written || id == *read || id == *binary) continue;
                                       SweepScript::Quiet("file_text_close", {Real(handle)});
                                       SweepScript::Quiet("file_bin_close", {Real(handle)});
                                   }
                               }});
        m_resources.back().key = key;
        m_resources.back().value = [text] { return *text->get(); };
    };
    toOpen("a file name to read, the files left open closed", "file_to_read", kBinaryFile);
    toOpen("a file name to write, the files left open closed", "file_to_write", "hostile_sweep_work.txt");

    // A vertex buffer begun on the format and not ended, an open GIF of 32 x 32 (the least a quantised frame
    // takes), an object made at run time (there is no deleting one) and a camera.
    double* begun = New();
    m_resources.push_back({"a vertex buffer begun on the format",
                           [=] { return VertexBuffer_Get(static_cast<int32_t>(*begun)) != nullptr; },
                           [=] {
                               *begun = Made("vertex_create_buffer");
                               SweepScript::Use("vertex_begin", {Real(*begun), Real(*format)});
                           },
                           [=] { SweepScript::Quiet("vertex_delete_buffer", {Real(*begun)}); }});
    Key("vertex_buffer_begun", begun);
    double* gif = New();
    m_resources.push_back({"an open GIF", [=] { return *gif >= 0; },
                           [=] {
                               *gif = Made("gif_open", {Real(32), Real(32)});
                           },
                           [=] {
                               // Saving takes it out of the table: the buffer it answers is deleted.
                               testvalues::Held saved;
                               SweepScript::Quiet("gif_save_buffer", {Real(*gif)}, &saved);
                               if (RValue_ToReal(saved.get()) >= 0)
                                   SweepScript::Quiet("buffer_delete", {*saved.get()});
                               *gif = -1;
                           }});
    Key("gif", gif);
    double* object = New();
    m_resources.push_back({"an object made at run time",
                           [=] { return Answers("object_exists", {Real(*object)}); },
                           [=] { *object = Made("object_add"); }, nullptr});
    Key("object", object);
    // Another, that nothing uses, for the call that deletes one: made afresh it is deleted and added again.
    double* spare = New();
    m_resources.push_back({"an object made at run time that nothing uses",
                           [=] { return Answers("object_exists", {Real(*spare)}); },
                           [=] { *spare = Made("object_add"); },
                           [=] { SweepScript::Quiet("object_delete", {Real(*spare)}); }});
    Key("object_unused", spare);
    double* camera = New();
    m_resources.push_back(
        {"a camera", [=] { return CCameraManager::GetCamera(static_cast<int32_t>(*camera)) != nullptr; },
         [=] { *camera = Made("camera_create"); },
         [=] { SweepScript::Quiet("camera_destroy", {Real(*camera)}); }});
    Key("camera", camera);

    // An object of the game tagged with the pool's text ("sweep"), named by its name.
    m_resources.push_back({"a tagged asset",
                           [this] {
                               return Answers("asset_has_tags", {*m_taggedAsset.get(), *m_tag.get()});
                           },
                           [this] {
                               m_tag = testvalues::Held::Text("sweep");
                               m_taggedAsset = SweepScript::Use("object_get_name", {Real(OBJ_SCREENSHOT)});
                               SweepScript::Use("asset_add_tags", {*m_taggedAsset.get(), *m_tag.get()});
                           },
                           [this] { SweepScript::Quiet("asset_clear_tags", {*m_taggedAsset.get()}); }});
    m_resources.back().key = "tagged_asset";
    m_resources.back().value = [this] { return *m_taggedAsset.get(); };

    // A single-player rollback session, running: made only for a call that names it (its player, 0), and
    // ended after that call (AfterCall), since a session puts the whole engine in managed mode.
    m_resources.push_back({"a rollback session",
                           [this] { return m_rollbackNamed != kRollbackKey || Rollback_Context().running; },
                           [this] {
                               const std::string named = m_rollbackNamed;
                               AfterCall();
                               m_rollbackNamed = named;
                               // Its first state is refused when the values the calls left in global
                               // variables hold objects a state cannot be read back with.
                               SweepScript::Quiet("rollback_create_game", {Real(1), Real(0)});
                               if (Rollback_Context().session) Rollback_Context().session->Poll();
                           },
                           [] {
                               if (Rollback_Context().session) SweepScript::Quiet("rollback_leave_game");
                           }});
    m_resources.back().key = kRollbackKey;
    m_resources.back().value = [] { return Real(0); };

    // A recording from the first recorder, when the audio device has one.
    double* recording = New();
    m_resources.push_back({"a recording",
                           [=] {
                               return Audio_GetRecorderCount() == 0 ||
                                      Audio_GetRecording(static_cast<int32_t>(*recording)) != nullptr;
                           },
                           [=] { *recording = Made("audio_start_recording", {Real(0)}); }, nullptr});
    Key("recording", recording);
    // A video playing, and an HTTP request that the local stand-in server holds unanswered.
    if (!m_setup.videoPath.empty())
        m_resources.push_back({"a video", [] { return Answers("video_get_status", {}); },
                               [this] {
                                   std::vector<testvalues::Held> keep;
                                   SweepScript::Use("video_open",
                                                    {SweepScript::Text(m_setup.videoPath.c_str(), keep)});
                                   SweepScript::Use("video_enable_loop", {Real(1)});
                               },
                               nullptr});
    if (!m_setup.httpAddress.empty())
        m_resources.push_back({"an HTTP request in flight", [this] { return m_requested; },
                               [this] {
                                   std::vector<testvalues::Held> keep;
                                   SweepScript::Use("http_get",
                                                    {SweepScript::Text(m_setup.httpAddress.c_str(), keep)});
                                   m_requested = true;
                               },
                               nullptr});
    DefineStates();
    DefineMore();
    DefineLibrary();
    DefineEngineStates();
    DefineRoomStates();
    DefineScriptValues();
    DefineRollbackStates();
    DefineFurtherStates();
}

#include "game/hostile_sweep_resources_reach_a.h"
#include "game/hostile_sweep_resources_reach_b.h"
#include "game/hostile_sweep_resources_reach_lib.h"
#include "game/hostile_sweep_resources_reach_eng.h"
#include "game/hostile_sweep_resources_reach_room.h"
#include "game/hostile_sweep_resources_reach_script.h"
#include "game/hostile_sweep_resources_reach_rollback.h"
#include "game/hostile_sweep_resources_reach_more.h"
