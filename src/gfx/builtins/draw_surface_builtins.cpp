/*
 * Draws surfaces for scripts in plain, stretched, partial, general and tiled forms. A call goes
 * through the same three steps in each form: the arguments are converted into locals,
 * SurfaceExists checks the id, and a GR_Surface_* function does the drawing. The tiled forms share
 * DrawTiled, which also needs the current room for its size. DrawSurface_InitFunctions registers
 * the forms with their argument counts.
 */
#include "gfx/builtins/draw_surface_builtins.h"
#include "gfx/draw/draw_state.h"
#include "gfx/surface/surface.h"
#include "gfx/surface/surface_draw.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"

namespace {

using Args = const RValue*;
constexpr uint32_t kWhite = 0xFFFFFF;

// Every form reads its arguments first to last into locals, then checks the surface and draws: a call's
// own arguments are read in no fixed order, the first bad argument must be the one reported, and
// conversions that run script code (which may free surfaces) run before the surface is checked.
float F(Args args, int i) {
    return Arg_GetFloat(args, i);
}
// Reads the colour as a signed 32-bit number and keeps its bit pattern, so -1 becomes 0xFFFFFFFF.
uint32_t C(Args args, int i) {
    return static_cast<uint32_t>(Arg_GetInt32(args, i));
}

// Whether the surface exists; else the error.
bool SurfaceExists(int id) {
    // The caller must skip its drawing on false, as the error has been raised by then.
    if (GR_Surface_Exists(id)) return true;
    Code_RaiseErrorText("Trying to use non-existing surface.");
    return false;
}

void F_Draw(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int id = Arg_GetInt32(args, 0);
    // Declarators in one declaration are initialised left to right, so x is converted before y.
    // Moving these reads into the call's argument list would lose that order.
    const float x = F(args, 1), y = F(args, 2);
    if (SurfaceExists(id)) GR_Surface_Draw(id, x, y);
}
void F_DrawExt(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int id = Arg_GetInt32(args, 0);
    const float x = F(args, 1), y = F(args, 2), xscale = F(args, 3), yscale = F(args, 4), angle = F(args, 5);
    const uint32_t colour = C(args, 6);
    const float alpha = F(args, 7);
    if (SurfaceExists(id)) GR_Surface_DrawExt(id, x, y, xscale, yscale, angle, colour, alpha);
}
void F_DrawStretched(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int id = Arg_GetInt32(args, 0);
    const float x = F(args, 1), y = F(args, 2), w = F(args, 3), h = F(args, 4);
    // The draw alpha is fetched after the conversions, so a change made by script code they ran is
    // already in effect.
    if (SurfaceExists(id)) GR_Surface_DrawStretched(id, x, y, w, h, kWhite, GR_Draw_GetAlpha());
}
void F_DrawStretchedExt(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int id = Arg_GetInt32(args, 0);
    const float x = F(args, 1), y = F(args, 2), w = F(args, 3), h = F(args, 4);
    const uint32_t colour = C(args, 5);
    const float alpha = F(args, 6);
    if (SurfaceExists(id)) GR_Surface_DrawStretched(id, x, y, w, h, colour, alpha);
}
void F_DrawPart(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int id = Arg_GetInt32(args, 0);
    const float left = F(args, 1), top = F(args, 2), w = F(args, 3), h = F(args, 4), x = F(args, 5),
                y = F(args, 6);
    // The plain part form is the extended one with scale 1 by 1, white and the draw alpha.
    if (SurfaceExists(id)) GR_Surface_DrawPart(id, left, top, w, h, x, y, 1, 1, kWhite, GR_Draw_GetAlpha());
}
void F_DrawPartExt(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int id = Arg_GetInt32(args, 0);
    const float left = F(args, 1), top = F(args, 2), w = F(args, 3), h = F(args, 4), x = F(args, 5),
                y = F(args, 6), xscale = F(args, 7), yscale = F(args, 8);
    const uint32_t colour = C(args, 9);
    const float alpha = F(args, 10);
    if (SurfaceExists(id)) GR_Surface_DrawPart(id, left, top, w, h, x, y, xscale, yscale, colour, alpha);
}
void F_DrawGeneral(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int id = Arg_GetInt32(args, 0);
    const float left = F(args, 1), top = F(args, 2), w = F(args, 3), h = F(args, 4), x = F(args, 5),
                y = F(args, 6), xscale = F(args, 7), yscale = F(args, 8), angle = F(args, 9);
    // The four colours are handed on in the order the script gave them, arguments 10 to 13, with
    // the single alpha behind them at 14.
    const uint32_t colour1 = C(args, 10), colour2 = C(args, 11), colour3 = C(args, 12), colour4 = C(args, 13);
    const float alpha = F(args, 14);
    if (SurfaceExists(id))
        GR_Surface_DrawGeneral(id, left, top, w, h, x, y, xscale, yscale, angle, colour1, colour2, colour3, colour4,
                               alpha);
}

// Common end of both tiled forms. The arguments must already be converted, because the surface
// check and the room lookup rely on no script code running after them.
void DrawTiled(int id, float x, float y, float xscale, float yscale, uint32_t colour, float alpha) {
    const bool exists = SurfaceExists(id);
    const CRoom* room = Run_GetCurrentRoom();
    // A missing surface has raised its error by now, whether or not there is a room; a missing
    // room alone ends the call silently.
    if (!exists || room == nullptr) return;
    // The room's size goes in as floats, next to the 0, 0 before it, so the extent follows
    // whichever room is current at the time of the call.
    GR_Surface_DrawTiled(id, x, y, xscale, yscale, true, true, 0, 0, static_cast<float>(room->width),
                         static_cast<float>(room->height), colour, alpha);
}
void F_DrawTiled(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int id = Arg_GetInt32(args, 0);
    const float x = F(args, 1), y = F(args, 2);
    DrawTiled(id, x, y, 1, 1, kWhite, GR_Draw_GetAlpha());
}
void F_DrawTiledExt(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int id = Arg_GetInt32(args, 0);
    const float x = F(args, 1), y = F(args, 2), xscale = F(args, 3), yscale = F(args, 4);
    const uint32_t colour = C(args, 5);
    const float alpha = F(args, 6);
    DrawTiled(id, x, y, xscale, yscale, colour, alpha);
}

} // namespace

// Each count is the highest argument index the function reads plus one: F_DrawGeneral reads up to
// args[14], hence 15. The functions don't check the count themselves, so both must change
// together.
void DrawSurface_InitFunctions() {
    Function_Add("draw_surface", F_Draw, 3);
    Function_Add("draw_surface_ext", F_DrawExt, 8);
    Function_Add("draw_surface_stretched", F_DrawStretched, 5);
    Function_Add("draw_surface_stretched_ext", F_DrawStretchedExt, 7);
    Function_Add("draw_surface_part", F_DrawPart, 7);
    Function_Add("draw_surface_part_ext", F_DrawPartExt, 11);
    Function_Add("draw_surface_general", F_DrawGeneral, 15);
    Function_Add("draw_surface_tiled", F_DrawTiled, 3);
    Function_Add("draw_surface_tiled_ext", F_DrawTiledExt, 7);
}
