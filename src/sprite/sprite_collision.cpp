// Precise (per-pixel) collision tests of a sprite's masks.
//
// Every test visits only the overlap of the instance box with the shape (or with the other box) and
// stops at the first pixel whose mask bit is set. Window bounds are truncated toward zero after
// clamping, so boxes far outside the integer range cannot overflow a conversion, and a window too large
// to visit whole is walked at a coarser pitch (collision_walk.h).
#include "sprite/sprite.h"

#include "gfx/draw/view_area.h"
#include "gfx/matrix_state.h"
#include "runtime/conversions/value_compare.h"
#include "runtime/state/profiler_section.h"
#include "sprite/collision_walk.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;
// This is 2^30, which a float holds exactly and which leaves an int32_t room for the small offsets
// added after Trunc, such as the 32768 in FloorShifted.
constexpr float kLimit = 1073741824.0f;

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2, and holds the result within -2^30 and 2^30.
// The comparisons are negated on purpose: NaN fails the first one and comes back as -2^30 instead
// of reaching a cast whose result would be undefined.
int32_t Trunc(float value) {
    if (!(value > -kLimit)) return static_cast<int32_t>(-kLimit);
    if (!(value < kLimit)) return static_cast<int32_t>(kLimit);
    return static_cast<int32_t>(value);
}

// Floor and ceiling as the fractional two-mask test computes them.
int32_t FloorShifted(float value) {
    // Adding 32768 first makes the truncation work on a positive number, where it equals a floor:
    // -2.5 becomes 32765.5, then 32765, then -3, while a plain cast would give -2. This holds for
    // values from -32768 upward.
    return Trunc(value + 32768.0f) - 32768;
}
int32_t CeilShifted(float value) {
    // Mirror image of FloorShifted: 2.25 becomes 32765.75, then 32765, and 32768 - 32765 gives 3.
    // A whole value stays as it is, and the result is a true ceiling for values up to 32768.
    return 32768 - Trunc(32768.0f - value);
}

// PreciseCollisionSprite compares scales and angles in float, so the epsilon is narrowed once
// here. PreciseCollisionSpriteAlt keeps it as a double and widens the angle instead.
float MathEpsilon() {
    return static_cast<float>(g_RuntimeEpsilon);
}

// The sampling rule: inside the frame and the bit set (no mask counts as every bit set).
bool Hits(const CSprite* sprite, const uint8_t* mask, float u, float v) {
    // The range is checked on the floats, before any cast. That turns NaN and infinity, which a
    // zero scale can produce, into a plain miss, and makes -0.5 a miss instead of letting the cast
    // turn it into column 0.
    if (!(u >= 0 && u < static_cast<float>(sprite->width) && v >= 0 &&
          v < static_cast<float>(sprite->height)))
        return false;
    return sprite->MaskBitSet(static_cast<int32_t>(u), static_cast<int32_t>(v), mask);
}

// Takes 64-bit coordinates so that callers can subtract positions from window indices without
// overflow. The narrowing casts below come after the range check and therefore lose nothing.
bool HitsInt(const CSprite* sprite, const uint8_t* mask, int64_t u, int64_t v) {
    if (u < 0 || u >= sprite->width || v < 0 || v >= sprite->height) return false;
    return sprite->MaskBitSet(static_cast<int32_t>(u), static_cast<int32_t>(v), mask);
}

// The nearest whole number (ties to even) of a position, held within the window range.
int64_t Nearest(float value) {
    return Trunc(std::nearbyint(value));
}

} // namespace

// Maps a room pixel back into the frame by undoing the placement in reverse: take away the
// position, turn by -angle, divide by the scale, add the origin. With x 10, xOrigin 4, xscale 2
// and no angle, px 12 gives dx 2.5, then 1.25 + 4 = 5.25, so column 5.
bool CSprite::SampleTransformed(const uint8_t* mask, float px, float py, int32_t x, int32_t y, float xscale,
                                float yscale, float angle) const {
    // Subtracting x - 0.5 is the same as adding half a pixel, so the sample is taken at the centre
    // of the pixel and not on its edge.
    const float dx = px - (static_cast<float>(x) - 0.5f);
    const float dy = py - (static_cast<float>(y) - 0.5f);
    float c = 1.0f, s = 0.0f;
    // Angles under 0.0001 degrees keep c = 1 and s = 0, which skips the trigonometry and its
    // rounding for sprites that are not turned.
    if (std::fabs(angle) >= 0.0001f) {
        const float theta = -angle * kPi / 180.0f;
        c = std::cos(theta);
        s = std::sin(theta);
    }
    // At 90 degrees c is about 0 and s is -1, so u becomes xOrigin - dy / xscale: a point above
    // the position reads a column to the right of the origin, which is a counter-clockwise turn on
    // a screen whose y grows downward.
    const float u = std::floor((dx * c + dy * s) / xscale + static_cast<float>(xOrigin));
    const float v = std::floor((dy * c - dx * s) / yscale + static_cast<float>(yOrigin));
    return Hits(this, mask, u, v);
}

// Tests one sample and ignores the box, so a point outside the box is still looked up in the
// frame. Unlike the shape tests below, a null mask does not answer true at once: the point must
// still fall inside the frame.
bool CSprite::PreciseCollisionPoint(int32_t frame, const CInstanceBox&, int32_t x, int32_t y, float xscale,
                                    float yscale, float angle, int32_t px, int32_t py) const {
    if (frameCount <= 0) return false;
    return SampleTransformed(GetMaskData(frame), static_cast<float>(px), static_cast<float>(py), x, y, xscale,
                             yscale, angle);
}

// Walks the overlap of box and rectangle column by column and answers true at the first set bit.
// When the two do not overlap, i0 exceeds i1 or j0 exceeds j1, the loops do not run and the answer
// is false.
bool CSprite::PreciseCollisionRect(int32_t frame, const CInstanceBox& box, int32_t x, int32_t y, float xscale,
                                   float yscale, float angle, float left, float top, float right,
                                   float bottom) const {
    const uint8_t* mask = GetMaskData(frame);
    // A sprite without a mask counts as hit before the window is worked out, so on this path the
    // overlap of box and rectangle is not checked here.
    if (!mask) return true;
    if (frameCount <= 0) return false;
    // The ends can lie 2^31 apart, more than an int32_t can hold, hence the 64-bit indices for the
    // extent and for the stepping.
    const int64_t i0 = Trunc(std::max(box.left, left)), i1 = Trunc(std::min(box.right, right));
    const int64_t j0 = Trunc(std::max(box.top, top)), j1 = Trunc(std::min(box.bottom, bottom));
    // With a pitch above 1 some pixels are skipped, so a thin overlap can be missed. A true answer
    // still rests on a bit that was really read.
    const int64_t pitch = Collision_WalkPitch(i1 - i0 + 1, j1 - j0 + 1);
    const bool direct = xscale == 1.0f && yscale == 1.0f && std::fabs(angle) < 0.0001f;
    for (int64_t i = i0; i <= i1; i += pitch) {
        for (int64_t j = j0; j <= j1; j += pitch) {
            if (direct) {
                // Unscaled and unturned sprites need no division or rotation. With i 12, x 10 and
                // xOrigin 4 this is 12 - 9.5 + 4 = 6.5, cut to column 6.
                const int32_t u = Trunc(static_cast<float>(i) - (static_cast<float>(x) - 0.5f) + xOrigin);
                const int32_t v = Trunc(static_cast<float>(j) - (static_cast<float>(y) - 0.5f) + yOrigin);
                if (HitsInt(this, mask, u, v)) return true;
            } else if (SampleTransformed(mask, static_cast<float>(i), static_cast<float>(j), x, y, xscale,
                                         yscale, angle)) {
                return true;
            }
        }
    }
    return false;
}

// Walks the same window as the rectangle test but drops pixels outside the ellipse before touching
// the mask. A null mask answers true before the ellipse is looked at.
bool CSprite::PreciseCollisionEllipse(int32_t frame, const CInstanceBox& box, int32_t x, int32_t y,
                                      float xscale, float yscale, float angle, float left, float top,
                                      float right, float bottom) const {
    const uint8_t* mask = GetMaskData(frame);
    if (!mask) return true;
    if (frameCount <= 0) return false;
    const float cx = (left + right) / 2, cy = (top + bottom) / 2;
    const float rx = (right - left) / 2, ry = (bottom - top) / 2;
    const int64_t i0 = Trunc(std::max(box.left, left)), i1 = Trunc(std::min(box.right, right));
    const int64_t j0 = Trunc(std::max(box.top, top)), j1 = Trunc(std::min(box.bottom, bottom));
    const int64_t pitch = Collision_WalkPitch(i1 - i0 + 1, j1 - j0 + 1);
    const bool direct = xscale == 1.0f && yscale == 1.0f && std::fabs(angle) < 0.0001f;
    for (int64_t i = i0; i <= i1; i += pitch) {
        for (int64_t j = j0; j <= j1; j += pitch) {
            // Scales the offset from the centre by the radii, so that the ellipse becomes a unit
            // circle. For bounds 0 to 10 both ways, pixel (8, 2) gives 0.36 + 0.36 = 0.72 and
            // counts, while (9, 1) gives 0.64 + 0.64 = 1.28 and does not.
            const float ex = (static_cast<float>(i) - cx) / rx, ey = (static_cast<float>(j) - cy) / ry;
            // Written as a negated test so that NaN is skipped too: a zero radius gives 0 / 0 or
            // an infinity, and an ellipse without width or height therefore hits no pixel.
            if (!(ex * ex + ey * ey <= 1.0f)) continue;
            if (direct) {
                if (HitsInt(this, mask, i - x + xOrigin, j - y + yOrigin)) return true;
            } else if (SampleTransformed(mask, static_cast<float>(i), static_cast<float>(j), x, y, xscale,
                                         yscale, angle)) {
                return true;
            }
        }
    }
    return false;
}

// Steps along the longer axis, so that at pitch 1 neighbouring samples are at most one pixel apart
// on the other axis and the line has no gaps. The end points must come with x1 <= x2, because both
// the straight case and the flat branch use x1 as the left end.
bool CSprite::PreciseCollisionLine(int32_t frame, const CInstanceBox& box, int32_t x, int32_t y, float xscale,
                                   float yscale, float angle, int32_t x1, int32_t y1, int32_t x2,
                                   int32_t y2) const {
    const uint8_t* mask = GetMaskData(frame);
    if (!mask) return true;
    if (frameCount <= 0) return false;
    // Vertical and horizontal lines are rectangles one pixel thick. Sending them away here also
    // keeps the slope divisions below from dividing by zero. Only the y values are put in order.
    if (x1 == x2 || y1 == y2) {
        return PreciseCollisionRect(frame, box, x, y, xscale, yscale, angle, static_cast<float>(x1),
                                    static_cast<float>(std::min(y1, y2)), static_cast<float>(x2),
                                    static_cast<float>(std::max(y1, y2)));
    }
    const float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
    const float fx2 = static_cast<float>(x2), fy2 = static_cast<float>(y2);
    if (std::abs(x2 - x1) >= std::abs(y2 - y1)) {
        const int64_t i0 = Trunc(std::max(box.left, fx1)), i1 = Trunc(std::min(box.right, fx2));
        const int64_t pitch = Collision_WalkPitch(i1 - i0 + 1, 1);
        for (int64_t i = i0; i <= i1; i += pitch) {
            // For a line from (0, 0) to (10, 5), column 4 gives 4 * 5 / 10 = 2. The height may be
            // fractional and goes to SampleTransformed unrounded.
            const float py = (static_cast<float>(i) - fx1) * (fy2 - fy1) / (fx2 - fx1) + fy1;
            if (SampleTransformed(mask, static_cast<float>(i), py, x, y, xscale, yscale, angle)) return true;
        }
    } else {
        // A steep line may run up or down as x grows, so its ends are sorted by y to make the row
        // window run from the upper end to the lower one.
        const bool firstUpper = fy1 <= fy2;
        const float ux = firstUpper ? fx1 : fx2, uy = firstUpper ? fy1 : fy2;
        const float lx = firstUpper ? fx2 : fx1, ly = firstUpper ? fy2 : fy1;
        const int64_t j0 = Trunc(std::max(box.top, uy)), j1 = Trunc(std::min(box.bottom, ly));
        const int64_t pitch = Collision_WalkPitch(j1 - j0 + 1, 1);
        for (int64_t j = j0; j <= j1; j += pitch) {
            const float px = (static_cast<float>(j) - uy) * (lx - ux) / (ly - uy) + ux;
            if (SampleTransformed(mask, px, static_cast<float>(j), x, y, xscale, yscale, angle)) return true;
        }
    }
    return false;
}

// Walks the overlap of the two boxes and answers true when one pixel hits both sprites. Three
// paths share that walk, from cheapest to dearest: whole-number offsets for unscaled and unturned
// pairs, scaling alone, and scaling with rotation.
bool CSprite::PreciseCollisionSprite(int32_t frame, const CInstanceBox& box, float x, float y, float xscale,
                                     float yscale, float angle, const CSprite* other, int32_t otherFrame,
                                     const CInstanceBox& otherBox, float otherX, float otherY,
                                     float otherXScale, float otherYScale, float otherAngle) const {
    ProfilerScope section(PROFILER_ENGINE, PROFILE_PRECISE_COLLISION);
    if (!other || frameCount <= 0 || other->frameCount <= 0) return false;
    // The paths below use 1 / scale, so a zero scale has to leave before them.
    if (xscale == 0 || yscale == 0 || otherXScale == 0 || otherYScale == 0) return false;
    const uint8_t* maskA = GetMaskData(frame);
    const uint8_t* maskB = other->GetMaskData(otherFrame);
    const int64_t i0 = Trunc(std::max(box.left, otherBox.left)),
                  i1 = Trunc(std::min(box.right, otherBox.right));
    const int64_t j0 = Trunc(std::max(box.top, otherBox.top)),
                  j1 = Trunc(std::min(box.bottom, otherBox.bottom));
    const int64_t pitch = Collision_WalkPitch(i1 - i0 + 1, j1 - j0 + 1);
    const float eps = MathEpsilon();
    const auto nearOne = [eps](float s) { return s >= 1.0f - eps && s <= 1.0f + eps; };
    // The raw angle is compared, not its remainder: 360 degrees counts as turned and takes the
    // rotation path.
    const auto turned = [eps](float a) { return a < -eps || a > eps; };
    const bool unit = nearOne(xscale) && nearOne(yscale) && nearOne(otherXScale) && nearOne(otherYScale);
    const bool rotated = turned(angle) || turned(otherAngle);

    if (unit && !rotated) {
        // These are the room positions of each frame's top left corner. With x 10.4 and xOrigin 4,
        // xa is 10 - 4 = 6, so room column 9 reads mask column 3.
        const int64_t xa = Nearest(x) - xOrigin, ya = Nearest(y) - yOrigin;
        const int64_t xb = Nearest(otherX) - other->xOrigin, yb = Nearest(otherY) - other->yOrigin;
        for (int64_t i = i0; i <= i1; i += pitch)
            for (int64_t j = j0; j <= j1; j += pitch)
                if (HitsInt(this, maskA, i - xa, j - ya) && HitsInt(other, maskB, i - xb, j - yb))
                    return true;
        return false;
    }

    // A negative scale mirrors about the origin column, which sits one pixel further along.
    const float xa = xscale < 0 ? x - 1 : x, ya = yscale < 0 ? y - 1 : y;
    // With x 10, xscale -1 and xOrigin 4, the shifted position is 9, so pixel 9 reads column 4 and
    // pixel 10 reads column 3. Unmirrored, the origin column covers pixel 10; mirrored, it extends
    // to the left and covers pixel 9.
    const float xb = otherXScale < 0 ? otherX - 1 : otherX, yb = otherYScale < 0 ? otherY - 1 : otherY;
    // The angles are negated because the walk goes from room to mask. Sines and cosines are taken
    // once here, outside the pixel loops.
    const float thetaA = -angle * kPi / 180.0f, thetaB = -otherAngle * kPi / 180.0f;
    const float ca = std::cos(thetaA), sa = std::sin(thetaA), cb = std::cos(thetaB), sb = std::sin(thetaB);
    for (int64_t i = i0; i <= i1; i += pitch) {
        for (int64_t j = j0; j <= j1; j += pitch) {
            const float fi = static_cast<float>(i), fj = static_cast<float>(j);
            if (!rotated) {
                const int32_t ua = Trunc((fi - xa) * (1.0f / xscale) + xOrigin);
                const int32_t va = Trunc((fj - ya) * (1.0f / yscale) + yOrigin);
                // Both sprites must cover the pixel, so a miss on the first spares the transform
                // and mask read of the second.
                if (!HitsInt(this, maskA, ua, va)) continue;
                const int32_t ub = Trunc((fi - xb) * (1.0f / otherXScale) + other->xOrigin);
                const int32_t vb = Trunc((fj - yb) * (1.0f / otherYScale) + other->yOrigin);
                if (HitsInt(other, maskB, ub, vb)) return true;
            } else {
                const float dxa = fi - xa, dya = fj - ya;
                const float ua = (dya * sa + dxa * ca) * (1.0f / xscale) + xOrigin;
                const float va = (dya * ca - dxa * sa) * (1.0f / yscale) + yOrigin;
                if (!Hits(this, maskA, ua, va)) continue;
                const float dxb = fi - xb, dyb = fj - yb;
                const float ub = (dyb * sb + dxb * cb) * (1.0f / otherXScale) + other->xOrigin;
                const float vb = (dyb * cb - dxb * sb) * (1.0f / otherYScale) + other->yOrigin;
                if (Hits(other, maskB, ub, vb)) return true;
            }
        }
    }
    return false;
}

namespace {

// A sprite's sampling window: its box with right and bottom exclusive, clipped to the frame for
// precise sprites and whenever a mask is read (a sprite turned imprecise keeps its data-file masks, and
// its manual box may reach past the frame).
struct MaskWindow {
    float left, top, right, bottom;

    // The box edges are inclusive, hence the + 1: edges 2 and 5 become the half-open range from 2
    // to 6. BitAt makes no range check of its own, so the clip to the frame must stay wherever a
    // mask is read.
    MaskWindow(const CSprite* sprite, const uint8_t* mask)
        : left(sprite->bboxLeft), top(sprite->bboxTop), right(sprite->bboxRight + 1),
          bottom(sprite->bboxBottom + 1) {
        if (sprite->preciseFlag || mask) {
            left = std::max(left, 0.0f);
            top = std::max(top, 0.0f);
            right = std::min(right, static_cast<float>(sprite->width));
            bottom = std::min(bottom, static_cast<float>(sprite->height));
        }
    }
    bool HoldsColumn(float u) const { return u >= left && u < right; }
    bool HoldsRow(float v) const { return v >= top && v < bottom; }
};

// One sprite's side of PreciseCollisionSpriteAlt, with its rotation worked out once before the
// walk. It borrows the sprite and the mask and must not outlive them. The mask member has to stay
// declared before window, since window is built from it.
struct Placement {
    const CSprite* sprite;
    const uint8_t* mask;
    MaskWindow window;
    float x, y, xscale, yscale;
    bool rotated;
    float c, s;

    Placement(const CSprite* source, int32_t frame, float px, float py, float sx, float sy, float angle,
              bool turned)
        : sprite(source), mask(source->GetMaskData(frame)), window(source, mask), x(px), y(py), xscale(sx),
          yscale(sy), rotated(turned), c(std::cos(-angle * kPi / 180.0f)),
          s(std::sin(-angle * kPi / 180.0f)) {}

    // The unrotated column of a sample.
    float Column(float px) const { return (px - x) * (1.0f / xscale) + sprite->xOrigin; }
    float Row(float py) const { return (py - y) * (1.0f / yscale) + sprite->yOrigin; }

    // The mask bit at (u, v), which lie in the window.
    bool BitAt(float u, float v) const {
        return !mask || sprite->MaskBitSet(static_cast<int32_t>(u), static_cast<int32_t>(v), mask);
    }

    // A sample of a rotated or unrotated sprite in a column already found inside an unrotated one's
    // window: false when it leaves the window or misses a set bit.
    bool Samples(float px, float py) const {
        // The two cases differ in what is checked: a rotated sprite's column changes with every
        // row and is tested here, while an unrotated one relies on the caller having tested
        // Column(px) already.
        float u = 0, v;
        if (rotated) {
            const float dx = px - x, dy = py - y;
            u = (dy * s + dx * c) * (1.0f / xscale) + sprite->xOrigin;
            v = (dy * c - dx * s) * (1.0f / yscale) + sprite->yOrigin;
            if (!window.HoldsColumn(u)) return false;
        } else {
            u = Column(px);
            v = Row(py);
        }
        return window.HoldsRow(v) && BitAt(u, v);
    }
};

} // namespace

// Differs from PreciseCollisionSprite in sampling at pixel centres and in limiting each sprite to
// its MaskWindow, so that sprites without a mask collide by their bounding box. Placement holds
// each side's transform, and the walk has a quick path for two unrotated sprites.
bool CSprite::PreciseCollisionSpriteAlt(int32_t frame, const CInstanceBox& box, float x, float y,
                                        float xscale, float yscale, float angle, const CSprite* other,
                                        int32_t otherFrame, const CInstanceBox& otherBox, float otherX,
                                        float otherY, float otherXScale, float otherYScale,
                                        float otherAngle) const {
    ProfilerScope section(PROFILER_ENGINE, PROFILE_PRECISE_COLLISION);
    if (!other || xscale == 0 || yscale == 0 || otherXScale == 0 || otherYScale == 0) return false;
    const double eps = g_RuntimeEpsilon;
    const auto turned = [eps](float a) {
        return static_cast<double>(a) < -eps || static_cast<double>(a) > eps;
    };
    const Placement a(this, frame, x, y, xscale, yscale, angle, turned(angle));
    const Placement b(other, otherFrame, otherX, otherY, otherXScale, otherYScale, otherAngle,
                      turned(otherAngle));

    // Sample points are pixel centres, counted in whole numbers so that the walk ends however far out
    // the boxes lie.
    const int64_t left = FloorShifted(std::max(box.left, otherBox.left));
    // For an overlap from 2.25 to 5.5 the left is 2 and the ceiling 6, which gives 4 columns with
    // centres 2.5 to 5.5. Without overlap the count is zero or negative and the loops do not
    // start.
    const int64_t columns = CeilShifted(std::min(box.right, otherBox.right)) - left;
    const int64_t top = FloorShifted(std::max(box.top, otherBox.top));
    const int64_t rows = CeilShifted(std::min(box.bottom, otherBox.bottom)) - top;
    const int64_t pitch = Collision_WalkPitch(columns, rows);
    const auto centre = [pitch](int64_t first, int64_t k) {
        return static_cast<float>(first + k * pitch) + 0.5f;
    };

    if (!a.rotated && !b.rotated) {
        // Columns advance by whole steps in mask space; rows are read only for a sprite with a mask.
        const float stepA = static_cast<float>(pitch) * (1.0f / a.xscale);
        const float stepB = static_cast<float>(pitch) * (1.0f / b.xscale);
        float ua = a.Column(centre(left, 0)), ub = b.Column(centre(left, 0));
        // Both mask columns advance in the loop header, so that the continue below cannot leave
        // them behind k.
        for (int64_t k = 0; k * pitch < columns; ++k, ua += stepA, ub += stepB) {
            if (!a.window.HoldsColumn(ua) || !b.window.HoldsColumn(ub)) continue;
            for (int64_t r = 0; r * pitch < rows; ++r) {
                const float py = centre(top, r);
                if (a.mask) {
                    const float va = a.Row(py);
                    if (!a.window.HoldsRow(va) || !a.BitAt(ua, va)) continue;
                }
                // Once the first sprite has passed, a second one without a mask needs no row
                // lookup: its column is in the window, and the overlap of the boxes stands in for
                // the row.
                if (!b.mask) return true;
                const float vb = b.Row(py);
                if (b.window.HoldsRow(vb) && b.BitAt(ub, vb)) return true;
            }
        }
        return false;
    }

    for (int64_t k = 0; k * pitch < columns; ++k) {
        const float px = centre(left, k);
        // Columns that leave an unrotated sprite's window are skipped whole.
        if (!a.rotated && !a.window.HoldsColumn(a.Column(px))) continue;
        if (!b.rotated && !b.window.HoldsColumn(b.Column(px))) continue;
        for (int64_t r = 0; r * pitch < rows; ++r) {
            const float py = centre(top, r);
            // At least one sprite is rotated here. Samples checks the row against the window even
            // without a mask, because a turned box no longer fills the overlap of the instance
            // boxes.
            if (a.Samples(px, py) && b.Samples(px, py)) return true;
        }
    }
    return false;
}

// Tests a sphere against the six frustum planes after moving its centre by the current world
// matrix, so the answer depends on the matrices set at the time of the call. A null position means
// the local origin.
bool CSprite::IsVisible(const float* position, float radius) {
    Matrix4 world;
    GR_Matrix_Get(MATRIX_WORLD, &world);
    const float* m = world.m;
    // Takes the longest of the three matrix columns, so a world matrix scaling by 2, 3 and 1 turns
    // a radius of 10 into 30.
    float scale = 0;
    for (int column = 0; column < 3; ++column)
        scale = std::max(scale, std::sqrt(m[column] * m[column] + m[4 + column] * m[4 + column] +
                                          m[8 + column] * m[8 + column]));
    const float x = position != nullptr ? position[0] : 0, y = position != nullptr ? position[1] : 0,
                z = position != nullptr ? position[2] : 0;
    const float px = x * m[0] + y * m[4] + z * m[8] + m[12];
    const float py = x * m[1] + y * m[5] + z * m[9] + m[13];
    const float pz = x * m[2] + y * m[6] + z * m[10] + m[14];
    const float(*planes)[4] = GR_Matrix_GetFrustumPlanes();
    // Plane normals point inward: the sphere is rejected when its centre lies further outside one
    // plane than its radius. One that merely touches a plane stays visible.
    for (int p = 0; p < 6; ++p)
        if (planes[p][0] * px + planes[p][1] * py + planes[p][2] * pz + planes[p][3] < -(scale * radius))
            return false;
    return true;
}
