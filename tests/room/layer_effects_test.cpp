// Layer effects over writer-made games: effects attached from room data and layer names, the per-frame
// step, the temporary surface pool, and filters run on the offscreen device (full-target and single-layer
// modes, engine uniforms, sampler parameters, surface reuse, balanced stacks).
#include "datawin/effect_chunk.h"
#include "datawin/shader_chunk.h"
#include "gfx/device/device.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/effects/effect_instance.h"
#include "gfx/effects/effects_manager.h"
#include "gfx/effects/filter_host.h"
#include "gfx/gfx_device.h"
#include "gfx/matrix_state.h"
#include "gfx/shader/device_shader.h"
#include "gfx/shader/shader_table.h"
#include "gfx/surface/camera_link.h"
#include "gfx/surface/surface.h"
#include "gfx/surface/surface_stack.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_handles.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/device/texture_stages.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/object.h"
#include "room/layers/layer_effects.h"
#include "room_world.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_function.h"
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/script_property.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/script_ref.h"
#include "sprite/sprite_world.h"
#include "support/console_capture.h"
#include "support/converting_struct.h"
#include "support/heap_countdown.h"
#include "support/test_values.h"

#include <cstring>
#include <memory>

namespace {

// All three test filters share this vertex stage. It reads only the last of the five matrices, and
// its output v_uv must keep that name because both fragment shaders take it as input. The three
// inputs match the attribute list that Filter() writes into the game data.
const char* const kVertex = R"(#version 330 core
uniform mat4 kv_Matrices[5];
in vec3 in_Position;
in vec4 in_Colour;
in vec2 in_TextureCoord;
out vec2 v_uv;
void main() {
    gl_Position = kv_Matrices[4] * vec4(in_Position, 1.0);
    v_uv = in_TextureCoord;
}
)";

// Inverts colour and keeps alpha: a full-target pass shows inverted pixels; in single-layer mode the
// premultiplied output is composited over the target.
const char* const kInvert = R"(#version 330 core
uniform sampler2D sampler__kv_BaseTexture;
uniform float kv_vTime;
uniform float kv_pTime;
uniform vec2 kv_pSurfaceDimensions;
uniform vec2 kv_pSurfaceTexelSize;
uniform vec2 kv_pCamOffset;
uniform float kv_pPreMultiplyAlpha;
uniform vec4 g_Tint;
uniform sampler2D g_Map;
uniform vec2 g_MapDimensions;
in vec2 v_uv;
out vec4 frag;
void main() {
    vec4 c = texture(sampler__kv_BaseTexture, v_uv);
    float keep = kv_vTime + kv_pTime + kv_pSurfaceDimensions.x + kv_pSurfaceTexelSize.x + kv_pCamOffset.x +
                 kv_pPreMultiplyAlpha + g_Tint.x + g_MapDimensions.x + texture(g_Map, v_uv).x;
    vec3 inverted = vec3(1.0) - c.rgb;
    frag = kv_pPreMultiplyAlpha > 0.5 ? vec4(inverted * c.a, c.a) : vec4(inverted, c.a);
    if (keep < -1.0e30) frag = vec4(0.0); // never: every uniform stays in the program
}
)";

// Reads only the sizes of its sampler parameter: the sampler itself is dropped from the program.
const char* const kSizesOnly = R"(#version 330 core
uniform sampler2D sampler__kv_BaseTexture;
uniform sampler2D g_Map;
uniform vec2 g_MapDimensions;
uniform vec2 g_MapTexelSize;
in vec2 v_uv;
out vec4 frag;
void main() {
    frag = texture(sampler__kv_BaseTexture, v_uv);
    if (g_MapDimensions.x + g_MapDimensions.y + g_MapTexelSize.x + g_MapTexelSize.y < -1.0e30) frag = vec4(0.0);
}
)";

// One parameter, so g_Map sits at index 0 of the filter's handles. The test of a sampler without a
// stage relies on that index.
const char* const kSizesInfo = R"({"name":"_filter_sizes","type":"filter","parameters":[
  {"name":"g_Map","type":"sampler","elements":1,"default":"spr_none"}]})";

// g_Tint declares four elements but only two defaults, so the struct starts with 0.25, 0.5, 0, 0.
// g_Map is the second parameter, which is why tests read it at index 1 of the names and of the
// filter's handles.
const char* const kWaveInfo = R"({"name":"_filter_wave","type":"filter","parameters":[
  {"name":"g_Tint","type":"float","elements":4,"defaults":[0.25,0.5]},
  {"name":"g_Map","type":"sampler","elements":1,"default":"spr_none"}]})";

// The tests work on process-wide state: the room table, effect descriptions, the surface stack and
// pool, and the shader tables. The fixture resets it around each test and builds small games in
// memory, which pass through the real writer and loader. A test usually calls Load first, then
// either LayerEffects_Init to attach effects to layers or CreateEffectInstance to work with one
// effect alone.
class LayerEffectsTest : public GfxDeviceTest {
  protected:
    // The base class goes first because the links and surfaces below need its device. The links
    // must be in place before a test calls Load, since loading brings in the shaders and attaching
    // effects looks them up.
    void SetUp() override {
        GfxDeviceTest::SetUp();
        g_GCEnabled = true;
        RoomWorld::Reset();
        Runner_RegisterChunkReaders();
        Shader_InstallLink();
        LayerEffects_InstallLinks();
        GR_SetCameraLink(GfxCameraLink{}); // no camera of an earlier test: surfaces map pixels one to one
        g_CurrentEvent = {-1, EVENT_DRAW, 0};
    }
    // The order matters: effects are released while the rooms and layers holding them still exist,
    // targets are popped before their surfaces are freed, and the base class closes the device
    // last.
    void TearDown() override {
        g_CurrentEvent = {-1, -1, -1};
        LayerEffects_ReleaseAll();
        EffectsManager::FreeEffectInfo();
        // A failed ASSERT returns from the test body before its own PopTarget calls, so the stack
        // may still hold targets here. Popping until the depth is 0 keeps one failure from
        // spreading to the next test.
        while (GR_Surface_StackDepth() > 0)
            GR_Surface_PopTarget();
        GR_Surface_FreeAll();
        GR_Surface_ResetStack();
        RoomWorld::Reset();
        Shader_FreeAll();
        DeviceShader_FreeAll();
        GfxDeviceTest::TearDown();
    }

    // Describes one shader for the writer: slot 0 holds the vertex source and slot 1 the fragment
    // source. The name has to be the effect's name plus "_shader", because that is how a filter
    // finds its shader.
    static ShaderInfo Filter(const char* name, const char* fragment = kInvert) {
        ShaderInfo info;
        info.name = name;
        info.type = 4;
        info.sources[0] = kVertex;
        info.sources[1] = fragment;
        info.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
        return info;
    }

    // A game of one room holding the layers, with the filter shaders and effect descriptions.
    static bool Load(const std::vector<RoomLayerInfo>& layers,
                     const std::vector<EffectRecordInfo>& effects = {},
                     const std::vector<ObjectInfo>& objects = {},
                     const std::vector<RoomInstanceInfo>& instances = {}) {
        // The room has the size of the test window. With no layers given it is still a valid game,
        // which is enough for tests that create their effect directly.
        RoomInfo room;
        room.version = 2;
        room.width = kWidth;
        room.height = kHeight;
        room.layers = layers;
        room.instances = instances;
        return LoadRooms({room}, {0}, effects, objects);
    }

    // A game of those rooms in that order, with the filter shaders and effect descriptions.
    static bool LoadRooms(const std::vector<RoomInfo>& rooms, const std::vector<uint32_t>& order,
                          const std::vector<EffectRecordInfo>& effects = {},
                          const std::vector<ObjectInfo>& objects = {}) {
        GameInfo game;
        game.header.roomOrder = order;
        // Lies above the id of the placed instance used here, 100001, so that id falls within the
        // range the game declares as used.
        game.header.lastInstanceId = 100100;
        game.objects = objects;
        game.rooms = rooms;
        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, game.header);
        DataWin_WriteObjects(w, game.objects, game.header.bytecodeVersion);
        DataWin_WriteRooms(w, game.rooms, game.header.bytecodeVersion);
        // The order fixes the shader indices: "_filter_x_shader" is shader 0, and a test compares
        // the attached filter with Shader_Get(0). Add new shaders at the end.
        DataWin_WriteShaders(w, {Filter("_filter_x_shader"), Filter("_filter_wave_shader"),
                                 Filter("_filter_sizes_shader", kSizesOnly)});
        // Without descriptions the chunk is left out altogether, so those tests also cover a game
        // that has no effect data. The filter "_filter_x" still works there, since it needs only
        // its shader.
        if (!effects.empty()) DataWin_WriteEffects(w, effects);
        const std::vector<uint8_t> bytes = w.Finish();
        world::UseCodeTable();
        return DataWin_RunLoader(bytes.data(), bytes.size(), Room_PrepareGameData);
    }

    static RoomLayerInfo Layer(const char* name, int32_t id, int32_t depth) {
        RoomLayerInfo layer;
        layer.name = name;
        layer.id = id;
        layer.depth = depth;
        return layer;
    }

    // Looks in the current room, so it is of use only after Run_RoomStart. Tests that stop at
    // LayerEffects_Init go through Room_Data instead.
    static CLayer* RoomLayer(int32_t id) { return CLayerManager::GetLayerFromID(Run_GetCurrentRoom(), id); }

    // Answers null both for a missing layer and for a layer whose value is no effect, such as
    // undefined. One ASSERT_NE on the result therefore checks that the layer exists and that an
    // effect is attached. The pointer is borrowed from the layer's value.
    static EffectInstance* EffectOf(const CLayer* layer) {
        EffectInstance* instance = nullptr;
        return layer != nullptr && Effect_FromValue(&layer->effect, &instance) ? instance : nullptr;
    }

    // A surface of the window's size filled with colour.
    static int FilledSurface(uint32_t colour) {
        // Colours are packed as alpha, blue, green, red from the high byte down: 0x80FF0000 is
        // blue at alpha 128 and 0xFF0000FF is opaque red. The push and pop are paired, so the
        // caller's target is current again afterwards. TearDown frees the surface.
        const int id = GR_Surface_Create(kWidth, kHeight, -1, 6);
        EXPECT_TRUE(GR_Surface_PushTarget(0, id));
        GR_D3D_Clear(colour, 1.0f, 3);
        GR_Surface_PopTarget();
        return id;
    }

    // Reads the texture behind the surface, so tests first pop the surface from the target stack
    // to have drawing into it finished.
    Picture ReadSurface(int id) { return ReadTexture(GR_Texture_GetD3D(GR_Surface_GetTexture(id))); }
};

// Four layers cover the ways an effect is declared: layer 1 names its type in the room data, layer
// 2 gets it from its name, layer 3 has a fitting name but no shader, and layer 4 declares nothing.
TEST_F(LayerEffectsTest, RoomLayersGetTheirDeclaredEffects) {
    RoomLayerInfo settings = Layer("tinted", 1, 10);
    settings.effectType = "_filter_wave";
    // Repeated records of one name are gathered in order into one array, so g_Tint becomes 0.75,
    // 1. That array replaces the four-element default as a whole and is not padded, hence the
    // expected length of 2. The sprite name matches nothing and resolves to -1.
    settings.properties = {{0, "g_Tint", "0.75"}, {0, "g_Tint", "1"}, {2, "g_Map", "spr_none"}};
    ASSERT_TRUE(Load({Layer("filter_x", 2, 20), Layer("filter_missing", 3, 30), settings, Layer("plain", 4, 40)},
                     {{"_filter_wave", kWaveInfo}}));
    // Init attaches the effects to the rooms of the table. The room start then makes room 0
    // current, which the RoomLayer lookups below depend on.
    LayerEffects_Init();
    Run_RoomStart(0, true);

    EffectInstance* named = EffectOf(RoomLayer(2));
    ASSERT_NE(named, nullptr) << "\"filter_x\" runs \"_filter_x_shader\"";
    EXPECT_EQ(named->info->name, "_filter_x");
    EXPECT_EQ(FilterHost_FromObject(named->effect)->shader, Shader_Get(0));
    EXPECT_EQ(RValue_GetKind(&RoomLayer(3)->effect), static_cast<uint32_t>(RVK_UNDEFINED))
        << "no shader \"_filter_missing_shader\"";
    EXPECT_EQ(RValue_ToInt32(named->GetSingleLayer()), 0);

    EffectInstance* fromSettings = EffectOf(RoomLayer(1));
    ASSERT_NE(fromSettings, nullptr);
    EXPECT_EQ(RValue_ToInt32(fromSettings->GetSingleLayer()), 1) << "an instance layer's effect is its own";
    const RValue* tint = fromSettings->GetParameter("g_Tint");
    ASSERT_EQ(RValue_GetKind(tint), static_cast<uint32_t>(RVK_ARRAY)) << "the room's two raw values";
    ASSERT_EQ(tint->arr->length, 2);
    EXPECT_EQ(RValue_ToReal(&tint->arr->items[0]), 0.75);
    EXPECT_EQ(RValue_ToInt32(fromSettings->GetParameter("g_Map")), -1) << "no sprite of that name";
    // Only layers 1 and 2 are listed. A layer whose effect could not be made must not appear,
    // because the room uses this list to know which layers have effects.
    EXPECT_EQ(Run_GetCurrentRoom()->effectLayerIds.size(), 2u);

    for (const EffectInstance* effect : {named, fromSettings}) {
        EXPECT_STREQ(effect->effect->className, "FilterHost");
        ASSERT_NE(effect->effect->prototype, nullptr);
        EXPECT_STREQ(effect->effect->prototype->className, "FilterHostPrototype");
    }
    EXPECT_EQ(named->effect->prototype, fromSettings->effect->prototype) << "one prototype for every filter";
}

// A room's start reaches the layer effects after the instances' Room Start events.
TEST_F(LayerEffectsTest, EffectsHearRoomStartAfterTheInstances) {
    RoomLayerInfo filter = Layer("filter_x", 2, 20);
    // Puts the instance on the filter's own layer, so the order in the log comes from the room
    // start itself and not from the two sitting on different layers.
    filter.instances = {100001};
    ASSERT_TRUE(Load({filter}, {}, {world::Object("starter", -1, {world::Event(7, 4, 1)})}, {Placed(0, 100001)}));
    LayerEffects_Init();
    EffectInstance* effect = nullptr;
    // No room is current yet, so the layer is found by walking the stored room's list. The effect
    // must be attached before the room starts, or its method would be added too late to be heard.
    for (CLayer* layer = Room_Data(0)->layers.head; layer != nullptr; layer = layer->next)
        if (layer->id == 2) effect = EffectOf(layer);
    ASSERT_NE(effect, nullptr);
    // A native method takes the place of script code. It captures nothing and reports through the
    // shared log, where the instance's event also writes, so a single comparison shows both the
    // calls and their order.
    auto* method = new CScriptRef();
    method->nativeEntry = [](RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
        world::Log().push_back("effect room_start");
        RValue_SetUndefined(result);
    };
    method->functionName = "room_start";
    RValue value{};
    value.kind = RVK_OBJECT;
    value.obj = method;
    // Added to this effect's own object and not to the prototype, which all filters share. Other
    // filters are left as they were.
    effect->effect->AddRValue("room_start", &value, PROPERTY_ALL);
    Run_RoomStart(0, false);
    EXPECT_EQ(world::Log(), (std::vector<std::string>{"1:100001", "effect room_start"}));
}

TEST_F(LayerEffectsTest, DefaultsFillTheStructAndParametersCopyOnlyKnownNames) {
    // The room has no layers: the effect is created straight from its description, so nothing but
    // the defaults can have filled its parameters.
    ASSERT_TRUE(Load({}, {{"_filter_wave", kWaveInfo}}));
    EffectInstance* effect = EffectsManager::CreateEffectInstance("_filter_wave");
    ASSERT_NE(effect, nullptr);
    const RValue* tint = effect->GetParameter("g_Tint");
    ASSERT_EQ(RValue_GetKind(tint), static_cast<uint32_t>(RVK_ARRAY));
    ASSERT_EQ(tint->arr->length, 4);
    EXPECT_EQ(RValue_ToReal(&tint->arr->items[1]), 0.5);
    EXPECT_EQ(RValue_ToReal(&tint->arr->items[3]), 0.0);
    RValue number{};
    RValue_SetReal(&number, 3);
    // A value is stored as given, so the single number 3 replaces the whole four-element array. A
    // name the description doesn't declare is refused with false and isn't added, which the null
    // from GetParameter confirms.
    EXPECT_TRUE(effect->SetParameter("g_Tint", &number));
    EXPECT_FALSE(effect->SetParameter("g_Other", &number));
    EXPECT_EQ(effect->GetParameter("g_Other"), nullptr);
    EXPECT_EQ(RValue_ToReal(effect->GetParameter("g_Tint")), 3.0);
    RValue names{};
    RValue_SetUndefined(&names);
    effect->GetParameterNames(&names);
    ASSERT_EQ(RValue_GetKind(&names), static_cast<uint32_t>(RVK_ARRAY));
    EXPECT_STREQ(RValue_StringOrEmpty(&names.arr->items[1]), "g_Map");
    RValue_Free(&names);
    QXObjectBase* copy = effect->GetParameters();
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->className, "EffectParameterObject");
    // The parameter object carries the current value 3 and not the declared default, so it was
    // filled after the change above.
    EXPECT_EQ(RValue_ToReal(copy->FindVariable("g_Tint")), 3.0);
    EXPECT_EQ(EffectsManager::CreateEffectInstance("_filter_nothing"), nullptr) << "no shader";
    EXPECT_EQ(EffectsManager::CreateEffectInstance("effect_nothing"), nullptr) << "no constructor script";
}

// A scripted effect's constructor that destroys layer 2 of the first room, which the effect is for.
void DestroyingConstructor(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // Still answers an object after destroying the layer, so the effect itself is made. What keeps
    // it from being attached is the missing layer alone, which is the case the test is after.
    CLayerManager::DestroyLayer(Room_Data(0), 2);
    JS_NewObject(result);
}

// The walk over the room's layers goes on past a layer that a constructor destroyed, and the effect made
// for it is attached to no freed record.
TEST_F(LayerEffectsTest, AConstructorThatDestroysItsLayerLeavesTheWalkWhole) {
    ASSERT_TRUE(Load({Layer("effect_doom", 2, 20), Layer("filter_x", 3, 30)}));
    EffectsLink link;
    // A layer called "effect_doom" is looked up as the script "_effect_doom". All other names
    // answer -1, so "filter_x" can't be taken for a scripted effect.
    link.findScript = [](const char* name) { return std::strcmp(name, "_effect_doom") == 0 ? 100000 : -1; };
    link.newRootInstance = []() -> QXObjectBase* {
        return new CInstance(0, 0, 0, Object_InternalIndex(), false);
    };
    EffectsManager::SetLink(link);
    Function_FreeTable();
    Function_Add("@@NewKVLObject@@", DestroyingConstructor, -1);
    LayerEffects_Init();
    Function_FreeTable();
    CRoom* room = Room_Data(0);
    // Looked up afresh by id, because a layer pointer taken before Init would now point at freed
    // memory. The list of effect layers must hold 3 alone: an id left behind for layer 2 would
    // name a layer that no longer exists.
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, 2), nullptr);
    EXPECT_NE(EffectOf(CLayerManager::GetLayerFromID(room, 3)), nullptr) << "the next layer got its filter";
    EXPECT_EQ(room->effectLayerIds, (std::vector<int32_t>{3}));
}

// An effect layer's info global whose conversion to a string destroys that layer: the layer is not
// read after it.
TEST_F(LayerEffectsTest, AnInfoGlobalThatDestroysItsLayerLeavesNoFreedRead) {
    ASSERT_TRUE(Load({Layer("effect_doom", 2, 20), Layer("filter_x", 3, 30)}));
    RValue info = testvalues::ConvertingStruct([] { CLayerManager::DestroyLayer(Room_Data(0), 2); });
    // The global's name is the layer's name with a leading underscore and "_info" at the end,
    // which is where Init looks for a description. The local reference is dropped next, so the
    // global alone keeps the struct alive.
    GC_GetGlobalObject()->AddRValue("_effect_doom_info", &info, PROPERTY_ALL);
    RValue_Free(&info);
    // What Init prints is captured and ignored, since only the state of the layers is checked
    // here.
    DebugConsoleOutput([] { LayerEffects_Init(); });
    // The conversion code is shared by all converting structs, so it is cleared before anything
    // else can convert one and destroy a layer of another test.
    testvalues::ConvertingStructCode() = nullptr;
    CRoom* room = Room_Data(0);
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, 2), nullptr);
    EXPECT_NE(EffectOf(CLayerManager::GetLayerFromID(room, 3)), nullptr) << "the next layer got its filter";
}

// Kept outside the test because CountStep is a plain function and has no other way to report. The
// test sets it to 0 before counting.
int s_steps = 0;
void CountStep(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    ++s_steps;
}

TEST_F(LayerEffectsTest, AnEffectSharedByTwoLayersStepsOncePerFrame) {
    ASSERT_TRUE(Load({Layer("a", 1, 10), Layer("b", 2, 20), Layer("hidden", 3, 30)}));
    LayerEffects_Init();
    Run_RoomStart(0, true);
    CRoom* room = Run_GetCurrentRoom();
    EXPECT_TRUE(room->effectLayerIds.empty());
    // A null room is accepted, and a step without effect layers must not take a surface from the
    // pool.
    LayerEffects_Step(nullptr);
    EXPECT_EQ(EffectsManager::TempSurfaceCount(), 0) << "nothing to do without effect layers";

    RValue made{};
    JS_NewObject(&made);
    made.obj->AddObject("step", Script_NewFunctionObject(CountStep, 0, false), 6);
    // One instance wraps the struct, and all three layers get the same value. The step must
    // therefore recognise an effect it has already run in this frame, or two visible layers would
    // run it twice.
    auto* shared = new EffectInstance(made.obj, EffectsManager::FindEffectInfo("shared"));
    RValue value{};
    value.obj = shared;
    value.kind = RVK_OBJECT;
    // Init attached nothing to these plain layers, so the test has to do both parts itself: give
    // the layer its effect and register the id with the room.
    for (int32_t id : {1, 2, 3}) {
        RoomLayer(id)->SetEffect(&value);
        room->AddUniqueId(id);
    }
    // Layer 3 keeps its effect enabled throughout and is only hidden. This matters at the last
    // step: with layers 1 and 2 switched off, the count stays at 2 only if a hidden layer doesn't
    // step its effect.
    RoomLayer(3)->visible = false;
    s_steps = 0;
    LayerEffects_Step(room);
    EXPECT_EQ(s_steps, 1);
    LayerEffects_Step(room);
    EXPECT_EQ(s_steps, 2);
    RoomLayer(1)->effectEnabled = false;
    RoomLayer(2)->effectEnabled = false;
    LayerEffects_Step(room);
    EXPECT_EQ(s_steps, 2) << "hooks off";
    EXPECT_FALSE(RoomLayer(1)->effectHooks);
    RValue_Free(&made);
}

TEST_F(LayerEffectsTest, ReleasedTemporarySurfacesWaitOneFrameBeforeTheyAreFreed) {
    // The first EndStep takes the counter past INT32_MAX, so a surface's age has to come out right
    // across the wrap. Released before that call, the first surface must live through two calls
    // and be gone after the third.
    EffectsManager::SetFrameCounter(INT32_MAX); // the frames pass the end of the counter's range
    const int first = EffectsManager::AcquireTempSurface(8, 8);
    const int second = EffectsManager::AcquireTempSurface(8, 8);
    EXPECT_NE(first, second) << "both in use";
    EffectsManager::ReleaseTempSurface(first);
    // The second release of one id is reported and otherwise changes nothing: the checks that
    // follow expect the same waiting time as after a single release.
    const std::string printed = DebugConsoleOutput([&] { EffectsManager::ReleaseTempSurface(first); });
    EXPECT_EQ(printed, "Trying to release temp surface " + std::to_string(first) + " which isn't in use\n");
    EffectsManager::EndStep();
    EXPECT_TRUE(GR_Surface_Exists(first)) << "released this frame";
    EffectsManager::EndStep();
    EXPECT_TRUE(GR_Surface_Exists(first)) << "released one frame ago";
    EffectsManager::EndStep();
    EXPECT_FALSE(GR_Surface_Exists(first));
    EXPECT_TRUE(GR_Surface_Exists(second)) << "still in use";
    EXPECT_EQ(EffectsManager::TempSurfaceCount(), 1);
    // Released and asked for again in the same frame with the same size, the entry is handed out
    // at once. The waiting time delays only the freeing, not the reuse.
    EffectsManager::ReleaseTempSurface(second);
    EXPECT_EQ(EffectsManager::AcquireTempSurface(8, 8), second) << "reused";
    EffectsManager::ReleaseTempSurface(second);
}

TEST_F(LayerEffectsTest, FullTargetFilterReplacesTheWholeTarget) {
    ASSERT_TRUE(Load({}));
    EffectInstance* effect = EffectsManager::CreateEffectInstance("_filter_x");
    ASSERT_NE(effect, nullptr);
    auto* filter = FilterHost_FromObject(effect->effect);
    // Inverting 0, 0, 255 gives 255, 255, 0, and the alpha of 0x80 stays 128. Half alpha is chosen
    // on purpose: with blending left on, the result would be mixed with the blue below and the
    // exact comparison would fail.
    const int target = FilledSurface(0x80FF0000); // blue at half alpha
    ASSERT_TRUE(GR_Surface_PushTarget(0, target));
    // Taken after the target is pushed, so they are the values that layer_end has to restore. The
    // view matrix is saved too, as a pass over the whole target may set its own.
    const int states = RenderStateManager::StackDepth(), depth = GR_Surface_StackDepth();
    Matrix4 view;
    GR_Matrix_Get(MATRIX_VIEW, &view);
    Effect_CallMethod(filter, "layer_begin", 0, nullptr);
    EXPECT_EQ(GR_Surface_GetTarget(), target) << "nothing in the default mode";
    Effect_CallMethod(filter, "layer_end", 0, nullptr);
    EXPECT_EQ(RenderStateManager::StackDepth(), states);
    EXPECT_EQ(GR_Surface_StackDepth(), depth);
    EXPECT_EQ(GR_Surface_GetTarget(), target);
    Matrix4 after;
    GR_Matrix_Get(MATRIX_VIEW, &after);
    EXPECT_EQ(std::memcmp(&view, &after, sizeof view), 0);
    GR_Surface_PopTarget();
    const Picture picture = ReadSurface(target);
    EXPECT_EQ(picture.At(0, 0), (Rgba{255, 255, 0, 128})) << "inverted, alpha kept, blending off";
    EXPECT_EQ(picture.At(kWidth - 1, kHeight - 1), (Rgba{255, 255, 0, 128}));
}

TEST_F(LayerEffectsTest, SingleLayerFilterCompositesTheLayerThroughItsShader) {
    ASSERT_TRUE(Load({}));
    EffectInstance* effect = EffectsManager::CreateEffectInstance("_filter_x");
    // Must be set before layer_begin, because the mode decides there whether drawing is
    // redirected. In the default mode all work happens in layer_end.
    effect->SetSingleLayer(true);
    auto* filter = FilterHost_FromObject(effect->effect);
    const int target = FilledSurface(0xFF0000FF); // red
    ASSERT_TRUE(GR_Surface_PushTarget(0, target));
    // Between the two calls the depth of states is one higher: layer_begin pushes and layer_end
    // pops. A pair that didn't balance would change the drawing of all later layers.
    const int states = RenderStateManager::StackDepth(), depth = GR_Surface_StackDepth();
    Effect_CallMethod(filter, "layer_begin", 0, nullptr);
    EXPECT_NE(GR_Surface_GetTarget(), target) << "drawing goes to a temporary surface";
    EXPECT_EQ(RenderStateManager::StackDepth(), states + 1);
    ColourRect(0, 0, 8, 8, 0xFFFFFFFF);  // opaque white: inverted to black
    ColourRect(8, 0, 16, 8, 0x80000000); // black at half alpha: white, half covering
    Effect_CallMethod(filter, "layer_end", 0, nullptr);
    EXPECT_EQ(RenderStateManager::StackDepth(), states);
    EXPECT_EQ(GR_Surface_StackDepth(), depth);
    EXPECT_EQ(filter->tempSurface, -1);
    GR_Surface_PopTarget();
    const Picture picture = ReadSurface(target);
    EXPECT_EQ(picture.At(4, 4), (Rgba{0, 0, 0, 255}));
    // The shader turns half-covering black into white multiplied by its alpha, about 0.5 in each
    // channel. Over red that gives 0.5 + 1 * (1 - 0.5) = 1 for red and 0.5 + 0 for green and blue,
    // so about 255, 128, 128. The tolerance of 1 allows for rounding.
    const Rgba half = picture.At(12, 4);
    EXPECT_NEAR(half[0], 255, 1) << "red under white";
    EXPECT_NEAR(half[1], 128, 1);
    EXPECT_NEAR(half[2], 128, 1);
    // The temporary surface must start out transparent. Alpha 0 adds nothing to the target, so the
    // red shows through, while leftovers of an earlier use would appear here.
    EXPECT_EQ(picture.At(30, 30), (Rgba{255, 0, 0, 255})) << "the layer drew nothing here";
}

TEST_F(LayerEffectsTest, CleanupAndALostTargetHandTheSurfaceBack) {
    ASSERT_TRUE(Load({}));
    EffectInstance* effect = EffectsManager::CreateEffectInstance("_filter_x");
    effect->SetSingleLayer(true);
    auto* filter = FilterHost_FromObject(effect->effect);
    const int target = FilledSurface(0xFF000000);
    ASSERT_TRUE(GR_Surface_PushTarget(0, target));
    const int states = RenderStateManager::StackDepth();
    Effect_CallMethod(filter, "layer_begin", 0, nullptr);
    // Remembered because cleanup resets the field to -1, and the next check needs the id to show
    // that the pool hands out that very surface.
    const int held = filter->tempSurface;
    Effect_CallMethod(filter, "cleanup", 0, nullptr);
    EXPECT_EQ(filter->tempSurface, -1);
    EXPECT_EQ(EffectsManager::AcquireTempSurface(kWidth, kHeight), held) << "the pool entry is free again";
    EffectsManager::ReleaseTempSurface(held);
    // Cleanup gives back the surface but leaves the target and the render states that layer_begin
    // pushed. The test unwinds them by hand, so the second half starts from the same depths as the
    // first.
    GR_Surface_PopTarget(); // the surface layer begin pushed
    GR_Surface_PopTarget();
    RenderStateManager::PopStates();
    ASSERT_EQ(RenderStateManager::StackDepth(), states);

    Effect_CallMethod(filter, "layer_begin", 0, nullptr);
    ASSERT_NE(filter->tempSurface, -1);
    // The filter's surface is no longer the current target when layer_end runs. It must still
    // return the surface and pop the states, since nothing else would do so later in the frame.
    // Targets that remain are popped by TearDown.
    GR_Surface_PopTarget(); // drawing lost its target
    Effect_CallMethod(filter, "layer_end", 0, nullptr);
    EXPECT_EQ(RenderStateManager::StackDepth(), states) << "layer end still pops what layer begin pushed";
    EXPECT_EQ(filter->tempSurface, -1);
}

// The value of a default-block uniform in the shader's CPU copy.
const float* UniformValue(const CShader* shader, const char* name) {
    // Null means the program has no such uniform. Callers index the result directly, so they ask
    // only for uniforms that the shader really uses; this is why kInvert feeds all of its own into
    // one sum. The pointer leads into the live buffer copy, so a later layer_end changes what it
    // shows.
    DeviceShader* device = DeviceShader_Get(shader->deviceShader);
    const int handle = DeviceShader_FindUniform(*device, name);
    if (handle < 0) return nullptr;
    const ShaderUniform& uniform = device->uniforms[static_cast<size_t>(handle)];
    return reinterpret_cast<const float*>(device->buffers[static_cast<size_t>(uniform.buffer)].cpu.data() +
                                          uniform.offset);
}

TEST_F(LayerEffectsTest, EngineUniformsAndParametersReachTheShader) {
    ASSERT_TRUE(Load({}, {{"_filter_wave", kWaveInfo}}));
    EffectInstance* effect = EffectsManager::CreateEffectInstance("_filter_wave");
    auto* filter = FilterHost_FromObject(effect->effect);
    // Elapsed time is held in microseconds and reaches the shader in seconds: 1500000 becomes 1.5.
    filter->elapsed = 1500000;
    // Width and height differ so that swapped values show up. The texel size is one over the
    // dimension, here 1/16 for the height.
    const int target = GR_Surface_Create(32, 16, -1, 6);
    ASSERT_TRUE(GR_Surface_PushTarget(0, target));
    Effect_CallMethod(filter, "layer_end", 0, nullptr);
    GR_Surface_PopTarget();
    const CShader* shader = filter->shader;
    EXPECT_EQ(UniformValue(shader, "kv_vTime")[0], 1.5f);
    EXPECT_EQ(UniformValue(shader, "kv_pTime")[0], 1.5f);
    EXPECT_EQ(UniformValue(shader, "kv_pSurfaceDimensions")[0], 32.0f);
    EXPECT_EQ(UniformValue(shader, "kv_pSurfaceDimensions")[1], 16.0f);
    EXPECT_EQ(UniformValue(shader, "kv_pSurfaceTexelSize")[1], 1.0f / 16.0f);
    // The default mode writes colours as they are. The flag would be set only when the output is
    // composited over the target as a single layer.
    EXPECT_EQ(UniformValue(shader, "kv_pPreMultiplyAlpha")[0], 0.0f);
    EXPECT_EQ(UniformValue(shader, "g_Tint")[1], 0.5f);
    EXPECT_EQ(UniformValue(shader, "g_MapDimensions")[0], 0.0f) << "no sprite: nothing bound";

    // A struct among the values reads as 0, without its valueOf: that would run script code while layer
    // end holds the array, and could shrink it under the loop.
    testvalues::Held tint = testvalues::Numbers({0, 2, 3, 4});
    bool ran = false;
    RefDynamicArrayOfRValue* array = tint->arr;
    // If the conversion ran, it would free the items while layer_end is still reading them. The
    // flag lets the test report that directly instead of relying on a crash.
    tint->arr->items[0] = testvalues::ConvertingStruct([array, &ran] {
        ran = true;
        MemoryManager_Free(array->items); // as array_resize (tint, 0) does
        array->items = nullptr;
        array->length = 0;
    });
    ASSERT_TRUE(effect->SetParameter("g_Tint", tint.get()));
    ASSERT_TRUE(GR_Surface_PushTarget(0, target));
    Effect_CallMethod(filter, "layer_end", 0, nullptr);
    GR_Surface_PopTarget();
    // The stored code refers to locals of this test, so it must not outlive them.
    testvalues::ConvertingStructCode() = nullptr;
    EXPECT_FALSE(ran);
    // The struct in the first place reads as 0 and the plain numbers after it arrive unchanged, so
    // one unusable element doesn't stop the rest.
    const float* values = UniformValue(shader, "g_Tint");
    EXPECT_EQ(std::vector<float>(values, values + 4), (std::vector<float>{0, 2, 3, 4}));
}

TEST_F(LayerEffectsTest, ASamplerBindsBitmapSpritesOnly) {
    ASSERT_TRUE(Load({}, {{"_filter_wave", kWaveInfo}}));
    const int32_t index = SpriteWorldTest::RuntimeSprite(8, 4, {0xFF0000FF});
    CSprite* sprite = Sprite_Get(index);
    DeviceTexture* spriteTexture = GR_Texture_GetD3D(Texture_ResolveHandle(sprite->GetTexture(0)));
    ASSERT_NE(spriteTexture, nullptr);
    EffectInstance* effect = EffectsManager::CreateEffectInstance("_filter_wave");
    auto* filter = FilterHost_FromObject(effect->effect);
    // For a sampler the handle is its texture stage. It must be 0 or more here, since the test
    // then clears and inspects that stage.
    const int stage = filter->paramHandles[1];
    ASSERT_GE(stage, 0);
    RValue value{};
    RValue_SetReal(&value, index);
    ASSERT_TRUE(effect->SetParameter("g_Map", &value));
    const int target = GR_Surface_Create(32, 16, -1, 6);
    struct Case {
        int32_t kind;
        bool bound;
    };
    // The bitmap last: a bound sampler's sizes stay in the shader.
    for (const Case& c : {Case{SPRITE_VECTOR, false}, Case{SPRITE_SKELETON, false}, Case{SPRITE_BITMAP, true}}) {
        sprite->kind = c.kind;
        // Empties the stage in each round, so a texture found there afterwards can only come from
        // this round's layer_end.
        GR_D3D_SetTexture(stage, nullptr);
        ASSERT_TRUE(GR_Surface_PushTarget(0, target));
        Effect_CallMethod(filter, "layer_end", 0, nullptr);
        EXPECT_EQ(GR_D3D_StageTexture(stage) == spriteTexture, c.bound) << "sprite kind " << c.kind;
        EXPECT_EQ(UniformValue(filter->shader, "g_MapDimensions")[0], c.bound ? 8.0f : 0.0f)
            << "sprite kind " << c.kind;
        GR_Surface_PopTarget();
    }
    sprite->kind = SPRITE_BITMAP;
}

// A sampler the shader never samples has no stage; the sprite's sizes reach the shader all the same.
TEST_F(LayerEffectsTest, ASamplerWithoutAStageStillGivesItsSizes) {
    ASSERT_TRUE(Load({}, {{"_filter_sizes", kSizesInfo}}));
    const int32_t index = SpriteWorldTest::RuntimeSprite(8, 4, {0xFF0000FF});
    EffectInstance* effect = EffectsManager::CreateEffectInstance("_filter_sizes");
    auto* filter = FilterHost_FromObject(effect->effect);
    // A negative handle confirms the setup: the shader declares g_Map but doesn't sample it.
    // Without this check the test could pass by way of an ordinary bound stage.
    ASSERT_LT(filter->paramHandles[0], 0);
    RValue value{};
    RValue_SetReal(&value, index);
    ASSERT_TRUE(effect->SetParameter("g_Map", &value));
    const int target = GR_Surface_Create(32, 16, -1, 6);
    ASSERT_TRUE(GR_Surface_PushTarget(0, target));
    Effect_CallMethod(filter, "layer_end", 0, nullptr);
    GR_Surface_PopTarget();
    EXPECT_EQ(UniformValue(filter->shader, "g_MapDimensions")[0], 8.0f);
    EXPECT_EQ(UniformValue(filter->shader, "g_MapDimensions")[1], 4.0f);
    // One over the sprite's height of 4. Skipping the whole parameter because it has no stage
    // would leave all of these at 0.
    EXPECT_EQ(UniformValue(filter->shader, "g_MapTexelSize")[1], 0.25f);
}

TEST_F(LayerEffectsTest, TwoFiltersOfOneSizeUseTwoSurfacesAndReuseThem) {
    ASSERT_TRUE(Load({}));
    EffectInstance* one = EffectsManager::CreateEffectInstance("_filter_x");
    EffectInstance* two = EffectsManager::CreateEffectInstance("_filter_x");
    one->SetSingleLayer(true);
    two->SetSingleLayer(true);
    const int target = FilledSurface(0xFF000000);
    ASSERT_TRUE(GR_Surface_PushTarget(0, target));
    // One frame with nested layers: the second filter begins inside the first and ends before it,
    // as the target stack requires. Both hold a surface at once, so they can't share one. EndStep
    // ages the pool as a real frame would.
    auto frame = [&] {
        std::vector<int> used;
        Effect_CallMethod(one->effect, "layer_begin", 0, nullptr);
        used.push_back(GR_Surface_GetTarget());
        Effect_CallMethod(two->effect, "layer_begin", 0, nullptr);
        used.push_back(GR_Surface_GetTarget());
        Effect_CallMethod(two->effect, "layer_end", 0, nullptr);
        Effect_CallMethod(one->effect, "layer_end", 0, nullptr);
        EffectsManager::EndStep();
        return used;
    };
    const std::vector<int> first = frame();
    EXPECT_NE(first[0], first[1]);
    // Ids alone don't prove reuse, since a surface made again could carry the same id. The texture
    // behind it is therefore compared as well.
    const int textures[2] = {GR_Surface_GetTexture(first[0]), GR_Surface_GetTexture(first[1])};
    EXPECT_EQ(frame(), first);
    EXPECT_EQ(frame(), first);
    EXPECT_EQ(EffectsManager::TempSurfaceCount(), 2);
    EXPECT_EQ(GR_Surface_GetTexture(first[0]), textures[0]) << "no texture made after the first frame";
    EXPECT_EQ(GR_Surface_GetTexture(first[1]), textures[1]);
    GR_Surface_PopTarget();
}

// Every room of the table gets its declared effects at the game's start and drops them at its end,
// also those after an empty entry of the table.
TEST_F(LayerEffectsTest, RoomsAfterAnEmptyEntryGetAndDropTheirEffects) {
    RoomInfo plain;
    plain.version = 2;
    RoomInfo absent;
    absent.present = false;
    RoomInfo filtered = plain;
    filtered.layers = {Layer("filter_x", 2, 20)};
    // The table is a room, an empty entry, then the room with the filter, and the play order names
    // only 0 and 2. A walk that stopped at the first empty entry would never reach room 2.
    ASSERT_TRUE(LoadRooms({plain, absent, filtered}, {0, 2}));
    LayerEffects_Init();
    const CLayer* layer = CLayerManager::GetLayerFromID(Room_Data(2), 2);
    ASSERT_NE(layer, nullptr);
    EXPECT_NE(EffectOf(layer), nullptr);
    EXPECT_EQ(Room_Data(2)->effectLayerIds, (std::vector<int32_t>{2}));
    // Drops the effects but not the layers, so the layer pointer stays valid for the next check.
    // TearDown makes the same call again, so a repeated release has to be harmless.
    LayerEffects_ReleaseAll();
    EXPECT_EQ(RValue_GetKind(&layer->effect), static_cast<uint32_t>(RVK_UNDEFINED));
    EXPECT_TRUE(Room_Data(2)->effectLayerIds.empty());
}

// The array of a parameter set from room data, and the array of parameter names, at each refusal of
// the memory they take (errors muted): the parameter keeps its value, and the names are answered as a
// failure; neither becomes an empty array.
TEST_F(LayerEffectsTest, RefusedParameterArraysLeaveTheParameterAndAnswerNoNames) {
    ASSERT_TRUE(Load({}, {{"_filter_wave", kWaveInfo}}));
    EffectInstance* effect = EffectsManager::CreateEffectInstance("_filter_wave");
    ASSERT_NE(effect, nullptr);
    RValue kept{};
    // Holds its own reference to the default array. That keeps it alive when the parameter is
    // replaced, and its address tells whether a new array was stored.
    RValue_Copy(&kept, effect->GetParameter("g_Tint"));
    ASSERT_EQ(RValue_GetKind(&kept), static_cast<uint32_t>(RVK_ARRAY));
    EffectValues values;
    values.present = true;
    values.floats = {0.75f, 1.0f};
    // The first function runs repeatedly with memory refused at successive points, and the second
    // checks the state after each run. The refusal may come before or after the new array is
    // complete, so the check accepts the old array or a whole new one of length 2, and nothing
    // between.
    EXPECT_TRUE(heapcountdown::EachRefusalUncounted(
        [&] { effect->SetParameterRaw("g_Tint", EFFECT_PARAM_FLOAT, values); },
        [&](bool) {
            const RValue* tint = effect->GetParameter("g_Tint");
            ASSERT_EQ(RValue_GetKind(tint), static_cast<uint32_t>(RVK_ARRAY));
            if (tint->arr != kept.arr) {
                EXPECT_EQ(tint->arr->length, 2) << "only a whole array is stored";
            }
            // Puts the default array back, so each round starts from the same value and the
            // pointer comparison keeps its meaning.
            EXPECT_TRUE(effect->SetParameter("g_Tint", &kept));
        }));
    RValue names{};
    EXPECT_TRUE(heapcountdown::EachRefusalUncounted(
        [&] {
            // Set anew for each round, so an answer left from the round before can't be mistaken
            // for this one's. A refused call must end with -1 here and not with a partly filled
            // array.
            RValue_SetReal(&names, -1);
            effect->GetParameterNames(&names);
        },
        [&](bool) {
            if (RValue_GetKind(&names) == RVK_ARRAY) {
                EXPECT_EQ(names.arr->length, 2) << "only a whole array is answered";
            } else {
                EXPECT_EQ(RValue_ToReal(&names), -1.0);
            }
            // Each successful round makes a new array, which is released before the next round
            // overwrites the variable.
            RValue_Free(&names);
        }));
    RValue_Free(&kept);
}

} // namespace
