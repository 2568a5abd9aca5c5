// CSprite: one sprite asset: frames of equal size with an origin, a bounding box, a playback speed and,
// optionally, collision masks, a nine-slice setting and a sequence. A sprite is a bitmap sprite (frames
// on texture pages, or pixels made at run time), a vector sprite or a skeleton sprite; the vector and
// skeleton data belong to the hooks of sprite_hooks.h.
//
// Frames: a loaded sprite's frames list points at texture-page entries in the game data image; the list
// itself belongs to the sprite table's load and may be shared by copies. A sprite made at run time keeps
// one CBitmap32 per frame, one texture per bitmap and (owns-entries flag) a frames list of entries of its
// own, one per bitmap, drawing the whole bitmap. Frame n of c frames is n modulo c made non-negative.
//
// Masks: one bit a pixel, rows top to bottom of (width + 7) / 8 bytes, the leftmost pixel of a byte in
// bit 7. Run-time masks (owned when the owns-masks flag is set) are used before the masks stored in the
// game data file; with the separate-masks flag clear one mask serves every frame.
//
// Ownership: the record owns its bitmaps, textures, run-time masks, skeleton and vector data and, with the
// owns-entries flag, its frames list and entries. The name belongs to the sprite table. The sequence and
// the nine-slice object are script objects of the collector; the record keeps the sequence in the
// collector's root container and reaches the nine-slice object through its collector proxy.
//
// Everything here runs on the main thread.
#pragma once

#include "sprite/bitmap32.h"
#include "sprite/sprite_table.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDataReader;
class CNineSliceData;
class IBitmapLoader;
class QXObjectBase;
class Sprite_GCProxy;
class TBitmap;
struct CSkeletonSprite;
struct SkSkeleton;
struct SkeletonBoundsRect;
struct TexturePageEntry;

// Bitmaps made for a sprite's frames before they join its list.
using SpriteBitmaps = std::vector<std::unique_ptr<CBitmap32>>;

// Whether a frame made from a bitmap holds its pixels: false only for a bitmap of some size whose frame
// came out without pixels, as when memory refused them.
bool Sprite_FrameMade(const TBitmap& from, const CBitmap32& made);

// An instance's bounding box in room coordinates, as the collision tests take it.
struct CInstanceBox {
    float left, top, right, bottom;
};

enum SpriteKind : int32_t {
    SPRITE_BITMAP = 0,
    SPRITE_VECTOR = 1,
    SPRITE_SKELETON = 2,
};

enum SpriteCollisionKind : int32_t {
    SPRITE_COLLISION_BOX = 0,
    SPRITE_COLLISION_PRECISE = 1,
    SPRITE_COLLISION_ROTATED_RECT = 2,
};

// Bounding-box modes.
enum SpriteBBoxMode : int32_t {
    SPRITE_BBOX_AUTOMATIC = 0,
    SPRITE_BBOX_FULL = 1,
    SPRITE_BBOX_MANUAL = 2,
};

// Mask kinds of CollisionMask.
enum SpriteMaskKind : int32_t {
    SPRITE_MASK_PRECISE = 0,
    SPRITE_MASK_RECTANGLE = 1,
    SPRITE_MASK_ELLIPSE = 2,
    SPRITE_MASK_DIAMOND = 3,
};

constexpr int32_t kSkeletonFrameCount = 0x7fffffff;

struct SpriteMask {
    int32_t size;
    uint8_t* bits;
};

// The bytes of one mask row, (width + 7) / 8, in 64 bits: a width read from a file may be near INT32_MAX.
inline int64_t Sprite_MaskRowBytes(int32_t width) {
    return (int64_t{width} + 7) / 8;
}

// What the instance forms of the drawing methods read of an instance (the instance layer fills it).
struct SpriteInstanceView {
    QXObjectBase* instance = nullptr; // for skeleton sprites
    float x = 0, y = 0;
    float imageIndex = 0; // after the instance's image-speed update
    float xscale = 1, yscale = 1;
    float angle = 0; // degrees
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
};

class CSprite {
  public:
    // Every field at its starting value (below).
    CSprite() = default;
    // Free, then the record goes.
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // --- the record (sprite.cpp) ---

    // Empties the record so that it can be filled again. Playback speed and type and the
    // rotated-rectangle, separate-masks and vector-from-data flags stay; a shared frames list is left alone.
    void Free();
    // Makes this bitmap sprite a copy of another bitmap sprite (nothing for another kind of source): size,
    // box, flags, origin and frames; a shared frames list stays shared; bitmaps are copied and their
    // local entries, masks and textures made; a nine-slice setting is copied into a new object. The copy
    // is made aside: false, with this sprite as it was, when memory is refused on the way.
    [[nodiscard]] bool Assign(const CSprite* source);
    // Appends the source's frames resized to this sprite's size (its size when it has no frames yet).
    // Script errors when either side has no bitmaps ("... requires the destination/source sprite to have
    // been duplicated"). Frames added whose textures or entries memory then refuses raise "Out of memory:
    // sprite_merge textures not made" (as sprite_add_from_surface's and sprite_set_alpha_from_sprite's
    // below do).
    void Merge(const CSprite* source);
    // Appends one frame made from the bitmap, resized to the sprite's size (its size for the first frame).
    void AddFromSurface(TBitmap* bitmap, bool transparent, bool smooth, bool directCopy);
    // Replaces the content with one frame made from the bitmap at its size; the name stays. The new
    // content is made aside: false, with the sprite as it was, when memory is refused on the way.
    [[nodiscard]] bool CreateFromSurface(TBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload,
                           int32_t xOrigin, int32_t yOrigin, bool directCopy);
    // Frame i takes its alpha from the brightness of the source's frame i modulo its frame count. Script
    // errors when either side's frames are a frames list it does not own.
    void SetAlphaFromSprite(const CSprite* source);
    // The culling radius from the current origin and size (callers store the origin first).
    void SetOrigin();
    // The handle of frame n (wrapped) as scripts hold it: the script handle of the frame's entry when the
    // sprite has a frames list, else the frame's texture id; -1 for vector sprites and without frames.
    int64_t GetTexture(int32_t frame) const;
    // The texture id frame n (wrapped) draws from: its entry's page, or its own texture; -1 for none.
    int32_t GetTextureId(int32_t frame) const;
    // Unloads the textures, then makes one texture per bitmap when the frames are the sprite's own
    // bitmaps (made resident with the preload flag) and gives the sprite's own entries their ids.
    // Loaded sprites get none. False when memory refused the list or a texture of a bitmap with pixels
    // (the textures made stay listed, for Free to unload).
    [[nodiscard]] bool InitTexture();
    // Attaches a nine-slice setting (its collector proxy made on first use) or, with null, detaches it.
    // std::bad_alloc, the sprite as it was, when the root set has no room for the proxy.
    void SetNineSlice(CNineSliceData* nineSlice);

    // --- loading (sprite_load.cpp, sprite_file.cpp) ---

    // Fills the record from the sprite record at offset of the SPRT chunk (body): every offset and count
    // checked against the chunk and the image. False, with the image's fault set, for a record that does
    // not fit.
    [[nodiscard]] bool LoadFromChunk(CDataReader& body, uint32_t offset);
    // An image (JPEG, GIF or PNG by its first bytes) or, for a name ending in ".json", a skeleton file,
    // read from the save area or the game's files; cut into frameCount frames. False when the file is
    // missing, of none of the formats, or cannot be decoded.
    [[nodiscard]] bool LoadFromFile(const char* path, int32_t frameCount, bool precise, bool transparent, bool smooth,
                      int32_t xOrigin, int32_t yOrigin, bool directCopy);
    // The same for an image already in memory, decoded by its first bytes (JPEG, then GIF, then PNG).
    bool LoadFromImageData(const uint8_t* data, uint32_t size, int32_t frameCount, bool precise, bool transparent,
                           bool smooth, int32_t xOrigin, int32_t yOrigin, bool directCopy);
    [[nodiscard]] bool LoadFromJPEGData(const uint8_t* data, uint32_t size, int32_t frameCount, bool precise, bool transparent,
                          bool smooth, int32_t xOrigin, int32_t yOrigin, bool directCopy);
    [[nodiscard]] bool LoadFromGIFData(const uint8_t* data, uint32_t size, int32_t frameCount, bool precise, bool transparent,
                         bool smooth, int32_t xOrigin, int32_t yOrigin, bool directCopy);
    [[nodiscard]] bool LoadFromPNGData(const uint8_t* data, uint32_t size, int32_t frameCount, bool precise, bool transparent,
                         bool smooth, int32_t xOrigin, int32_t yOrigin, bool directCopy);
    // The size of a skeleton from its attachments (world transforms updated first): the bounds of its
    // region and mesh attachments, else those of the first skin that shows one (each skin is set in
    // turn). False, with the outputs untouched, when no skin shows any (skeleton_size.cpp).
    static bool SizeFromSkeleton(SkSkeleton* skeleton, int32_t* width, int32_t* height);
    // The bounds of the finite world points of the region (4 corners) and mesh (all points) attachments
    // its slots show, each bound truncated to a whole number; false when no slot shows one with such
    // a point.
    static bool ComputeSkeletonBounds(const SkSkeleton* skeleton, SkeletonBoundsRect* bounds);
    // Decoded 32-bit pixels (R, G, B, A) as a strip of frames, then textures, entries, bounds and masks.
    // False, the sprite as it was, when no frame could be made or memory refused what the frames need to
    // be drawn; the new content takes the old one's place only when whole.
    [[nodiscard]] bool LoadFromFileData(const uint8_t* pixels, int32_t w, int32_t h, int32_t frameCount, bool precise,
                          bool transparent, bool smooth, int32_t xOrigin, int32_t yOrigin, bool directCopy);
    // Cuts the loader's image into max(frameCount, 1) frames of (image width / count) x image height side
    // by side (columns left over are dropped): with directCopy the pixels as they are, else opaque with
    // the background removal and smoothing choices.
    void LoadStrip(const IBitmapLoader* loader, bool transparent, bool smooth, int32_t frameCount, bool directCopy);
    // A vector sprite file for the vector parser; false when it cannot be read or parsed.
    [[nodiscard]] bool LoadVectorFile(const char* path, int32_t xOrigin, int32_t yOrigin);

    // --- texture-page entries (sprite_entries.cpp) ---

    // A run-time sprite's own entries: one per bitmap drawing the whole bitmap from its texture (made
    // before the textures, an entry takes its id from InitTexture). Nothing for a sprite with a frames
    // list it does not own. False when memory refused the list or an entry (those made stay listed).
    [[nodiscard]] bool InitLocalTPE();

    // --- masks and bounds (sprite_masks.cpp) ---

    // Rotated rectangle when that flag is set, else precise when the precise flag is, else box.
    SpriteCollisionKind GetCollisionKind() const;
    // The mask bits of frame n, or null.
    const uint8_t* GetMaskData(int32_t frame) const;
    // True when there are no mask bits or pixel (u, v) is set; no range check.
    bool MaskBitSet(int32_t u, int32_t v, const uint8_t* mask) const;
    // Releases owned run-time masks.
    void FreeMasks();
    // Precise masks of a run-time bitmap sprite from the alpha of its bitmaps (precise and transparent
    // flags set, frames the sprite's own). False, with no masks, when memory refused them.
    [[nodiscard]] bool CreateMasks();
    // Box and masks of a run-time bitmap sprite by mode (0 from the pixels whose alpha is above the
    // tolerance, 1 the full frame, 2 the given box held to the frame) and mask kind (1: no masks). Loaded
    // sprites keep their masks and box. False, with the masks and box as they were, when memory refused
    // the new masks.
    [[nodiscard]] bool CollisionMask(bool separate, int32_t mode, const BitmapRect& box, int32_t maskKind,
                                     int32_t tolerance);
    // Fills one mask (height x ((width + 7) / 8) bytes) by kind, or'ed with the previous mask when given:
    // precise from the bitmap's pixels of alpha other than 0; ellipse and diamond inscribed in the box;
    // any other kind empty.
    void BuildMask(const uint8_t* previous, uint8_t* mask, const CBitmap32* bitmap, int32_t maskKind) const;
    // The culling radius, and the box by the bounding-box mode.
    void UpdateBounds();
    // Stores the box (mode 2 only).
    void SetBBox(const BitmapRect& box);
    // A mode of 0, 1 or 2 that differs from the current one is stored and the bounds updated.
    void SetBBoxMode(int32_t mode);

    // --- precise collisions (sprite_collision.cpp) ---

    // Precise tests of this sprite's frame mask, placed as an instance at whole-number (x, y) with
    // scales and angle (degrees) and the instance box, against a shape. Points, rectangles and line
    // ends are whole numbers (the caller rounds).
    bool PreciseCollisionPoint(int32_t frame, const CInstanceBox& box, int32_t x, int32_t y, float xscale,
                               float yscale, float angle, int32_t px, int32_t py) const;
    bool PreciseCollisionRect(int32_t frame, const CInstanceBox& box, int32_t x, int32_t y, float xscale,
                              float yscale, float angle, float left, float top, float right,
                              float bottom) const;
    bool PreciseCollisionEllipse(int32_t frame, const CInstanceBox& box, int32_t x, int32_t y, float xscale,
                                 float yscale, float angle, float left, float top, float right,
                                 float bottom) const;
    // The caller orders the ends so that x1 <= x2 and clips the segment to the box.
    bool PreciseCollisionLine(int32_t frame, const CInstanceBox& box, int32_t x, int32_t y, float xscale,
                              float yscale, float angle, int32_t x1, int32_t y1, int32_t x2,
                              int32_t y2) const;
    // Two masks over the whole pixels of the overlap of the boxes (integer-bounds mode).
    bool PreciseCollisionSprite(int32_t frame, const CInstanceBox& box, float x, float y, float xscale,
                                float yscale, float angle, const CSprite* other, int32_t otherFrame,
                                const CInstanceBox& otherBox, float otherX, float otherY, float otherXScale,
                                float otherYScale, float otherAngle) const;
    // Two masks sampled at the pixel centres of the overlap (fractional mode).
    bool PreciseCollisionSpriteAlt(int32_t frame, const CInstanceBox& box, float x, float y, float xscale,
                                   float yscale, float angle, const CSprite* other, int32_t otherFrame,
                                   const CInstanceBox& otherBox, float otherX, float otherY,
                                   float otherXScale, float otherYScale, float otherAngle) const;
    // False when a sphere of the radius around the point (the origin when null) certainly lies outside the
    // current view (the world matrix applied, the radius scaled by its largest axis).
    static bool IsVisible(const float* position, float radius);

    // --- drawing (sprite_draw.cpp); colours are 0xBBGGRR, angles degrees ---

    void Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
              float alpha) const;
    void DrawForInstance(const SpriteInstanceView& instance) const;
    void DrawSimple(float frame, float x, float y) const;
    void DrawForInstanceSimple(const SpriteInstanceView& instance) const;
    void DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha) const;
    void DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                  float yscale, uint32_t colour, float alpha) const;
    void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha) const;
    void DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                     float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                     uint32_t colour4, float alpha) const;
    void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileHorizontally,
                   bool tileVertically, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                   uint32_t colour, float alpha) const;

    // --- vector sprites (vector/vector_load.cpp, vector/vector_draw.cpp) ---

    // Reads a vector data block (the reader bounded by its chunk or file) into the vector records, with
    // the size, masks, bounds, origin and culling radius they give. False, with a fault of the reader's
    // image and no records, for a block that does not hold what it promises.
    [[nodiscard]] bool LoadSWF(CDataReader& data, int32_t xOrigin, int32_t yOrigin);
    // Releases the vector records with the textures made while loading.
    void FreeVector();
    // Draws frame n (wrapped into the timeline) with its items placed, masked and coloured; the origin in
    // pixels, the angle in degrees.
    void DrawSWF(int32_t frame, float xOrigin, float yOrigin, float x, float y, float xscale, float yscale,
                 float angle, uint32_t colour, float alpha) const;
    // Copies of the frame over the area along the tiled axes.
    void DrawSWFTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileHorizontally,
                      bool tileVertically, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                      uint32_t colour, float alpha) const;

    // --- nine slices (nine_slice_draw.cpp) ---

    // Draws the frame of a bitmap sprite cut by the setting to a target size (negative sizes mirror)
    // at (x, y), turned by the angle in degrees; the origin is scaled to the target unless ignored.
    // Nothing for a missing or non-bitmap sprite, no frames, no texture or a size that is not finite.
    // With a tile mode other than stretch it draws from the setting's geometry cache, rebuilt when the
    // changed flag is set or the target size, frame or sprite differ from the cache's; a cache built while
    // the frame's page could not be reached stays empty and marked changed.
    static void DrawNineSlice(CNineSliceData* slices, float x, float y, float width, float height, float angle,
                              uint32_t colour, float alpha, int32_t frame, const CSprite* sprite,
                              bool ignoreOrigin);
    static void NineSliceBuildCache(CNineSliceData* slices, float width, float height, int32_t frame,
                                    const CSprite* sprite);
    static void NineSliceDrawCached(const CNineSliceData* slices, float x, float y, float angle, uint32_t colour,
                                    float alpha, const CSprite* sprite, bool ignoreOrigin);

    // --- frame services (sprite_frames.cpp) ---

    // The box for an instance of those scales relative to its position (nine slices followed).
    BitmapRect GetScaledBoundingBox(float xscale, float yscale) const;
    // One bitmap per frame read back from the texture pages (bitmap sprites only); false at the first frame
    // that cannot be read, or when a format error is raised: the bitmap count is then that of the frames
    // before it, which keep their new bitmaps.
    [[nodiscard]] bool GenerateBitmapData();
    // A new format-7 bitmap of frame n (not wrapped) of a bitmap sprite with bitmaps, or null.
    TBitmap* GetFrameBitmap(int32_t frame) const;
    // The opaque bounds of frame n (all 0 outside the frames): the entry's drawn rectangle, the vector
    // bounds, or the bitmap's opaque pixels.
    BitmapRect GetFrameOpaqueBounds(int32_t frame) const;
    // Unloads every texture (ids become -1; the list stays).
    void FreeTextures();

    // The frame a frame number names (n modulo the frame count, made non-negative); 0 without frames.
    int32_t WrapFrame(int32_t n) const;
    bool NineSliceEnabled() const;

    int32_t runtimeMaskCount = 0;
    SpriteMask* runtimeMasks = nullptr;
    int32_t bitmapCount = 0;
    CBitmap32** bitmaps = nullptr;
    int32_t textureCount = 0;
    int32_t* textures = nullptr; // -1 marks a freed entry
    TexturePageEntry** frames = nullptr;
    int32_t frameListCount = 0; // entries in the frames list
    CSkeletonSprite* skeleton = nullptr;
    const uint8_t* dataFileMasks = nullptr;
    const char* name = nullptr; // the sprite table's text
    void* vectorShapes = nullptr;
    void* vectorData = nullptr;
    QXObjectBase* sequence = nullptr;
    CNineSliceData* nineSlice = nullptr;
    Sprite_GCProxy* proxy = nullptr;
    int32_t vectorShapeCount = 0;
    int32_t bboxMode = SPRITE_BBOX_AUTOMATIC;
    float bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    int32_t frameCount = 0;
    int32_t width = 1, height = 1;
    int32_t xOrigin = 0, yOrigin = 0;
    int32_t cullRadius = 0;
    int32_t localEntryCount = 0;
    int32_t index = 0;
    int32_t dataFileMaskCount = 0;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0; // 0 frames per second, 1 frames per game frame
    int32_t kind = SPRITE_BITMAP;
    uint8_t vectorFromData = 0;
    uint8_t preciseFlag = 1;
    uint8_t rotatedRectFlag = 0;
    uint8_t ownsMasks = 0;
    uint8_t transparent = 1;
    uint8_t smooth = 0;
    uint8_t preload = 1;
    uint8_t separateMasks = 1;
    uint8_t ownsEntries = 0;

  private:
    // Mask coordinates of room point (px, py) for an instance at (x, y); false outside the frame.
    bool SampleTransformed(const uint8_t* mask, float px, float py, int32_t x, int32_t y, float xscale,
                           float yscale, float angle) const;
    // Releases an owned frames list with its entries (their script handles forgotten).
    void FreeLocalEntries();
    // A frame made from a given bitmap by the direct-copy choice.
    static std::unique_ptr<CBitmap32> MakeBitmap(TBitmap* bitmap, bool transparent, bool smooth, bool directCopy);
    // A new bitmap list: the first keep entries of the sprite's list (null past its end), then the added
    // bitmaps, which it takes. Null, taking nothing, when memory refuses it (or nothing would be in it).
    [[nodiscard]] CBitmap32** ListWith(int32_t keep, SpriteBitmaps& added) const;
    // Puts a list from ListWith in place of the bitmap list (count entries); old entries it did not keep
    // are deleted.
    void InstallBitmaps(CBitmap32** list, int32_t keep, int32_t count);
    // The made bitmaps become the whole list; false, with nothing changed, when memory refuses the list.
    [[nodiscard]] bool ReplaceBitmaps(SpriteBitmaps& made);
    // Deletes every bitmap and the list.
    void ReleaseBitmaps();
    // Local entries, bounds, masks and textures made again, in that order: the textures last, so that a
    // refusal before them takes no texture slot. False when memory refused one of them.
    [[nodiscard]] bool RebuildFromBitmaps();
    // Exchanges the content with another record's: everything CSprite::Free empties except the name and
    // index. A collector proxy follows its content to the other record. Asks for no memory.
    void SwapContent(CSprite& other);
    // Exchange with another record's, asking for no memory: the bitmap list, textures and local entries;
    // the masks, bounds, size and frame count.
    void SwapDrawn(CSprite& other);
    void SwapShape(CSprite& other);
    // The flags, bounds mode and box, origin and kind of another record, for one made aside.
    void CopySettings(const CSprite& from);
    // A record aside whose list's first keep bitmaps are another record's: they are taken out of its
    // list (made null) when this ends, so only the bitmaps it made are deleted with it.
    struct SharedBitmaps {
        CSprite& record;
        int32_t keep;
        ~SharedBitmaps();
    };
    // Fills this empty record as a copy of a bitmap sprite (Assign's steps, the textures last); false
    // when memory is refused.
    [[nodiscard]] bool CopyFrom(const CSprite* source);
    // The wrapped frame's entry, or null.
    TexturePageEntry* FrameEntry(int32_t frame) const;
    int32_t FrameTexture(int32_t frame) const;
    void DrawBitmapScaled(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                          uint32_t colour, float alpha, const char* entryMessage, const char* idMessage) const;
};

// The culling radius of a frame of w x h with its origin at (ox, oy): the distance to the farthest
// corner, each distance rounded up.
int32_t Sprite_CullRadius(int32_t ox, int32_t oy, int32_t w, int32_t h);
