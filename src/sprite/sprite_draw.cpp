// The sprite drawing methods: each picks the frame, culls against the view where it should, and hands
// the frame to the drawing path of the sprite's kind: bitmap frames to the texture blits (through the
// frame's entry, or its texture id when the sprite has no frames list), nine slices to their drawing,
// vector and skeleton sprites to their hooks. A blit that cannot draw writes its numbered message with the
// sprite's name and nothing more happens. The methods allocate nothing (a tiled nine-slice setting builds
// its cache only when its key changes): they are the hot path of every frame.
#include "sprite/sprite.h"

#include "base/console/console.h"
#include "base/numbers/math_util.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/texture_draw.h"
#include "runtime/state/profiler_section.h"
#include "runtime/values/code_error.h"
#include "sprite/sprite_hooks.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// Only the texture blits take radians. Nine slices and the vector and skeleton hooks get the angle
// in degrees, just as the caller gave it.
float Radians(float degrees) {
    return degrees * kPi / 180.0f;
}

// A float frame number as a whole number, held to the 32-bit range (NaN gives 0).
int32_t WholeFrame(float value) {
    // NaN is the one value that differs from itself.
    if (!(value == value)) return 0;
    // As a float, 2147483647 rounds up to 2^31, so this catches exactly the values too large for
    // the cast at the end, whose result would otherwise be undefined.
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Depth comes from the global g_DrawDepth, so the answer depends on draw state as well as on the
// arguments. With g_DrawNoCulling set, the frustum is not consulted at all.
bool Visible(float x, float y, float radius) {
    if (g_DrawNoCulling) return true;
    const float position[3] = {x, y, g_DrawDepth};
    return CSprite::IsVisible(position, radius);
}

// The message is a format with a single %s for the name. A sprite without a name prints an empty
// one, since a null pointer must not reach %s.
void Report(const char* message, const CSprite* sprite) {
    DebugConsole().Output(message, sprite->name != nullptr ? sprite->name : "");
}

// Answers true after raising the error, and the caller must then return without drawing. Callers
// test the sprite kind first where they handle or exclude other kinds, so those do not raise it.
bool RefuseNineSlice(const CSprite* sprite) {
    if (!sprite->NineSliceEnabled()) return false;
    Code_RaiseError("This function can't be used to draw sprites that have nine-slice drawing enabled");
    return true;
}

// Takes the final size, not a scale, so callers multiply the sprite size by the scale first.
// ignoreOrigin is true only for DrawStretched, whose x and y name the top left corner.
void DrawSlices(const CSprite* sprite, float x, float y, float w, float h, float angle, uint32_t colour,
                float alpha, int32_t frame, bool ignoreOrigin) {
    CSprite::DrawNineSlice(sprite->nineSlice, x, y, w, h, angle, colour, alpha, frame, sprite, ignoreOrigin);
}

// Without a hook installed, a vector sprite draws nothing and writes no message. The origin is
// passed separately so that DrawStretched can give (0, 0).
void DrawVector(const CSprite* sprite, int32_t frame, float ox, float oy, float x, float y, float xscale,
                float yscale, float angle, uint32_t colour, float alpha) {
    if (g_SpriteKindHooks.vectorDraw != nullptr)
        g_SpriteKindHooks.vectorDraw(sprite, frame, ox, oy, x, y, xscale, yscale, angle, colour, alpha);
}

// The frame stays a float and is handed on without WrapFrame, unlike the frame of the other kinds.
// As with vectors, a missing hook means nothing is drawn.
void DrawSkeleton(const CSprite* sprite, SkeletonDrawForm form, QXObjectBase* instance, float frame, float x,
                  float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    if (g_SpriteKindHooks.skeletonDraw != nullptr)
        g_SpriteKindHooks.skeletonDraw(sprite, form, instance, frame, x, y, xscale, yscale, angle, colour,
                                       alpha);
}

} // namespace

// The last step of Draw and DrawForInstance for plain bitmaps. Expects a frame that has been
// through WrapFrame and an angle in degrees. The two messages let the caller tell a failed entry
// blit from a failed texture id blit.
void CSprite::DrawBitmapScaled(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                               uint32_t colour, float alpha, const char* entryMessage,
                               const char* idMessage) const {
    const float ox = static_cast<float>(xOrigin), oy = static_cast<float>(yOrigin);
    if (frames != nullptr) {
        if (!GR_Texture_DrawStretchedTPE(FrameEntry(frame), ox, oy, x, y, xscale, yscale, Radians(angle),
                                         colour, alpha))
            Report(entryMessage, this);
    } else if (!GR_Texture_DrawStretched(FrameTexture(frame), ox, oy, x, y, xscale, yscale, Radians(angle),
                                         colour, alpha)) {
        Report(idMessage, this);
    }
}

void CSprite::Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha) const {
    ProfilerScope section(PROFILER_ENGINE, PROFILE_SPRITE_DRAW);
    // A sprite with a sequence treats a negative frame as nothing to draw, while other sprites
    // pass it on to WrapFrame.
    if (frameCount < 1 || (sequence != nullptr && frame < 0)) return;
    // Skeleton sprites are not culled here: they reach their hook wherever they stand.
    if (kind != SPRITE_SKELETON) {
        const float r = static_cast<float>(cullRadius);
        // The larger of the two scaled radii covers both axes, and the absolute value keeps
        // mirrored sprites from getting a negative radius. A radius of 32 with scales -2 and 1
        // gives 64.
        if (!Visible(x, y, std::max(std::fabs(r * xscale), std::fabs(r * yscale)))) return;
    }
    // Flooring first sends -0.25 to frame -1, where the cut toward zero in WholeFrame alone would
    // give 0.
    const int32_t f = WrapFrame(WholeFrame(std::floor(frame)));
    switch (kind) {
    case SPRITE_VECTOR:
        DrawVector(this, f, static_cast<float>(xOrigin), static_cast<float>(yOrigin), x, y, xscale, yscale,
                   angle, colour, alpha);
        return;
    case SPRITE_SKELETON:
        DrawSkeleton(this, SkeletonDrawForm::General, nullptr, frame, x, y, xscale, yscale, angle, colour,
                     alpha);
        return;
    default:
        break;
    }
    if (NineSliceEnabled()) {
        // Nine slices want a size: a width of 64 at xscale 1.5 becomes 96. A negative scale gives
        // a negative size, which is passed on as it is.
        DrawSlices(this, x, y, static_cast<float>(width) * xscale, static_cast<float>(height) * yscale, angle,
                   colour, alpha, f, false);
        return;
    }
    DrawBitmapScaled(f, x, y, xscale, yscale, angle, colour, alpha, "Error attempting to draw sprite %s\n",
                     "Error attempting to draw sprite %s\n");
}

// Follows the same path as Draw with every value taken from the view. It differs in that a
// negative image index does not stop a sprite with a sequence, and in that skeletons receive the
// instance itself.
void CSprite::DrawForInstance(const SpriteInstanceView& view) const {
    ProfilerScope section(PROFILER_ENGINE, PROFILE_SPRITE_DRAW);
    if (frameCount < 1) return;
    if (kind != SPRITE_SKELETON) {
        const float r = static_cast<float>(cullRadius);
        if (!Visible(view.x, view.y, std::max(std::fabs(r * view.xscale), std::fabs(r * view.yscale))))
            return;
    }
    // No floor here, unlike Draw: the index is cut toward zero, so -0.25 gives 0 before WrapFrame.
    const int32_t f = WrapFrame(WholeFrame(view.imageIndex));
    switch (kind) {
    case SPRITE_VECTOR:
        DrawVector(this, f, static_cast<float>(xOrigin), static_cast<float>(yOrigin), view.x, view.y,
                   view.xscale, view.yscale, view.angle, view.blend, view.alpha);
        return;
    case SPRITE_SKELETON:
        DrawSkeleton(this, SkeletonDrawForm::Instance, view.instance, view.imageIndex, view.x, view.y,
                     view.xscale, view.yscale, view.angle, view.blend, view.alpha);
        return;
    default:
        break;
    }
    if (NineSliceEnabled()) {
        DrawSlices(this, view.x, view.y, static_cast<float>(width) * view.xscale,
                   static_cast<float>(height) * view.yscale, view.angle, view.blend, view.alpha, f, false);
        return;
    }
    DrawBitmapScaled(f, view.x, view.y, view.xscale, view.yscale, view.angle, view.blend, view.alpha,
                     "Error attempting to draw sprite (3) %s\n", "Error attempting to draw sprite (4) %s\n");
}

// The form without scale, angle, colour or alpha: the hooks and nine slices get 1, 0 and white,
// and bitmaps go to the plain blits, which take none of these.
void CSprite::DrawSimple(float frame, float x, float y) const {
    ProfilerScope section(PROFILER_ENGINE, PROFILE_SPRITE_DRAW_SIMPLE);
    if (frameCount < 1 || (sequence != nullptr && frame < 0)) return;
    // At scale 1 the cull radius needs no adjustment.
    if (kind != SPRITE_SKELETON && !Visible(x, y, static_cast<float>(cullRadius))) return;
    if (kind == SPRITE_SKELETON) {
        DrawSkeleton(this, SkeletonDrawForm::Simple, nullptr, frame, x, y, 1, 1, 0, kWhite, 1);
        return;
    }
    const int32_t f = WrapFrame(WholeFrame(frame));
    if (kind == SPRITE_VECTOR) {
        DrawVector(this, f, static_cast<float>(xOrigin), static_cast<float>(yOrigin), x, y, 1, 1, 0, kWhite,
                   1);
        return;
    }
    if (NineSliceEnabled()) {
        DrawSlices(this, x, y, static_cast<float>(width), static_cast<float>(height), 0, kWhite, 1,
                   WholeFrame(frame), false);
        return;
    }
    // The plain blits take a corner and no origin, so the origin is subtracted here: x 100 with
    // xOrigin 16 puts the left edge at 84.
    const float left = x - static_cast<float>(xOrigin), top = y - static_cast<float>(yOrigin);
    if (frames != nullptr) {
        if (!GR_Texture_DrawTPE(FrameEntry(f), left, top))
            Report("Error attempting to draw sprite (7) %s\n", this);
    } else if (!GR_Texture_Draw(FrameTexture(f), left, top)) {
        Report("Error attempting to draw sprite (6) %s\n", this);
    }
}

// Reads only the position, image index and instance from the view. Its scale, angle, blend and
// alpha are ignored in favour of 1, 0, white and 1.
void CSprite::DrawForInstanceSimple(const SpriteInstanceView& view) const {
    ProfilerScope section(PROFILER_ENGINE, PROFILE_SPRITE_DRAW_SIMPLE);
    if (kind != SPRITE_SKELETON && !Visible(view.x, view.y, static_cast<float>(cullRadius))) return;
    if (frameCount < 1) return;
    const int32_t f = WrapFrame(WholeFrame(view.imageIndex));
    switch (kind) {
    case SPRITE_VECTOR:
        DrawVector(this, f, static_cast<float>(xOrigin), static_cast<float>(yOrigin), view.x, view.y, 1, 1, 0,
                   kWhite, 1);
        return;
    case SPRITE_SKELETON:
        DrawSkeleton(this, SkeletonDrawForm::Instance, view.instance, view.imageIndex, view.x, view.y, 1, 1,
                     0, kWhite, 1);
        return;
    default:
        break;
    }
    if (NineSliceEnabled()) {
        // The frameCount test above guarantees that Math_WrapFloat gets a length of at least 1
        // here.
        DrawSlices(this, view.x, view.y, static_cast<float>(width), static_cast<float>(height), 0, kWhite, 1,
                   WholeFrame(Math_WrapFloat(view.imageIndex, static_cast<float>(frameCount))), false);
        return;
    }
    const float left = view.x - static_cast<float>(xOrigin), top = view.y - static_cast<float>(yOrigin);
    if (frames != nullptr) {
        if (!GR_Texture_DrawTPE(FrameEntry(f), left, top))
            Report("Error attempting to draw sprite (9) %s\n", this);
    } else if (!GR_Texture_Draw(FrameTexture(f), left, top)) {
        Report("Error attempting to draw sprite (8) %s\n", this);
    }
}

// Fits the whole frame into a rectangle of w by h whose top left corner is (x, y). The sprite
// origin plays no part, so the hook and the blits get an origin of (0, 0) and nine slices are told
// to ignore theirs. Nothing is culled.
void CSprite::DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour,
                            float alpha) const {
    if (frameCount < 1 || (sequence != nullptr && frame < 0)) return;
    // The negated form rejects NaN along with zero and negative sizes. The sprite's own size is
    // tested because it is the divisor just below.
    if (!(w > 0) || !(h > 0) || width <= 0 || height <= 0) return;
    const int32_t f = WrapFrame(frame);
    // A target width of 96 for a sprite 64 wide gives an xscale of 1.5.
    const float xscale = w / static_cast<float>(width), yscale = h / static_cast<float>(height);
    if (kind == SPRITE_VECTOR) {
        DrawVector(this, f, 0, 0, x, y, xscale, yscale, 0, colour, alpha);
        return;
    }
    if (NineSliceEnabled()) {
        DrawSlices(this, x, y, w, h, 0, colour, alpha, f, true);
        return;
    }
    if (frames != nullptr) {
        if (!GR_Texture_DrawStretchedTPE(FrameEntry(f), 0, 0, x, y, xscale, yscale, 0, colour, alpha))
            Report("Error attempting to draw sprite (10) %s\n", this);
    } else if (!GR_Texture_DrawStretched(FrameTexture(f), 0, 0, x, y, xscale, yscale, 0, colour, alpha)) {
        Report("Error attempting to draw sprite (11) %s\n", this);
    }
}

// Draws a rectangle of the frame without rotation or culling. The origin is not handed to the
// blit, so it does not shift the result.
void CSprite::DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha) const {
    // Other kinds leave silently, before the nine-slice check, so a vector or skeleton sprite
    // raises no error even with nine slices enabled.
    if (frameCount < 1 || (sequence != nullptr && frame < 0) || kind != SPRITE_BITMAP) return;
    if (RefuseNineSlice(this)) return;
    const int32_t f = WrapFrame(frame);
    if (frames != nullptr) {
        if (!GR_Texture_DrawPartTPE(FrameEntry(f), left, top, w, h, x, y, xscale, yscale, 0.0f, colour,
                                    alpha))
            Report("Error attempting to draw sprite (12) %s\n", this);
    } else if (!GR_Texture_DrawPart(FrameTexture(f), left, top, w, h, x, y, xscale, yscale, 0.0f, colour,
                                    alpha)) {
        Report("Error attempting to draw sprite (13) %s\n", this);
    }
}

// Hands four corner points straight to the blit, with no scale, angle, origin or culling.
void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                      float y4, uint32_t colour, float alpha) const {
    if (frameCount < 1 || (sequence != nullptr && frame < 0)) return;
    // There is no texture id form of this blit, so a sprite without a frames list draws nothing
    // and writes no message. The nine-slice error comes first and is raised for such a sprite too.
    if (RefuseNineSlice(this) || frames == nullptr) return;
    if (!GR_Texture_DrawPosTPE(FrameEntry(frame), x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha))
        Report("Error attempting to draw sprite (5) %s\n", this);
}

// Like DrawPart, but with an angle, four colours and culling. The error for nine slices is raised
// before the view test, so it does not depend on where the sprite stands.
void CSprite::DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y,
                          float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2,
                          uint32_t colour3, uint32_t colour4, float alpha) const {
    if (frameCount < 1 || (sequence != nullptr && frame < 0) || kind != SPRITE_BITMAP) return;
    if (RefuseNineSlice(this)) return;
    // The angle is converted once and serves both the view test and the blit, which expects
    // radians.
    const float a = Radians(angle), c = std::cos(a), s = std::sin(a);
    // The part drawn, not the whole sprite, decides whether it reaches the view.
    const float spanX = w * xscale, spanY = h * yscale;
    // The sphere sits at the centre of the turned part, with half its diagonal as the radius. A
    // part of 30 by 40 at scale 1 and angle 0 is centred at x + 15 and y + 20 with radius 25. At
    // 90 degrees the centre moves to x + 20 and y - 15.
    if (!Visible(x + (spanX * c + spanY * s) / 2, y + (spanY * c - spanX * s) / 2,
                 std::sqrt(spanX * spanX + spanY * spanY) / 2))
        return;
    const int32_t f = WrapFrame(frame);
    if (frames != nullptr) {
        if (!GR_Texture_DrawPartExtTPE(FrameEntry(f), left, top, w, h, x, y, xscale, yscale, a, colour1,
                                       colour2, colour3, colour4, alpha))
            Report("Error attempting to draw sprite (14) %s\n", this);
    } else if (!GR_Texture_DrawPartExt(FrameTexture(f), left, top, w, h, x, y, xscale, yscale, a, colour1,
                                       colour2, colour3, colour4, alpha)) {
        Report("Error attempting to draw sprite (15) %s\n", this);
    }
}

// Leaves the repetition to the vector hook or the tiled blits. There is no view test, because
// copies can reach the view even when the one at (x, y) lies outside it.
void CSprite::DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileHorizontally,
                        bool tileVertically, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                        uint32_t colour, float alpha) const {
    if (frameCount < 1 || (sequence != nullptr && frame < 0)) return;
    const int32_t f = WrapFrame(frame);
    // Vector sprites leave before the nine-slice check, so that error concerns the other kinds
    // only. Without a hook they draw nothing.
    if (kind == SPRITE_VECTOR) {
        if (g_SpriteKindHooks.vectorDrawTiled != nullptr)
            g_SpriteKindHooks.vectorDrawTiled(this, f, x, y, xscale, yscale, tileHorizontally, tileVertically,
                                              areaLeft, areaTop, areaWidth, areaHeight, colour, alpha);
        return;
    }
    if (RefuseNineSlice(this)) return;
    const float ox = static_cast<float>(xOrigin), oy = static_cast<float>(yOrigin);
    if (frames != nullptr) {
        if (!GR_Texture_DrawTiledTPE(FrameEntry(f), ox, oy, x, y, xscale, yscale, tileHorizontally,
                                     tileVertically, colour, alpha))
            Report("Error attempting to draw sprite (16) %s\n", this);
    } else if (!GR_Texture_DrawTiled(FrameTexture(f), ox, oy, x, y, xscale, yscale, tileHorizontally,
                                     tileVertically, areaLeft, areaTop, areaWidth, areaHeight, colour,
                                     alpha)) {
        Report("Error attempting to draw sprite (17) %s\n", this);
    }
}
