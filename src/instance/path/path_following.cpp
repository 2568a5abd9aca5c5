// Following a path: the instance's path state places the path's first point at (pathStartX,
// pathStartY), scaled by path_scale and turned by path_orientation; each step moves path_position by
// path_speed (times the path's speed factor there) over the scaled length and puts the instance at
// the point found, keeping the direction of that step with a speed of 0.
#include "instance/instances/instance.h"
#include "instance/path/path.h"
#include "instance/path/path_table.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

enum PathEndAction : int32_t {
    PATH_END_STOP = 0,
    PATH_END_RESTART = 1,
    PATH_END_CONTINUE = 2,
    PATH_END_REVERSE = 3,
};

// The path's offset from its first point to position t, scaled and turned.
void PlacedOffset(const CPath& path, float t, float scale, float c, float s, float* ox, float* oy) {
    const PathPoint start = path.GetPosition(0), at = path.GetPosition(t);
    const float dx = at.x - start.x, dy = at.y - start.y;
    *ox = scale * (c * dx + s * dy);
    *oy = scale * (c * dy - s * dx);
}

} // namespace

void CInstance::StartPath(int32_t path, float speed, float scale, float orientation, bool relative,
                          int32_t endAction) {
    SetPathIndex(path);
    if (path < 0) return;
    const CPath* record = Path_Find(path);
    if (record == nullptr || !(record->length > 0)) {
        SetPathIndex(-1);
        return;
    }
    SetPathSpeed(speed);
    SetPathPosition(speed >= 0 ? 0.0f : 1.0f);
    SetPathPositionPrevious(pathState->path_position);
    SetPathScale(scale);
    if (scale < 0) {
        SetPathIndex(-1);
        return;
    }
    SetPathOrientation(orientation);
    SetPathEndAction(endAction);
    if (relative) {
        pathState->pathStartX = x;
        pathState->pathStartY = y;
        return;
    }
    const PathPoint from = record->GetPosition(speed < 0 ? 1.0f : 0.0f);
    SetPosition(from.x, from.y);
    const PathPoint start = record->GetPosition(0);
    pathState->pathStartX = start.x;
    pathState->pathStartY = start.y;
}

bool CInstance::FollowPath() {
    if (pathState == nullptr) return false;
    CInstancePathState& state = *pathState;
    const CPath* path = Path_Find(state.path_index);
    if (path == nullptr || !(path->length > 0)) return false;
    // A scale of 0 would divide by zero: the instance stays where it is.
    if (state.path_scale == 0) return false;
    const double theta = state.path_orientation * kPi / 180.0;
    const float c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
    const float factor = path->GetPosition(state.path_position).speed;
    const float step = state.path_speed * factor / (100 * state.path_scale) / path->length;
    float position = std::clamp(state.path_position + step, 0.0f, 1.0f);
    if (std::isnan(position)) position = state.path_position;
    state.path_position = position;

    bool ended = false;
    if (position == 0 || position == 1) {
        ended = state.path_speed != 0;
        const bool startCase = position == 0 && state.path_speed < 0;
        const bool endCase = position == 1 && state.path_speed > 0;
        switch (state.path_endaction) {
        case PATH_END_STOP:
            if (startCase || endCase) state.path_index = -1;
            break;
        case PATH_END_RESTART:
            if (startCase) state.path_position = 1;
            if (endCase) state.path_position = 0;
            break;
        case PATH_END_CONTINUE:
            if (startCase || endCase) {
                float bx, by;
                PlacedOffset(*path, 1.0f, state.path_scale, c, s, &bx, &by);
                const float sign = endCase ? 1.0f : -1.0f;
                state.pathStartX += sign * bx;
                state.pathStartY += sign * by;
                state.path_position = endCase ? 0.0f : 1.0f;
            }
            break;
        case PATH_END_REVERSE:
            if (startCase) state.path_speed = std::fabs(state.path_speed);
            if (endCase) state.path_speed = -std::fabs(state.path_speed);
            break;
        default:
            state.path_position = 1;
            state.path_index = -1;
            break;
        }
    }

    float ox, oy;
    PlacedOffset(*path, state.path_position, state.path_scale, c, s, &ox, &oy);
    const float targetX = state.pathStartX + ox, targetY = state.pathStartY + oy;
    SetHSpeed(targetX - x);
    SetVSpeed(targetY - y);
    if (speed != 0) SetSpeed(0);
    SetPosition(targetX, targetY);
    return ended;
}
