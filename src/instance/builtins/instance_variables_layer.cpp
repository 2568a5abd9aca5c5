/*
 * Exposes an instance's layer and its ties to a sequence as built-in variables. Reading the layer
 * checks the stored id against the current room, while writing it moves the instance between
 * layers through CLayerManager. The sequence variables come from bits in the instance's flags and
 * from its sequenceInstance pointer. The registry calls these accessors with the instance as self,
 * once InstanceVariables_RegisterLayer has added them.
 */
#include "instance/builtins/instance_variable_values.h"
#include "instance/builtins/instance_variables.h"
#include "instance/instances/instance.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/room_start.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/builtin_variables.h"

namespace {

CInstance* Self(QXObjectBase* self) {
    return static_cast<CInstance*>(self);
}

// A layer of the current room that was not made for a depth.
bool IsUserLayer(int32_t layerId) {
    const CLayer* layer = CLayerManager::GetLayerFromID(Run_GetCurrentRoom(), layerId);
    return layer != nullptr && !layer->automatic;
}

bool GV_Layer(QXObjectBase* self, int32_t, RValue* out) {
    const CInstance* instance = Self(self);
    // The stored id alone proves nothing, since SV_Layer keeps an id even when no such layer
    // exists. After writing 7 in a room without layer 7, layerId is 7 but the read gives -1.
    const bool onUserLayer = (instance->flags & INSTANCE_ON_LAYER) && IsUserLayer(instance->layerId);
    return VarAnswer(out, onUserLayer ? instance->layerId : -1);
}
// Off its layer and, when the current room has the layer of that id, onto it.
bool SV_Layer(QXObjectBase* self, int32_t, RValue* value) {
    CInstance* instance = Self(self);
    const int32_t layerId = Double_ToInt32(VarNumber(value));
    CRoom* room = Run_GetCurrentRoom();
    // Removal comes first, while the instance still carries its old layerId; the new id is stored
    // only afterwards.
    if (room != nullptr) CLayerManager::RemoveInstance(room, instance);
    instance->layerId = layerId;
    // Automatic layers are accepted here although the getter hides them, so an instance put on one
    // still reads -1.
    if (CLayer* layer = CLayerManager::GetLayerFromID(room, layerId))
        CLayerManager::AddInstanceToLayer(room, layer, instance);
    return true;
}

bool GV_InSequence(QXObjectBase* self, int32_t, RValue* out) {
    // Comparing with 0 turns the masked bit into 0 or 1; without it the script would see the bit's
    // own value.
    return VarAnswer(out, (Self(self)->flags & INSTANCE_IN_SEQUENCE) != 0);
}

bool GV_SequenceInstance(QXObjectBase* self, int32_t, RValue* out) {
    QXObjectBase* sequence = Self(self)->sequenceInstance;
    if (sequence == nullptr) {
        RValue_SetUndefined(out);
        return true;
    }
    // The value is filled in by hand and points to the sequence object itself, not to a copy. The
    // kind must be set along with the pointer, as it tells readers to use obj.
    out->obj = sequence;
    out->flags = 0;
    out->kind = RVK_OBJECT;
    return true;
}

bool GV_DrawnBySequence(QXObjectBase* self, int32_t, RValue* out) {
    return VarAnswer(out, (Self(self)->flags & INSTANCE_DRAWN_BY_SEQUENCE) != 0);
}
bool SV_DrawnBySequence(QXObjectBase* self, int32_t, RValue* value) {
    CInstance* instance = Self(self);
    // Only this one bit changes; the other flags, such as INSTANCE_ON_LAYER, share the field and
    // must survive.
    if (Arg_GetBool(value, 0))
        instance->flags |= INSTANCE_DRAWN_BY_SEQUENCE;
    else
        instance->flags &= ~INSTANCE_DRAWN_BY_SEQUENCE;
    return true;
}

} // namespace

void InstanceVariables_RegisterLayer() {
    Variable_BuiltIn_Add("layer", GV_Layer, SV_Layer);
    // in_sequence and sequence_instance have no setter, so scripts cannot alter the link to a
    // sequence through them.
    Variable_BuiltIn_Add("in_sequence", GV_InSequence, nullptr);
    Variable_BuiltIn_Add("sequence_instance", GV_SequenceInstance, nullptr);
    Variable_BuiltIn_Add("drawn_by_sequence", GV_DrawnBySequence, SV_DrawnBySequence);
}
