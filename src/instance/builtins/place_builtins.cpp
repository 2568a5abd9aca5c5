// The place built-ins (would self meet something at another position) and the distances from self.
#include "instance/builtins/builtin_entries.h"
#include "instance/builtins/builtin_support.h"
#include "instance/collision/collision_queries.h"
#include "instance/commands/target_iterator.h"
#include "instance/instances/instance.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/values/rvalue.h"

#include <algorithm>
#include <cmath>

namespace {

// Whether value lies within 0.001 of a multiple of snap; a snap of 0 or less always passes.
bool Snapped(double value, double snap) {
    // This test comes before the division, so a snap of 0 never becomes a divisor.
    if (snap <= 0) return true;
    // Rounding to the nearest multiple accepts values just below it as well as just above: 31.9995
    // with a snap of 16 rounds to 2 steps, or 32, and is off by 0.0005, so it passes.
    return std::fabs(value - std::round(value / snap) * snap) < 0.001;
}

// How far a coordinate lies beyond the range [low, high]; 0 inside.
double Beyond(double value, double low, double high) {
    // For the range 10 to 20, a value of 7 gives 3 and 26 gives 6.
    return value < low ? low - value : value > high ? value - high : 0;
}

} // namespace

void F_PlaceFree(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    RValue_ReplaceWithReal(result, Command_PlaceFree(self, x, y));
}

// The object argument is read only when exactly three arguments are given.
void F_PlaceEmpty(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    // The queries match -3 with every live instance, so without an object argument anything in the
    // way counts.
    const int32_t target = argc == 3 ? Arg_GetInt32(args, 2) : -3;
    RValue_ReplaceWithReal(result, Command_PlaceEmpty(self, x, y, target));
}

void F_PlaceMeeting(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    int32_t target = Arg_GetInt32(args, 2);
    // Here -1 means self and -2 means other; each becomes that instance's id, so the query looks
    // at one instance only. -4 stands for no instance.
    if (target == -1 || target == -2) {
        const CInstance* who = Builtin_SelfInstance(target == -1 ? self : other);
        target = who ? who->id : -4;
    }
    // With -4 the query is not called at all, so a missing self or other answers 0 without the
    // error the query raises when self is not an instance.
    const bool met = target != -4 && Command_InstancePlace(self, x, y, target, nullptr) != nullptr;
    RValue_ReplaceWithReal(result, met ? 1 : 0);
}

void F_PlaceSnapped(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const CInstance* me = Builtin_SelfInstance(self);
    const double hsnap = Arg_GetReal(args, 0), vsnap = Arg_GetReal(args, 1);
    RValue_ReplaceWithReal(result, me && Snapped(me->x, hsnap) && Snapped(me->y, vsnap) ? 1 : 0);
}

void F_DistanceToPoint(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    CInstance* me = Builtin_SelfInstance(self);
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    double distance = 0;
    if (me) {
        // The box edges are read directly below, so they must be brought up to date first.
        me->RefreshBox();
        // The distance runs to the nearest edge or corner of the box. For a box from 10 to 20 both
        // ways, the point (23, 24) gives dx 3, dy 4 and distance 5; a point inside gives 0.
        const double dx = Beyond(x, me->bbox_left, me->bbox_right);
        const double dy = Beyond(y, me->bbox_top, me->bbox_bottom);
        distance = std::sqrt(dx * dx + dy * dy);
    }
    RValue_ReplaceWithReal(result, distance);
}

void F_DistanceToObject(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t, RValue* args) {
    const int32_t target = Arg_GetInt32(args, 0);
    CInstance* me = Builtin_SelfInstance(self);
    // A real distance is never negative, so -1 can mark that nothing has been found yet.
    double best = -1;
    if (me) {
        me->RefreshBox();
        TargetIterator iterator;
        iterator.Init(target, self, other, false);
        for (QXObjectBase* entry; (entry = iterator.Get()) != nullptr; iterator.Advance()) {
            CInstance* instance = Builtin_SelfInstance(entry);
            if (!instance || instance == me || !instance->IsLive()) continue;
            instance->RefreshBox();
            // The gap between the boxes on this axis, 0 when they overlap. With self spanning 0 to
            // 10 and the instance 15 to 25, the differences are 5 and -25, so dx is 5.
            const double dx = std::max({0.0, static_cast<double>(instance->bbox_left) - me->bbox_right,
                                        static_cast<double>(me->bbox_left) - instance->bbox_right});
            const double dy = std::max({0.0, static_cast<double>(instance->bbox_top) - me->bbox_bottom,
                                        static_cast<double>(me->bbox_top) - instance->bbox_bottom});
            const double distance = std::sqrt(dx * dx + dy * dy);
            if (best < 0 || distance < best) best = distance;
        }
    }
    // With no other live instance of the target, or a self that is no instance, the answer is
    // 1000000, so scripts that test for nearness see something far away.
    RValue_ReplaceWithReal(result, best < 0 ? 1000000 : best);
}
