/*
 * Builds the script struct of a filter effect and supplies its native methods. The constructor
 * registers the object, attaches the methods and resolves the shader handles once, so that drawing
 * indexes them instead of searching by uniform name. The step method keeps the running time, while
 * the layer methods hand the filter to EffectsManager. They share tempSurface: layer begin stores
 * a surface there, layer end returns it, and cleanup or room end disposes of one still held, with
 * -1 meaning none.
 */
#include "gfx/effects/filter_host.h"

#include "base/time/timing.h"
#include "gfx/effects/effects_manager.h"
#include "gfx/shader/shader_table.h"
#include "gfx/surface/surface.h"
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/script_property.h"
#include "runtime/gc/gc.h"

#include <string>

namespace {

// Every filter shares one prototype; its members are all its own, so the prototype holds none.
QXObjectBase* s_prototype = nullptr;

// A name must sit at its FilterUniform index, because layer end reads the handles by enumerator.
constexpr const char* kEngineUniformNames[kFilterUniformCount] = {
    "kv_vTime", "kv_pTime", "kv_pSurfaceDimensions", "kv_pSurfaceTexelSize", "kv_pCamOffset", "kv_pPreMultiplyAlpha",
};

// Hands its pooled surface back and forgets it.
void Cleanup(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    // Bound as both "cleanup" and "@@Dispose@@", so it may run twice; the -1 left by the first run
    // makes the second do nothing.
    FilterHost* filter = FilterHost_FromObject(self);
    if (filter == nullptr || filter->tempSurface == -1) return;
    EffectsManager::ReleaseTempSurface(filter->tempSurface);
    filter->tempSurface = -1;
}

void Step(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    FilterHost* filter = FilterHost_FromObject(self);
    if (filter == nullptr) return;
    const int64_t now = Timing_GetMicroseconds();
    // The first step only records the start, so elapsed stays 0 until the second: steps at
    // 5,000,000 and 5,016,000 give 16,000.
    if (filter->startTime == -1)
        filter->startTime = now;
    else
        filter->elapsed = now - filter->startTime;
}

void LayerBegin(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    if (FilterHost* filter = FilterHost_FromObject(self)) EffectsManager::ApplyToLayerBegin(filter);
}

void LayerEnd(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    if (FilterHost* filter = FilterHost_FromObject(self)) EffectsManager::ApplyToLayerEnd(filter);
}

void RoomStart(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {}

void RoomEnd(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    FilterHost* filter = FilterHost_FromObject(self);
    if (filter == nullptr || filter->tempSurface == -1) return;
    // Frees the surface outright instead of returning it for reuse as Cleanup does; EndStep drops
    // pool entries whose surface is gone.
    GR_Surface_Free(filter->tempSurface, false);
    filter->tempSurface = -1;
}

void AddMethod(QXObjectBase* object, const char* name, NativeEntry entry, int32_t argc) {
    object->AddObject(name, Script_NewFunctionObject(entry, argc, false), PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
}

} // namespace

FilterHost::FilterHost(CShader* filterShader, std::shared_ptr<EffectInfo> information)
    : shader(filterShader), info(std::move(information)) {
    objectKind = OBJECT_KIND_FILTER_HOST;
    GC_RegisterObject(this);
    InitPrototypeAccessors(&s_prototype, "FilterHost", "FilterHostPrototype", nullptr, 0);
    AddMethod(this, "cleanup", Cleanup, 0);
    AddMethod(this, "step", Step, 0);
    AddMethod(this, "layer_begin", LayerBegin, 1);
    AddMethod(this, "layer_end", LayerEnd, 1);
    AddMethod(this, "room_start", RoomStart, 0);
    AddMethod(this, "room_end", RoomEnd, 0);
    AddMethod(this, "@@Dispose@@", Cleanup, 0);

    auto uniform = [this](const std::string& name) { return Shader_GetUniformHandle(shader, name.c_str()); };
    for (int i = 0; i < kFilterUniformCount; ++i)
        engineHandles[i] = uniform(kEngineUniformNames[i]);
    if (info == nullptr) return;
    // The three handle vectors grow together, so index i means params[i] in each; other types push
    // -1 to stay aligned. A sampler "mask" also looks up "maskDimensions" and "maskTexelSize".
    for (const EffectParam& param : info->params) {
        if (param.type == EFFECT_PARAM_SAMPLER) {
            paramHandles.push_back(Shader_GetSamplerSlot(shader, param.name.c_str()));
            dimensionHandles.push_back(uniform(param.name + "Dimensions"));
            texelSizeHandles.push_back(uniform(param.name + "TexelSize"));
        } else {
            paramHandles.push_back(uniform(param.name));
            dimensionHandles.push_back(-1);
            texelSizeHandles.push_back(-1);
        }
    }
}

// The kind tag is what makes the downcast valid; null and objects of another kind give null.
FilterHost* FilterHost_FromObject(QXObjectBase* object) {
    return object != nullptr && object->objectKind == OBJECT_KIND_FILTER_HOST ? static_cast<FilterHost*>(object)
                                                                              : nullptr;
}
