// The process-wide FreeType library of the run-time fonts: started when loading begins, its "bsdf" spread
// (the distance-field width, shared by every run-time font) remembered as last given. Main thread only.
#pragma once

#include <cstdint>

struct FT_FaceRec_;
struct FT_LibraryRec_;

// Starts the library (once); "Error while initialising FreeType %d\n" on failure. Then the default spread
// becomes the library's "bsdf" spread ("Couldn't get SDF spread value from FreeType %d\n" on failure).
void FontFreeType_Init();
// The library, started on first need; null when it cannot start.
[[nodiscard]] FT_LibraryRec_* FontFreeType_Library();
void FontFreeType_DoneFace(FT_FaceRec_* face);
// Gives the library the spread when it differs from the one it has; false when the library refuses it
// (the remembered spread stays).
[[nodiscard]] bool FontFreeType_SetSpread(int32_t spread);
int32_t FontFreeType_Spread();

// The starting side of new glyph-cache textures (font_texture_page_size); 1024 at start. Used held to
// 64..8192.
extern int32_t g_FontTexturePageSize;
