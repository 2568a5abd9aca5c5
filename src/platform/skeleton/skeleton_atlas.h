// Texture atlases of the skeleton kit: pages (an image each) and the unrotated regions cut from them,
// read from the text form (a page's file name line, its "key: value" header lines, then its regions,
// each a name line followed by indented "key: value" lines; a blank line starts the next page) or made
// by hand. Rotated regions are refused.
//
// The page-texture hooks run while an atlas is read (once per page, in page order, after the page's
// header so that its declared size is set) and while it is disposed (once per page). They may set or
// clear the page's renderer object and its size.
#pragma once

#include "platform/skeleton/skeleton_alloc.h"

#include <cstdint>

struct SkAtlasPage {
    SkString name;
    int32_t width = 0, height = 0;
    void* rendererObject = nullptr;
};

struct SkAtlasRegion {
    SkString name;
    SkAtlasPage* page = nullptr;
    int32_t x = 0, y = 0, width = 0, height = 0;
    float u = 0, v = 0, u2 = 0, v2 = 0;
    float offsetX = 0, offsetY = 0;
    int32_t originalWidth = 0, originalHeight = 0;
    int32_t index = -1;
};

struct SkAtlasTextureHooks {
    void (*createTexture)(SkAtlasPage* page, const char* path) = nullptr;
    void (*disposeTexture)(SkAtlasPage* page) = nullptr;
};
void SkAtlas_SetTextureHooks(const SkAtlasTextureHooks& hooks);

struct SkAtlas {
    SkVector<SkAtlasPage*> pages;
    SkVector<SkAtlasRegion*> regions;
    void* rendererObject = nullptr;
};

// Reads an atlas from length bytes of text; image paths are folder + the page's file name. Null with
// the reason in *error (when given) for text that is not an atlas or holds a rotated region.
[[nodiscard]] SkAtlas* SkAtlas_Create(const char* text, int32_t length, const char* folder, SkString* error);
// An atlas of one page and one region made by hand (both then belong to it; when a refused request
// stops it, they stay the caller's and nothing else is kept).
[[nodiscard]] SkAtlas* SkAtlas_CreateSingle(SkAtlasPage* page, SkAtlasRegion* region);
// The region named so, or null.
SkAtlasRegion* SkAtlas_FindRegion(const SkAtlas* atlas, const char* name);
// Calls the dispose hook for every page, then frees pages, regions and the atlas.
void SkAtlas_Dispose(SkAtlas* atlas);
