#include "room/frame/layer_draw_events.h"

#include "gfx/draw/draw_state.h"
#include "gfx/shader/shader_builtins.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "room/frame/frame_link.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/room.h"
#include "room/room_start.h"
#include "room/script_instances.h"
#include "runtime/script_call.h"
#include "runtime/value_convert.h"
#include "script/script_table.h"

namespace {

constexpr uint32_t kDrawMask = INSTANCE_MARKED | INSTANCE_VISIBLE | INSTANCE_DEACTIVATED | INSTANCE_DEAD;

// The event triple for the scope, restored on the way out.
class EventTriple {
  public:
    EventTriple(int32_t object, int32_t type, int32_t subtype) : saved_(g_CurrentEvent) {
        g_CurrentEvent = {object, type, subtype};
    }
    ~EventTriple() { g_CurrentEvent = saved_; }
    EventTriple(const EventTriple&) = delete;
    EventTriple& operator=(const EventTriple&) = delete;

  private:
    EventDispatchState saved_;
};

// The layer-script instance on the layer for the scope.
class OnLayer {
  public:
    OnLayer(CInstance* instance, int32_t layerId) : instance_(instance) {
        instance_->flags |= INSTANCE_ON_LAYER;
        instance_->layerId = layerId;
    }
    ~OnLayer() {
        instance_->flags &= ~static_cast<uint32_t>(INSTANCE_ON_LAYER);
        instance_->layerId = -1;
    }
    OnLayer(const OnLayer&) = delete;
    OnLayer& operator=(const OnLayer&) = delete;

  private:
    CInstance* instance_;
};

class ScopedResult {
  public:
    ScopedResult() { RValue_SetUndefined(&value); }
    ~ScopedResult() { RValue_FreeAndSetUndefined(&value); }
    ScopedResult(const ScopedResult&) = delete;
    ScopedResult& operator=(const ScopedResult&) = delete;
    RValue value{};
};

// One draw event pass: whether the depth is set per layer and whether the target is cleared before the
// first event.
struct Pass {
    int32_t type, subtype;
    bool check;
    bool clearFirst;
    bool cleared = false;
};

bool Drawable(const CInstance* instance) {
    return (instance->flags & kDrawMask) == INSTANCE_VISIBLE;
}

bool Live(const CInstance* instance) {
    return (instance->flags & (INSTANCE_DEAD | INSTANCE_MARKED)) == 0;
}

void Perform(Pass* pass, CInstance* instance) {
    if (pass->clearFirst && !pass->cleared) {
        GR_Clear(Frame_WindowColour());
        pass->cleared = true;
    }
    Event_Perform(instance, instance, pass->type, pass->subtype);
}

void BeginLayer(const CLayer* layer, const Pass& pass) {
    if (layer->effectHooks) Layer_CallEffectMethod(layer, "layer_begin", pass.type, pass.subtype);
    Layer_SetShader(layer->shader);
    Layer_RunScript(layer->id, layer->beginScript, pass.type, pass.subtype);
}

void EndLayer(const CLayer* layer, const Pass& pass) {
    Layer_RunScript(layer->id, layer->endScript, pass.type, pass.subtype);
    if (layer->shader != -1) Layer_ResetShader();
    if (layer->effectHooks) Layer_CallEffectMethod(layer, "layer_end", pass.type, pass.subtype);
}

// The live instance that alone has the event; null with *general set when the walk over every layer is
// needed, null otherwise when no instance has it.
CInstance* SingleInstance(const ObjectEventList& list, bool* general) {
    *general = false;
    CInstance* single = nullptr;
    for (int32_t i = 0; i < list.count; ++i) {
        const CObject* object = Object_Get(list.items[i]);
        if (object == nullptr) continue;
        auto* node = object->ownInstances.head;
        while (node != nullptr && !Live(node->value))
            node = node->next;
        if (node == nullptr) continue;
        auto* further = node->next;
        while (further != nullptr && !Live(further->value))
            further = further->next;
        if (list.count != 1 || further != nullptr) {
            *general = true;
            return nullptr;
        }
        single = node->value;
    }
    return single;
}

void RunSingle(CRoom* room, CInstance* instance, Pass* pass) {
    const CLayer* layer = CLayerManager::GetLayerFromID(room, instance->layerId);
    if (layer == nullptr || !layer->visible) return;
    BeginLayer(layer, *pass);
    if ((pass->check || (instance->flags & INSTANCE_DEACTIVATED) == 0) && Drawable(instance) &&
        Object_HasEvent(instance->object, pass->type, pass->subtype)) {
        if (!pass->check) Layer_ApplyDrawDepth(layer);
        Perform(pass, instance);
    }
    EndLayer(layer, *pass);
}

void RunAllLayers(CRoom* room, Pass* pass) {
    for (CLayer* layer = room->layers.tail; layer != nullptr; layer = layer->previous) {
        if (!layer->visible) continue;
        BeginLayer(layer, *pass);
        if (!pass->check) Layer_ApplyDrawDepth(layer);
        CLayerElement* element = layer->elementHead;
        while (element != nullptr && element->kind == LAYER_ELEMENT_INSTANCE) {
            CLayerElement* next = element->next;
            CInstance* instance = static_cast<CInstanceLayerElement*>(element)->instance;
            if (instance != nullptr) {
                if (instance->flags & INSTANCE_DEACTIVATED) break;
                if (Drawable(instance) && Object_HasEvent(instance->object, pass->type, pass->subtype))
                    Perform(pass, instance);
            }
            element = next;
        }
        EndLayer(layer, *pass);
    }
}

void Run(const CullRect& rect, Pass* pass) {
    GR_View_SetCullRectExact(rect);
    CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr) return;
    if (LayerScriptInstance == nullptr) {
        const ObjectEventList& list = ObjectLists_Get(pass->type, pass->subtype);
        if (list.count == 0) return;
        bool general = false;
        CInstance* single = SingleInstance(list, &general);
        if (!general) {
            if (single != nullptr) RunSingle(room, single, pass);
            return;
        }
    }
    RunAllLayers(room, pass);
}

} // namespace

void Layer_PerformDrawEvent(const CullRect& rect, int32_t type, int32_t subtype) {
    Pass pass{type, subtype, false, false};
    Run(rect, &pass);
}

bool Layer_PerformDrawEventCheck(const CullRect& rect, int32_t type, int32_t subtype, bool clearFirst) {
    Pass pass{type, subtype, true, clearFirst};
    Run(rect, &pass);
    return pass.cleared;
}

void Layer_RunScript(int32_t layerId, const RValue& script, int32_t type, int32_t subtype) {
    EventTriple triple(layerId, type, subtype);
    ScopedResult result;
    if (RValue_GetKind(&script) == RVK_OBJECT) {
        QXObjectBase* self = CameraScriptInstance;
        Script_CallMethodSelfOther(self, self, &result.value, &script, 0, nullptr);
        return;
    }
    const int32_t index = RValue_ToInt32(&script);
    if (index == -1) return;
    if (LayerScriptInstance == nullptr)
        LayerScriptInstance = new CInstance(0, 0, 0, Object_InternalIndex(), false);
    CInstance* instance = LayerScriptInstance;
    OnLayer placed(instance, layerId);
    Script_Perform(index, instance, instance, 0, &result.value, nullptr);
}

void Layer_CallEffectMethod(const CLayer* layer, const char* name, int32_t type, int32_t subtype) {
    const FrameDrawLink& link = Frame_DrawLink();
    if (link.callEffectMethod == nullptr) return;
    EventTriple triple(layer->id, type, subtype);
    link.callEffectMethod(&layer->effect, name, layer->id);
}

void Layer_ApplyDrawDepth(const CLayer* layer) {
    GR_Draw_SetDepth(g_FrameDraw.depthForced ? g_FrameDraw.forcedDepth : static_cast<float>(layer->depth));
}
