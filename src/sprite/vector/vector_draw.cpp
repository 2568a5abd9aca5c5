// Drawing vector sprites: a frame's placements in order, masks through the stencil buffer (a mask adds one
// where it covers without drawing colour or depth; the placements inside it draw where the stencil equals
// the number of open masks; closing subtracts its cover again), and each shape's meshes as triangle lists
// of solid, gradient and bitmap fills and lines, with anti-aliasing fringes as wide as the level in screen
// pixels. Transformed points go into fixed scratch tables of 65536 points: a larger mesh is skipped with a
// message. Main thread only.
#include "base/console/console.h"
#include "gfx/device/device.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/draw_switches.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/draw/vertices.h"
#include "gfx/matrix_state.h"
#include "gfx/shader_link.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/texture/texture_page_entry.h"
#include "gfx/vertex/vertex_batch.h"
#include "sprite/sprite.h"
#include "sprite/sprite_hooks.h"
#include "sprite/vector/vector_data.h"
#include "sprite/vector/vector_sprite.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A 16-bit index reaches at most 65535, so tables of this many points give a slot to every index a
// mesh can hold.
constexpr uint32_t kScratchPoints = 65536;
// One reservation stays under 16384 vertices: 5461 triangles take 16383 of them, and 2730 fringe
// edges at six vertices each take 16380.
constexpr int kMaxTriangles = 16384 / 3;
constexpr int kMaxEdges = 16384 / 6;

// Render states (the render-state manager's numbering) and their Direct3D 11 values.
enum : int {
    kDepthWrite = 4,
    kColourWriteMask = 24,
    kStencilEnable = 25,
    kStencilPass = 28,
    kStencilFunction = 29,
    kStencilReference = 30,
};
// Two families share these numbers: keep, increment and decrement are stencil operations, equal
// and always are comparisons, so 8 means decrement for kStencilPass and always for
// kStencilFunction. Increment and decrement are the wrapping kinds, not the saturating ones.
enum : uint32_t { kKeep = 1, kIncrement = 7, kDecrement = 8, kEqual = 3, kAlways = 8 };

struct Scratch {
    std::vector<float> fill, fillOuter, line, lineOuter;
    Scratch()
        : fill(kScratchPoints * 2), fillOuter(kScratchPoints * 2), line(kScratchPoints * 2),
          lineOuter(kScratchPoints * 2) {}
};

// Built on the first draw and kept from then on: four tables of 131072 floats, about 2 MB
// together. Every mesh overwrites them from the start, so a mesh's vertices must be written to the
// batch before the next mesh is transformed.
Scratch& Tables() {
    static Scratch scratch;
    return scratch;
}

Matrix4 Translation(float x, float y) {
    Matrix4 m = Matrix_Identity();
    m.m[12] = x, m.m[13] = y;
    return m;
}

Matrix4 Scaling(float x, float y) {
    Matrix4 m = Matrix_Identity();
    m.m[0] = x, m.m[5] = y;
    return m;
}

// With row vectors a acts first and b second, so the nested calls below read from the inside out
// in the order the steps are applied.
Matrix4 Times(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    Matrix_Multiply(&out, a, b);
    return out;
}

uint8_t Clamp(int64_t v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Red lands in the low byte and alpha in the high one, the 0xAABBGGRR order of the data. Each
// channel is clamped first, so an overflowing one cannot spill into its neighbour.
uint32_t Pack(const int64_t c[4]) {
    return Clamp(c[0]) | uint32_t(Clamp(c[1])) << 8 | uint32_t(Clamp(c[2])) << 16 |
           uint32_t(Clamp(c[3])) << 24;
}

// What one placement draws with.
struct ShapeContext {
    const CSprite* sprite;
    Matrix4 full;           // shape twips to the world
    Matrix4 textureSpace;   // gradient space to [0, 1]
    // Held to 0..255 while the placement's multipliers count 256 as 1; both products are shifted
    // down by 8.
    int32_t blend[4];       // colour multipliers 0..255 (red, green, blue, alpha)
    int32_t fringeBlend[4]; // the same with alpha 0
    // Null in the context DrawSWF prepares; DrawShape sets it, and both colour functions read
    // through it, so meshes must be drawn by way of DrawShape.
    const SWFPlacement* placement;
    float fringe = 1;
    bool antialias = false;
    bool texturedSolid = false;
    DeviceTexture* pageTexture = nullptr;
    float pageU = 0, pageV = 0;
};

// A fill's colours and texture for the inner and outer vertices.
struct FillLook {
    uint32_t inner = 0, outer = 0;
    bool textured = false;
    bool mapped = false; // texture coordinates from the texture matrix (gradients, bitmaps)
    DeviceTexture* texture = nullptr;
    Matrix4 textureMatrix = Matrix_Identity();
    float u = 0, v = 0;
};

// Works out a plain colour for the inner vertices and its faded counterpart for the outer edge of
// the fringe.
void SolidLook(const ShapeContext& c, uint32_t colour, FillLook* look) {
    // The placement's words are any 32-bit values of the block: the products are taken in 64 bits and
    // then held to 0..255.
    int64_t inner[4], outer[4];
    for (int k = 0; k < 4; ++k) {
        const int64_t channel = (colour >> (8 * k)) & 0xFF;
        const int64_t mult = c.placement->multipliers[k];
        // The draw's blend comes first, then the placement's multiplier, then its addend. Channel
        // 200 with blend 255 gives 199, a multiplier of 128 makes that 99, and an addend of 10
        // ends at 109.
        inner[k] = ((mult * ((channel * c.blend[k]) >> 8)) >> 8) + c.placement->addends[k];
        // Here blend alpha is 0, so the outer alpha is the fringe addend alone, and the fringe
        // fades towards it across its width.
        outer[k] = ((mult * ((channel * c.fringeBlend[k]) >> 8)) >> 8) + c.placement->fringeAddends[k];
    }
    look->inner = Pack(inner), look->outer = Pack(outer);
    // With a page texture set, solid colours use textured vertices too, and all of them sample the
    // one point at the corner of the sprite's first entry.
    if (c.texturedSolid) {
        look->textured = true;
        look->texture = c.pageTexture;
        look->u = c.pageU, look->v = c.pageV;
    }
}

// The texture supplies the fill's own colour, so only the blend, multiplier and addend go into the
// vertex: blend 255 with multiplier 256 stays 255.
void MappedColours(const ShapeContext& c, FillLook* look) {
    int64_t inner[4], outer[4];
    for (int k = 0; k < 4; ++k) {
        const int64_t mult = c.placement->multipliers[k];
        inner[k] = ((mult * c.blend[k]) >> 8) + c.placement->addends[k];
        outer[k] = ((mult * c.fringeBlend[k]) >> 8) + c.placement->fringeAddends[k];
    }
    look->inner = Pack(inner), look->outer = Pack(outer);
    look->textured = look->mapped = true;
}

// The record of entry n of the sprite's frames list, with the entry; null when there is none.
CTexture* EntryRecord(const CSprite* sprite, int32_t n, const TexturePageEntry** entry) {
    *entry = n >= 0 && n < sprite->frameListCount && sprite->frames != nullptr ? sprite->frames[n] : nullptr;
    if (*entry == nullptr) return nullptr;
    CTexture* record = GR_Texture_Get((*entry)->texture, false, false, false, true);
    // A record without a positive size counts as missing, because callers divide by its width and
    // height to get texture coordinates.
    return record != nullptr && record->width > 0 && record->height > 0 ? record : nullptr;
}

// Changes both addressing states of sampler 0 together. They stay changed for later meshes until
// DrawSWF puts back the values it saved at its start.
void SetAddressing(uint32_t mode) {
    RenderStateManager::SetSamplerState(0, 2, mode);
    RenderStateManager::SetSamplerState(0, 3, mode);
}

enum class Look { Draw, None, SkipSubshape };

// The look of a fill style; SkipSubshape when its texture-page entry has no texture record.
Look FillStyleLook(const ShapeContext& c, const SWFFillStyle& fill, const SWFItemList& items,
                   FillLook* look) {
    switch (fill.kind) {
    case SWF_FILL_SOLID:
        SolidLook(c, fill.colour, look);
        return Look::Draw;
    case SWF_FILL_GRADIENT: {
        if (fill.entryIndex >= 0) {
            const TexturePageEntry* entry = nullptr;
            const CTexture* record = EntryRecord(c.sprite, fill.entryIndex, &entry);
            // A missing record ends the whole subshape, whereas a fill that yields None is left
            // out alone and the mesh's lines are still drawn.
            if (record == nullptr) return Look::SkipSubshape;
            const float tw = record->width, th = record->height;
            // Takes a shape point to gradient space, then to 0..1, then into the entry's rectangle
            // on its page. The width less one makes 1 land on the last texel column: an entry at x
            // 10, 33 wide on a 256 page, runs from 10/256 to 42/256.
            look->textureMatrix = Times(Times(Times(fill.matrix, c.textureSpace),
                                              Scaling((entry->width - 1) / tw, (entry->height - 1) / th)),
                                        Translation(entry->x / tw, entry->y / th));
            look->texture = record->texture;
        } else {
            const CTexture* record = GR_Texture_GetInfo(fill.textureId);
            if (fill.textureId < 0 || record == nullptr) return Look::None;
            look->textureMatrix = Times(fill.matrix, c.textureSpace);
            look->texture = record->texture;
        }
        SetAddressing(1);
        MappedColours(c, look);
        return Look::Draw;
    }
    case SWF_FILL_BITMAP: {
        if (fill.itemIndex < 0 || static_cast<size_t>(fill.itemIndex) >= items.items.size())
            return Look::None;
        const SWFItem& bitmap = *items.items[static_cast<size_t>(fill.itemIndex)];
        if (bitmap.kind != SWF_ITEM_BITMAP) return Look::None;
        if (bitmap.entryIndex >= 0) {
            const TexturePageEntry* entry = nullptr;
            const CTexture* record = EntryRecord(c.sprite, bitmap.entryIndex, &entry);
            if (record == nullptr) return Look::SkipSubshape;
            const float sw = entry->width, sh = entry->height;
            const float bw = entry->boundingWidth, bh = entry->boundingHeight;
            // These sizes are divisors in the matrix below, so an entry with an empty side draws
            // no fill.
            if (sw <= 0 || sh <= 0 || bw <= 0 || bh <= 0) return Look::None;
            // The fill matrix yields pixels of the full-size image, while the page may hold it at
            // another size. With bounding width 100, stored width 50, x 20 and a 256 page, pixel 0
            // becomes (0 + 40) x 0.5 / 256 = 20/256 and pixel 100 becomes 70/256, the two ends of
            // the stored image.
            look->textureMatrix =
                Times(Times(fill.matrix, Translation(entry->x * bw / sw, entry->y * bh / sh)),
                      Scaling((sw / bw) / record->width, (sh / bh) / record->height));
            look->texture = record->texture;
        } else {
            const CTexture* record =
                bitmap.textureId >= 0 ? GR_Texture_Get(bitmap.textureId, false, false, false, true) : nullptr;
            if (record == nullptr || record->width <= 0 || record->height <= 0) return Look::None;
            look->textureMatrix = Times(fill.matrix, Scaling(1.0f / record->width, 1.0f / record->height));
            look->texture = record->texture;
        }
        // Masking out bit 1 folds type 2 onto 0 and type 3 onto 1, so 0 and 2 select repeat and
        // the rest clamp.
        SetAddressing((fill.fillType & ~2) != 0 ? 1 : 0);
        MappedColours(c, look);
        return Look::Draw;
    }
    default:
        return Look::None;
    }
}

// Transforms count points into out, and with fringe vectors their outer points into outer.
void Transform(const Matrix4& m, const float* points, uint32_t count, float* out) {
    for (uint32_t i = 0; i < count; ++i) {
        const float x = points[2 * i], y = points[2 * i + 1];
        // Only the x and y results are computed; every vertex takes its depth from g_DrawDepth
        // when it is written. The out table must have room for count pairs.
        out[2 * i] = m.m[0] * x + m.m[4] * y + m.m[12];
        out[2 * i + 1] = m.m[1] * x + m.m[5] * y + m.m[13];
    }
}

// Needs positions already transformed by the same matrix. The vectors are offsets, so they pass
// through the scale and rotation part only; adding the translation again would throw the outer
// points off the shape.
void Outer(const Matrix4& m, const float* positions, const float* vectors, uint32_t count, float fringe,
           float* out) {
    for (uint32_t i = 0; i < count; ++i) {
        const float x = vectors[2 * i] * fringe, y = vectors[2 * i + 1] * fringe;
        out[2 * i] = positions[2 * i] + m.m[0] * x + m.m[4] * y;
        out[2 * i + 1] = positions[2 * i + 1] + m.m[1] * x + m.m[5] * y;
    }
}

// Writes triangles (index triples) or fringe quads of one point set through the batcher.
class MeshWriter {
  public:
    // Keeps the look by reference and the point tables by pointer, so a writer must be used up
    // before its look goes away or the scratch tables are refilled. The vectors may be null as
    // long as no outer vertex is written with a mapped look.
    MeshWriter(const FillLook& look, const float* shape, const float* inner, const float* outer,
               const float* vectors, float fringe)
        : look_(look), shape_(shape), inner_(inner), outer_(outer), vectors_(vectors), fringe_(fringe) {}

    // Splits the list into reservations the batcher is asked for one at a time: 12000 triangles go
    // as 5461, 5461 and 1078. When no room is given it stops and returns the number already
    // written.
    int Triangles(const std::vector<uint16_t>& indices) {
        const int triangles = static_cast<int>(indices.size() / 3);
        for (int done = 0; done < triangles;) {
            const int k = std::min(triangles - done, kMaxTriangles);
            void* room = Reserve(3 * k);
            if (room == nullptr) return done;
            for (int i = 0; i < 3 * k; ++i)
                Write(room, i, indices[size_t(3 * done + i)], false);
            done += k;
        }
        return triangles;
    }

    // Each edge i, j becomes a quad between the inner edge and its outer copy, as triangles (i, j,
    // outer i) and (outer i, j, outer j). The result counts triangles, hence two for each edge.
    int Fringes(const std::vector<uint16_t>& edges) {
        const int count = static_cast<int>(edges.size() / 2);
        for (int done = 0; done < count;) {
            const int k = std::min(count - done, kMaxEdges);
            void* room = Reserve(6 * k);
            if (room == nullptr) return done * 2;
            for (int e = 0; e < k; ++e) {
                const uint16_t i = edges[size_t(2 * (done + e))], j = edges[size_t(2 * (done + e) + 1)];
                const int at = 6 * e;
                Write(room, at, i, false), Write(room, at + 1, j, false), Write(room, at + 2, i, true);
                Write(room, at + 3, i, true), Write(room, at + 4, j, false), Write(room, at + 5, j, true);
            }
            done += k;
        }
        return count * 2;
    }

  private:
    // The sizes must match the structures Write fills in: 16 bytes for position and colour, 24
    // with texture coordinates. A wrong size would put every vertex after the first in the wrong
    // place.
    void* Reserve(int n) {
        return GR_Batch_AllocVertices(PR_TRIANGLELIST, look_.textured ? look_.texture : nullptr,
                                      look_.textured ? 24 : 16, n);
    }
    void Write(void* room, int slot, uint16_t index, bool outer) {
        const float* p = (outer ? outer_ : inner_) + 2 * index;
        const uint32_t colour = outer ? look_.outer : look_.inner;
        if (!look_.textured) {
            static_cast<ColourVertex*>(room)[slot] = {p[0], p[1], g_DrawDepth, colour};
            return;
        }
        float u = look_.u, v = look_.v;
        if (look_.mapped) {
            // The texture matrix starts from shape space, so the untransformed point is used here.
            // An outer vertex is moved by the same scaled vector as in Outer, which lets the image
            // run on evenly across the fringe.
            float x = shape_[2 * index], y = shape_[2 * index + 1];
            if (outer) x += vectors_[2 * index] * fringe_, y += vectors_[2 * index + 1] * fringe_;
            const Matrix4& m = look_.textureMatrix;
            u = m.m[0] * x + m.m[4] * y + m.m[12];
            v = m.m[1] * x + m.m[5] * y + m.m[13];
        }
        static_cast<TexturedVertex*>(room)[slot] = {u, v, colour, p[0], p[1], g_DrawDepth};
    }

    const FillLook& look_;
    const float* shape_;
    const float* inner_;
    const float* outer_;
    const float* vectors_;
    float fringe_;
};

// Draws each mesh's fill and then its lines, and returns the number of triangles written. Items
// that are not shapes give 0. Style indices are used unchecked, relying on the check made when the
// block was read.
int DrawMeshes(const ShapeContext& c, const SWFItem& item, const SWFItemList& items) {
    if (item.kind != SWF_ITEM_SHAPE) return 0;
    Scratch& s = Tables();
    int written = 0;
    for (const SWFSubshape& sub : item.subshapes) {
        for (const SWFMesh& mesh : sub.meshes) {
            if (mesh.fillStyle >= 0 && !mesh.triangles.empty()) {
                const uint32_t nv = mesh.VertexCount();
                if (nv > kScratchPoints) {
                    DebugConsole().Output("SWF subshape has too many verts!!");
                    // Skips this mesh's lines as well as its fill; the next mesh goes on as usual.
                    continue;
                }
                Transform(c.full, mesh.vertices.data(), nv, s.fill.data());
                const bool fringes = c.antialias && !mesh.fillFringeVectors.empty();
                if (fringes) {
                    if (mesh.fillFringeVectors.size() / 2 > kScratchPoints) {
                        DebugConsole().Output("SWF subshape has too many aa verts!!");
                        continue;
                    }
                    // Must follow Transform, since it adds to the inner points just stored in
                    // s.fill.
                    Outer(c.full, s.fill.data(), mesh.fillFringeVectors.data(), nv, c.fringe,
                          s.fillOuter.data());
                }
                FillLook look;
                const Look kind = FillStyleLook(c, sub.fills[size_t(mesh.fillStyle)], items, &look);
                // Leaves the mesh loop only: this mesh's lines and the subshape's later meshes are
                // dropped, then the next subshape is tried.
                if (kind == Look::SkipSubshape) break;
                if (kind == Look::Draw) {
                    MeshWriter writer(look, mesh.vertices.data(), s.fill.data(), s.fillOuter.data(),
                                      fringes ? mesh.fillFringeVectors.data() : nullptr, c.fringe);
                    if (fringes) written += writer.Fringes(mesh.fillFringeEdges);
                    written += writer.Triangles(mesh.triangles);
                }
            }
            if (mesh.lineStyle >= 0 && !mesh.lineTriangles.empty()) {
                // Indices are 16-bit: the first 65536 line vertices are all a mesh can use.
                const uint32_t nlv = std::min(mesh.LineVertexCount(), kScratchPoints);
                Transform(c.full, mesh.lineVertices.data(), nlv, s.line.data());
                const bool fringes = c.antialias && !mesh.lineFringeVectors.empty();
                if (fringes)
                    Outer(c.full, s.line.data(), mesh.lineFringeVectors.data(), nlv, c.fringe,
                          s.lineOuter.data());
                FillLook look;
                SolidLook(c, sub.lineColours[size_t(mesh.lineStyle)], &look);
                // Null vectors are enough for lines even with fringes: their look comes from
                // SolidLook, which never sets mapped, so Write does not read them.
                MeshWriter writer(look, mesh.lineVertices.data(), s.line.data(), s.lineOuter.data(), nullptr,
                                  c.fringe);
                if (fringes) written += writer.Fringes(mesh.lineFringeEdges);
                written += writer.Triangles(mesh.lineTriangles);
            }
        }
    }
    return written;
}

// The fringe width in shape units that makes a fringe level pixels wide on the screen.
float FringeWidth(const Matrix4& full) {
    Matrix4 world, view, projection;
    GR_Matrix_Get(MATRIX_WORLD, &world);
    GR_Matrix_Get(MATRIX_VIEW, &view);
    GR_Matrix_Get(MATRIX_PROJECTION, &projection);
    // Includes the current world, view and projection matrices, so the width follows the camera's
    // zoom as well as the sprite's scale.
    const Matrix4 m = Times(Times(Times(full, world), view), projection);
    const int* viewport = GR_D3D_GetDeviceState().viewport;
    auto project = [&](float x, float y, float* sx, float* sy) {
        const float cx = x * m.m[0] + y * m.m[4] + g_DrawDepth * m.m[8] + m.m[12];
        const float cy = x * m.m[1] + y * m.m[5] + g_DrawDepth * m.m[9] + m.m[13];
        const float cw = x * m.m[3] + y * m.m[7] + g_DrawDepth * m.m[11] + m.m[15];
        *sx = cw != 0 ? cx / cw * static_cast<float>(viewport[2]) : 0;
        *sy = cw != 0 ? cy / cw * static_cast<float>(viewport[3]) : 0;
    };
    float x0, y0, x1, y1, x2, y2;
    project(0, 0, &x0, &y0);
    project(1, 0, &x1, &y1);
    project(0, 1, &x2, &y2);
    auto distance = [](float dx, float dy) {
        const float square = dx * dx + dy * dy;
        return square > 0 ? std::sqrt(square) : 0.0f;
    };
    // Clip space is two units across the viewport, hence the half. The more magnified axis
    // decides: if one shape unit covers 0.05 pixels, q is 0.05 and level 1 gives a fringe of 20
    // units.
    const float q = std::max(distance(x1 - x0, y1 - y0), distance(x2 - x0, y2 - y0)) * 0.5f;
    // A transform that flattens the shape to nothing has q = 0 and takes the level itself as the
    // width; a result that is not finite becomes 1.
    const float width = (q > 0 ? 1 / q : 1) * g_SwfAntialiasLevel;
    return std::isfinite(width) ? width : 1;
}

// Takes the context by value, so what is filled in for one placement does not carry over to the
// next. The placement's matrix is applied before the sprite's draw matrix.
void DrawShape(ShapeContext c, const SWFPlacement& placement, const Matrix4& draw, const SWFItemList& items,
               bool antialias) {
    c.placement = &placement;
    c.full = Times(placement.matrix, draw);
    c.antialias = antialias;
    c.fringe = antialias ? FringeWidth(c.full) : 1;
    const TexturePageEntry* entry = nullptr;
    // Only a user shader needs the page: solid fills then bring a texture and coordinates for it
    // to read. Without the sprite's first entry they stay untextured.
    const CTexture* page =
        UserShader_Current() != UserShaderState::None ? EntryRecord(c.sprite, 0, &entry) : nullptr;
    c.texturedSolid = page != nullptr;
    if (page != nullptr) {
        c.pageTexture = page->texture;
        c.pageU = entry->x / static_cast<float>(page->width);
        c.pageV = entry->y / static_cast<float>(page->height);
    }
    if (placement.visible == 0 || placement.itemIndex < 0 ||
        static_cast<size_t>(placement.itemIndex) >= items.items.size())
        return;
    DrawMeshes(c, *items.items[size_t(placement.itemIndex)], items);
}

// Stencil states while a mask is drawn (opening increments, closing decrements), no colour or depth.
void MaskStates(uint32_t pass) {
    RenderStateManager::SetRenderState(kStencilFunction, kAlways);
    RenderStateManager::SetRenderState(kStencilPass, pass);
    RenderStateManager::SetRenderState(kColourWriteMask, 0);
    RenderStateManager::SetRenderState(kDepthWrite, 0);
}

// Also brings back the caller's colour mask and depth writing, which MaskStates turned off;
// without this the placements after a mask would stay invisible.
void InsideStates(int32_t level, uint32_t colourMask, uint32_t depthWrite) {
    RenderStateManager::SetRenderState(kStencilReference, static_cast<uint32_t>(level));
    RenderStateManager::SetRenderState(kStencilFunction, kEqual);
    RenderStateManager::SetRenderState(kStencilPass, kKeep);
    RenderStateManager::SetRenderState(kColourWriteMask, colourMask);
    RenderStateManager::SetRenderState(kDepthWrite, depthWrite);
}

} // namespace

void CSprite::DrawSWF(int32_t frame, float originX, float originY, float x, float y, float xscale,
                      float yscale, float angle, uint32_t colour, float alpha) const {
    const auto* items = static_cast<const SWFItemList*>(vectorShapes);
    const auto* timeline = static_cast<const SWFTimeline*>(vectorData);
    if (items == nullptr || timeline == nullptr || timeline->frames.empty()) return;
    const uint32_t savedSampler[2] = {RenderStateManager::GetSamplerState(0, 2),
                                      RenderStateManager::GetSamplerState(0, 3)};
    // The order matters: saved[4] and saved[5] are read by position below as the caller's colour
    // mask and depth write.
    static constexpr int kSaved[6] = {kStencilReference, kStencilEnable,   kStencilFunction,
                                      kStencilPass,      kColourWriteMask, kDepthWrite};
    uint32_t saved[6];
    for (int i = 0; i < 6; ++i)
        saved[i] = RenderStateManager::GetRenderState(kSaved[i]);
    const uint32_t colourMask = saved[4], depthWrite = saved[5];

    const int32_t count = static_cast<int32_t>(timeline->frames.size());
    // Wraps in both directions: with 10 frames, frame 13 shows 3 and frame -1 shows 9.
    const SWFFrame& shown = timeline->frames[size_t(((frame % count) + count) % count)];
    const float scaled = std::isfinite(alpha) ? alpha * 255.0f : 0.0f;
    ShapeContext context{};
    context.sprite = this;
    context.blend[0] = static_cast<int32_t>(colour & 0xFF);
    context.blend[1] = static_cast<int32_t>((colour >> 8) & 0xFF);
    context.blend[2] = static_cast<int32_t>((colour >> 16) & 0xFF);
    // Alpha 0.5 becomes 127. Negative values give 0, large ones 255, and infinite or NaN alpha was
    // already turned into 0 above.
    context.blend[3] = !(scaled >= 0) ? 0 : scaled > 255 ? 255 : static_cast<int32_t>(scaled);
    std::copy(context.blend, context.blend + 3, context.fringeBlend);
    context.fringeBlend[3] = 0;
    // Maps the gradient square of -16384..16384 onto 0..1: -16384 / 32768 + 0.5 is 0, and 16384
    // gives 1.
    context.textureSpace = Times(Scaling(1.0f / 32768, 1.0f / 32768), Translation(0.5f, 0.5f));
    Matrix4 rotation;
    Matrix_BuildRotationZ(&rotation, angle);
    // Moves the origin to zero in twips, scales down to pixels, rotates, then places. With origin
    // 16, scale 2 and x 100, a point at 640 twips goes to (640 - 320) x 0.1 + 100 = 132.
    const Matrix4 draw =
        Times(Times(Times(Translation(-originX * 20, -originY * 20), Scaling(xscale * 0.05f, yscale * 0.05f)),
                    rotation),
              Translation(x, y));

    // Points into the frame's own placements, which do not change during the draw.
    std::vector<const SWFPlacement*> open;
    open.reserve(shown.placements.size());
    // Equals the number of open masks at the start of each placement, and so the stencil value
    // found where all of them cover.
    int32_t level = 0;
    bool normal = true;
    for (const SWFPlacement& placement : shown.placements) {
        for (size_t m = 0; m < open.size();) {
            // A mask reaches up to and including its clip depth: with clip depth 5, placements at
            // depths 3 and 5 are inside, and one at 6 closes it first.
            if (open[m]->clipDepth >= placement.depth) {
                ++m;
                continue;
            }
            MaskStates(kDecrement);
            // Drawn without fringes, as when the mask was opened, so that exactly the same cover
            // is taken away again.
            DrawShape(context, *open[m], draw, *items, false);
            InsideStates(level - 1, colourMask, depthWrite);
            --level;
            // The next mask moves into slot m, so m is not advanced.
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(m));
            normal = true;
        }
        const bool mask = placement.clipDepth > 0;
        if (mask) {
            open.push_back(&placement);
            ++level;
            RenderStateManager::SetRenderState(kStencilEnable, 1);
            MaskStates(kIncrement);
            normal = false;
        }
        // Outside all masks no stencil test is wanted, even if the caller had it on; the caller's
        // setting returns at the end. Colour and depth writing were already restored when the last
        // mask closed.
        if (level == 0) {
            RenderStateManager::SetRenderState(kStencilEnable, 0);
            normal = true;
        }
        // For a mask this draw only marks the stencil. Its fringes are off because normal is
        // false: they would widen the masked area.
        DrawShape(context, placement, draw, *items, normal && g_SwfAntialias);
        if (mask) {
            // The level already counts the new mask, so what follows shows only where it and every
            // mask around it cover.
            InsideStates(level, colourMask, depthWrite);
            normal = true;
        }
    }
    // Masks that reach past the last placement are still in the stencil here. Their cover is
    // subtracted so that it does not affect later drawing.
    if (!open.empty()) {
        MaskStates(kDecrement);
        for (const SWFPlacement* mask : open)
            DrawShape(context, *mask, draw, *items, false);
    }
    RenderStateManager::SetSamplerState(0, 2, savedSampler[0]);
    RenderStateManager::SetSamplerState(0, 3, savedSampler[1]);
    for (int i = 0; i < 6; ++i)
        RenderStateManager::SetRenderState(kSaved[i], saved[i]);
}

void CSprite::DrawSWFTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileHorizontally,
                           bool tileVertically, float areaLeft, float areaTop, float areaWidth,
                           float areaHeight, uint32_t colour, float alpha) const {
    if (xscale == 0 || yscale == 0) return;
    const float tileW = std::fabs(xscale) * static_cast<float>(width);
    const float tileH = std::fabs(yscale) * static_cast<float>(height);
    // The distance from a copy's left or top edge to its origin. A mirrored copy extends the other
    // way: width 32, origin 8 and scale -1 cover x - 24 to x + 8, so the offset is -8 + 32 = 24.
    float ox = static_cast<float>(xOrigin) * xscale, oy = static_cast<float>(yOrigin) * yscale;
    if (xscale < 0) ox += tileW;
    if (yscale < 0) oy += tileH;
    // The first copy and the number of copies along one axis; one copy at the position when not tiled.
    auto axis = [](bool tiled, float position, float areaStart, float areaSize, float offset, float tile,
                   float* first, int64_t* copies) {
        // Written as a negation so that a NaN tile size, like a zero one, falls back to a single
        // copy instead of reaching fmod.
        if (!tiled || !(tile > 0)) {
            *first = position;
            *copies = 1;
            return;
        }
        float k = position - areaStart - offset;
        // Brings the first copy's edge to at most one tile before the area, or exactly onto its
        // start. Position 100 with tile 32 and no offset leaves 4, then -28.
        k = std::fmod(k, tile);
        if (k < 0) k += tile;
        if (k > 0) k -= tile;
        *first = k + offset + areaStart;
        // The extra copy makes up for the part of the first one that lies before the area. For
        // size 100 and tile 32 that is 4 + 1 = 5 copies, covering -28 to 132.
        const double n = std::ceil(static_cast<double>(areaSize) / tile) + 1;
        // A tiny tile over a huge area draws at most as many copies as fit in a frame's worth of batches.
        // A NaN area size (a NaN count) draws nothing.
        *copies = !(n >= 1) ? 0 : n > 4096 ? 4096 : static_cast<int64_t>(n);
    };
    float firstX, firstY;
    int64_t columns, rows;
    axis(tileHorizontally, x, areaLeft, areaWidth, ox, tileW, &firstX, &columns);
    axis(tileVertically, y, areaTop, areaHeight, oy, tileH, &firstY, &rows);
    // The first positions are those of the origin, not the edge, so the sprite's own origin is
    // passed along. Each copy is a full draw that saves and restores the render states itself.
    for (int64_t row = 0; row < rows; ++row)
        for (int64_t column = 0; column < columns; ++column)
            DrawSWF(frame, static_cast<float>(xOrigin), static_cast<float>(yOrigin),
                    firstX + static_cast<float>(column) * tileW, firstY + static_cast<float>(row) * tileH,
                    xscale, yscale, 0, colour, alpha);
}

bool Sprite_VectorBounds(const CSprite* sprite, int32_t frame, BitmapRect* out) {
    const auto* timeline = static_cast<const SWFTimeline*>(sprite->vectorData);
    if (timeline == nullptr) return false;
    const float* b = nullptr;
    // A negative frame asks for the bounds of the whole timeline. Frames do not wrap as they do in
    // DrawSWF: one past the end returns false and leaves out untouched.
    if (frame < 0)
        b = timeline->bounds;
    else if (static_cast<size_t>(frame) < timeline->frames.size())
        b = timeline->frames[size_t(frame)].bounds;
    // The stored order is min x, max x, min y, max y, so the two middle values change places to
    // give both minimums before both maximums.
    if (b == nullptr) return false;
    *out = {b[0], b[2], b[1], b[3]};
    return true;
}
