#include "instance/motion_planning/motion_planner.h"

#include "instance/collision/collision_queries.h"
#include "instance/instances/instance.h"
#include "instance/path/path.h"
#include "instance/path/path_table.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr float kPathSpeed = 100;
constexpr int32_t kIdleAttempts = 100;
constexpr int32_t kTargetAll = -3;
// A plan takes at most this many steps of its step size (about a million: far more than any room
// needs); a longer one is refused as a step size of 0 is, before any point is built.
constexpr float kMaxPlanSteps = 1 << 20;

struct PotentialSettings {
    float maxRotation = 30;
    float rotationStep = 10;
    float ahead = 3;
    bool onSpot = true;
};

PotentialSettings g_Potential;

// Free of the object at (x, y): all instances (check all) or the solid ones for -3, else the object's.
bool FreeAt(CInstance* instance, float x, float y, int32_t object, bool checkAll) {
    if (object == kTargetAll && !checkAll) return Command_PlaceFree(instance, x, y);
    return Command_PlaceEmpty(instance, x, y, object);
}

bool AtGoal(const CInstance* instance, float xGoal, float yGoal) {
    return instance->x == xGoal && instance->y == yGoal;
}

float DistanceTo(const CInstance* instance, float xGoal, float yGoal) {
    const float dx = xGoal - instance->x, dy = yGoal - instance->y;
    return std::sqrt(dx * dx + dy * dy);
}

// Moves (and turns) the instance to the position when it is free there.
void StepWhenFree(CInstance* instance, float x, float y, int32_t object, bool checkAll) {
    if (!FreeAt(instance, x, y, object, checkAll)) return;
    instance->SetDirection(Motion_PointDirection(instance->x, instance->y, x, y));
    instance->SetPosition(x, y);
}

// At least 1, NaN included.
float AtLeastOne(float value) {
    return value >= 1 ? value : 1.0f;
}

float Wrap360(float degrees) {
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped < 0) wrapped += 360.0f;
    return wrapped;
}

bool TryDirection(CInstance* instance, float heading, float stepSize, int32_t object, bool checkAll) {
    heading = Wrap360(heading);
    const float difference = std::fabs(heading - Wrap360(instance->direction));
    if (std::min(difference, 360.0f - difference) > g_Potential.maxRotation) return false;
    const double radians = heading * kPi / 180.0;
    const float c = static_cast<float>(std::cos(radians)), s = static_cast<float>(std::sin(radians));
    const float reach = stepSize * g_Potential.ahead;
    if (!FreeAt(instance, instance->x + c * reach, instance->y - s * reach, object, checkAll)) return false;
    const float x = instance->x + c * stepSize, y = instance->y - s * stepSize;
    if (!FreeAt(instance, x, y, object, checkAll)) return false;
    instance->SetDirection(heading);
    instance->SetPosition(x, y);
    return true;
}

// Step 3 of the potential step: the goal is more than a step away.
void PotentialTurnAndStep(CInstance* instance, float xGoal, float yGoal, float stepSize, int32_t object,
                          bool checkAll) {
    const float goal = Motion_PointDirection(instance->x, instance->y, xGoal, yGoal);
    for (float k = 0; k < 180; k += g_Potential.rotationStep) {
        if (TryDirection(instance, goal - k, stepSize, object, checkAll)) return;
        if (TryDirection(instance, goal + k, stepSize, object, checkAll)) return;
    }
    if (g_Potential.onSpot) instance->SetDirection(instance->direction + g_Potential.maxRotation);
}

// The instance's position and direction, restored when the planning ends.
class SavedPlace {
  public:
    explicit SavedPlace(CInstance* instance)
        : m_instance(instance), m_x(instance->x), m_y(instance->y), m_direction(instance->direction) {}
    ~SavedPlace() {
        m_instance->SetPosition(m_x, m_y);
        m_instance->SetDirection(m_direction);
    }
    SavedPlace(const SavedPlace&) = delete;
    SavedPlace& operator=(const SavedPlace&) = delete;

  private:
    CInstance* m_instance;
    float m_x, m_y, m_direction;
};

// The points of a planned path, measured as they are added (as the path's sampling measures a
// straight open path) and handed to the path by Hand, sampled aside first; the path is found by its id
// then. A plan cut short (memory refused, an error raised) hands nothing: the path stays as it was.
class PlannedPath {
  public:
    PlannedPath(int32_t path, const CInstance* instance) : m_path(path) { Add(instance->x, instance->y); }
    // Makes the points the path's, straight and open, and answers answer: the samples are made before
    // the path is touched, so that it takes the points and their samples whole or keeps its own.
    bool Hand(bool answer) {
        CPath planned;
        planned.kind = 0;
        planned.closed = false;
        planned.points = std::move(m_points);
        planned.ComputeInternal();
        CPath* path = Path_Find(m_path);
        if (path == nullptr) return answer;
        path->kind = 0;
        path->closed = false;
        path->points.swap(planned.points);
        path->samples.swap(planned.samples);
        path->length = planned.length;
        return answer;
    }
    PlannedPath(const PlannedPath&) = delete;
    PlannedPath& operator=(const PlannedPath&) = delete;

    void Add(float x, float y) {
        if (!m_points.empty()) {
            const float dx = x - m_points.back().x, dy = y - m_points.back().y;
            m_length += std::sqrt(dx * dx + dy * dy);
        }
        m_points.push_back({x, y, kPathSpeed});
    }
    float Length() const { return m_length; }

  private:
    int32_t m_path;
    std::vector<PathPoint> m_points;
    float m_length = 0;
};

} // namespace

float Motion_PointDirection(float x1, float y1, float x2, float y2) {
    const double dx = double{x2} - x1, dy = double{y2} - y1;
    if (dx == 0) return dy > 0 ? 270.0f : dy < 0 ? 90.0f : 0.0f;
    const double a = std::atan2(dy, dx) * 180.0 / kPi;
    return static_cast<float>(a <= 0 ? -a : 360 - a);
}

bool Motion_LinearStep(CInstance* instance, float xGoal, float yGoal, float stepSize, int32_t object,
                       bool checkAll) {
    if (AtGoal(instance, xGoal, yGoal)) return true;
    const float distance = DistanceTo(instance, xGoal, yGoal);
    if (distance <= stepSize) {
        StepWhenFree(instance, xGoal, yGoal, object, checkAll);
        return true;
    }
    const float x = instance->x + (xGoal - instance->x) * stepSize / distance;
    const float y = instance->y + (yGoal - instance->y) * stepSize / distance;
    StepWhenFree(instance, x, y, object, checkAll);
    return false;
}

bool Motion_LinearPath(CInstance* instance, int32_t path, float xGoal, float yGoal, float stepSize,
                       int32_t object, bool checkAll) {
    if (Path_Find(path) == nullptr || !(stepSize > 0)) return false;
    // Also refuses a goal at no finite distance, towards which the steps would never end.
    if (!(DistanceTo(instance, xGoal, yGoal) / stepSize <= kMaxPlanSteps)) return false;
    SavedPlace saved(instance);
    PlannedPath planned(path, instance);
    for (;;) {
        if (AtGoal(instance, xGoal, yGoal) || DistanceTo(instance, xGoal, yGoal) <= stepSize) {
            planned.Add(xGoal, yGoal);
            return planned.Hand(true);
        }
        const float x = instance->x, y = instance->y;
        Motion_LinearStep(instance, xGoal, yGoal, stepSize, object, checkAll);
        if (instance->x == x && instance->y == y) return planned.Hand(false);
        planned.Add(instance->x, instance->y);
    }
}

void Motion_PotentialSettings(float maxRotation, float rotationStep, float ahead, bool onSpot) {
    g_Potential.maxRotation = AtLeastOne(maxRotation);
    g_Potential.rotationStep = AtLeastOne(rotationStep);
    g_Potential.ahead = AtLeastOne(ahead);
    g_Potential.onSpot = onSpot;
}

bool Motion_PotentialStep(CInstance* instance, float xGoal, float yGoal, float stepSize, int32_t object,
                          bool checkAll) {
    if (AtGoal(instance, xGoal, yGoal)) return true;
    if (DistanceTo(instance, xGoal, yGoal) <= stepSize) {
        StepWhenFree(instance, xGoal, yGoal, object, checkAll);
        return true;
    }
    PotentialTurnAndStep(instance, xGoal, yGoal, stepSize, object, checkAll);
    return false;
}

bool Motion_PotentialPath(CInstance* instance, int32_t path, float xGoal, float yGoal, float stepSize,
                          float factor, int32_t object, bool checkAll) {
    if (Path_Find(path) == nullptr || !(factor >= 1) || !(stepSize > 0)) return false;
    // Also refuses an allowed length that is not finite (a goal at no finite distance, an infinite
    // factor), which the path would never pass.
    const float allowed = DistanceTo(instance, xGoal, yGoal) * factor;
    if (!(allowed / stepSize <= kMaxPlanSteps)) return false;
    SavedPlace saved(instance);
    PlannedPath planned(path, instance);
    int32_t idle = 0;
    for (;;) {
        if (AtGoal(instance, xGoal, yGoal)) {
            planned.Add(xGoal, yGoal);
            return planned.Hand(true);
        }
        if (DistanceTo(instance, xGoal, yGoal) <= stepSize) {
            StepWhenFree(instance, xGoal, yGoal, object, checkAll);
            planned.Add(xGoal, yGoal);
            return planned.Hand(true);
        }
        const float before = planned.Length();
        PotentialTurnAndStep(instance, xGoal, yGoal, stepSize, object, checkAll);
        planned.Add(instance->x, instance->y);
        if (planned.Length() > allowed) return planned.Hand(false);
        idle = planned.Length() > before ? 0 : idle + 1;
        if (idle > kIdleAttempts) return planned.Hand(false);
    }
}
