/*
 * Keeps the state shared by all effects: the information table, the root instance, a pool of
 * temporary surfaces, the frame counter and the callbacks into the rest of the engine.
 * CreateEffectInstance leads from a name through FindEffectInfo to a struct, scripted or a
 * FilterHost, and wraps it in an EffectInstance. SetLink has to come before effects are created,
 * since without its callbacks no script or sprite is found. EndStep runs once per frame to age the
 * pool and advance the counter. ReleaseAll drops the root and the surfaces but leaves the table to
 * FreeEffectInfo.
 */
#include "gfx/effects/effects_manager.h"

#include "base/console/console.h"
#include "base/data/data_image.h"
#include "base/integrity/integrity_check.h"
#include "base/numbers/counters.h"
#include "gfx/effects/effect_instance.h"
#include "gfx/effects/effects_services.h"
#include "gfx/effects/filter_host.h"
#include "gfx/shader/shader_table.h"
#include "gfx/surface/surface.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/script_property.h"
#include "runtime/semantics/value_text.h"
#include "runtime/values/code_error.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/gc/gc_roots.h"
#include "runtime/values/script_call.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace {

// One pooled surface. frameReleased has a meaning only while inUse is false; EndStep counts the
// entry's age from it.
struct TempSurface {
    int width = 0, height = 0;
    int id = -1;
    int32_t frameReleased = -1;
    bool inUse = false;
};

// The table shares its entries with the instances made from them, so replacing or clearing an
// entry does not disturb a live effect. root is a plain pointer, kept alive by CollectRoot.
struct ManagerState {
    EffectsLink link;
    std::unordered_map<std::string, std::shared_ptr<EffectInfo>> table;
    QXObjectBase* root = nullptr;
    CWrapCounter frameCounter{0};
    std::vector<TempSurface> surfaces;
    bool initialised = false;
};

ManagerState& State() {
    // Created on first use, so it does not depend on the order in which static objects of
    // different files are initialised.
    static ManagerState state;
    return state;
}

void CollectRoot(GCGeneration& record) {
    // Reads the root at the time of the call, so the source may be registered before a root
    // exists.
    if (State().root != nullptr) record.AddRoot(State().root);
}

std::shared_ptr<EffectInfo> DefaultInfo(const char* name) {
    auto info = std::make_shared<EffectInfo>();
    EffectInfo_MakeDefault(info.get(), name);
    return info;
}

// The value of the global variable of that name, when it is set.
const RValue* GlobalValue(const char* name) {
    QXObjectBase* global = GC_GetGlobalObject();
    const int32_t id = Code_Variable_FindGlobalOrMinus1(name);
    if (global == nullptr || id < 0) return nullptr;
    // Ids inside the dense array are indexed directly, others searched for. The result points into
    // the global object and is borrowed.
    const RValue* slot = global->denseValues != nullptr && id < global->denseCount ? &global->denseValues[id]
                                                                                   : global->FindSlot(id);
    return slot != nullptr && RValue_GetKind(slot) != RVK_UNSET ? slot : nullptr;
}

// A scripted effect's "@@Dispose@@": the struct's own "cleanup" when it has one.
void DisposeScripted(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    // Effect_CallMethod does nothing when "cleanup" is missing or is no method, so no test is
    // needed here.
    if (self != nullptr) Effect_CallMethod(self, "cleanup", 0, nullptr);
}

// The struct the constructor script makes, with self the root instance; null when none is made.
QXObjectBase* ConstructScripted(int32_t scriptId) {
    BuiltinFunctionPtr construct = nullptr;
    // The script is not called directly: this builtin gets its id as a number argument and makes
    // the struct, with the root instance as both self and other.
    if (!Function_GetById(Function_FindBuiltin("@@NewKVLObject@@"), nullptr, &construct, nullptr) ||
        construct == nullptr)
        return nullptr;
    QXObjectBase* self = Effects_RootInstance();
    RValue argument{};
    RValue_SetReal(&argument, scriptId);
    RValue made{};
    RValue_SetUndefined(&made);
    construct(&made, self, self, 1, &argument);
    // Any other kind of result counts as a failure and makes CreateEffectInstance return null.
    QXObjectBase* object = RValue_GetKind(&made) == RVK_OBJECT ? made.obj : nullptr;
    RValue_Free(&made); // the collector keeps the struct: it is new, and the caller stores it at once
    if (object != nullptr)
        object->AddObject("@@Dispose@@", Script_NewFunctionObject(DisposeScripted, 0, false),
                          PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
    return object;
}

} // namespace

int32_t Effects_FindScript(const char* name) {
    // -1 also stands for a link that was never set, so callers need only the one test.
    return State().link.findScript != nullptr ? State().link.findScript(name) : -1;
}

int32_t Effects_FindSprite(const char* name) {
    return State().link.findSprite != nullptr ? State().link.findSprite(name) : -1;
}

bool Effects_SpriteTexture(int32_t sprite, EffectSpriteTexture* out) {
    return State().link.spriteTexture != nullptr && State().link.spriteTexture(sprite, out);
}

bool Effects_InDrawEvent() {
    return State().link.inDrawEvent != nullptr && State().link.inDrawEvent();
}

QXObjectBase* Effects_RootInstance() {
    ManagerState& state = State();
    if (state.root != nullptr) return state.root;
    // Registered once for each root made, and removed again by ResetRootInstance and ReleaseAll.
    // Coming first, it covers the new root as soon as it is stored.
    GC_AddRootSource(CollectRoot);
    state.root = state.link.newRootInstance != nullptr ? state.link.newRootInstance()
                                                       : GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    return state.root;
}

void EffectsManager::SetLink(const EffectsLink& link) {
    // Replaces the whole set of callbacks; a member left null turns its lookup off.
    State().link = link;
}

bool EffectsManager::LoadChunk(CDataReader& body) {
    CDataImage& image = body.Image();
    // The first word is read only to step over it; the count and the offsets follow.
    body.U32();
    const uint32_t count = body.Count(4);
    std::vector<uint32_t> offsets(count);
    for (uint32_t& offset : offsets)
        offset = body.U32();
    // Checked before any offset is used, since a failed read would leave them meaningless.
    if (image.Failed()) return false;
    for (uint32_t offset : offsets) {
        // A record is two words, 8 bytes. The test against End comes before the subtraction, which
        // would wrap for a larger offset. With a body of 100 to 200, offset 192 is accepted and
        // 193 refused.
        if (offset < body.Begin() || offset > body.End() || body.End() - offset < 8) {
            image.SetFaultText("An effect record lies outside the effect chunk");
            return false;
        }
        const char* name = image.TextAt(image.U32At(offset), "an effect name");
        const char* text = image.TextAt(image.U32At(offset + 4), "an effect information text");
        // Records stored before a failure stay in the table.
        if (image.Failed()) return false;
        if (name == nullptr) continue;
        auto info = std::make_shared<EffectInfo>();
        // Set before parsing as the name to keep when the text has none. The table key below is
        // this name even when the text gives another, and a later record with the same name
        // replaces the earlier one.
        info->name = name;
        if (!EffectInfo_Parse(info.get(), text)) {
            DebugConsole().Output("JSON parse error in the effect information of %s\n", name);
            EffectInfo_MakeDefault(info.get(), name);
        }
        State().table[name] = std::move(info);
    }
    return true;
}

std::shared_ptr<EffectInfo> EffectsManager::FindEffectInfo(const char* name) {
    if (name == nullptr) return nullptr;
    auto& table = State().table;
    // Whatever is found or made below is stored, so each name is worked out once. A change to the
    // global "<name>_info" afterwards is not seen until the table is cleared.
    if (auto found = table.find(name); found != table.end()) return found->second;
    const std::string globalName = std::string(name) + "_info";
    if (const RValue* global = GlobalValue(globalName.c_str())) {
        const std::string text = RValue_ToStdString(global);
        DebugConsole().Output("Info string found for filter/effect \"%s\":\n%s\n", name, text.c_str());
        auto info = std::make_shared<EffectInfo>();
        info->name = name;
        const bool parsed = EffectInfo_Parse(info.get(), text.c_str());
        if (!parsed) EffectInfo_MakeDefault(info.get(), name);
        // Stored before the error is raised, so the next lookup finds the default even if raising
        // does not return here.
        table[name] = info;
        if (!parsed) Code_RaiseErrorText("JSON parse error");
        return info;
    }
    // The last resort always gives an entry, so a name that is not null never yields a null
    // result.
    std::shared_ptr<EffectInfo> info = DefaultInfo(name);
    table[name] = info;
    return info;
}

void EffectsManager::InsertEffectInfo(std::shared_ptr<EffectInfo> info) {
    if (info == nullptr) return;
    // The key is copied first because info is moved from in the next statement.
    const std::string key = info->name;
    State().table[key] = std::move(info);
}

void EffectsManager::FreeEffectInfo() {
    // Live instances hold their own share of their information and keep it.
    State().table.clear();
}

namespace {

// The number of values each vector of a block holds, in type order (float, int, bool, sampler).
void CheckBlock(IntegrityReport& report, const EffectInfo& info, const EffectParam& param,
                const EffectValues& block, const char* which) {
    // Indexed by type - 1, so the order must follow the EffectParamType values 1 to 4.
    const size_t held[] = {block.floats.size(), block.ints.size(), block.bools.size(), block.texts.size()};
    // A block that is not present, or of unknown type, must be empty. A float parameter of 4
    // elements with an array size of 2 must hold 8 floats and nothing in the other three vectors.
    const size_t wanted =
        block.present && param.type >= EFFECT_PARAM_FLOAT && param.type <= EFFECT_PARAM_SAMPLER
            ? static_cast<size_t>(param.ValueCount())
            : 0;
    for (int32_t type = EFFECT_PARAM_FLOAT; type <= EFFECT_PARAM_SAMPLER; ++type) {
        const size_t expected = type == param.type ? wanted : 0;
        if (held[type - 1] != expected)
            report.Broken(
                -1, "effect \"%s\", parameter \"%s\": its %s block holds %zu values of type %d, not %zu",
                info.name.c_str(), param.name.c_str(), which, held[type - 1], type, expected);
    }
}

} // namespace

void EffectsManager::CheckIntegrity(IntegrityReport& report) {
    for (const auto& [key, info] : State().table) {
        // Reported and skipped, because the checks below read through the pointer.
        if (info == nullptr) {
            report.Broken(-1, "the effect information of \"%s\" is empty", key.c_str());
            continue;
        }
        for (const EffectParam& param : info->params) {
            if (param.elements < 0 || param.arraySize < 0 || param.ValueCount() > kEffectMaxBlockValues)
                report.Broken(-1, "effect \"%s\", parameter \"%s\" counts %d elements of an array of %d",
                              info->name.c_str(), param.name.c_str(), param.elements, param.arraySize);
            CheckBlock(report, *info, param, param.defaults, "default");
            CheckBlock(report, *info, param, param.minimum, "minimum");
            CheckBlock(report, *info, param, param.maximum, "maximum");
        }
    }
}

EffectInstance* EffectsManager::CreateEffectInstance(const char* name) {
    if (name == nullptr) return nullptr;
    std::shared_ptr<EffectInfo> info = FindEffectInfo(name);
    QXObjectBase* effect = nullptr;
    // A missing script, a constructor that makes no struct, a missing shader or an unknown kind
    // each end in null, before any instance is made.
    if (info->type == EFFECT_KIND_SCRIPT) {
        const int32_t script = Effects_FindScript(info->shader.c_str());
        if (script < 0) return nullptr;
        effect = ConstructScripted(script);
        if (effect == nullptr) return nullptr;
    } else if (info->type == EFFECT_KIND_FILTER) {
        CShader* shader = Shader_Get(Shader_FindByName(info->shader.c_str()));
        if (shader == nullptr) return nullptr;
        effect = new FilterHost(shader, info);
    } else {
        return nullptr;
    }
    auto* instance = new EffectInstance(effect, info);
    // Runs after the constructor script, so defaults replace members of the same name that the
    // script set. SetSingleLayer then makes sure the member exists for GetSingleLayer.
    instance->ApplyDefaults();
    instance->SetSingleLayer(false);
    return instance;
}

void EffectsManager::ResetRootInstance() {
    // The next call of Effects_RootInstance makes a new root and registers the source again.
    State().root = nullptr;
    GC_RemoveRootSource(CollectRoot);
}

void EffectsManager::SetInitialised() {
    State().initialised = true;
}

bool EffectsManager::IsInitialised() {
    return State().initialised;
}

int32_t EffectsManager::FrameCounter() {
    return State().frameCounter.Now();
}

void EffectsManager::SetFrameCounter(int32_t value) {
    State().frameCounter.Set(value);
}

void EffectsManager::EndStep() {
    ManagerState& state = State();
    // There is no step in the loop header: removal moves the last entry into slot i, and that
    // entry must be looked at too.
    for (size_t i = 0; i < state.surfaces.size();) {
        const TempSurface& entry = state.surfaces[i];
        // A surface released in frame 10 survives the ends of frames 10 and 11 and is freed at the
        // end of frame 12, when the difference is 2.
        const bool recent = entry.inUse || Stamp32_Diff(state.frameCounter.Now(), entry.frameReleased) <= 1;
        // An entry whose surface has gone is dropped even while marked in use.
        if (recent && GR_Surface_Exists(entry.id)) {
            ++i;
            continue;
        }
        // entry refers to slot i, so its id has to be used before the slot is overwritten.
        GR_Surface_Free(entry.id, false);
        state.surfaces[i] = state.surfaces.back();
        state.surfaces.pop_back();
    }
    // Advanced after the sweep, so ages are measured against the frame that is ending.
    state.frameCounter.Take();
}

void EffectsManager::ReleaseAll() {
    ManagerState& state = State();
    state.root = nullptr;
    GC_RemoveRootSource(CollectRoot);
    // Surfaces still in use are freed as well, so ids handed out earlier must not be used after
    // this.
    for (const TempSurface& entry : state.surfaces)
        GR_Surface_Free(entry.id, false);
    state.surfaces.clear();
    state.initialised = false;
}

int EffectsManager::AcquireTempSurface(int width, int height) {
    ManagerState& state = State();
    for (TempSurface& entry : state.surfaces)
        if (!entry.inUse && entry.width == width && entry.height == height && GR_Surface_Exists(entry.id)) {
            entry.inUse = true;
            return entry.id;
        }
    TempSurface entry;
    entry.width = width;
    entry.height = height;
    entry.id = GR_Surface_Create(width, height, -1, 6);
    // Stays set until ReleaseTempSurface, so an id that is never given back keeps its surface past
    // every EndStep.
    entry.inUse = true;
    state.surfaces.push_back(entry);
    return entry.id;
}

void EffectsManager::ReleaseTempSurface(int id) {
    for (TempSurface& entry : State().surfaces) {
        if (entry.id != id) continue;
        if (entry.inUse) {
            // The surface itself is kept for another request of the same size; the stamp below
            // starts its ageing. An id that is not in the pool is ignored without a message.
            entry.inUse = false;
            entry.frameReleased = State().frameCounter.Now();
        } else {
            DebugConsole().Output("Trying to release temp surface %d which isn't in use\n", id);
        }
    }
}

int EffectsManager::TempSurfaceCount() {
    return static_cast<int>(State().surfaces.size());
}

bool Effect_FromValue(const RValue* value, EffectInstance** out) {
    // The kind test is what makes the cast below valid. On false, out is left untouched.
    if (value == nullptr || RValue_GetKind(value) != RVK_OBJECT || value->obj == nullptr ||
        value->obj->objectKind != OBJECT_KIND_EFFECT)
        return false;
    if (out != nullptr) *out = static_cast<EffectInstance*>(value->obj);
    return true;
}

QXObjectBase* Effect_GetFilterHost(const RValue* value) {
    EffectInstance* instance = nullptr;
    // Gives whichever struct the instance wraps, a scripted one as well, and null once PreFree has
    // dropped it.
    return Effect_FromValue(value, &instance) ? instance->effect : nullptr;
}

void Effect_CallMethod(QXObjectBase* effectStruct, const char* name, int32_t argc, RValue* args) {
    if (effectStruct == nullptr) return;
    RValue method{};
    RValue_SetUnset(&method);
    Script_GetProperty(effectStruct, &method, name);
    // A missing property, or one that is no method, is passed over without an error, so callers
    // can name optional methods.
    if (RValue_GetKind(&method) == RVK_OBJECT && Script_IsMethodObject(method.obj)) {
        RValue result{};
        RValue_SetUndefined(&result);
        Script_CallMethod(effectStruct, &result, &method, argc, args);
        // The method's return value is discarded, but it still has to be released.
        RValue_Free(&result);
    }
    // Reached on both paths, because the property read may have filled method with something that
    // is not callable.
    RValue_Free(&method);
}
