// Nine-slice drawing: a bitmap frame cut by four lines into a 3 x 3 grid and drawn to a target size, the
// corners at their pixel size and the edges and centre filling the rest by their tile modes. With every
// mode "stretch" the sixteen grid points are drawn straight into the batch; otherwise the triangles are
// built once into the setting's geometry cache and redrawn from it while the key (target size, frame,
// sprite) stays the same.
#include "gfx/draw/draw_state.h"
#include "gfx/draw/vertices.h"
#include "gfx/matrix.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/texture/texture_page_entry.h"
#include "gfx/vertex/vertex_batch.h"
#include "sprite/nine_slice.h"
#include "sprite/sprite.h"

#include <algorithm>
#include <cmath>

namespace {

enum TileMode { kStretch = 0, kRepeat = 1, kMirror = 2, kBlank = 3, kHide = 4 };

// A cell holds at most this many copies of its slice (96 bytes of cache each, 96 MB in all): a 1-pixel
// slice repeated over a 1024 x 1024 cell, a 4-pixel one over 4096 x 4096. Only a size far beyond any
// screen reaches it, and its last rows are left out rather than the cache growing without bound.
constexpr int64_t kMaxCopiesPerCell = int64_t{1} << 20;
constexpr int kMaxTrianglesPerReservation = 16384 / 3;

// Where the frame sits on its texture page.
struct FramePlacement {
    float trimX = 0, trimY = 0, keptWidth = 0, keptHeight = 0, pageX = 0, pageY = 0;
    float textureWidth = 1, textureHeight = 1;
    DeviceTexture* texture = nullptr;
};

// The frame's page record and placement; false when the frame has no texture record.
bool PlaceFrame(const CSprite* sprite, int32_t frame, FramePlacement* out) {
    CTexture* record = nullptr;
    if (sprite->frames != nullptr) {
        TexturePageEntry* entry = frame < sprite->frameListCount ? sprite->frames[frame] : nullptr;
        if (entry == nullptr) return false;
        record = GR_Texture_Get(entry->texture, false, false, false, true);
        out->trimX = entry->xOffset, out->trimY = entry->yOffset;
        out->keptWidth = entry->targetWidth, out->keptHeight = entry->targetHeight;
        out->pageX = entry->x, out->pageY = entry->y;
    } else {
        const int id = sprite->GetTextureId(frame);
        if (id < 0 || !GR_Texture_EnsureLoaded(id, true, false, false, true)) return false;
        record = GR_Texture_Get(id, false, false, false, true);
        out->keptWidth = static_cast<float>(sprite->width),
        out->keptHeight = static_cast<float>(sprite->height);
    }
    if (record == nullptr || record->width <= 0 || record->height <= 0) return false;
    out->textureWidth = record->width, out->textureHeight = record->height;
    out->texture = record->texture;
    return true;
}

// One axis of the slice layout: the target size made positive with its sign, the kept sizes of the
// leading and trailing slices, the source edges S0..S3 and the stretch factor of the middle band.
struct AxisLayout {
    float sign = 1, size = 0;
    float lead = 0, trail = 0, middle = 0, factor = 0;
    float source[4] = {};
};

AxisLayout LayoutAxis(float target, float frameSize, float leadSlice, float trailSlice) {
    AxisLayout axis;
    if (target < 0) axis.sign = -1, target = -target;
    axis.size = target;
    axis.middle = frameSize - trailSlice - leadSlice;
    // A middle band of no width stretches by nothing instead of dividing by zero.
    axis.factor = axis.middle != 0 ? (target - leadSlice - trailSlice) / axis.middle : 0;
    if (leadSlice > target) {
        axis.lead = target, axis.trail = 0, axis.factor = 0;
    } else {
        axis.lead = leadSlice;
        if (leadSlice + trailSlice > target)
            axis.trail = target - leadSlice, axis.factor = 0;
        else
            axis.trail = trailSlice;
    }
    axis.source[0] = 0;
    axis.source[1] = axis.lead;
    axis.source[2] = axis.lead + axis.middle;
    axis.source[3] = axis.lead + axis.middle + axis.trail;
    return axis;
}

uint32_t ColourWord(uint32_t colour, float alpha) {
    const float scaled = std::isfinite(alpha) ? alpha * 255.0f : 0.0f;
    const uint32_t a = !(scaled >= 0.0f) ? 0 : scaled > 255.0f ? 255 : static_cast<uint32_t>(scaled);
    return (a << 24) | (colour & 0xFFFFFF);
}

int32_t ModeOfCell(const CNineSliceData& slices, int row, int column) {
    static constexpr int kGroup[3][3] = {{-1, 1, -1}, {0, 4, 2}, {-1, 3, -1}};
    const int group = kGroup[row][column];
    if (group < 0) return kStretch;
    const int32_t mode = slices.tileModes[group];
    return mode >= kStretch && mode <= kHide ? mode : kBlank;
}

bool AnyTiled(const CNineSliceData& slices) {
    for (int32_t mode : slices.tileModes)
        if (mode != kStretch) return true;
    return false;
}

// The placement of the drawing point: (x - ox, y - oy) unrotated, else the translation by (-ox, -oy),
// the rotation by the angle in degrees and the translation to (x, y), for row vectors.
struct PointTransform {
    bool turned = false;
    Matrix4 matrix{};
    float dx = 0, dy = 0;

    PointTransform(float x, float y, float ox, float oy, float angle) {
        if (angle == 0) {
            dx = x - ox, dy = y - oy;
            return;
        }
        turned = true;
        Matrix4 shift = Matrix_Identity(), rotation, to = Matrix_Identity(), first;
        shift.m[12] = -ox, shift.m[13] = -oy;
        Matrix_BuildRotationZ(&rotation, angle);
        to.m[12] = x, to.m[13] = y;
        Matrix_Multiply(&first, shift, rotation);
        Matrix_Multiply(&matrix, first, to);
    }

    void Apply(float px, float py, float* outX, float* outY) const {
        if (!turned) {
            *outX = px + dx, *outY = py + dy;
            return;
        }
        *outX = px * matrix.m[0] + py * matrix.m[4] + matrix.m[12];
        *outY = px * matrix.m[1] + py * matrix.m[5] + matrix.m[13];
    }
};

// Six vertices of a rectangle (x0, y0)-(x1, y1) whose corners sample (ua, va)-(ub, vb), in the winding
// that keeps the triangles' orientation when exactly one axis is mirrored. A quad the geometry cannot
// grow for is left out whole, so the triangles after it keep their vertices.
void AddQuad(NineSliceGeometry& geometry, bool sameSign, float x0, float y0, float x1, float y1, float ua,
             float va, float ub, float vb) {
    const float xs[2] = {x0, x1}, ys[2] = {y0, y1}, us[2] = {ua, ub}, vs[2] = {va, vb};
    // The corners in order, as (x side, y side).
    static constexpr int kSameSign[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};
    static constexpr int kMirrored[6][2] = {{0, 1}, {1, 0}, {0, 0}, {1, 1}, {1, 0}, {0, 1}};
    const int(&corners)[6][2] = sameSign ? kSameSign : kMirrored;
    const int32_t before = geometry.count;
    for (const auto& [i, j] : corners)
        if (!geometry.AddVertex(xs[i], ys[j], us[i], vs[j])) {
            geometry.count = before;
            return;
        }
}

// One stretched cell, cut by the frame's trim.
void BuildStretchedCell(NineSliceGeometry& geometry, const FramePlacement& place, const AxisLayout& ax,
                        const AxisLayout& ay, bool sameSign, float s0, float s1, float t0, float t1, float d0,
                        float d1, float e0, float e1) {
    if (place.trimX > s0) {
        d0 += (place.trimX - s0) / (s1 - s0) * (d1 - d0);
        if (d0 >= d1) return;
        s0 = place.trimX;
    }
    if (place.trimY > t0) {
        e0 += (place.trimY - t0) / (t1 - t0) * (e1 - e0);
        if (e0 >= e1) return;
        t0 = place.trimY;
    }
    s0 -= place.trimX, s1 -= place.trimX, t0 -= place.trimY, t1 -= place.trimY;
    if (s0 > place.keptWidth || t0 > place.keptHeight) return;
    if (s1 > place.keptWidth) {
        d1 = (place.keptWidth - s0) / (s1 - s0) * (d1 - d0) + d0;
        if (d0 >= d1) return;
        s1 = place.keptWidth;
    }
    if (t1 > place.keptHeight) {
        e1 = (place.keptHeight - t0) / (t1 - t0) * (e1 - e0) + e0;
        if (e0 >= e1) return;
        t1 = place.keptHeight;
    }
    AddQuad(geometry, sameSign, d0 * ax.sign, e0 * ay.sign, d1 * ax.sign, e1 * ay.sign,
            (place.pageX + s0) / place.textureWidth, (place.pageY + t0) / place.textureHeight,
            (place.pageX + s1) / place.textureWidth, (place.pageY + t1) / place.textureHeight);
}

// Copies of a slice at its own size filling a cell from its top-left (mirrored every other copy in
// mode 2), or one copy (blank mode); each cut at the cell's right and bottom edges.
void BuildTiledCell(NineSliceGeometry& geometry, const FramePlacement& place, const AxisLayout& ax,
                    const AxisLayout& ay, bool sameSign, int32_t mode, float s0, float s1, float t0, float t1,
                    float d0, float d1, float e0, float e1) {
    int64_t nx = 1, ny = 1;
    if (mode == kRepeat || mode == kMirror) {
        const double across = std::ceil(static_cast<double>(d1 - d0) / (s1 - s0));
        const double down = std::ceil(static_cast<double>(e1 - e0) / (t1 - t0));
        nx = across < 1 ? 0 : across > kMaxCopiesPerCell ? kMaxCopiesPerCell : static_cast<int64_t>(across);
        ny = down < 1 ? 0 : down > kMaxCopiesPerCell ? kMaxCopiesPerCell : static_cast<int64_t>(down);
        if (nx > 0) ny = std::min(ny, kMaxCopiesPerCell / nx);
    }
    const float tw = s1 - s0, th = t1 - t0;
    float a0 = 0, a1 = tw, b0 = 0, b1 = th;
    if (place.trimX > s0) {
        a0 = place.trimX - s0;
        if (a0 >= tw) return;
        s0 = place.trimX;
    }
    if (place.trimY > t0) {
        b0 = place.trimY - t0;
        if (b0 >= th) return;
        t0 = place.trimY;
    }
    s0 -= place.trimX, s1 -= place.trimX, t0 -= place.trimY, t1 -= place.trimY;
    if (s0 > place.keptWidth || t0 > place.keptHeight) return;
    if (s1 > place.keptWidth) {
        a1 = (place.keptWidth - s0) / (s1 - s0) * (tw - a0) + a0;
        if (a0 >= a1) return;
        s1 = place.keptWidth;
    }
    if (t1 > place.keptHeight) {
        b1 = (place.keptHeight - t0) / (t1 - t0) * (th - b0) + b0;
        if (b0 >= b1) return;
        t1 = place.keptHeight;
    }
    for (int64_t j = 0; j < ny; ++j) {
        const float top = e0 + static_cast<float>(j) * th;
        const bool flipRow = mode == kMirror && (j & 1) != 0;
        float y0 = top + (flipRow ? th - b1 : b0), y1 = top + (flipRow ? th - b0 : b1);
        float vTop = flipRow ? t1 : t0, vBottom = flipRow ? t0 : t1;
        if (y0 >= e1) break;
        if (y1 > e1) {
            vBottom = (e1 - y0) / (y1 - y0) * (vBottom - vTop) + vTop;
            y1 = e1;
        }
        const float va = (place.pageY + vTop) / place.textureHeight;
        const float vb = (place.pageY + vBottom) / place.textureHeight;
        for (int64_t i = 0; i < nx; ++i) {
            const float left = d0 + static_cast<float>(i) * tw;
            const bool flipColumn = mode == kMirror && (i & 1) != 0;
            float x0 = left + (flipColumn ? tw - a1 : a0), x1 = left + (flipColumn ? tw - a0 : a1);
            float uLeft = flipColumn ? s1 : s0, uRight = flipColumn ? s0 : s1;
            if (x0 >= d1) break;
            if (x1 > d1) {
                uRight = (d1 - x0) / (x1 - x0) * (uRight - uLeft) + uLeft;
                x1 = d1;
            }
            AddQuad(geometry, sameSign, x0 * ax.sign, y0 * ay.sign, x1 * ax.sign, y1 * ay.sign,
                    (place.pageX + uLeft) / place.textureWidth, va,
                    (place.pageX + uRight) / place.textureWidth, vb);
        }
    }
}

} // namespace

void CSprite::DrawNineSlice(CNineSliceData* slices, float x, float y, float w, float h, float angle,
                            uint32_t colour, float alpha, int32_t frame, const CSprite* sprite,
                            bool ignoreOrigin) {
    if (slices == nullptr || sprite == nullptr || sprite->kind != SPRITE_BITMAP || sprite->frameCount < 1)
        return;
    // A size without a finite value (a division by zero in game code) has no grid to draw.
    if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(x) || !std::isfinite(y)) return;
    frame = sprite->WrapFrame(frame);
    if (AnyTiled(*slices)) {
        if (slices->changed || w != slices->cacheWidth || h != slices->cacheHeight ||
            frame != slices->cacheFrame || sprite->index != slices->cacheSprite)
            NineSliceBuildCache(slices, w, h, frame, sprite);
        NineSliceDrawCached(slices, x, y, angle, colour, alpha, sprite, ignoreOrigin);
        return;
    }

    FramePlacement place;
    if (!PlaceFrame(sprite, frame, &place)) return;
    const float frameW = static_cast<float>(sprite->width), frameH = static_cast<float>(sprite->height);
    AxisLayout ax =
        LayoutAxis(w, frameW, static_cast<float>(slices->left), static_cast<float>(slices->right));
    AxisLayout ay =
        LayoutAxis(h, frameH, static_cast<float>(slices->top), static_cast<float>(slices->bottom));
    const float ox =
        ignoreOrigin || frameW == 0 ? 0 : ax.size / frameW * static_cast<float>(sprite->xOrigin) * ax.sign;
    const float oy =
        ignoreOrigin || frameH == 0 ? 0 : ay.size / frameH * static_cast<float>(sprite->yOrigin) * ay.sign;

    // Trim: the slices are cut to the part of the frame that lies on the page.
    auto trim = [](AxisLayout& axis, float trimStart, float kept, float frameSize) {
        if (trimStart > 0) {
            axis.source[0] = trimStart;
            for (int i = 1; i < 4; ++i)
                axis.source[i] = std::max(axis.source[i], trimStart);
        }
        if (frameSize > trimStart + kept)
            for (float& s : axis.source)
                s = std::min(s, trimStart + kept);
    };
    trim(ax, place.trimX, place.keptWidth, frameW);
    trim(ay, place.trimY, place.keptHeight, frameH);
    auto edges = [](const AxisLayout& axis, float out[4]) {
        const float* s = axis.source;
        out[0] = s[0], out[1] = s[1], out[2] = s[1] + (s[2] - s[1]) * axis.factor,
        out[3] = out[2] + (s[3] - s[2]);
        for (int i = 0; i < 4; ++i)
            out[i] *= axis.sign;
    };
    float dx[4], dy[4], us[4], vs[4];
    edges(ax, dx);
    edges(ay, dy);
    for (int i = 0; i < 4; ++i) {
        us[i] = (ax.source[i] - place.trimX + place.pageX) / place.textureWidth;
        vs[i] = (ay.source[i] - place.trimY + place.pageY) / place.textureHeight;
    }
    const PointTransform transform(x, y, ox, oy, angle);
    float px[4][4], py[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            transform.Apply(dx[c], dy[r], &px[r][c], &py[r][c]);

    auto* out = static_cast<TexturedVertex*>(GR_Batch_AllocVertices(PR_TRIANGLELIST, place.texture, 24, 54));
    if (out == nullptr) return;
    const uint32_t word = ColourWord(colour, alpha);
    const bool sameSign = (w < 0) == (h < 0);
    static constexpr int kSame[6][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 0}, {0, 1}, {1, 1}};
    static constexpr int kMixed[6][2] = {{1, 0}, {0, 1}, {0, 0}, {1, 1}, {0, 1}, {1, 0}};
    const auto& order = sameSign ? kSame : kMixed;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (const auto& corner : order) {
                const int row = r + corner[0], column = c + corner[1];
                *out++ = {us[column], vs[row], word, px[row][column], py[row][column], g_DrawDepth};
            }
}

void CSprite::NineSliceBuildCache(CNineSliceData* slices, float w, float h, int32_t frame,
                                  const CSprite* sprite) {
    slices->cacheWidth = w, slices->cacheHeight = h;
    slices->cacheFrame = frame, slices->cacheSprite = sprite->index;
    slices->geometry.count = 0;

    // A page that is not resident yet leaves the geometry empty and the setting marked changed, so that
    // the next draw builds it again.
    FramePlacement place;
    const bool placed = PlaceFrame(sprite, frame, &place);
    slices->changed = placed ? 0 : 1;
    if (!placed) return;
    const float frameW = static_cast<float>(sprite->width), frameH = static_cast<float>(sprite->height);
    const AxisLayout ax =
        LayoutAxis(w, frameW, static_cast<float>(slices->left), static_cast<float>(slices->right));
    const AxisLayout ay =
        LayoutAxis(h, frameH, static_cast<float>(slices->top), static_cast<float>(slices->bottom));
    slices->cacheOriginX = frameW == 0 ? 0 : ax.size / frameW * static_cast<float>(sprite->xOrigin) * ax.sign;
    slices->cacheOriginY = frameH == 0 ? 0 : ay.size / frameH * static_cast<float>(sprite->yOrigin) * ay.sign;

    auto edges = [](const AxisLayout& axis, float out[4]) {
        out[0] = 0, out[1] = axis.lead, out[2] = axis.lead + axis.middle * axis.factor,
        out[3] = out[2] + axis.trail;
    };
    float dx[4], dy[4];
    edges(ax, dx);
    edges(ay, dy);
    const bool sameSign = (w < 0) == (h < 0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int32_t mode = ModeOfCell(*slices, r, c);
            if (mode == kHide) continue;
            const float s0 = ax.source[c], s1 = ax.source[c + 1], t0 = ay.source[r], t1 = ay.source[r + 1];
            if (s0 >= s1 || t0 >= t1 || place.trimX > s1 || place.trimY > t1) continue;
            if (mode == kStretch)
                BuildStretchedCell(slices->geometry, place, ax, ay, sameSign, s0, s1, t0, t1, dx[c],
                                   dx[c + 1], dy[r], dy[r + 1]);
            else
                BuildTiledCell(slices->geometry, place, ax, ay, sameSign, mode, s0, s1, t0, t1, dx[c],
                               dx[c + 1], dy[r], dy[r + 1]);
        }
}

void CSprite::NineSliceDrawCached(const CNineSliceData* slices, float x, float y, float angle,
                                  uint32_t colour, float alpha, const CSprite* sprite, bool ignoreOrigin) {
    FramePlacement place;
    if (!PlaceFrame(sprite, slices->cacheFrame, &place)) return;
    const NineSliceGeometry& geometry = slices->geometry;
    const float ox = ignoreOrigin ? 0 : slices->cacheOriginX, oy = ignoreOrigin ? 0 : slices->cacheOriginY;
    const PointTransform transform(x, y, ox, oy, angle);
    const uint32_t word = ColourWord(colour, alpha);
    const int triangles = geometry.count / 3;
    for (int done = 0; done < triangles;) {
        const int k = std::min(triangles - done, kMaxTrianglesPerReservation);
        auto* out =
            static_cast<TexturedVertex*>(GR_Batch_AllocVertices(PR_TRIANGLELIST, place.texture, 24, 3 * k));
        if (out == nullptr) return;
        for (int i = 3 * done; i < 3 * (done + k); ++i) {
            float px = 0, py = 0;
            transform.Apply(geometry.positions[2 * i], geometry.positions[2 * i + 1], &px, &py);
            *out++ = {geometry.uvs[2 * i], geometry.uvs[2 * i + 1], word, px, py, g_DrawDepth};
        }
        done += k;
    }
}
