// The sprite kinds and settings whose records live elsewhere: vector data and its drawing, skeleton data
// and its drawing, and sequences. The sprite record keeps their pointers and calls these hooks; their own
// modules install them. An unset hook leaves that part out: no vector data is read (the sprite draws
// nothing), no skeleton is built (reported as a skeleton error), and no sequence is read.
#pragma once

#include "base/data/data_image.h"
#include "sprite/bitmap32.h"

#include <cstdint>

class CSprite;
class QXObjectBase;
struct CSkeletonSprite;
struct TexturePageEntry;

// The skeleton block of a sprite record: the format version, the further words (three below version 2,
// one for versions 2 and 3, none above), the two stored texts (still scrambled), the sprite's frame
// entries and, for versions 2 and 3, the page records (three words each) after the texts.
struct SkeletonSource {
    uint32_t version = 0;
    uint32_t words[3] = {};
    int32_t wordCount = 0;
    const uint8_t* skeletonText = nullptr;
    uint32_t skeletonLength = 0;
    const uint8_t* atlasText = nullptr;
    uint32_t atlasLength = 0;
    TexturePageEntry* const* frames = nullptr;
    int32_t frameCount = 0;
    const uint8_t* pageRecords = nullptr;
    uint32_t pageRecordCount = 0;
};

// How a skeleton draw was asked for: CSprite::Draw, an instance form (with the instance), or DrawSimple.
enum class SkeletonDrawForm { General, Instance, Simple };

struct SpriteKindHooks {
    // Vector data read from a sprite record (the reader stands at it, bounded by the chunk) or from a
    // file, with the origin; true when it parsed. The record keeps what it made in its vector fields.
    bool (*vectorParse)(CSprite* sprite, CDataReader& data, uint32_t version, int32_t xOrigin,
                        int32_t yOrigin) = nullptr;
    bool (*vectorParseFile)(CSprite* sprite, const uint8_t* data, uint32_t size, int32_t xOrigin,
                            int32_t yOrigin) = nullptr;
    // The bounds of frame n, or of all frames for -1; false when there are none.
    bool (*vectorBounds)(const CSprite* sprite, int32_t frame, BitmapRect* out) = nullptr;
    void (*vectorDraw)(const CSprite* sprite, int32_t frame, float xOrigin, float yOrigin, float x, float y,
                       float xscale, float yscale, float angle, uint32_t colour, float alpha) = nullptr;
    void (*vectorDrawTiled)(const CSprite* sprite, int32_t frame, float x, float y, float xscale, float yscale,
                            bool tileHorizontally, bool tileVertically, float areaLeft, float areaTop,
                            float areaWidth, float areaHeight, uint32_t colour, float alpha) = nullptr;

    // Skeleton data from a record's skeleton block; null when it cannot be built or is not valid.
    CSkeletonSprite* (*skeletonBuild)(const SkeletonSource& source) = nullptr;
    // A skeleton file for the sprite: true when it made valid skeleton data and set the sprite's size.
    bool (*skeletonLoadFile)(CSprite* sprite, const char* path) = nullptr;
    // Lets go of a sprite's skeleton data: records built on it stop using it at once, while the data
    // itself lives on until skeletonReleaseRetired (a draw running an animation event's script may still
    // hold it when the event deletes or replaces the sprite).
    void (*skeletonFree)(CSkeletonSprite* skeleton) = nullptr;
    // Frees the skeleton data let go of since the last call: at the frame's end, when no draw holds it.
    void (*skeletonReleaseRetired)() = nullptr;
    // The skeleton kit's last error text.
    const char* (*skeletonLastError)() = nullptr;
    void (*skeletonDraw)(const CSprite* sprite, SkeletonDrawForm form, QXObjectBase* instance, float frame,
                         float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                         float alpha) = nullptr;
    // The frames of the skeleton's first animation at the sprite's frame rate (read from a skeleton made
    // for the purpose); 0 when it has no animation.
    float (*skeletonFrameCount)(const CSprite* sprite) = nullptr;

    // A sequence record (the word before the sequence skipped); the sequence object, its origin stored.
    QXObjectBase* (*sequenceRead)(CDataReader& record, float* xOrigin, float* yOrigin) = nullptr;
    // The start of the first key of a sprite's own sequence's frames track; false when it has none.
    bool (*sequenceFramesStart)(QXObjectBase* sequence, float* start) = nullptr;
};

extern SpriteKindHooks g_SpriteKindHooks;

// The skeleton errors reported while sprites loaded, and the last report's text ("" when none).
int32_t Sprite_SkeletonErrorCount();
const char* Sprite_LastSkeletonError();
void Sprite_ResetSkeletonErrors();
