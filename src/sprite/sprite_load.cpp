/*
 * Turns the sprite chunk into records of the sprite table. Sprite_Load sizes the table and follows
 * the offsets; LoadFromChunk reads the fixed words, then the body of the sprite's kind, then the
 * sequence and nine-slice records it names. Bad offsets and sizes become a fault kept in the
 * shared CDataImage, so reads run in groups with one test after them. A skeleton that cannot be
 * built is no fault: it is counted and printed, and the load goes on.
 */
#include "sprite/sprite_load.h"

#include "base/console/console.h"
#include "gfx/texture/texture_page_entry.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/object_container.h"
#include "sprite/nine_slice.h"
#include "sprite/sprite.h"
#include "sprite/sprite_hooks.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Ten words of four bytes.
constexpr uint32_t kNineSliceRecordSize = 40;

// A cursor from offset to the end of the chunk, its first length bytes charged to the load's budget;
// a fault when the offset lies outside the chunk.
CDataReader InChunk(const CDataReader& body, uint32_t offset, uint32_t length, const char* what) {
    CDataImage& image = body.Image();
    // The test against the end comes before the subtraction, which is unsigned and would wrap for
    // an offset past the end.
    if (offset < body.Begin() || offset > body.End() || body.End() - offset < length) {
        image.SetFault("%s at %u lies outside the sprite chunk (%u..%u)", what, offset, body.Begin(), body.End());
        // The caller gets an empty reader at the chunk's end and has to look at the image's fault
        // itself.
        return CDataReader(image, body.End(), body.End());
    }
    image.Draw(length, what);
    // The reader runs on to the chunk's end, not just over length bytes, because a body of varying
    // size follows the fixed part of a sprite record.
    return image.Range(offset, body.End());
}

// count entry offsets into a new frames list of the loader (0 gives none; others must hold an entry).
TexturePageEntry** ReadFrames(CDataReader& record, uint32_t count) {
    CDataImage& image = record.Image();
    TexturePageEntry** frames = Sprite_NewLoadedFrameList(static_cast<int32_t>(count));
    if (frames == nullptr) {
        image.SetFault("no memory for a sprite's %u frames", count);
        return nullptr;
    }
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
        const uint32_t offset = record.U32();
        if (offset == 0 || !image.Check(offset, sizeof(TexturePageEntry), "a sprite frame's texture-page entry"))
            continue;
        // The entry is used in place, inside the file's bytes: the image has to stay in memory for
        // as long as a frames list points into it.
        frames[i] = reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(image.Bytes()) + offset);
    }
    return frames;
}

void ReportSkeletonError(const char* name);

} // namespace

// False means a fault, and leaves the sprite partly filled: the caller must drop it. A refused
// root entry for the sequence throws instead.
bool CSprite::LoadFromChunk(CDataReader& body, uint32_t offset) {
    CDataImage& image = body.Image();
    Free();
    // Sixty bytes cover the fifteen words both layouts share, up to and including the word at 56.
    CDataReader record = InChunk(body, offset, 60, "a sprite record");
    const char* spriteName = record.String();
    width = record.I32();
    height = record.I32();
    bboxLeft = static_cast<float>(record.I32());
    bboxRight = static_cast<float>(record.I32());
    bboxBottom = static_cast<float>(record.I32());
    bboxTop = static_cast<float>(record.I32());
    transparent = record.U32() != 0;
    smooth = record.U32() != 0;
    preload = record.U32() != 0;
    bboxMode = record.I32();
    // Any value other than 1 and 2 leaves both flags off, which GetCollisionKind reports as the
    // plain box.
    const int32_t collision = record.I32();
    preciseFlag = collision == 1;
    rotatedRectFlag = collision == 2;
    xOrigin = record.I32();
    yOrigin = record.I32();
    if (image.Failed()) return false;

    const bool newer = g_LoadedGame.newerLayout;
    uint32_t sequenceOffset = 0, nineSliceOffset = 0;
    uint32_t bitmapFrames = 0;
    bool bitmapBody = true;
    // This looks at the word without moving the reader, which stands at 56 as well after fourteen
    // words. The plain layout can then read it as its count, and the versioned one skips it.
    if (image.U32At(offset + 56) != 0xFFFFFFFFu) {
        bitmapFrames = record.Count(4);
        if (bitmapFrames == 0 && newer) bitmapFrames = record.Count(4);
    } else {
        record.Skip(4);
        const uint32_t version = record.U32();
        kind = record.I32();
        if (newer) {
            playbackSpeed = record.F32();
            playbackSpeedType = record.I32();
            if (version >= 2) sequenceOffset = record.U32();
            if (version >= 3) nineSliceOffset = record.U32();
        }
        // Bitmap and skeleton bodies set their own count below; for a vector sprite this 0 stands
        // unless the parse hook changes it.
        frameCount = 0;
        bitmapBody = kind == SPRITE_BITMAP;
        if (bitmapBody) bitmapFrames = record.Count(4);
    }
    if (image.Failed()) return false;

    if (bitmapBody) {
        frames = ReadFrames(record, bitmapFrames);
        frameListCount = frameCount = static_cast<int32_t>(bitmapFrames);
        const uint32_t maskCount = record.U32();
        if (maskCount > 0 && !image.Failed()) {
            // A 10 x 4 frame takes 4 rows of (10 + 7) / 8 = 2 bytes, so 8 bytes a mask. A frame
            // without area gives 0, which the next test turns into a fault before it can divide by
            // it.
            const uint64_t maskSize = width > 0 && height > 0 ? uint64_t(height) * ((uint64_t(width) + 7) / 8) : 0;
            // The count is held to the bytes left before any product is made: a product of the two could
            // wrap past 2^64 to a size that fits.
            if (maskSize == 0 || maskCount > record.Remaining() / maskSize) {
                image.SetFault("sprite %s: %u masks of a %d x %d frame do not fit in the chunk",
                               spriteName != nullptr ? spriteName : "", maskCount, width, height);
                return false;
            }
            // The test above keeps this within the bytes left in the chunk, so the cast to 32 bits
            // below loses nothing.
            const uint64_t total = maskSize * maskCount;
            // Masks are unpacked to a byte per pixel when collisions need them.
            if (!image.Draw(total, "a sprite's masks")) return false;
            dataFileMasks = record.Bytes(static_cast<uint32_t>(total));
            dataFileMaskCount = static_cast<int32_t>(maskCount);
            // Only one mask per frame makes them separate. With any other count, say 1 mask for 8
            // frames, GetMaskData answers with the first mask for each frame.
            separateMasks = maskCount == bitmapFrames;
        }
    } else if (kind == SPRITE_VECTOR) {
        const uint32_t version = record.U32();
        if (version >= 8) {
            const uint32_t count = record.Count(4);
            frames = ReadFrames(record, count);
            frameListCount = static_cast<int32_t>(count);
        }
        vectorFromData = 1;
        // The hook's own result is not looked at: a failed parse that sets no fault still leaves a
        // loaded sprite.
        if (!image.Failed() && g_SpriteKindHooks.vectorParse != nullptr)
            g_SpriteKindHooks.vectorParse(this, record, version, xOrigin, yOrigin);
    } else if (kind == SPRITE_SKELETON) {
        const uint32_t count = record.Count(4);
        frames = ReadFrames(record, count);
        frameListCount = static_cast<int32_t>(count);
        SkeletonSource source;
        source.version = record.U32();
        // A later layout is not read at all: nothing past its version word is known to hold texts.
        if (source.version <= 3) {
            record.Skip(4);
            source.skeletonLength = record.U32();
            source.atlasLength = record.U32();
            // For versions 2 and 3 the single word is the page count used below.
            source.wordCount = source.version < 2 ? 3 : 1;
            for (int32_t i = 0; i < source.wordCount; ++i)
                source.words[i] = record.U32();
            source.skeletonText = record.Bytes(source.skeletonLength);
            source.atlasText = record.Bytes(source.atlasLength);
            // The sum is made in 64 bits, since two 32-bit lengths can add up to more than 32 bits
            // hold.
            image.Draw(uint64_t{source.skeletonLength} + source.atlasLength, "a sprite's skeleton texts");
        }
        // The page count must not be used after a failed read, so the fault is tested before it
        // sizes anything.
        if (image.Failed()) return false;
        if (source.version == 2 || source.version == 3) {
            // A page record is three words: 3 pages take 36 bytes. The 64-bit product cannot wrap
            // for any 32-bit count.
            const uint64_t pageBytes = uint64_t(source.words[0]) * 12;
            if (pageBytes > record.Remaining()) {
                image.SetFault("sprite %s: %u skeleton page records do not fit in the chunk",
                               spriteName != nullptr ? spriteName : "", source.words[0]);
                return false;
            }
            if (!image.Draw(pageBytes, "a sprite's skeleton page records")) return false;
            source.pageRecordCount = source.words[0];
            source.pageRecords = record.Bytes(static_cast<uint32_t>(pageBytes));
        }
        source.frames = frames;
        source.frameCount = frameListCount;
        // The frames list must be read before this, because the source lends it to the builder. A
        // version above 3 never reaches the hook.
        if (source.version <= 3 && g_SpriteKindHooks.skeletonBuild != nullptr)
            skeleton = g_SpriteKindHooks.skeletonBuild(source);
        frameCount = kSkeletonFrameCount;
        // The load goes on after the report, so the sprite still gets its slot, without skeleton
        // data.
        if (skeleton == nullptr) ReportSkeletonError(spriteName);
    }
    // Catches the faults of all three bodies, those set inside the vector and skeleton hooks
    // included.
    if (image.Failed()) return false;

    if (newer && sequenceOffset != 0) {
        // Only the leading word is measured here; the sequence itself has no fixed size and is
        // bounded by the chunk's end.
        CDataReader sequenceRecord = InChunk(body, sequenceOffset, 4, "a sprite's sequence record");
        sequenceRecord.Skip(4);
        if (image.Failed()) return false;
        float x = 0, y = 0;
        if (g_SpriteKindHooks.sequenceRead != nullptr)
            sequence = g_SpriteKindHooks.sequenceRead(sequenceRecord, &x, &y);
        if (image.Failed()) return false;
        if (sequence != nullptr) {
            // The record's whole-number origin went through a float: its largest values round past
            // the int32 range.
            xOrigin = Double_ToInt32(x);
            // The sequence's origin replaces the one read from the fixed words.
            yOrigin = Double_ToInt32(y);
            // A sequence the root set does not keep is not the sprite's: the collector takes it.
            if (!GC_AddToRootContainer(sequence)) {
                // Cleared before the throw, so that the sprite is not left pointing to an object
                // the root set does not keep.
                sequence = nullptr;
                throw std::bad_alloc();
            }
        }
    }
    if (newer && nineSliceOffset != 0) {
        // All forty bytes are checked and charged at once, so the word reads below cannot run out
        // of the chunk and need no test of their own.
        CDataReader slices = InChunk(body, nineSliceOffset, kNineSliceRecordSize, "a sprite's nine-slice record");
        if (image.Failed()) return false;
        auto* setting = new CNineSliceData();
        setting->left = slices.I32();
        setting->top = slices.I32();
        setting->right = slices.I32();
        setting->bottom = slices.I32();
        setting->enabled = slices.U32() != 0;
        for (int32_t& mode : setting->tileModes)
            mode = slices.I32();
        setting->changed = 1;
        // The setting is handed over only once it is filled.
        SetNineSlice(setting);
    }
    // This has to follow the sequence step, which may have changed the origin.
    SetOrigin();
    return true;
}

namespace {

int32_t g_skeletonErrors = 0;
char g_lastSkeletonError[1024] = "";

void ReportSkeletonError(const char* name) {
    // An unset hook and a null text both end up as an empty reason in the message.
    const char* kitError =
        g_SpriteKindHooks.skeletonLastError != nullptr ? g_SpriteKindHooks.skeletonLastError() : nullptr;
    // A message too long for the buffer is cut to 1023 characters and still ends in a null.
    std::snprintf(g_lastSkeletonError, sizeof g_lastSkeletonError, "Spine Error Detected: %s - %s\n",
                  name != nullptr ? name : "", kitError != nullptr ? kitError : "");
    ++g_skeletonErrors;
    char bangs[78];
    std::memset(bangs, '!', 77);
    bangs[77] = '\0';
    // The error text brings its own line break, which is why the format has none between it and
    // the row after it.
    ReleaseConsole().Output("%s\n%s\n%s%s\n%s\n", bangs, bangs, g_lastSkeletonError, bangs, bangs);
}

} // namespace

int32_t Sprite_SkeletonErrorCount() {
    return g_skeletonErrors;
}

// The text lives in one shared buffer: the next report overwrites it, so a caller that needs it
// longer must copy it.
const char* Sprite_LastSkeletonError() {
    return g_lastSkeletonError;
}

void Sprite_ResetSkeletonErrors() {
    g_skeletonErrors = 0;
    g_lastSkeletonError[0] = '\0';
}

// A fault leaves the sprites already placed in the table; only the one being read is dropped.
void Sprite_Load(CDataReader& body) {
    CDataImage& image = body.Image();
    const uint32_t count = body.Count(4);
    if (image.Failed()) return;
    // The table gets its full size first, so that slots passed over for a 0 offset still exist and
    // the later indexes stay the same.
    if (!Sprite_SetCount(static_cast<int32_t>(count))) {
        image.SetFault("no memory for a table of %u sprites", count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = body.U32();
        if (image.Failed()) return;
        if (offset == 0) continue;
        auto sprite = std::make_unique<CSprite>();
        // Returning here destroys the half-read sprite through its unique_ptr.
        if (!sprite->LoadFromChunk(body, offset)) return;
        if (!Sprite_SetSlot(static_cast<int32_t>(i), sprite.get(),
                            image.TextAt(image.U32At(offset), "a sprite's name"))) {
            image.SetFault("no memory for the name of sprite %u", i);
            return;
        }
        // Ownership is given up only after the slot took the sprite; until then an early return or
        // a throw frees it.
        sprite.release();
    }
}
