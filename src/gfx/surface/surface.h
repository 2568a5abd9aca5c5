// Surfaces: render-target textures of the texture table that the game draws into and then draws, reads
// back or saves, known to scripts by a surface id. Ids come from a counter: a new surface takes the first
// id at or above it that no surface holds, and past INT32_MAX the count starts again at 0. The
// application surface (app_surface.h) is an ordinary surface whose id and size are also kept in its own
// state. Main thread only.
//
// Formats (engine texture formats): 6 "surface_rgba8unorm" (the default), 9 "surface_r16float",
// 10 "surface_r32float", 11 "surface_rgba4unorm", 12 "surface_r8unorm", 13 "surface_rg8unorm",
// 14 "surface_rgba16float", 15 "surface_rgba32float"; any other number is "surface_unknown".
#pragma once

#include "base/numbers/counters.h"

#include <vector>

struct CSurface {
    int id = 0;
    int texture = -1; // texture id
    int width = 0, height = 0;
};

// The counter of new surface ids (tests set it).
CIdCounter& GR_Surface_Ids();
// With id < 0 a new surface; with id >= 0 the existing surface re-created (-1 when there is none): its
// old texture is released once the new one is made. The render-target texture gets a depth buffer unless
// depth buffers for surfaces are off. The surface id, or -1 when the texture cannot be made (no new
// surface is listed; a surface re-created keeps its texture and size).
[[nodiscard]] int GR_Surface_Create(int width, int height, int id, int format);
// Frees a surface (not the application surface unless forced); submits the batch first. Unknown ids do
// nothing.
void GR_Surface_Free(int id, bool force);
// Pops the stack once when the surface is a current target, then frees its texture; the record stays. A
// texture still bound as a target raises "Cannot free this surface - call surface_reset_target before
// calling surface_free\n". Null for an unknown id.
CSurface* GR_Surface_Release(int id);
// Takes every surface off the targets, then releases and frees it; the application surface id becomes
// none.
void GR_Surface_FreeAll();

bool GR_Surface_Exists(int id);
// The number of surfaces held.
int GR_Surface_Count();
CSurface* GR_Surface_Find(int id);
// Copies of every surface record, in id order.
std::vector<CSurface> GR_Surface_List();
// -1 without a record; the application surface answers from its own state.
int GR_Surface_GetWidth(int id);
int GR_Surface_GetHeight(int id);
int GR_Surface_GetTexture(int id);
// The format of its device texture; 0 without a record or device texture.
int GR_Surface_GetFormat(int id);
bool GR_Surface_IsValidFormat(int format);
const char* GR_Surface_FormatName(int format);

// Re-creates the surface at the new size with format 6, keeping its id. A surface on the surface stack
// raises "Surface in use via surface_set_target(). It can not be resized until it has been removed from the
// surface stack." and stays; false then, for an unknown id, or when the new texture cannot be made (the
// surface keeps its texture and size).
[[nodiscard]] bool GR_Surface_Resize(int id, int width, int height);
