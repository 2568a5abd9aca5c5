/*
 * Runs one draw event over the current room's layers and the instances on them. Both entry points
 * fill a Pass and give it to Run, which chooses between nothing, the layer of a single instance,
 * or a walk over all layers. Both routes wrap the events in the layer's begin and end contents and
 * send them through Perform, which also does the delayed clear. Scripts and events may destroy
 * layers or instances, so the walk object keeps the position.
 */
#include "room/frame/layer_draw_events.h"

#include "gfx/draw/draw_state.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "instance/instances/object_lists.h"
#include "room/frame/frame_link.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_scripts.h"
#include "room/layers/layer_walk.h"
#include "room/room.h"
#include "room/room_start.h"
#include "room/script_instances.h"

namespace {

// One comparison checks all four flags: visible alone passes, while visible together with
// deactivated, marked or dead fails.
constexpr uint32_t kDrawMask = INSTANCE_MARKED | INSTANCE_VISIBLE | INSTANCE_DEACTIVATED | INSTANCE_DEAD;

// One draw event pass: whether the depth is set per layer and whether the target is cleared before the
// first event.
struct Pass {
    int32_t type, subtype;
    bool check;
    bool clearFirst;
    // Set by the first event that runs, so three instances cause one clear; the caller of the
    // check variant gets it back as the result.
    bool cleared = false;
};

bool Drawable(const CInstance* instance) {
    return (instance->flags & kDrawMask) == INSTANCE_VISIBLE;
}

// Looser than Drawable: hidden and deactivated instances count too, and RunSingle sorts them out
// later.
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
        // With several objects listed, the first live instance found already asks for the full
        // walk, even if it would prove to be the only one. The short route needs exactly one
        // listed object with exactly one live instance.
        if (list.count != 1 || further != nullptr) {
            *general = true;
            return nullptr;
        }
        single = node->value;
    }
    return single;
}

// The instance's layer is looked up again after its begin script and event: either may destroy it.
void RunSingle(CRoom* room, CInstance* instance, Pass* pass) {
    CLayer* layer = CLayerManager::GetLayerFromID(room, instance->layerId);
    if (layer == nullptr || !layer->visible) return;
    CLayerWalk walk(room, layer);
    walk.BeginContents(pass->type, pass->subtype);
    // The flags are read after BeginContents, so a change made by the layer's begin script takes
    // effect for this event.
    if ((pass->check || (instance->flags & INSTANCE_DEACTIVATED) == 0) && Drawable(instance) &&
        Object_HasEvent(instance->object, pass->type, pass->subtype)) {
        // The begin script may have destroyed the layer, so its depth is used only while the walk
        // says it lives.
        if (!pass->check && walk.Lives()) Layer_SetDrawDepth(layer);
        Perform(pass, instance);
    }
    // Called even when the instance did not draw, so that what BeginContents started is ended.
    walk.EndContents(pass->type, pass->subtype);
}

void RunAllLayers(CRoom* room, Pass* pass) {
    for (CLayerWalk walk(room); walk.Layer() != nullptr; walk.NextLayer()) {
        CLayer* layer = walk.Layer();
        // A hidden layer is passed over whole, its begin and end contents included.
        if (!layer->visible) continue;
        walk.BeginContents(pass->type, pass->subtype);
        if (!pass->check && walk.Lives()) Layer_SetDrawDepth(layer);
        CLayerElement* element = walk.FirstElement();
        while (element != nullptr && element->kind == LAYER_ELEMENT_INSTANCE) {
            // The walk gets the element before the event runs, and the next one is asked of the
            // walk afterwards, because the event may have destroyed this element.
            walk.Hold(element);
            CInstance* instance = static_cast<CInstanceLayerElement*>(element)->instance;
            if (instance != nullptr) {
                if (instance->flags & INSTANCE_DEACTIVATED) break;
                if (Drawable(instance) && Object_HasEvent(instance->object, pass->type, pass->subtype))
                    Perform(pass, instance);
            }
            element = walk.Next();
        }
        walk.EndContents(pass->type, pass->subtype);
    }
}

void Run(const CullRect& rect, Pass* pass) {
    // Set before any early return, so the rectangle applies even when there is no room or no event
    // to run.
    GR_View_SetCullRectExact(rect);
    CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr) return;
    // Once layer scripts are in use the shortcuts are skipped: begin and end scripts have to run
    // even if no object has the event.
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

// True is only a possibility: a listed object may have no live instance, and nothing would then
// run.
bool Layer_DrawEventMayRun(int32_t type, int32_t subtype) {
    return LayerScriptInstance != nullptr || ObjectLists_Get(type, subtype).count != 0;
}
