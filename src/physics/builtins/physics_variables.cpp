/*
 * Makes an instance's physics body readable and writable through the phy_ variables. Small read
 * and write functions do the work for one property each, and template wrappers turn most of them
 * into getters and setters with the signature the variable registry expects. The wrappers find the
 * body and the room's world, so the small functions can assume that both are there. A read without
 * a body gives undefined, while a write without one raises an error. Positions and speeds pass
 * through the world's scale, which converts between room units and the units of Box2D.
 */
#include "physics/builtins/physics_variables.h"

#include "base/time/game_clock.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "instance/instances/room_instances.h"
#include "physics/physics_check.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/code_error.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"

#include <cmath>

namespace {

// Null for a null self and for objects of another kind, so the callers below have one case to
// handle instead of two.
CInstance* InstanceOf(QXObjectBase* self) {
    return self != nullptr && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
}

// Gives null both when there is no physics object and when the object holds no body.
b2Body* BodyOf(QXObjectBase* self) {
    const CPhysicsObject* object = Physics_ObjectOf(InstanceOf(self));
    return object != nullptr ? object->body : nullptr;
}

// The frames per second of the per-frame speeds: the game clock's (fractional) rate in games of the
// newer format, else the room speed; 0 without a room.
double FrameRate() {
    if (Room_Current == nullptr) return 0;
    return g_LoadedGame.newerLayout ? GameClock_GetFps() : Room_Current->Speed();
}

// Stores the value and reports success in one expression, so a getter can end with a single
// return.
bool Answer(RValue* out, double value) {
    RValue_SetReal(out, value);
    return true;
}

// Returns true as well: a missing body is a valid answer to a read, not a failure.
bool Undefined(RValue* out) {
    RValue_SetUndefined(out);
    return true;
}

// Reads of the body alone.
template <double (*Read)(const b2Body*)> bool GV_Body(QXObjectBase* self, int32_t, RValue* out) {
    const b2Body* body = BodyOf(self);
    return body != nullptr ? Answer(out, Read(body)) : Undefined(out);
}

// Reads that use the world's scale (and the frame rate).
template <double (*Read)(const CPhysicsObject*, float scale)>
bool GV_Scaled(QXObjectBase* self, int32_t, RValue* out) {
    // Both are needed, since the body's values come from the object and the scale from the world.
    // If either is missing the result is undefined, so no read divides by a scale that does not
    // exist.
    const CPhysicsObject* object = Physics_ObjectOf(InstanceOf(self));
    const CPhysicsWorld* world = Physics_CurrentWorld();
    return object != nullptr && world != nullptr ? Answer(out, Read(object, world->scale)) : Undefined(out);
}

// Box2D keeps angles in radians and scripts see degrees: a quarter turn, about 1.5708, reads as
// 90. The angle is not wrapped, so a body that has turned twice reads 720.
double Rotation(const b2Body* body) {
    return body->GetAngle() * 180.0f / kPhysicsPi;
}
// Degrees per second. Unlike the phy_speed values, it is not divided by the frame rate.
double AngularVelocity(const b2Body* body) {
    return body->GetAngularVelocity() * 180.0f / kPhysicsPi;
}
double AngularDamping(const b2Body* body) {
    return body->GetAngularDamping();
}
double LinearDamping(const b2Body* body) {
    return body->GetLinearDamping();
}
double Bullet(const b2Body* body) {
    return body->IsBullet() ? 1 : 0;
}
double FixedRotation(const b2Body* body) {
    return body->IsFixedRotation() ? 1 : 0;
}
double Active(const b2Body* body) {
    return body->IsEnabled() ? 1 : 0;
}
// Inverted on purpose, because Box2D reports whether a body is awake.
double Sleeping(const b2Body* body) {
    return body->IsAwake() ? 0 : 1;
}
double Mass(const b2Body* body) {
    return body->GetMass();
}
// Box2D measures this about the body's origin, not its centre of mass. It is passed on in Box2D's
// own units, without the room scale.
double Inertia(const b2Body* body) {
    return body->GetInertia();
}
// A static body answers 0 both here and in Kinematic, which is how a script can recognise one.
double Dynamic(const b2Body* body) {
    return body->GetType() == b2_dynamicBody ? 1 : 0;
}
double Kinematic(const b2Body* body) {
    return body->GetType() == b2_kinematicBody ? 1 : 0;
}

// World units divided by the scale give room units: with a scale of 0.1, a body at 32 reads as
// 320.
double PositionX(const CPhysicsObject* object, float scale) {
    return object->body->GetPosition().x / scale;
}
double PositionY(const CPhysicsObject* object, float scale) {
    return object->body->GetPosition().y / scale;
}
// Room units per second. SpeedX gives the same motion per frame.
double VelocityX(const CPhysicsObject* object, float scale) {
    return object->body->GetLinearVelocity().x / scale;
}
double VelocityY(const CPhysicsObject* object, float scale) {
    return object->body->GetLinearVelocity().y / scale;
}
// Converts a world velocity per second into room units per frame. With a velocity of 6, a scale of
// 0.1 and 30 frames per second, that is 60 per second and so 2 per frame. A rate of 0, as without
// a room, gives 0 instead of a division by zero.
double PerFrame(float value, float scale) {
    const double fps = FrameRate();
    return fps > 0 ? value / scale / fps : 0.0;
}
double SpeedX(const CPhysicsObject* object, float scale) {
    return PerFrame(object->body->GetLinearVelocity().x, scale);
}
double SpeedY(const CPhysicsObject* object, float scale) {
    return PerFrame(object->body->GetLinearVelocity().y, scale);
}
// Uses the length of the velocity vector, so it is never negative and carries no direction.
double Speed(const CPhysicsObject* object, float scale) {
    return PerFrame(object->body->GetLinearVelocity().Length(), scale);
}
// The centre of mass in the room, which differs from the position when the fixtures are not
// balanced around the body's origin.
double CentreX(const CPhysicsObject* object, float scale) {
    return object->body->GetWorldCenter().x / scale;
}
double CentreY(const CPhysicsObject* object, float scale) {
    return object->body->GetWorldCenter().y / scale;
}
// Taken from the physics object rather than the body. The stored value is in world units and is
// scaled in the same way as the current position.
double PreviousX(const CPhysicsObject* object, float scale) {
    return object->previousX / scale;
}
double PreviousY(const CPhysicsObject* object, float scale) {
    return object->previousY / scale;
}

bool GV_CollisionPoints(QXObjectBase* self, int32_t, RValue* out) {
    CInstance* instance = InstanceOf(self);
    const CPhysicsWorld* world = Physics_CurrentWorld();
    if (world == nullptr || Physics_ObjectOf(instance) == nullptr) return Undefined(out);
    return Answer(out, world->GetContactPointCount(instance));
}

// Point n of the contact being reported: its x or y, or the normal's; unset when there is no such point.
template <const char* Name, bool Normal, int Axis>
bool GV_ContactIndexed(QXObjectBase* self, int32_t index, RValue* out) {
    // Checked before the world and the body, so a negative index is an error even for an instance
    // without physics. False tells the caller that the read failed.
    if (index < 0) {
        Code_RaiseError("Invalid index passed to %s %d", Name, index);
        return false;
    }
    const CPhysicsWorld* world = Physics_CurrentWorld();
    float x = 0, y = 0;
    // Without physics the answer is undefined. With physics but no point at this index, out is
    // left as the caller passed it, and the read still returns true.
    if (world == nullptr || Physics_ObjectOf(InstanceOf(self)) == nullptr) return Undefined(out);
    // Normal and Axis are template constants, so each of the four variables gets its own function.
    // Both coordinates are fetched and one of them is used.
    const bool found = Normal ? world->GetContactNormal(InstanceOf(self), index, &x, &y)
                              : world->GetContactPoint(InstanceOf(self), index, &x, &y);
    if (found) RValue_SetReal(out, Axis == 0 ? x : y);
    return true;
}

// Named arrays because a string literal cannot be a template argument. They supply the variable's
// name for the index error.
constexpr char kCollisionX[] = "phy_collision_x";
constexpr char kCollisionY[] = "phy_collision_y";
constexpr char kNormalX[] = "phy_col_normal_x";
constexpr char kNormalY[] = "phy_col_normal_y";

// The body to write to, or null after the error.
CPhysicsObject* Writable(QXObjectBase* self) {
    CInstance* instance = InstanceOf(self);
    CPhysicsObject* object = Physics_ObjectOf(instance);
    // Self may not be an instance, in which case there is no object name to look up and the
    // message says <undefined>.
    if (object == nullptr)
        Code_RaiseError("Can not set the physics property for object \"%s\", as physics have not been enabled for "
                        "this object.",
                        instance != nullptr ? Object_GetName(instance->object_index) : "<undefined>");
    return object;
}

// Writes of the body alone. The value is converted before anything is looked up: a conversion that runs
// script code runs first. A current room without a physics world refuses every physics write.
template <void (*Write)(CPhysicsObject*, float)> bool SV_Body(QXObjectBase* self, int32_t, RValue* value) {
    const float given = Double_ToFloat(RValue_ToReal(value));
    // The error applies only when there is a current room. With no room at all the write goes on
    // to the body, whereas SV_Scaled ignores it, having no scale to work with.
    if (Room_Current != nullptr && Physics_CurrentWorld() == nullptr) {
        Code_RaiseError("Can not set any physics properties as physics has not been in this room.");
        return false;
    }
    CPhysicsObject* object = Writable(self);
    if (object == nullptr) return false;
    Write(object, given);
    return true;
}

// Writes scaled by the room's world: nothing without a current room; the value is converted, then the
// room's world is asked for before the instance's physics object.
template <void (*Write)(CPhysicsObject*, float, float scale)>
bool SV_Scaled(QXObjectBase* self, int32_t, RValue* value) {
    if (Room_Current == nullptr) return true;
    const float given = Double_ToFloat(RValue_ToReal(value));
    const CPhysicsWorld* world = Physics_CurrentWorld();
    if (world == nullptr) {
        Code_RaiseError("Can not set any physics properties as physics has not been in this room.");
        return false;
    }
    CPhysicsObject* object = Writable(self);
    if (object == nullptr) return false;
    Write(object, given, world->scale);
    return true;
}

// The value is handed over as given, with no conversion from degrees here, although the matching
// read converts from radians.
void SetRotation(CPhysicsObject* object, float value) {
    object->SetRotation(value);
}
void SetAngularVelocity(CPhysicsObject* object, float value) {
    object->SetAngularVelocity(value);
}
// A value that the check refuses leaves the damping as it was. The setter still returns true to
// its caller.
void SetAngularDamping(CPhysicsObject* object, float value) {
    if (Physics_CheckAngularDamping(value)) object->body->SetAngularDamping(value);
}
void SetLinearDamping(CPhysicsObject* object, float value) {
    if (Physics_CheckLinearDamping(value)) object->body->SetLinearDamping(value);
}
// Scripts pass numbers, so the flag is cut at one half: 1 is on, while 0.5 and below are off.
void SetBullet(CPhysicsObject* object, float value) {
    object->body->SetBullet(value > 0.5f);
}
void SetFixedRotation(CPhysicsObject* object, float value) {
    object->SetFixedRotation(value > 0.5f);
}
void SetActive(CPhysicsObject* object, float value) {
    object->body->SetEnabled(value > 0.5f);
}
// The object sets both coordinates at once, so the other one is read back from the body. That one
// is already in world units and must not be scaled again. Writing 320 with a scale of 0.1 moves
// the body to 32.
void SetPositionX(CPhysicsObject* object, float value, float scale) {
    object->SetPosition(value * scale, object->body->GetPosition().y);
}
void SetPositionY(CPhysicsObject* object, float value, float scale) {
    object->SetPosition(object->body->GetPosition().x, value * scale);
}
void SetVelocityX(CPhysicsObject* object, float value, float scale) {
    object->SetLinearVelocity(value * scale, object->body->GetLinearVelocity().y);
}
void SetVelocityY(CPhysicsObject* object, float value, float scale) {
    object->SetLinearVelocity(object->body->GetLinearVelocity().x, value * scale);
}
// Reverses PerFrame: 2 room units per frame with a scale of 0.1 at 30 frames per second become a
// velocity of 6. The y part is passed back unchanged.
void SetSpeedX(CPhysicsObject* object, float value, float scale) {
    object->SetLinearVelocity(Double_ToFloat(value * scale * FrameRate()), object->body->GetLinearVelocity().y);
}
void SetSpeedY(CPhysicsObject* object, float value, float scale) {
    object->SetLinearVelocity(object->body->GetLinearVelocity().x, Double_ToFloat(value * scale * FrameRate()));
}

} // namespace

// Ties each name to its getter and setter. Wrapper and function must fit together: functions that
// take a scale go with the Scaled templates, the rest with the Body ones, and a mismatch does not
// compile.
void PhysicsVariables_Register() {
    Variable_BuiltIn_Add("phy_rotation", GV_Body<Rotation>, SV_Body<SetRotation>);
    Variable_BuiltIn_Add("phy_position_x", GV_Scaled<PositionX>, SV_Scaled<SetPositionX>);
    Variable_BuiltIn_Add("phy_position_y", GV_Scaled<PositionY>, SV_Scaled<SetPositionY>);
    Variable_BuiltIn_Add("phy_angular_velocity", GV_Body<AngularVelocity>, SV_Body<SetAngularVelocity>);
    Variable_BuiltIn_Add("phy_linear_velocity_x", GV_Scaled<VelocityX>, SV_Scaled<SetVelocityX>);
    Variable_BuiltIn_Add("phy_linear_velocity_y", GV_Scaled<VelocityY>, SV_Scaled<SetVelocityY>);
    Variable_BuiltIn_Add("phy_speed_x", GV_Scaled<SpeedX>, SV_Scaled<SetSpeedX>);
    Variable_BuiltIn_Add("phy_speed_y", GV_Scaled<SpeedY>, SV_Scaled<SetSpeedY>);
    Variable_BuiltIn_Add("phy_angular_damping", GV_Body<AngularDamping>, SV_Body<SetAngularDamping>);
    Variable_BuiltIn_Add("phy_linear_damping", GV_Body<LinearDamping>, SV_Body<SetLinearDamping>);
    Variable_BuiltIn_Add("phy_bullet", GV_Body<Bullet>, SV_Body<SetBullet>);
    Variable_BuiltIn_Add("phy_fixed_rotation", GV_Body<FixedRotation>, SV_Body<SetFixedRotation>);
    Variable_BuiltIn_Add("phy_active", GV_Body<Active>, SV_Body<SetActive>);
    // From here to the end the setter is null, as these values are derived from the body or
    // reported by the simulation.
    Variable_BuiltIn_Add("phy_mass", GV_Body<Mass>, nullptr);
    Variable_BuiltIn_Add("phy_inertia", GV_Body<Inertia>, nullptr);
    Variable_BuiltIn_Add("phy_com_x", GV_Scaled<CentreX>, nullptr);
    Variable_BuiltIn_Add("phy_com_y", GV_Scaled<CentreY>, nullptr);
    Variable_BuiltIn_Add("phy_speed", GV_Scaled<Speed>, nullptr);
    Variable_BuiltIn_Add("phy_dynamic", GV_Body<Dynamic>, nullptr);
    Variable_BuiltIn_Add("phy_kinematic", GV_Body<Kinematic>, nullptr);
    Variable_BuiltIn_Add("phy_sleeping", GV_Body<Sleeping>, nullptr);
    Variable_BuiltIn_Add("phy_position_xprevious", GV_Scaled<PreviousX>, nullptr);
    Variable_BuiltIn_Add("phy_position_yprevious", GV_Scaled<PreviousY>, nullptr);
    Variable_BuiltIn_Add("phy_collision_points", GV_CollisionPoints, nullptr);
    // The name constant, the normal flag and the axis must agree with the registered name. The
    // compiler cannot check this, and a mix-up would return the wrong coordinate or name the wrong
    // variable in an error.
    Variable_BuiltIn_Add("phy_collision_x", GV_ContactIndexed<kCollisionX, false, 0>, nullptr);
    Variable_BuiltIn_Add("phy_collision_y", GV_ContactIndexed<kCollisionY, false, 1>, nullptr);
    Variable_BuiltIn_Add("phy_col_normal_x", GV_ContactIndexed<kNormalX, true, 0>, nullptr);
    Variable_BuiltIn_Add("phy_col_normal_y", GV_ContactIndexed<kNormalY, true, 1>, nullptr);
}
