/*
 * Implements the script calls that place, step, bounce, wrap or steer an instance and start or end
 * its path. Each F_ function resolves self, reads its arguments and acts through CInstance setters
 * or Instance_MotionAdd. The solid and all variants share one worker and differ in a solidOnly
 * flag, which FreeAt turns into the matching collision query. The contact form also asks for the
 * extent of nearby instances, so that it can finish in one jump once nothing is left to meet.
 */
#include "instance/builtins/motion_builtins.h"

#include "base/numbers/random.h"
#include "instance/builtins/builtin_support.h"
#include "instance/builtins/motion_extent.h"
#include "instance/collision/collision_queries.h"
#include "instance/instances/instance.h"
#include "instance/instances/room_instances.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"
#include "sprite/sprite.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
// After this many blocked draws move_random gives up and leaves self where it is.
constexpr int32_t kRandomTries = 100;
constexpr int32_t kDefaultContactSteps = 1000;
// 35 turns of 10 degrees reach 350; a 36th would come back to the starting heading.
constexpr int32_t kBounceSweepSteps = 35;

constexpr int32_t kTargetAll = -3;

// Self as an instance; null, after raising "current self is not an instance", for anything else.
CInstance* RequireInstance(QXObjectBase* self) {
    CInstance* instance = Builtin_SelfInstance(self);
    if (instance == nullptr) Code_RaiseError("current self is not an instance");
    return instance;
}

// Rounds and saturates, because casting an out-of-range double to int32_t is undefined. The tests
// are negated so that NaN fails the first one and gives INT32_MIN. In the default rounding mode
// halves go to the even number: 2.5 gives 2 and 3.5 gives 4.
int32_t NearestInt(double value) {
    const double rounded = std::nearbyint(value);
    if (!(rounded > -2147483648.0)) return INT32_MIN;
    if (!(rounded < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(rounded);
}

// The unit step of a direction in degrees.
void UnitStep(float direction, float* dx, float* dy) {
    // Direction 90 gives dy = -1, which is up the screen. Its dx is about 6e-17 rather than
    // exactly 0, because pi is rounded.
    const double radians = direction * kPi / 180.0;
    *dx = static_cast<float>(std::cos(radians));
    *dy = static_cast<float>(-std::sin(radians));
}

// The steps the contact and outside forms take at most.
int32_t StepLimit(float maxDistance) {
    // Zero or a negative distance means the default of 1000 steps, and 12.6 gives 13. A distance
    // of 0.4 rounds to 0 and NaN becomes INT32_MIN, so neither takes a step.
    return maxDistance <= 0 ? kDefaultContactSteps : NearestInt(maxDistance);
}

bool FreeAt(CInstance* instance, float x, float y, bool solidOnly) {
    return solidOnly ? Command_PlaceFree(instance, x, y) : Command_PlaceEmpty(instance, x, y, kTargetAll);
}

// A unit step stops moving a float position by 2^25 from the origin: no step of self ends farther away.
constexpr float kFarthestStep = 33554432.0f;

// Steps that can meet nothing: taken without tests, all at once.
void Glide(CInstance* instance, float dx, float dy, int32_t steps) {
    // |dx|, |dy| <= 1 and steps < 2^31: the ends lie well inside the float range.
    instance->SetPosition(static_cast<float>(instance->x + static_cast<double>(dx) * steps),
                          static_cast<float>(instance->y + static_cast<double>(dy) * steps));
}

// The contact and outside forms take their steps one pixel at a time, up to a count from the script;
// past the other instances the rest cannot meet one, and a step that no longer moves self ends them.
void MoveContact(QXObjectBase* self, RValue* args, bool solidOnly) {
    CInstance* instance = RequireInstance(self);
    if (instance == nullptr) return;
    float dx, dy;
    UnitStep(Arg_GetFloat(args, 0), &dx, &dy);
    const int32_t steps = StepLimit(Arg_GetFloat(args, 1));
    // A direction that is no number gives no step.
    if (!std::isfinite(dx) || !std::isfinite(dy) || Room_Current == nullptr) return;
    // A self that already overlaps an obstacle does not move at all; getting out is the job of
    // MoveOutside.
    if (!FreeAt(instance, instance->x, instance->y, solidOnly)) return;
    // Others farther than the steps can take self are never met.
    const float reach = std::fmin(static_cast<float>(steps) + 2,
                                  kFarthestStep + std::fmax(std::fabs(instance->x), std::fabs(instance->y)));
    // Taken once before the loop, which moves self alone, so the box stays valid for all the
    // steps.
    const MotionExtent others = Motion_ExtentAround(instance, reach);
    for (int32_t i = 0; i < steps; ++i) {
        // Also true when nobody is within reach: at x = 50, direction 0 and 1000 steps, the first
        // pass glides straight to 1050.
        if (Motion_PassedBy(instance, others, dx, dy)) return Glide(instance, dx, dy, steps - i);
        const float x = instance->x + dx, y = instance->y + dy;
        if (x == instance->x && y == instance->y) return;
        // Tested before the move, so self stops on the last free position and never enters the
        // obstacle.
        if (!FreeAt(instance, x, y, solidOnly)) return;
        instance->SetPosition(x, y);
    }
}

void MoveOutside(QXObjectBase* self, RValue* args, bool solidOnly) {
    CInstance* instance = RequireInstance(self);
    if (instance == nullptr) return;
    float dx, dy;
    UnitStep(Arg_GetFloat(args, 0), &dx, &dy);
    const int32_t steps = StepLimit(Arg_GetFloat(args, 1));
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    // The mirror image of MoveContact's starting test: a self that is already free stays put.
    if (FreeAt(instance, instance->x, instance->y, solidOnly)) return;
    for (int32_t i = 0; i < steps; ++i) {
        const float x = instance->x + dx, y = instance->y + dy;
        if (x == instance->x && y == instance->y) return;
        // Here the move comes before the test, since self starts inside an obstacle and has to
        // travel through it. If no free place turns up, self keeps the position of the last step.
        instance->SetPosition(x, y);
        if (FreeAt(instance, instance->x, instance->y, solidOnly)) return;
    }
}

// Free one speed away in direction a (degrees).
bool FreeAlong(CInstance* instance, float a, bool solidOnly) {
    // Probes at a distance of the current speed, the place one step of travel would reach. At
    // speed 0 every heading tests the present position.
    float dx, dy;
    UnitStep(a, &dx, &dy);
    return FreeAt(instance, instance->x + dx * instance->speed, instance->y + dy * instance->speed,
                  solidOnly);
}

// Finds the nearest free heading on each side of the travel direction and reflects across the
// surface they imply. blocked enters as true when self was overlapping, and is also set by each
// heading that fails, so a turn is made even if the first probes are free.
void BounceAdvanced(CInstance* instance, bool blocked, bool solidOnly) {
    // The sweep works from the heading rounded to tens: 304 becomes 300.
    const float f = std::nearbyint(instance->direction / 10) * 10;
    float a1 = f, a2 = f;
    for (int32_t k = 1; k <= kBounceSweepSteps; ++k) {
        a1 = f - 10.0f * k;
        if (FreeAlong(instance, a1, solidOnly)) break;
        blocked = true;
    }
    bool counterClockwiseFree = false;
    for (int32_t k = 1; k <= kBounceSweepSteps; ++k) {
        a2 = f + 10.0f * k;
        counterClockwiseFree = FreeAlong(instance, a2, solidOnly);
        if (counterClockwiseFree) break;
        blocked = true;
    }
    // Nothing stood in the way on either side, so the direction is kept.
    if (counterClockwiseFree && !blocked) return;
    // Heading 300 onto a floor: the clockwise sweep is free at 180 and the other at 360, giving
    // 180 + 360 + 180 - 300 = 420, the same heading as 60. When no heading is free the sweeps end
    // at f - 350 and f + 350, and the sum is f + 180, straight back.
    instance->SetDirection(a1 + a2 + 180 - f);
}

void BounceSimple(CInstance* instance, bool solidOnly) {
    // The speeds are copied first because the setters below change the instance while h and v are
    // still needed.
    const float x = instance->x, y = instance->y, h = instance->hspeed, v = instance->vspeed;
    // Each axis is probed alone to learn which one is obstructed. With h = 4, v = 3 and a floor
    // below, only the vertical and diagonal probes fail, so v becomes -3 and h stays 4.
    const bool horizontal = FreeAt(instance, x + h, y, solidOnly);
    const bool vertical = FreeAt(instance, x, y + v, solidOnly);
    const bool diagonal = FreeAt(instance, x + h, y + v, solidOnly);
    if (!horizontal) {
        instance->SetHSpeed(-h);
        if (!vertical) instance->SetVSpeed(-v);
    } else if (vertical) {
        // Both axes are free alone, so a blocked diagonal means a corner was hit, and both speeds
        // reverse.
        if (diagonal) return;
        instance->SetHSpeed(-h);
        instance->SetVSpeed(-v);
    } else {
        instance->SetVSpeed(-v);
    }
}

void MoveBounce(QXObjectBase* self, RValue* args, bool solidOnly) {
    CInstance* instance = RequireInstance(self);
    if (instance == nullptr) return;
    const bool advanced = Arg_GetBool(args, 0);
    // Remembered before self is put back at its previous position, where the overlap may no longer
    // show. The probes that follow start from that restored position.
    const bool blocked = !FreeAt(instance, instance->x, instance->y, solidOnly);
    if (blocked) instance->SetPosition(instance->xprevious, instance->yprevious);
    if (advanced)
        BounceAdvanced(instance, blocked, solidOnly);
    else
        BounceSimple(instance, solidOnly);
}

// This and the next five functions only choose a worker and the obstacle kind: true for solid
// instances, false for all.
void F_MoveContactSolid(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    MoveContact(self, args, true);
}
void F_MoveContactAll(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    MoveContact(self, args, false);
}
void F_MoveOutsideSolid(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    MoveOutside(self, args, true);
}
void F_MoveOutsideAll(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    MoveOutside(self, args, false);
}
void F_MoveBounceSolid(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    MoveBounce(self, args, true);
}
void F_MoveBounceAll(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    MoveBounce(self, args, false);
}

// The range [low, high) that move_random draws one coordinate from.
struct DrawRange {
    int32_t low, high;
};

void F_MoveRandom(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    CInstance* instance = Builtin_SelfInstance(self);
    if (instance == nullptr || Room_Current == nullptr) return;
    const float hSnap = Arg_GetFloat(args, 0), vSnap = Arg_GetFloat(args, 1);
    const int32_t width = Room_Current->Width(), height = Room_Current->Height();
    DrawRange xs{0, width}, ys{0, height};
    // With a sprite or mask the range shrinks so that the box fits the room. If the box reaches 16
    // left and 15 right of x in a room 640 wide, the range is 16 to 625. The box must be current,
    // since its edges feed these sums.
    if (Sprite_Get(instance->sprite_index) != nullptr || Sprite_Get(instance->mask_index) != nullptr) {
        if (instance->flags & INSTANCE_BBOX_DIRTY) instance->ComputeBoundingBox(true);
        xs = {NearestInt(instance->x - instance->bbox_left),
              NearestInt(static_cast<double>(width) + instance->x - instance->bbox_right)};
        ys = {NearestInt(instance->y - instance->bbox_top),
              NearestInt(static_cast<double>(height) + instance->y - instance->bbox_bottom)};
    }
    auto draw = [](const DrawRange& range, float snap) {
        // The ends can be saturated int32_t values whose difference does not fit in 32 bits, so it
        // is taken in 64 and then clamped. A box wider than the room gives a negative span.
        const int64_t span = int64_t{range.high} - range.low;
        const int32_t count = span > INT32_MAX   ? INT32_MAX
                              : span < INT32_MIN ? INT32_MIN
                                                 : static_cast<int32_t>(span);
        float value = static_cast<float>(range.low + static_cast<int64_t>(Random_IRandom(count)));
        // Snaps downwards, unlike move_snap: with a snap of 32, 47 becomes 32. Zero or a negative
        // snap leaves the draw as it is.
        if (snap > 0) value = snap * std::floor(value / snap);
        return value;
    };
    for (int32_t i = 0; i < kRandomTries; ++i) {
        // x is drawn before y on every try; swapping them would change the places a given random
        // sequence produces.
        const float x = draw(xs, hSnap);
        const float y = draw(ys, vSnap);
        if (Command_PlaceFree(instance, x, y)) {
            instance->SetPosition(x, y);
            return;
        }
    }
}

void F_MoveSnap(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    CInstance* instance = RequireInstance(self);
    if (instance == nullptr) return;
    const float hSnap = Arg_GetFloat(args, 0), vSnap = Arg_GetFloat(args, 1);
    float x = instance->x, y = instance->y;
    // Goes to the nearest multiple: 47 with a snap of 16 is 2.94 cells, so 3, giving 48. A snap of
    // zero or less leaves that axis alone, which also avoids dividing by zero.
    if (hSnap > 0) x = std::nearbyint(x / hSnap) * hSnap;
    if (vSnap > 0) y = std::nearbyint(y / vSnap) * vSnap;
    instance->SetPosition(x, y);
}

// One axis of move_wrap: beyond the margin on one side, the coordinate comes in from the other.
float Wrapped(float value, float size, float margin) {
    // With size 640 and margin 32, -40 becomes -40 + 640 + 64 = 664, still within 672, so the
    // second test does not send it back. A value exactly on the margin stays, and each side shifts
    // at most once per call.
    if (value < -margin) value = value + size + 2 * margin;
    if (value > size + margin) value = value - size - 2 * margin;
    return value;
}

void F_MoveWrap(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    CInstance* instance = Builtin_SelfInstance(self);
    if (instance == nullptr || Room_Current == nullptr) return;
    const bool horizontal = Arg_GetBool(args, 0), vertical = Arg_GetBool(args, 1);
    const float margin = Arg_GetFloat(args, 2);
    if (horizontal)
        instance->SetPosition(Wrapped(instance->x, static_cast<float>(Room_Current->Width()), margin),
                              instance->y);
    // Reads x again after the horizontal wrap, so both axes can wrap in one call.
    if (vertical)
        instance->SetPosition(instance->x,
                              Wrapped(instance->y, static_cast<float>(Room_Current->Height()), margin));
}

void F_MoveTowardsPoint(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    CInstance* instance = Builtin_SelfInstance(self);
    if (instance == nullptr) return;
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1), speed = Arg_GetFloat(args, 2);
    // The offset to the point is loaded as speed components to set the heading, and SetSpeed comes
    // last to replace their length. For a point 30 right and 40 down, the components first give a
    // length of 50.
    instance->SetHSpeed(x - instance->x);
    instance->SetVSpeed(y - instance->y);
    instance->SetSpeed(speed);
}

void F_MotionSet(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    CInstance* instance = Builtin_SelfInstance(self);
    if (instance == nullptr) return;
    const float direction = Arg_GetFloat(args, 0), speed = Arg_GetFloat(args, 1);
    instance->SetDirection(direction);
    instance->SetSpeed(speed);
}

void F_MotionAdd(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    CInstance* instance = Builtin_SelfInstance(self);
    if (instance == nullptr) return;
    const float direction = Arg_GetFloat(args, 0), speed = Arg_GetFloat(args, 1);
    Instance_MotionAdd(instance, direction, speed);
}

void F_PathStart(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    CInstance* instance = Builtin_SelfInstance(self);
    if (instance == nullptr) return;
    const int32_t path = Arg_GetInt32(args, 0);
    const float speed = Arg_GetFloat(args, 1);
    const int32_t endAction = Arg_GetInt32(args, 2);
    const bool absolute = Arg_GetBool(args, 3);
    // The script passes "absolute" while StartPath takes the opposite sense, hence the negation.
    instance->StartPath(path, speed, 1, 0, !absolute, endAction);
}

void F_PathEnd(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    // Ending a path goes through the same call as starting one, with -1 as the path.
    if (CInstance* instance = Builtin_SelfInstance(self)) instance->StartPath(-1, 0, 1, 0, false, 0);
}

} // namespace

void Motion_InitRandomFunctions() {
    Function_Add("move_random", F_MoveRandom, 2);
}

// The last number is the argument count. The handlers defined above index args without looking at
// argc, so it must cover the highest index they read.
void Motion_InitFunctions() {
    Function_Add("move_snap", F_MoveSnap, 2);
    Function_Add("move_towards_point", F_MoveTowardsPoint, 3);
    Function_Add("move_contact_solid", F_MoveContactSolid, 2);
    Function_Add("move_contact_all", F_MoveContactAll, 2);
    Function_Add("move_outside_solid", F_MoveOutsideSolid, 2);
    Function_Add("move_outside_all", F_MoveOutsideAll, 2);
    Function_Add("move_and_collide", F_MoveAndCollide, 5);
    Function_Add("move_bounce_solid", F_MoveBounceSolid, 1);
    Function_Add("move_bounce_all", F_MoveBounceAll, 1);
    Function_Add("move_wrap", F_MoveWrap, 3);
    Function_Add("motion_set", F_MotionSet, 2);
    Function_Add("motion_add", F_MotionAdd, 2);
}

void Motion_InitPathFunctions() {
    Function_Add("path_start", F_PathStart, 4);
    Function_Add("path_end", F_PathEnd, 0);
}
