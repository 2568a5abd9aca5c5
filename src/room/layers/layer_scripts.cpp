/*
 * Runs game code around the drawing of a layer and puts the shared state it changes back
 * afterwards. Beginning a layer goes through effect, shader and script; ending it goes through
 * them in reverse. The current event, the script's result and the instance's place on the layer
 * are held by scope objects, so they are undone on early returns and exceptions too. Game code may
 * destroy the layer, so its id is kept and looked up again before the layer is used further.
 */
#include "room/layers/layer_scripts.h"

#include "gfx/draw/draw_state.h"
#include "gfx/effects/effects_manager.h"
#include "gfx/shader/layer_shader.h"
#include "gfx/shader/shader_table.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/script_instances.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_call.h"
#include "script/code/script_table.h"

LayerForcedDepth g_LayerForcedDepth;

namespace {

// Sets the current event triple for the life of the scope and restores the one before.
class EventTripleScope {
  public:
    // The whole previous state is copied before it is overwritten, so scopes can nest: when a
    // script sets off another layer script, the outer triple is back once the inner one ends.
    EventTripleScope(int32_t object, int32_t type, int32_t subtype) : m_saved(g_CurrentEvent) {
        g_CurrentEvent = {object, type, subtype};
    }
    ~EventTripleScope() { g_CurrentEvent = m_saved; }
    EventTripleScope(const EventTripleScope&) = delete;
    EventTripleScope& operator=(const EventTripleScope&) = delete;

  private:
    EventDispatchState m_saved;
};

// Releases the value at the end of the scope.
struct ResultHolder {
    RValue value{};
    ResultHolder() { RValue_SetUndefined(&value); }
    ~ResultHolder() { RValue_Free(&value); }
    ResultHolder(const ResultHolder&) = delete;
    ResultHolder& operator=(const ResultHolder&) = delete;
};

// The layer-script instance sits on the layer while its script runs.
class ScriptInstanceOnLayer {
  public:
    ScriptInstanceOnLayer(CInstance* instance, int32_t layerId) : m_instance(instance) {
        m_instance->flags |= INSTANCE_ON_LAYER;
        m_instance->layerId = layerId;
    }
    ~ScriptInstanceOnLayer() {
        m_instance->flags &= ~INSTANCE_ON_LAYER;
        m_instance->layerId = -1;
    }
    ScriptInstanceOnLayer(const ScriptInstanceOnLayer&) = delete;
    ScriptInstanceOnLayer& operator=(const ScriptInstanceOnLayer&) = delete;

  private:
    CInstance* m_instance;
};

} // namespace

void Layer_SetDrawDepth(const CLayer* layer) {
    GR_Draw_SetDepth(g_LayerForcedDepth.forced ? g_LayerForcedDepth.depth : static_cast<float>(layer->depth));
}

void Layer_RunScript(int32_t layerId, const RValue* script, int32_t type, int32_t subtype) {
    EventTripleScope triple(layerId, type, subtype);
    // The script's result is not used, but it may own memory, so the holder frees it on every way
    // out. It starts as undefined, which makes that harmless when nothing ran.
    ResultHolder result;
    if (RValue_GetKind(script) == RVK_OBJECT) {
        Script_CallMethodSelfOther(CameraScriptInstance, CameraScriptInstance, &result.value, script, 0,
                                   nullptr);
        return;
    }
    const int32_t index = RValue_ToInt32(script);
    if (index == -1) return;
    // Made only once there is a script to run, then kept in the global and shared by later calls
    // for all layers.
    if (!LayerScriptInstance) LayerScriptInstance = new CInstance(0, 0, 0, Object_InternalIndex(), false);
    CInstance* instance = LayerScriptInstance;
    ScriptInstanceOnLayer onLayer(instance, layerId);
    Script_Perform(index, instance, instance, 0, &result.value, nullptr);
}

void Layer_CallEffectMethod(const CLayer* layer, const char* name, int32_t type, int32_t subtype) {
    QXObjectBase* host = Effect_GetFilterHost(&layer->effect);
    if (!host) return;
    EventTripleScope triple(layer->id, type, subtype);
    RValue argument{};
    argument.kind = RVK_INT32;
    argument.v32 = layer->id;
    Effect_CallMethod(host, name, 1, &argument);
}

void Layer_BeginContents(CRoom* room, const CLayer* layer, int32_t type, int32_t subtype) {
    if (layer->effectHooks) {
        const int32_t id = layer->id;
        Layer_CallEffectMethod(layer, "layer_begin", type, subtype);
        // Its record went back to the pool if the method destroyed it, perhaps to be taken again.
        layer = CLayerManager::GetLayerFromID(room, id);
        if (layer == nullptr) return;
    }
    // Set after the effect method and read from the record just looked up, so a shader which that
    // method gave the layer is the one used.
    Layer_SetShader(layer->shader);
    Layer_RunScript(layer->id, &layer->beginScript, type, subtype);
}

void Layer_EndContents(CRoom* room, const CLayer* layer, int32_t type, int32_t subtype) {
    // Both are copied first because the record may be back in its pool once the script has run.
    const int32_t id = layer->id, shader = layer->shader;
    Layer_RunScript(id, &layer->endScript, type, subtype);
    layer = CLayerManager::GetLayerFromID(room, id);
    // A living layer is asked for its present shader; for a destroyed one the copy decides. If the
    // layer had shader 5 and its script destroyed it, the shader is still reset, while a copy of
    // -1 leaves things alone.
    if ((layer != nullptr ? layer->shader : shader) != -1) Shader_Reset();
    if (layer != nullptr && layer->effectHooks) Layer_CallEffectMethod(layer, "layer_end", type, subtype);
}
