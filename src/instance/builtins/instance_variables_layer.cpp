#include "instance/builtins/instance_variable_values.h"
#include "instance/builtins/instance_variables.h"
#include "instance/instance.h"
#include "runtime/arg_access.h"
#include "runtime/builtin_variables.h"

namespace {

bool NoUserLayer(int32_t) {
    return false;
}
void StoreLayerOnly(CInstance* instance, int32_t layerId) {
    instance->layerId = layerId;
}

InstanceLayerHooks s_layerHooks{NoUserLayer, StoreLayerOnly};

CInstance* Self(QXObjectBase* self) {
    return static_cast<CInstance*>(self);
}

bool GV_Layer(QXObjectBase* self, int32_t, RValue* out) {
    const CInstance* instance = Self(self);
    const bool onUserLayer =
        (instance->flags & INSTANCE_ON_LAYER) && s_layerHooks.findUserLayer(instance->layerId);
    return VarAnswer(out, onUserLayer ? instance->layerId : -1);
}
bool SV_Layer(QXObjectBase* self, int32_t, RValue* value) {
    s_layerHooks.moveToLayer(Self(self), Double_ToInt32(VarNumber(value)));
    return true;
}

bool GV_InSequence(QXObjectBase* self, int32_t, RValue* out) {
    return VarAnswer(out, (Self(self)->flags & INSTANCE_IN_SEQUENCE) != 0);
}

bool GV_SequenceInstance(QXObjectBase* self, int32_t, RValue* out) {
    QXObjectBase* sequence = Self(self)->sequenceInstance;
    if (sequence == nullptr) {
        RValue_SetUndefined(out);
        return true;
    }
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
    if (Arg_GetBool(value, 0))
        instance->flags |= INSTANCE_DRAWN_BY_SEQUENCE;
    else
        instance->flags &= ~INSTANCE_DRAWN_BY_SEQUENCE;
    return true;
}

} // namespace

void InstanceVariables_SetLayerHooks(const InstanceLayerHooks& hooks) {
    s_layerHooks.findUserLayer = hooks.findUserLayer ? hooks.findUserLayer : NoUserLayer;
    s_layerHooks.moveToLayer = hooks.moveToLayer ? hooks.moveToLayer : StoreLayerOnly;
}

void InstanceVariables_RegisterLayer() {
    Variable_BuiltIn_Add("layer", GV_Layer, SV_Layer);
    Variable_BuiltIn_Add("in_sequence", GV_InSequence, nullptr);
    Variable_BuiltIn_Add("sequence_instance", GV_SequenceInstance, nullptr);
    Variable_BuiltIn_Add("drawn_by_sequence", GV_DrawnBySequence, SV_DrawnBySequence);
}
