#pragma once

#include <cstdint>

// The precise collision tests visit every whole-number point of their window. Only instances scaled
// far beyond their frames make a window of more than kCollisionWalkPoints points; such a window is
// walked at the smallest whole pitch that keeps the visited points within that count, so a test never
// stalls the step (a mask pixel of a frame up to 2048 x 2048 still holds a visited point).
constexpr int64_t kCollisionWalkPoints = int64_t{1} << 22;

// The pitch for a window of `columns` x `rows` points (1 when the window is within the count or empty).
int64_t Collision_WalkPitch(int64_t columns, int64_t rows);
