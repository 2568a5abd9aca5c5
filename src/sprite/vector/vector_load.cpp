// Reading a vector data block into a vector sprite's records, with the gradient and bitmap textures made
// while loading, the collision masks decoded from their runs, and the sprite's size, bounds and culling
// radius. Every count, offset, index and run is checked against the block: a block that does not hold
// what it promises fails the sprite (a fault of its image) and leaves no records behind.
#include "sprite/vector/vector_sprite.h"

#include "base/containers/byte_stream.h"
#include "base/data/data_image.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "gfx/image/gif_decode.h"
#include "gfx/image/image_limits.h"
#include "gfx/image/jpeg_decode.h"
#include "gfx/image/png_decode.h"
#include "gfx/texture/texture.h"
#include "runtime/values/code_error.h"
#include "sprite/sprite.h"
#include "sprite/vector/vector_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

namespace {

constexpr float kTwip = 0.05f;

uint64_t Padded(uint64_t n) {
    return (n + 3) & ~uint64_t(3);
}

// The parse of one block: the reader, the block's version and the first fault.
struct BlockReader {
    CDataReader& r;
    uint32_t version = 4;
    bool bad = false;

    // Records a fault of the image (the first one only) and answers false.
    bool Fail(const char* what) {
        if (!bad) r.Image().SetFault("vector sprite data: %s", what);
        bad = true;
        return false;
    }
    bool Ok() const { return !bad && !r.Failed(); }

    // A count of entries of the given size that must fit in what remains of the block.
    uint32_t Count(uint32_t entrySize) {
        const uint32_t n = r.U32();
        if (uint64_t(n) * entrySize > r.Remaining()) {
            Fail("a count runs past the end of the block");
            return 0;
        }
        return n;
    }

    // 9 stored floats (a, c, tx, b, d, ty, g, h, i) as a matrix for row vectors.
    Matrix4 Matrix() {
        float v[9];
        for (float& f : v)
            f = r.F32();
        Matrix4 m = Matrix_Identity();
        m.m[0] = v[0], m.m[1] = v[3];
        m.m[4] = v[1], m.m[5] = v[4];
        m.m[12] = v[2], m.m[13] = v[5];
        return m;
    }

    void Floats(std::vector<float>& out, uint32_t pairs) {
        out.resize(size_t(pairs) * 2);
        for (float& f : out)
            f = r.F32();
    }
    // Index words, of which the low 16 bits are the index; each must name one of limit entries.
    bool Indices(std::vector<uint16_t>& out, uint32_t count, uint32_t limit) {
        out.resize(count);
        for (uint16_t& index : out) {
            index = static_cast<uint16_t>(r.U32() & 0xFFFF);
            if (index >= limit) return Fail("an index names no vertex");
        }
        return true;
    }
};

bool ReadFillStyle(BlockReader& b, SWFFillStyle& fill) {
    CDataReader& r = b.r;
    fill.kind = r.I32();
    switch (fill.kind) {
    case SWF_FILL_SOLID:
        fill.colour = r.U32();
        break;
    case SWF_FILL_GRADIENT: {
        fill.gradientType = r.I32();
        if (b.version >= 8) fill.entryIndex = r.I32();
        fill.matrix = b.Matrix();
        const uint32_t count = b.Count(8);
        fill.entries.resize(count);
        for (SWFGradientEntry& entry : fill.entries) {
            entry.ratio = r.I32();
            entry.colour = r.U32();
        }
        break;
    }
    case SWF_FILL_BITMAP:
        fill.fillType = r.I32();
        fill.bitmapId = r.I32();
        fill.matrix = b.Matrix();
        break;
    default:
        break;
    }
    return b.Ok();
}

bool ReadMesh(BlockReader& b, SWFMesh& mesh, uint32_t fillCount, uint32_t lineCount) {
    CDataReader& r = b.r;
    mesh.firstWord = r.U32();
    mesh.fillStyle = r.I32();
    mesh.lineStyle = r.I32();
    uint32_t counts[9] = {};
    const int headerCounts = b.version >= 6 ? 9 : b.version >= 5 ? 7 : 5;
    for (int i = 0; i < headerCounts; ++i)
        counts[i] = r.U32();
    if (!b.Ok()) return false;
    // Sizes in words of the nine arrays, in their order in the block.
    static constexpr uint32_t kWords[9] = {2, 2, 3, 2, 3, 2, 2, 2, 2};
    uint64_t total = 0;
    for (int i = 0; i < 9; ++i)
        total += uint64_t(counts[i]) * kWords[i] * 4;
    if (total > r.Remaining()) return b.Fail("a mesh runs past the end of the block");
    if (mesh.fillStyle >= 0 && static_cast<uint32_t>(mesh.fillStyle) >= fillCount)
        return b.Fail("a mesh names a fill style the subshape does not have");
    if (mesh.lineStyle >= 0 && static_cast<uint32_t>(mesh.lineStyle) >= lineCount)
        return b.Fail("a mesh names a line style the subshape does not have");
    const uint32_t nv = counts[0], nlv = counts[3];
    if ((counts[6] != 0 && counts[6] < nv) || (counts[8] != 0 && counts[8] < nlv))
        return b.Fail("fringe vectors do not cover the vertices");
    b.Floats(mesh.vertices, nv);
    if (!b.Indices(mesh.edges, counts[1] * 2, nv)) return false;
    if (!b.Indices(mesh.triangles, counts[2] * 3, nv)) return false;
    b.Floats(mesh.lineVertices, nlv);
    if (!b.Indices(mesh.lineTriangles, counts[4] * 3, nlv)) return false;
    if (!b.Indices(mesh.fillFringeEdges, counts[5] * 2, nv)) return false;
    b.Floats(mesh.fillFringeVectors, counts[6]);
    if (!b.Indices(mesh.lineFringeEdges, counts[7] * 2, nlv)) return false;
    b.Floats(mesh.lineFringeVectors, counts[8]);
    return b.Ok();
}

bool ReadShape(BlockReader& b, SWFItem& item) {
    CDataReader& r = b.r;
    for (float& f : item.bounds)
        f = r.F32();
    item.subshapes.resize(b.Count(12));
    for (SWFSubshape& sub : item.subshapes) {
        const uint32_t fills = b.Count(4), lines = b.Count(4), meshes = b.Count(4);
        if (!b.Ok()) return false;
        if (uint64_t(fills) * 4 + uint64_t(lines) * 4 + uint64_t(meshes) * 32 > r.Remaining())
            return b.Fail("a subshape runs past the end of the block");
        sub.fills.resize(fills);
        for (SWFFillStyle& fill : sub.fills)
            if (!ReadFillStyle(b, fill)) return false;
        sub.lineColours.resize(lines);
        for (uint32_t& colour : sub.lineColours)
            colour = r.U32();
        sub.meshes.resize(meshes);
        for (SWFMesh& mesh : sub.meshes)
            if (!ReadMesh(b, mesh, fills, lines)) return false;
    }
    return b.Ok();
}

// Pixels of four bytes stored blue, green, red, alpha made R, G, B, A.
void SwapBlueRed(uint8_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i)
        std::swap(pixels[i * 4], pixels[i * 4 + 2]);
}

// Decodes one bitmap item's image (formats of the block before version 8) into a texture. A failed
// decode leaves the item without a texture; decoders' errors are not raised while the sprite loads.
void DecodeBitmap(SWFItem& item, int32_t format, const uint8_t* part1, uint32_t size1, const uint8_t* part2,
                  uint32_t size2, const uint8_t* part3, uint32_t size3, const uint8_t* tables,
                  uint32_t tableSize) {
    // Held until the pixels are decoded, however the decode ends.
    std::optional<CodeErrorsMutedScope> muted(std::in_place);
    MemoryManagerPtr<uint8_t> pixels;
    int w = 0, h = 0;
    switch (format) {
    case 0:
        if (tableSize > 0) {
            std::vector<uint8_t> joined(tables, tables + tableSize);
            joined.insert(joined.end(), part1, part1 + size1);
            pixels.reset(ReadJPEG(joined.data(), joined.size(), &w, &h));
            break;
        }
        [[fallthrough]];
    case 1:
        pixels.reset(ReadJPEG(part1, size1, &w, &h));
        break;
    case 2: {
        pixels.reset(ReadJPEG(part1, size1, &w, &h));
        if (pixels == nullptr) break;
        CByteStream stream;
        stream.WriteInt(static_cast<int32_t>(size2));
        stream.Write(part2, size2);
        stream.Seek(0, 0);
        // One alpha byte a pixel is read: the stream is not inflated past them.
        const size_t count = size_t(w) * size_t(h);
        std::unique_ptr<CByteStream> alpha(ZDecompressStream(&stream, static_cast<int64_t>(count)));
        if (alpha != nullptr)
            for (size_t i = 0; i < count && static_cast<int64_t>(i) < alpha->Size(); ++i)
                pixels.get()[i * 4 + 3] = alpha->Data()[i];
        break;
    }
    case 3:
        pixels.reset(ReadPNGFile(part1, size1, &w, &h, false));
        break;
    case 4:
        pixels.reset(ReadGIF(part1, size1, &w, &h));
        break;
    case 5:
    case 8: {
        w = item.width, h = item.height;
        const uint64_t row = Padded(uint64_t(std::max(w, 0)));
        if (!Image_SizeAllowed(w, h) || row * uint64_t(h) > size1) break;
        const uint32_t colours = size3 / 4;
        pixels.reset(static_cast<uint8_t*>(MemoryManager_Alloc(size_t(w) * h * 4, __FILE__, __LINE__, true)));
        // Errors are muted here, so a failed allocation answers null instead of raising.
        if (pixels == nullptr) break;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t index = part1[row * y + x];
                // An index past the palette stays transparent black.
                if (index >= colours) continue;
                const uint8_t* bgra = part3 + index * 4;
                uint8_t* out = pixels.get() + (size_t(y) * w + x) * 4;
                out[0] = bgra[2], out[1] = bgra[1], out[2] = bgra[0], out[3] = bgra[3];
            }
        break;
    }
    case 6:
    case 7:
    case 9: {
        w = item.width, h = item.height;
        if (!Image_SizeAllowed(w, h)) break;
        const uint64_t count = uint64_t(w) * uint64_t(h);
        if (count > size1 / 4) break;
        pixels.reset(static_cast<uint8_t*>(MemoryManager_Alloc(count * 4, __FILE__, __LINE__, false)));
        if (pixels == nullptr) break;
        std::memcpy(pixels.get(), part1, count * 4);
        SwapBlueRed(pixels.get(), count);
        break;
    }
    default:
        break;
    }
    muted.reset();
    // Every decoder holds its images to the allowed size, whose bytes fit an int.
    static_assert(kImageMaxPixels * 4 <= INT32_MAX);
    if (pixels == nullptr || !Image_SizeAllowed(w, h)) return;
    item.textureId = GR_Texture_CreateFromRGBA(w, h, pixels.get(), static_cast<int>(int64_t{w} * h * 4));
    item.width = w, item.height = h;
}

bool ReadBitmap(BlockReader& b, SWFItem& item, const uint8_t* tables, uint32_t tableSize) {
    CDataReader& r = b.r;
    const int32_t format = r.I32();
    item.width = r.I32();
    item.height = r.I32();
    if (b.version >= 8) {
        item.entryIndex = r.I32();
        return b.Ok();
    }
    const uint32_t size1 = r.U32(), size2 = r.U32(), size3 = r.U32();
    const uint64_t total = uint64_t(size1) + size2 + size3;
    if (!b.Ok() || Padded(total) > r.Remaining()) return b.Fail("a bitmap runs past the end of the block");
    const uint8_t* part1 = r.Bytes(size1);
    const uint8_t* part2 = r.Bytes(size2);
    const uint8_t* part3 = r.Bytes(size3);
    r.Skip(Padded(total) - static_cast<uint32_t>(total));
    if (!b.Ok()) return false;
    DecodeBitmap(item, format, part1, size1, part2, size2, part3, size3, tables, tableSize);
    return true;
}

// The gradient textures of a shape's fills that name no texture-page entry: 256 x 1 for linear, 64 x 64
// for radial gradients.
void MakeGradientTextures(SWFItem& item) {
    for (SWFSubshape& sub : item.subshapes)
        for (SWFFillStyle& fill : sub.fills) {
            if (fill.kind != SWF_FILL_GRADIENT || fill.entryIndex >= 0) continue;
            if (fill.gradientType == 0) {
                uint32_t texels[256];
                for (int i = 0; i < 256; ++i)
                    texels[i] = SWF_GradientColour(fill.entries, i);
                fill.textureId = GR_Texture_CreateFromRGBA(256, 1, reinterpret_cast<const uint8_t*>(texels),
                                                           sizeof texels);
            } else if (fill.gradientType == 1) {
                std::vector<uint32_t> texels(64 * 64);
                for (int y = -31; y <= 32; ++y)
                    for (int x = -31; x <= 32; ++x) {
                        const double distance = std::sqrt(double(x * x + y * y)) / 31.0 * 255.0;
                        texels[size_t(y + 31) * 64 + size_t(x + 31)] =
                            SWF_GradientColour(fill.entries, static_cast<int32_t>(distance));
                    }
                fill.textureId =
                    GR_Texture_CreateFromRGBA(64, 64, reinterpret_cast<const uint8_t*>(texels.data()),
                                              static_cast<int>(texels.size() * 4));
            }
        }
}

bool ReadItems(BlockReader& b, SWFItemList& list, const uint8_t* tables, uint32_t tableSize) {
    CDataReader& r = b.r;
    const uint32_t count = b.Count(8);
    list.items.reserve(count);
    for (uint32_t i = 0; i < count && b.Ok(); ++i) {
        // Listed before it makes a texture: the list lets the textures go however the load ends.
        list.items.push_back(std::make_unique<SWFItem>());
        SWFItem& item = *list.items.back();
        const size_t earlier = list.items.size() - 1;
        item.kind = r.I32();
        item.id = r.I32();
        if (item.kind == SWF_ITEM_SHAPE) {
            if (!ReadShape(b, item)) return false;
            // Bitmap fills name bitmaps read before this item.
            for (SWFSubshape& sub : item.subshapes)
                for (SWFFillStyle& fill : sub.fills)
                    if (fill.kind == SWF_FILL_BITMAP)
                        for (size_t j = 0; j < earlier && fill.itemIndex < 0; ++j)
                            if (list.items[j]->id == fill.bitmapId) fill.itemIndex = static_cast<int32_t>(j);
            MakeGradientTextures(item);
        } else if (item.kind == SWF_ITEM_BITMAP) {
            if (!ReadBitmap(b, item, tables, tableSize)) return false;
        } else {
            item.kind = SWF_ITEM_EMPTY;
        }
    }
    return b.Ok();
}

bool ReadTimeline(BlockReader& b, SWFTimeline& timeline, uint32_t* maskCount, int32_t* maskWidth,
                  int32_t* maskHeight) {
    CDataReader& r = b.r;
    timeline.firstWord = r.U32();
    const uint32_t frames = r.U32();
    for (float& f : timeline.bounds) {
        f = r.F32() * kTwip;
        // The bounds give the sprite's size in whole pixels.
        if (!(std::fabs(f) < 2147483648.0f)) return b.Fail("the bounds are not a number of pixels");
    }
    *maskCount = r.U32();
    *maskWidth = r.I32();
    *maskHeight = r.I32();
    if (!b.Ok()) return false;
    if (uint64_t(frames) * 20 > r.Remaining())
        return b.Fail("the frame count runs past the end of the block");
    timeline.frames.resize(frames);
    for (SWFFrame& frame : timeline.frames) {
        const uint32_t count = r.U32();
        for (float& f : frame.bounds)
            f = r.F32() * kTwip;
        if (!b.Ok() || uint64_t(count) * 100 > r.Remaining())
            return b.Fail("a frame's placements run past the end of the block");
        frame.placements.resize(count);
        for (SWFPlacement& p : frame.placements) {
            p.visible = r.I32();
            p.itemIndex = r.I32();
            p.depth = r.I32();
            p.clipDepth = r.I32();
            int32_t bgra[4];
            for (int32_t& v : bgra)
                v = r.I32();
            p.multipliers[0] = bgra[2], p.multipliers[1] = bgra[1], p.multipliers[2] = bgra[0];
            p.multipliers[3] = bgra[3];
            for (int32_t& v : bgra)
                v = r.I32();
            p.addends[0] = bgra[2], p.addends[1] = bgra[1], p.addends[2] = bgra[0], p.addends[3] = bgra[3];
            p.fringeAddends[0] = 0, p.fringeAddends[1] = p.addends[1], p.fringeAddends[2] = p.addends[2];
            p.fringeAddends[3] = p.addends[3];
            for (float& f : p.extra)
                f = r.F32() * kTwip;
            p.matrix = b.Matrix();
        }
    }
    return b.Ok();
}

// Decodes one mask's runs into rows of (width + 7) / 8 bytes; false when the runs end before the mask.
bool DecodeMaskRuns(const uint8_t* runs, uint32_t length, int32_t width, int32_t height, uint8_t* bits) {
    const int64_t stride = Sprite_MaskRowBytes(width);
    uint32_t position = 0;
    int32_t left = 0;
    uint8_t value = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            if (left == 0) {
                if (position >= length) return false;
                const uint8_t c = runs[position++];
                left = (c & 0x7F) + 1;
                value = c >> 7;
            }
            --left;
            if (value != 0) bits[size_t(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    return true;
}

// The run-time masks of a block, decoded into blocks owned here until they are handed over.
struct DecodedMasks {
    std::vector<MemoryManagerPtr<uint8_t>> bits;
    int32_t size = 0;
};

// Reads the block's count masks; decodes them (width x height) only when decode is set. False, with
// nothing kept, for a fault of the block (the image's fault set) or a mask the heap refuses.
bool ReadMasks(BlockReader& b, uint32_t count, int32_t width, int32_t height, bool decode, DecodedMasks* out) {
    CDataReader& r = b.r;
    if (count > r.Remaining() / 4) return b.Fail("the mask count runs past the end of the block");
    if (decode && (width <= 0 || height <= 0)) return b.Fail("masks without a size");
    const size_t maskSize = decode ? size_t(Sprite_MaskRowBytes(width)) * size_t(height) : 0;
    out->size = static_cast<int32_t>(maskSize);
    if (decode) out->bits.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t length = r.U32();
        if (!b.Ok() || Padded(length) > r.Remaining()) return b.Fail("a mask runs past the end of the block");
        const uint8_t* runs = r.Bytes(length);
        r.Skip(Padded(length) - length);
        if (!decode) continue;
        // A run byte covers at most 128 pixels: a mask larger than that is refused before any allocation.
        if (uint64_t(width) * uint64_t(height) > uint64_t(length) * 128)
            return b.Fail("a mask's runs end before the mask");
        out->bits.emplace_back(static_cast<uint8_t*>(MemoryManager_Alloc(maskSize, __FILE__, __LINE__, true)));
        if (out->bits.back() == nullptr) return false;
        if (!DecodeMaskRuns(runs, length, width, height, out->bits.back().get()))
            return b.Fail("a mask's runs end before the mask");
    }
    return true;
}

} // namespace

uint32_t SWF_GradientColour(const std::vector<SWFGradientEntry>& entries, int32_t ratio) {
    if (entries.empty()) return 0;
    ratio = std::clamp(ratio, 0, 255);
    if (ratio < entries.front().ratio) return entries.front().colour;
    size_t j = 0;
    while (j < entries.size() && entries[j].ratio < ratio)
        ++j;
    if (j == entries.size()) return entries.back().colour;
    if (j == 0) return entries[0].colour;
    const int64_t r0 = entries[j - 1].ratio, r1 = entries[j].ratio;
    const int64_t w = r1 == r0 ? 0 : ((ratio - r0) * 256) / (r1 - r0);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int64_t older = (entries[j - 1].colour >> shift) & 0xFF,
                      newer = (entries[j].colour >> shift) & 0xFF;
        const int64_t channel = (w * newer) / 256 + ((256 - w) * older) / 256;
        out |= static_cast<uint32_t>(channel & 0xFF) << shift;
    }
    return out;
}

bool CSprite::LoadSWF(CDataReader& data, int32_t originX, int32_t originY) {
    BlockReader b{data};
    const uint32_t h = data.U32();
    uint32_t tableSize = h;
    if (h & 0x80000000u) {
        tableSize = h & 0x7FFFFFFFu;
        b.version = data.U32();
    }
    if (!b.Ok() || Padded(tableSize) > data.Remaining()) return b.Fail("the JPEG tables run past the end");
    const uint8_t* tables = data.Bytes(tableSize);
    data.Skip(Padded(tableSize) - tableSize);

    // Owned here until the sprite takes them: a load that fails or raises lets them go (the list its
    // textures too) and leaves the sprite as it was.
    auto items = std::make_unique<SWFItemList>();
    auto timeline = std::make_unique<SWFTimeline>();
    uint32_t maskCount = 0;
    int32_t maskWidth = 0, maskHeight = 0;
    if (!ReadItems(b, *items, tables, tableSize) ||
        !ReadTimeline(b, *timeline, &maskCount, &maskWidth, &maskHeight))
        return false;
    // Masks are decoded for a sprite whose collisions will be precise.
    const bool decode = maskCount > 0 && (!vectorFromData || preciseFlag != 0);
    DecodedMasks masks;
    if (maskCount > 0 && !ReadMasks(b, maskCount, maskWidth, maskHeight, decode, &masks)) return false;
    MemoryManagerPtr<SpriteMask> maskTable;
    if (decode) {
        maskTable.reset(static_cast<SpriteMask*>(MemoryManager_Alloc(
            sizeof(SpriteMask) * std::max<size_t>(masks.bits.size(), 1), __FILE__, __LINE__, true)));
        if (maskTable == nullptr) return false;
    }

    if (maskCount > 0) {
        width = maskWidth, height = maskHeight;
        if (!vectorFromData) preciseFlag = 1;
        FreeMasks();
        if (decode) {
            for (size_t i = 0; i < masks.bits.size(); ++i)
                maskTable.get()[i] = {masks.size, masks.bits[i].release()};
            runtimeMasks = maskTable.release();
            runtimeMaskCount = static_cast<int32_t>(masks.bits.size());
            ownsMasks = 1;
        }
    } else {
        width = static_cast<int32_t>(timeline->bounds[1]);
        height = static_cast<int32_t>(timeline->bounds[3]);
        if (!vectorFromData) preciseFlag = 0;
    }
    if (!vectorFromData) {
        preload = 1;
        bboxMode = SPRITE_BBOX_AUTOMATIC;
    }
    if (!vectorFromData || preciseFlag) {
        bboxLeft = timeline->bounds[0], bboxRight = timeline->bounds[1];
        bboxTop = timeline->bounds[2], bboxBottom = timeline->bounds[3];
        xOrigin = originX, yOrigin = originY;
    }
    frameCount = static_cast<int32_t>(timeline->frames.size());
    transparent = 1;
    double farthest = 0;
    for (float cx : {bboxLeft, bboxRight})
        for (float cy : {bboxTop, bboxBottom})
            farthest = std::max(farthest, std::hypot(double(cx) - xOrigin, double(cy) - yOrigin));
    cullRadius = farthest < 2147483647.0 ? static_cast<int32_t>(farthest) : INT32_MAX;

    vectorShapeCount = static_cast<int32_t>(items->items.size());
    vectorShapes = items.release();
    vectorData = timeline.release();
    return true;
}

SWFItemList::~SWFItemList() {
    for (const auto& item : items) {
        for (const SWFSubshape& sub : item->subshapes)
            for (const SWFFillStyle& fill : sub.fills)
                if (fill.kind == SWF_FILL_GRADIENT && fill.textureId >= 0) GR_Texture_Unload(fill.textureId);
        if (item->kind == SWF_ITEM_BITMAP && item->textureId >= 0) GR_Texture_Unload(item->textureId);
    }
}

void CSprite::FreeVector() {
    delete static_cast<SWFItemList*>(vectorShapes);
    delete static_cast<SWFTimeline*>(vectorData);
    vectorShapes = nullptr;
    vectorData = nullptr;
    vectorShapeCount = 0;
}
