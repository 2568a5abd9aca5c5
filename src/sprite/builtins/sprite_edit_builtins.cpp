// The sprite built-ins that make, change, save and delete sprites: from files and addresses, copies,
// merges, surfaces, and PNG files of a frame or of all frames side by side.
#include "sprite/builtins/sprite_builtins.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "gfx/image/png_file.h"
#include "gfx/surface/surface_draw.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"
#include "sprite/bitmap.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Each built-in reads its arguments first to last into locals, then finds the sprites it works on: the
// first bad argument is the one reported, and a conversion that runs script code (which may delete
// sprites or surfaces) runs before anything is found.
void Number(RValue* result, double number) {
    RValue_ReplaceWithReal(result, number);
}

void F_Add(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Minus one is in place before the first argument is read, so it is what remains if a
    // conversion raises; otherwise the index from Sprite_Add replaces it.
    Number(result, -1);
    const char* name = Arg_GetString(args, 0);
    const int32_t frames = Arg_GetInt32(args, 1);
    const bool removeBackground = Arg_GetInt32(args, 2) > 0, smooth = Arg_GetInt32(args, 3) > 0;
    const int32_t x = Arg_GetInt32(args, 4), y = Arg_GetInt32(args, 5);
    const int32_t index = Sprite_Add(name, frames, false, removeBackground, smooth, false, x, y, false);
    Number(result, index);
}

// Three answers tell the cases apart: -1 when the index names no sprite, 0 when Sprite_Replace
// reports failure and 1 when it reports success.
void F_Replace(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    const char* name = Arg_GetString(args, 1);
    const int32_t frames = Arg_GetInt32(args, 2);
    const bool removeBackground = Arg_GetInt32(args, 3) > 0, smooth = Arg_GetInt32(args, 4) > 0;
    const int32_t x = Arg_GetInt32(args, 5), y = Arg_GetInt32(args, 6);
    if (!Sprite_Exists(index)) return Number(result, -1);
    const bool loaded = Sprite_Replace(index, name, frames, true, removeBackground, smooth, true, x, y);
    Number(result, loaded ? 1 : 0);
}

// A missing sprite is answered with -1, but a vector or skeleton sprite raises an error and sets
// no result here.
void F_Duplicate(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return Number(result, -1);
    if (sprite->kind == SPRITE_VECTOR) return Code_RaiseError("sprite_duplicate: not supported for vector sprites");
    if (sprite->kind == SPRITE_SKELETON)
        return Code_RaiseError("sprite_duplicate: not supported for skeleton based sprites");
    Number(result, Sprite_Duplicate(index));
}

// The four kind checks of assign and merge, in their order; true after raising one.
bool RefuseKinds(const char* builtin, const CSprite* destination, const CSprite* source) {
    // Vector checks come before skeleton checks, and the destination before the source in each
    // pair, so one error is raised at most. A skeleton destination with a vector source reports
    // the vector source. The callers rule out null pointers first.
    if (destination->kind == SPRITE_VECTOR)
        Code_RaiseError("%s: not supported for vector sprites - destination sprite is a vector sprite", builtin);
    else if (source->kind == SPRITE_VECTOR)
        Code_RaiseError("%s: not supported for vector sprites - source sprite is a vector sprite", builtin);
    else if (destination->kind == SPRITE_SKELETON)
        Code_RaiseError("%s: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
                        builtin);
    else if (source->kind == SPRITE_SKELETON)
        Code_RaiseError("%s: not supported for skeleton based sprites - source sprite is a skeleton sprite", builtin);
    else
        return false;
    return true;
}

void F_Assign(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t destinationIndex = Arg_GetInt32(args, 0), sourceIndex = Arg_GetInt32(args, 1);
    const CSprite* destination = Sprite_Get(destinationIndex);
    const CSprite* source = Sprite_Get(sourceIndex);
    if (destination == nullptr || source == nullptr)
        return Code_RaiseError("Cannot assign to or from non-existing sprite");
    if (RefuseKinds("sprite_assign", destination, source)) return;
    if (!Sprite_Assign(destinationIndex, sourceIndex)) Code_RaiseError("Error assigning a sprite.");
}

void F_Merge(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t destinationIndex = Arg_GetInt32(args, 0), sourceIndex = Arg_GetInt32(args, 1);
    CSprite* destination = Sprite_Get(destinationIndex);
    const CSprite* source = Sprite_Get(sourceIndex);
    if (destination == nullptr || source == nullptr)
        return Code_RaiseError("Cannot merge to or from non-existing sprite");
    if (RefuseKinds("sprite_merge", destination, source)) return;
    destination->Merge(source);
}

void F_Delete(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    if (!Sprite_Exists(index)) return Number(result, -1);
    Number(result, Sprite_Delete(index) ? 1 : 0);
}

// The surface rectangle as a bitmap, or null.
std::unique_ptr<TBitmap> SurfaceBitmap(int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h) {
    // An empty or negative rectangle gives null without asking the surface for pixels, so callers
    // need one null test for a bad size and a failed screenshot.
    if (w <= 0 || h <= 0) return nullptr;
    // Holds the screenshot's memory and gives it back on return. It is declared before the loader
    // that is given the pointer, so it is destroyed after the loader.
    MemoryManagerPtr<uint8_t> pixels(GR_Surface_Screenshot_Part(surface, x, y, w, h));
    if (pixels == nullptr) return nullptr;
    const BitmapLoader loader(pixels.get(), w, h);
    return std::unique_ptr<TBitmap>(loader.GetFrame(0));
}

void F_CreateFromSurface(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t surface = Arg_GetInt32(args, 0), x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2),
                  w = Arg_GetInt32(args, 3), h = Arg_GetInt32(args, 4), removeBackground = Arg_GetInt32(args, 5);
    const bool smooth = Arg_GetInt32(args, 6) > 0;
    const int32_t xOrigin = Arg_GetInt32(args, 7), yOrigin = Arg_GetInt32(args, 8);
    // The sprite is added before the surface is read, and its index is the answer from then on. If
    // no bitmap comes back, for instance with w = 0, the empty sprite stays in the table.
    const int32_t index = Sprite_AddEmpty();
    Number(result, index);
    const std::unique_ptr<TBitmap> bitmap = SurfaceBitmap(surface, x, y, w, h);
    CSprite* sprite = Sprite_Get(index);
    if (bitmap == nullptr || sprite == nullptr) return;
    // removeBackground goes in twice, as a flag and as its opposite in the last place: 1 gives
    // true and false, 0 gives false and true.
    if (!sprite->CreateFromSurface(bitmap.get(), true, removeBackground > 0, smooth, false, xOrigin, yOrigin,
                                   removeBackground <= 0)) {
        // Memory refused on the way: the sprite just added is taken back, and none is made.
        Sprite_RemoveLast(index);
        // Replaces the index written above, which no longer stands for the new sprite.
        Number(result, -1);
    }
}

void F_AddFromSurface(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0), surface = Arg_GetInt32(args, 1), x = Arg_GetInt32(args, 2),
                  y = Arg_GetInt32(args, 3), w = Arg_GetInt32(args, 4), h = Arg_GetInt32(args, 5),
                  removeBackground = Arg_GetInt32(args, 6);
    const bool smooth = Arg_GetInt32(args, 7) > 0;
    // A missing sprite ends the call quietly, while a wrong kind or a missing bitmaps list raises
    // an error. These tests come before the screenshot, so a refused call does not read the
    // surface.
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return;
    if (sprite->kind != SPRITE_BITMAP) return Code_RaiseError("sprite_add_from_surface: not supported with vector sprites");
    if (sprite->bitmaps == nullptr)
        return Code_RaiseError("sprite_add_from_surface() requires the destination sprite to have been duplicated");
    const std::unique_ptr<TBitmap> bitmap = SurfaceBitmap(surface, x, y, w, h);
    if (bitmap == nullptr) return;
    sprite->AddFromSurface(bitmap.get(), removeBackground > 0, smooth, removeBackground <= 0);
}

// The frame must be below both counts: with frameCount 4 and bitmapCount 3, frame 3 gives null.
// Bounds and list are tested before the entry is read, and the entry before IsValid is called on
// it.
const CBitmap32* FrameBitmap(const CSprite* sprite, int32_t frame) {
    if (frame < 0 || frame >= sprite->frameCount || frame >= sprite->bitmapCount || sprite->bitmaps == nullptr)
        return nullptr;
    const CBitmap32* bitmap = sprite->bitmaps[frame];
    return bitmap != nullptr && bitmap->IsValid() ? bitmap : nullptr;
}

void F_Save(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0), frame = Arg_GetInt32(args, 1);
    const char* name = Arg_GetString(args, 2);
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return;
    if (sprite->kind != SPRITE_BITMAP) return Code_RaiseError("sprite_save: not supported for vector sprites");
    // The unique_ptr keeps the bitmap until the function ends, so the scan line pointer taken from
    // it below stays usable through the write.
    const std::unique_ptr<TBitmap> bitmap(sprite->GetFrameBitmap(frame));
    // The file is the sprite's size: a frame of another size has no pixels to fill it with.
    const uint8_t* pixels = bitmap != nullptr && bitmap->GetWidth() == sprite->width &&
                                    bitmap->GetHeight() == sprite->height
                                ? bitmap->GetScanLine(0, nullptr, nullptr)
                                : nullptr;
    if (pixels == nullptr) {
        DebugConsole().Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    // A file that cannot be written keeps the old one whole; sprite_save answers nothing of it.
    (void)write_png_file(name, pixels, sprite->width, sprite->height);
}

void F_SaveStrip(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CSprite* sprite = Sprite_Get(Arg_GetInt32(args, 0));
    // Only a value that is already a string passes, so nothing has to be converted to text after
    // the sprite was found; other kinds end the call without an error.
    if (sprite == nullptr || RValue_GetKind(&args[1]) != RVK_STRING) return;
    const char* name = Arg_GetString(args, 1);
    if (sprite->kind != SPRITE_BITMAP) return Code_RaiseError("sprite_save_strip: not supported for vector sprites");
    const int32_t frames = sprite->frameCount;
    if (frames <= 0) return;
    // Widened first so that the products below are made in 64 bits. The pixel count is held to a
    // quarter of the int32_t maximum, as a pixel takes 4 bytes: a 1024 by 1024 sprite with 512
    // frames needs 524288 * 1024 = 536870912 pixels, one above the limit of 536870911, and is
    // refused.
    const int64_t width = sprite->width, height = sprite->height;
    const int64_t stripWidth = width * frames;
    // The strip's size in 64 bits: one too large for an image reads as missing data.
    const bool fits = width > 0 && height > 0 && stripWidth <= std::numeric_limits<int32_t>::max() &&
                      stripWidth * height <= std::numeric_limits<int32_t>::max() / 4;
    bool complete = fits && sprite->bitmaps != nullptr;
    // Frames are checked before the strip's memory is taken, stopping at the first that is missing
    // or of another size. The copy below relies on this: it calls GetPixels without a null test
    // and reads width pixels per row.
    for (int32_t i = 0; complete && i < frames; ++i) {
        const CBitmap32* bitmap = FrameBitmap(sprite, i);
        complete = bitmap != nullptr && bitmap->GetWidth() == width && bitmap->GetHeight() == height;
    }
    if (!complete) {
        DebugConsole().Output("sprite_save_strip() failed - Missing bitmap data\n");
        return;
    }
    // The frames side by side cover the whole strip, so the copy below overwrites the fill value
    // in every pixel.
    std::vector<uint32_t> strip(static_cast<size_t>(stripWidth * height), 0xFF000000u);
    for (int32_t i = 0; i < frames; ++i) {
        const uint32_t* pixels = FrameBitmap(sprite, i)->GetPixels();
        // Rows are copied singly because they are adjacent in the frame but stripWidth apart in
        // the strip. With width 16 and 4 frames, stripWidth is 64, and row 3 of frame 2 is read
        // from pixel 48 and written from pixel 3 * 64 + 2 * 16 = 224.
        for (int64_t y = 0; y < height; ++y)
            std::memcpy(&strip[static_cast<size_t>(y * stripWidth + i * width)], pixels + y * width,
                        static_cast<size_t>(width) * 4);
    }
    // A file that cannot be written keeps the old one whole; sprite_save_strip answers nothing of it.
    (void)write_png_file(name, reinterpret_cast<const uint8_t*>(strip.data()), static_cast<int32_t>(stripWidth),
                         static_cast<int32_t>(height));
}

} // namespace

// The number after each function is its argument count, one more than the highest args index the
// built-in reads. The built-ins ignore the count they are passed, so a new argument needs a change
// in both places.
void SpriteEdit_InitFunctions() {
    Function_Add("sprite_add", F_Add, 6);
    Function_Add("sprite_replace", F_Replace, 7);
    Function_Add("sprite_duplicate", F_Duplicate, 1);
    Function_Add("sprite_assign", F_Assign, 2);
    Function_Add("sprite_merge", F_Merge, 2);
    Function_Add("sprite_delete", F_Delete, 1);
    Function_Add("sprite_create_from_surface", F_CreateFromSurface, 9);
    Function_Add("sprite_add_from_surface", F_AddFromSurface, 8);
    Function_Add("sprite_save", F_Save, 3);
    Function_Add("sprite_save_strip", F_SaveStrip, 2);
}
