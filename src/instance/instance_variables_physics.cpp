// The physics variables. The engine has no physics world yet, so no instance has a physics object:
// every read is undefined, the four indexed reads refuse a negative index, and every write raises
// the physics-not-enabled error naming the instance's object (the scaled ones do nothing without a
// current room).
#include "instance/instance.h"
#include "instance/instance_variables.h"
#include "instance/object.h"
#include "instance/room_instances.h"
#include "runtime/builtin_variables.h"
#include "runtime/code_error.h"

namespace {

// Serves every read that takes no index: the index argument and self are ignored, so it works for
// whatever object asks, and it returns true on its only path.
bool GV_Physics(QXObjectBase*, int32_t, RValue* out) {
    RValue_SetUndefined(out);
    return true;
}

// The variable's name is a template argument, so one body serves four variables and the error
// still names the one that was read. Only the lower bound is tested: index -1 raises and returns
// false, while 0 or 500 both give undefined.
template <const char* Name> bool GV_PhysicsIndexed(QXObjectBase*, int32_t arrayIndex, RValue* out) {
    if (arrayIndex < 0) {
        Code_RaiseError("Invalid index passed to %s %d", Name, arrayIndex);
        return false;
    }
    RValue_SetUndefined(out);
    return true;
}

// Returns false on its only path so that a setter can pass the result straight on. The downcast is
// unchecked: self must be a CInstance, as its object_index is read for the message.
bool NotEnabled(QXObjectBase* self) {
    Code_RaiseError(
        "Can not set the physics property for object \"%s\", as physics have not been enabled for "
        "this object.",
        Object_GetName(static_cast<CInstance*>(self)->object_index));
    return false;
}

// The value to be written is not read, so the error is the same whatever its kind.
bool SV_Physics(QXObjectBase* self, int32_t, RValue*) {
    return NotEnabled(self);
}

// Writes scaled by the room's physics world: nothing without a current room.
bool SV_PhysicsScaled(QXObjectBase* self, int32_t, RValue*) {
    // This path returns true before self is looked at: nothing is stored and nothing is raised.
    if (Room_Current == nullptr) return true;
    return NotEnabled(self);
}

// A string literal cannot be a template argument, but a namespace-scope array can. The text must
// be kept equal to the name registered below, as nothing ties the two together.
constexpr char kCollisionX[] = "phy_collision_x";
constexpr char kCollisionY[] = "phy_collision_y";
constexpr char kNormalX[] = "phy_col_normal_x";
constexpr char kNormalY[] = "phy_col_normal_y";

} // namespace

// The setter given here decides how a write ends: the position, linear velocity and speed
// components go through the room test first, the others raise at once.
void InstanceVariables_RegisterPhysics() {
    Variable_BuiltIn_Add("phy_rotation", GV_Physics, SV_Physics);
    Variable_BuiltIn_Add("phy_position_x", GV_Physics, SV_PhysicsScaled);
    Variable_BuiltIn_Add("phy_position_y", GV_Physics, SV_PhysicsScaled);
    Variable_BuiltIn_Add("phy_angular_velocity", GV_Physics, SV_Physics);
    Variable_BuiltIn_Add("phy_linear_velocity_x", GV_Physics, SV_PhysicsScaled);
    Variable_BuiltIn_Add("phy_linear_velocity_y", GV_Physics, SV_PhysicsScaled);
    Variable_BuiltIn_Add("phy_speed_x", GV_Physics, SV_PhysicsScaled);
    Variable_BuiltIn_Add("phy_speed_y", GV_Physics, SV_PhysicsScaled);
    Variable_BuiltIn_Add("phy_angular_damping", GV_Physics, SV_Physics);
    Variable_BuiltIn_Add("phy_linear_damping", GV_Physics, SV_Physics);
    Variable_BuiltIn_Add("phy_bullet", GV_Physics, SV_Physics);
    Variable_BuiltIn_Add("phy_fixed_rotation", GV_Physics, SV_Physics);
    Variable_BuiltIn_Add("phy_active", GV_Physics, SV_Physics);
    // From here on no setter is given, so a write to these does not reach NotEnabled: phy_speed_x
    // has a setter, phy_speed has none.
    Variable_BuiltIn_Add("phy_mass", GV_Physics, nullptr);
    Variable_BuiltIn_Add("phy_inertia", GV_Physics, nullptr);
    Variable_BuiltIn_Add("phy_com_x", GV_Physics, nullptr);
    Variable_BuiltIn_Add("phy_com_y", GV_Physics, nullptr);
    Variable_BuiltIn_Add("phy_speed", GV_Physics, nullptr);
    Variable_BuiltIn_Add("phy_dynamic", GV_Physics, nullptr);
    Variable_BuiltIn_Add("phy_kinematic", GV_Physics, nullptr);
    Variable_BuiltIn_Add("phy_sleeping", GV_Physics, nullptr);
    Variable_BuiltIn_Add("phy_position_xprevious", GV_Physics, nullptr);
    Variable_BuiltIn_Add("phy_position_yprevious", GV_Physics, nullptr);
    Variable_BuiltIn_Add("phy_collision_points", GV_Physics, nullptr);
    Variable_BuiltIn_Add("phy_collision_x", GV_PhysicsIndexed<kCollisionX>, nullptr);
    Variable_BuiltIn_Add("phy_collision_y", GV_PhysicsIndexed<kCollisionY>, nullptr);
    Variable_BuiltIn_Add("phy_col_normal_x", GV_PhysicsIndexed<kNormalX>, nullptr);
    Variable_BuiltIn_Add("phy_col_normal_y", GV_PhysicsIndexed<kNormalY>, nullptr);
}
