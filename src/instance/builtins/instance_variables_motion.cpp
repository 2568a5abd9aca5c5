/*
 * Connects script variable names to getter and setter functions for an instance's position, speed,
 * alarms, state flags and bounding box. InstanceVariables_RegisterMotion hands each pair to
 * Variable_BuiltIn_Add; from there a read converts a CInstance member into an RValue through
 * VarAnswer, and a write converts the RValue before it reaches the instance. Plain fields are
 * assigned directly, while values tied to other state go through CInstance or Instance_ calls. The
 * bounding box getters may recompute the box before they answer.
 */
#include "instance/builtins/instance_variable_values.h"
#include "instance/builtins/instance_variables.h"
#include "instance/instances/collision_tree.h"
#include "instance/instances/instance.h"
#include "runtime/registries/builtin_variables.h"

#include <cstring>

namespace {

// The cast is unchecked: self must really be a CInstance. GV_Id is the one accessor here that
// looks at className before using it.
CInstance* Self(QXObjectBase* self) {
    return static_cast<CInstance*>(self);
}

// A float field read as a number and, for the plain ones, stored as it comes.
#define HC_FIELD_GETTER(name, field)                                                                         \
    bool name(QXObjectBase* self, int32_t, RValue* out) {                                                    \
        return VarAnswer(out, Self(self)->field);                                                            \
    }
// Writes this one field and touches nothing else, so it suits values that no other stored field
// has to follow.
#define HC_FIELD_SETTER(name, field)                                                                         \
    bool name(QXObjectBase* self, int32_t, RValue* value) {                                                  \
        Self(self)->field = VarFloat(value);                                            \
        return true;                                                                                         \
    }
// hspeed, vspeed, speed and direction are four separate fields that the getters read straight, so
// a raw write to one would leave the others stale. Going through the member call gives the
// instance the chance to keep them in step.
#define HC_CALL_SETTER(name, call)                                                                           \
    bool name(QXObjectBase* self, int32_t, RValue* value) {                                                  \
        Self(self)->call(VarFloat(value));                                              \
        return true;                                                                                         \
    }

// SV_X and SV_Y are missing from this list because a position change needs both coordinates at
// once; they are written out below.
HC_FIELD_GETTER(GV_X, x)
HC_FIELD_GETTER(GV_Y, y)
HC_FIELD_GETTER(GV_XPrevious, xprevious)
HC_FIELD_GETTER(GV_YPrevious, yprevious)
HC_FIELD_GETTER(GV_XStart, xstart)
HC_FIELD_GETTER(GV_YStart, ystart)
HC_FIELD_GETTER(GV_HSpeed, hspeed)
HC_FIELD_GETTER(GV_VSpeed, vspeed)
HC_FIELD_GETTER(GV_Direction, direction)
HC_FIELD_GETTER(GV_Speed, speed)
HC_FIELD_GETTER(GV_Friction, friction)
HC_FIELD_GETTER(GV_Gravity, gravity)
HC_FIELD_GETTER(GV_GravityDirection, gravity_direction)
HC_FIELD_GETTER(GV_Depth, depth)
HC_FIELD_SETTER(SV_XPrevious, xprevious)
HC_FIELD_SETTER(SV_YPrevious, yprevious)
HC_FIELD_SETTER(SV_XStart, xstart)
HC_FIELD_SETTER(SV_YStart, ystart)
HC_FIELD_SETTER(SV_Friction, friction)
HC_FIELD_SETTER(SV_Gravity, gravity)
HC_FIELD_SETTER(SV_GravityDirection, gravity_direction)
HC_CALL_SETTER(SV_HSpeed, SetHSpeed)
HC_CALL_SETTER(SV_VSpeed, SetVSpeed)
HC_CALL_SETTER(SV_Direction, SetDirection)
HC_CALL_SETTER(SV_Speed, SetSpeed)
HC_CALL_SETTER(SV_Depth, SetDepth)

#undef HC_FIELD_GETTER
#undef HC_FIELD_SETTER
#undef HC_CALL_SETTER

bool SV_X(QXObjectBase* self, int32_t, RValue* value) {
    CInstance* instance = Self(self);
    // SetPosition takes the pair, so the untouched coordinate is passed back in: with self at (10,
    // 20), writing x = 15 calls SetPosition(15, 20).
    instance->SetPosition(VarFloat(value), instance->y);
    return true;
}
bool SV_Y(QXObjectBase* self, int32_t, RValue* value) {
    CInstance* instance = Self(self);
    instance->SetPosition(instance->x, VarFloat(value));
    return true;
}

bool GV_ObjectIndex(QXObjectBase* self, int32_t, RValue* out) {
    return VarAnswer(out, Self(self)->object_index);
}

bool GV_Id(QXObjectBase* self, int32_t, RValue* out) {
    // A self whose className is "Object" answers -1 and returns before the cast to CInstance,
    // whose id field it could not supply.
    if (self->className != nullptr && std::strcmp(self->className, "Object") == 0) return VarAnswer(out, -1);
    out->kind = RVK_REF;
    out->flags = 0;
    const uint64_t id = static_cast<uint64_t>(static_cast<int64_t>(Self(self)->id));
    // The low 48 bits carry the id and the upper 16 are always 0x7FF8: id 100000 (0x186A0) becomes
    // 0x7FF80000000186A0. The mask matters for a negative id, whose sign extension would otherwise
    // fill those upper bits.
    out->v64 = static_cast<int64_t>((id & 0x0000FFFFFFFFFFFFull) | 0x7FF8000000000000ull);
    return true;
}

// Alarms 0..11; any other index, or none, is alarm 0.
int32_t AlarmIndex(int32_t arrayIndex) {
    // The unsigned cast folds both range checks into one: -1 becomes 4294967295, fails the test
    // and maps to 0, as 12 does.
    return static_cast<uint32_t>(arrayIndex) < 12 ? arrayIndex : 0;
}
bool GV_Alarm(QXObjectBase* self, int32_t arrayIndex, RValue* out) {
    return VarAnswer(out, Instance_GetAlarm(Self(self), AlarmIndex(arrayIndex)));
}
bool SV_Alarm(QXObjectBase* self, int32_t arrayIndex, RValue* value) {
    // Uses the same index mapping as the getter, so a write to alarm 12 lands in alarm 0 and reads
    // back from either index.
    Instance_SetAlarm(Self(self), AlarmIndex(arrayIndex), Double_ToInt32(VarNumber(value)));
    return true;
}

bool Flag(QXObjectBase* self, uint32_t bit) {
    return (Self(self)->flags & bit) != 0;
}
bool GV_InCollisionTree(QXObjectBase* self, int32_t, RValue* out) {
    return VarAnswer(out, Flag(self, INSTANCE_IN_COLLISION_TREE));
}
bool GV_Solid(QXObjectBase* self, int32_t, RValue* out) {
    return VarAnswer(out, Flag(self, INSTANCE_SOLID));
}
bool SV_Solid(QXObjectBase* self, int32_t, RValue* value) {
    // Flag bits are read directly but changed through the instance's setters, here and for visible
    // and persistent.
    Self(self)->SetSolid(VarTruthNonZero(value));
    return true;
}
bool GV_Visible(QXObjectBase* self, int32_t, RValue* out) {
    return VarAnswer(out, Flag(self, INSTANCE_VISIBLE));
}
bool SV_Visible(QXObjectBase* self, int32_t, RValue* value) {
    Self(self)->SetVisible(VarTruthNonZero(value));
    return true;
}
bool GV_Managed(QXObjectBase* self, int32_t, RValue* out) {
    return VarAnswer(out, Flag(self, INSTANCE_MANAGED));
}
bool GV_Persistent(QXObjectBase* self, int32_t, RValue* out) {
    return VarAnswer(out, Flag(self, INSTANCE_PERSISTENT));
}
bool SV_Persistent(QXObjectBase* self, int32_t, RValue* value) {
    Self(self)->SetPersistent(VarTruthNonZero(value));
    return true;
}

// The bounding box brought up to date first when it is dirty.
template <float CInstance::*Side> bool GV_BBox(QXObjectBase* self, int32_t, RValue* out) {
    CInstance* instance = Self(self);
    // The edges are cached, and the dirty bit marks them stale; without this check a read could
    // return the box of an earlier state. A read can therefore modify the instance.
    if (instance->flags & INSTANCE_BBOX_DIRTY) instance->ComputeBoundingBox(true);
    return VarAnswer(out, instance->*Side);
}

} // namespace

// A null setter registers a name without a write function, as for id, object_index, managed and
// the bounding box edges.
void InstanceVariables_RegisterMotion() {
    Variable_BuiltIn_Add("x", GV_X, SV_X);
    Variable_BuiltIn_Add("y", GV_Y, SV_Y);
    Variable_BuiltIn_Add("xprevious", GV_XPrevious, SV_XPrevious);
    Variable_BuiltIn_Add("yprevious", GV_YPrevious, SV_YPrevious);
    Variable_BuiltIn_Add("xstart", GV_XStart, SV_XStart);
    Variable_BuiltIn_Add("ystart", GV_YStart, SV_YStart);
    Variable_BuiltIn_Add("hspeed", GV_HSpeed, SV_HSpeed);
    Variable_BuiltIn_Add("vspeed", GV_VSpeed, SV_VSpeed);
    Variable_BuiltIn_Add("direction", GV_Direction, SV_Direction);
    Variable_BuiltIn_Add("speed", GV_Speed, SV_Speed);
    Variable_BuiltIn_Add("friction", GV_Friction, SV_Friction);
    Variable_BuiltIn_Add("gravity", GV_Gravity, SV_Gravity);
    Variable_BuiltIn_Add("gravity_direction", GV_GravityDirection, SV_GravityDirection);
    Variable_BuiltIn_Add("in_collision_tree", GV_InCollisionTree, nullptr);
    Variable_BuiltIn_Add("object_index", GV_ObjectIndex, nullptr);
    Variable_BuiltIn_Add("id", GV_Id, nullptr);
    Variable_BuiltIn_Add("alarm", GV_Alarm, SV_Alarm);
    Variable_BuiltIn_Add("solid", GV_Solid, SV_Solid);
    Variable_BuiltIn_Add("visible", GV_Visible, SV_Visible);
    Variable_BuiltIn_Add("managed", GV_Managed, nullptr);
    Variable_BuiltIn_Add("persistent", GV_Persistent, SV_Persistent);
    Variable_BuiltIn_Add("depth", GV_Depth, SV_Depth);
    // The member pointer is a template argument, so each edge gets its own plain function with the
    // signature the registry takes.
    Variable_BuiltIn_Add("bbox_left", GV_BBox<&CInstance::bbox_left>, nullptr);
    Variable_BuiltIn_Add("bbox_right", GV_BBox<&CInstance::bbox_right>, nullptr);
    Variable_BuiltIn_Add("bbox_top", GV_BBox<&CInstance::bbox_top>, nullptr);
    Variable_BuiltIn_Add("bbox_bottom", GV_BBox<&CInstance::bbox_bottom>, nullptr);
}
