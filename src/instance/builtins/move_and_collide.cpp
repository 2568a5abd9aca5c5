// move_and_collide: the move is cut into steps; a step that would meet an instance of the target
// slides instead, trying positions turned off the direction of travel (towards a given offset, or to
// either side), farther off with each try, at most as many tries as steps remain. No more steps are
// taken than can move the instance at the precision of its coordinates.
#include "instance/builtins/builtin_support.h"
#include "instance/builtins/motion_builtins.h"
#include "instance/builtins/motion_extent.h"
#include "instance/collision/collision_queries.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_ref.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_compare.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/code_error.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int32_t kDefaultIterations = 4;
constexpr float kSlideScale = 0.70710677f;

bool Given(int32_t argc, RValue* args, int index) {
    return argc > index && RValue_GetKind(&args[index]) != RVK_UNDEFINED;
}

// The limits of one axis: moves stay within [start - limit, start + limit] when limit >= 0.
struct AxisLimit {
    float start;
    float limit;

    float Clamp(float value) const {
        return limit >= 0 ? std::clamp(value, start - limit, start + limit) : value;
    }
};

class Collider {
  public:
    Collider(CInstance* self, int32_t target, AxisLimit xs, AxisLimit ys)
        : m_self(self), m_target(target), m_xs(xs), m_ys(ys) {}

    // Moves self to the clamped candidate when it meets nothing there; else notes what it meets.
    bool TryMove(float x, float y) {
        x = m_xs.Clamp(x);
        y = m_ys.Clamp(y);
        CInstance* met = Command_InstancePlace(m_self, x, y, m_target, nullptr);
        if (met == nullptr) {
            m_self->SetPosition(x, y);
            return true;
        }
        if (std::find(m_met.begin(), m_met.end(), met) == m_met.end()) m_met.push_back(met);
        return false;
    }

    const std::vector<CInstance*>& Met() const { return m_met; }

  private:
    CInstance* m_self;
    int32_t m_target;
    AxisLimit m_xs, m_ys;
    std::vector<CInstance*> m_met;
};

// The steps that can still move the instance. A step shorter than the spacing of floats where the
// move can take the instance leaves it where it was (x + step rounds back to x), so a count of steps
// past what the move's length holds of that spacing is cut to it, and the steps made that much longer.
int32_t MovingSteps(int32_t iterations, float x, float y, float length) {
    // The farthest coordinate: a slide may turn the whole length aside.
    const float reach = Double_ToFloat(std::max(std::fabs(x), std::fabs(y)) + 2.0 * length);
    const double spacing =
        static_cast<double>(std::nextafter(reach, std::numeric_limits<float>::infinity())) - reach;
    const double steps = std::ceil(length / spacing);
    return steps < iterations ? std::max(1, static_cast<int32_t>(steps)) : iterations;
}

// The last instance first: its write sizes the array, and a refused one leaves the array empty.
void AnswerInstances(RValue* result, const std::vector<CInstance*>& instances) {
    bool written = true;
    for (size_t i = instances.size(); written && i-- > 0;) {
        RValue element{};
        Instance_SetRef(&element, instances[i]->id);
        written = RValue_ArraySetValue(result, &element, nullptr, static_cast<int32_t>(i));
    }
}

} // namespace

void F_MoveAndCollide(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    CInstance* instance = Builtin_SelfInstance(self);
    if (instance == nullptr) {
        Code_RaiseError("Error:: move_and_collide::current self is not an instance");
        return;
    }
    RValue_Free(result);
    result->arr = RefArray_New();
    result->flags = 0;
    result->kind = RVK_ARRAY;

    const float dx = Arg_GetFloat(args, 0), dy = Arg_GetFloat(args, 1);
    int32_t target = Arg_GetInt32(args, 2);
    const int32_t iterations = Given(argc, args, 3) ? Arg_GetInt32(args, 3) : kDefaultIterations;
    float offsetX = 0, offsetY = 0, maxX = -1, maxY = -1;
    if (argc >= 6) {
        if (Given(argc, args, 4)) offsetX = Arg_GetFloat(args, 4);
        if (Given(argc, args, 5)) offsetY = Arg_GetFloat(args, 5);
    }
    if (argc >= 8) {
        if (Given(argc, args, 6)) maxX = Arg_GetFloat(args, 6);
        if (Given(argc, args, 7)) maxY = Arg_GetFloat(args, 7);
    }
    if (target == -1) target = instance->id;
    if (target == -2) {
        CInstance* otherInstance = Builtin_SelfInstance(other);
        if (otherInstance != nullptr) target = otherInstance->id;
    }
    if (target == -4) return;
    if (Command_InstancePlace(instance, instance->x, instance->y, target, nullptr) != nullptr) return;
    if (std::fabs(dx) < g_RuntimeEpsilon && std::fabs(dy) < g_RuntimeEpsilon) return;
    // A move of no finite length goes nowhere; lengths are summed wide so that large moves stay finite.
    const double wide = std::hypot(static_cast<double>(dx), static_cast<double>(dy));
    const float length = Double_ToFloat(wide);
    if (!std::isfinite(length) || !std::isfinite(instance->x) || !std::isfinite(instance->y)) return;

    const auto ux = static_cast<float>(dx / wide), uy = static_cast<float>(dy / wide);
    // An offset with no finite direction (NaN or infinite) slides as none given does.
    const double offsetLength = std::hypot(static_cast<double>(offsetX), static_cast<double>(offsetY));
    const bool offsetGiven = (offsetX != 0 || offsetY != 0) && std::isfinite(offsetLength);
    const float px = offsetGiven ? static_cast<float>(offsetX / offsetLength) : 0;
    const float py = offsetGiven ? static_cast<float>(offsetY / offsetLength) : 0;
    const int32_t steps = MovingSteps(iterations, instance->x, instance->y, length);
    float step = length / static_cast<float>(steps);
    float remaining = length;
    Collider collider(instance, target, {instance->x, maxX}, {instance->y, maxY});
    // A slide turns a step aside by at most the rest of the move: others farther off are never met, and
    // once self has left them behind the rest of the move is one step.
    const MotionExtent others = Motion_ExtentAround(instance, 2 * length + 2);
    for (int32_t i = 0; i < steps; ++i) {
        if (step > remaining) step = remaining;
        if (remaining <= 0) break;
        if (Motion_PassedBy(instance, others, ux, uy)) {
            collider.TryMove(instance->x + remaining * ux, instance->y + remaining * uy);
            break;
        }
        if (collider.TryMove(instance->x + step * ux, instance->y + step * uy)) {
            remaining -= step;
            continue;
        }
        bool slid = false;
        for (int32_t j = 1; j <= steps - i && !slid; ++j) {
            const float reach = kSlideScale * step, fj = static_cast<float>(j);
            if (offsetGiven) {
                slid = collider.TryMove(instance->x + reach * (ux + fj * px),
                                        instance->y + reach * (uy + fj * py));
            } else {
                slid = collider.TryMove(instance->x + reach * (ux + fj * uy),
                                        instance->y + reach * (uy - fj * ux)) ||
                       collider.TryMove(instance->x + reach * (ux - fj * uy),
                                        instance->y + reach * (uy + fj * ux));
            }
            if (slid) remaining -= fj * step;
        }
        if (!slid) break;
    }
    AnswerInstances(result, collider.Met());
}
