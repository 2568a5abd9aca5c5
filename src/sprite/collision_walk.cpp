#include "sprite/collision_walk.h"

#include <algorithm>

namespace {

bool Within(int64_t columns, int64_t rows, int64_t pitch) {
    const int64_t c = (columns - 1) / pitch + 1, r = (rows - 1) / pitch + 1;
    return c <= kCollisionWalkPoints / r;
}

} // namespace

int64_t Collision_WalkPitch(int64_t columns, int64_t rows) {
    if (columns <= 0 || rows <= 0 || Within(columns, rows, 1)) return 1;
    // The visited count only falls as the pitch grows: the smallest pitch that fits lies in (low, high].
    int64_t low = 1, high = std::max(columns, rows);
    while (high - low > 1) {
        const int64_t middle = low + (high - low) / 2;
        (Within(columns, rows, middle) ? high : low) = middle;
    }
    return high;
}
