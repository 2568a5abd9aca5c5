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

float F(Args args, int i) {
    return Arg_GetFloat(args, i);
}
uint32_t C(Args args, int i) {
    return static_cast<uint32_t>(Arg_GetInt32(args, i));
}

// The surface of the first argument, or the error and -1.
int SurfaceArg(Args args) {
    const int id = Arg_GetInt32(args, 0);
    if (GR_Surface_Exists(id)) return id;
    Code_RaiseErrorText("Trying to use non-existing surface.");
    return -1;
}

void F_Draw(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int id = SurfaceArg(args);
    if (id >= 0) GR_Surface_Draw(id, F(args, 1), F(args, 2));
}
void F_DrawExt(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int id = SurfaceArg(args);
    if (id >= 0)
        GR_Surface_DrawExt(id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6),
                           F(args, 7));
}
void F_DrawStretched(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int id = SurfaceArg(args);
    if (id >= 0)
        GR_Surface_DrawStretched(id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), kWhite,
                                 GR_Draw_GetAlpha());
}
void F_DrawStretchedExt(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int id = SurfaceArg(args);
    if (id >= 0)
        GR_Surface_DrawStretched(id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5), F(args, 6));
}
void F_DrawPart(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int id = SurfaceArg(args);
    if (id >= 0)
        GR_Surface_DrawPart(id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), 1, 1,
                            kWhite, GR_Draw_GetAlpha());
}
void F_DrawPartExt(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int id = SurfaceArg(args);
    if (id >= 0)
        GR_Surface_DrawPart(id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                            F(args, 7), F(args, 8), C(args, 9), F(args, 10));
}
void F_DrawGeneral(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int id = SurfaceArg(args);
    if (id >= 0)
        GR_Surface_DrawGeneral(id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                               F(args, 7), F(args, 8), F(args, 9), C(args, 10), C(args, 11), C(args, 12),
                               C(args, 13), F(args, 14));
}

void DrawTiled(Args args, float xscale, float yscale, uint32_t colour, float alpha) {
    const int id = SurfaceArg(args);
    const CRoom* room = Run_GetCurrentRoom();
    if (id < 0 || room == nullptr) return;
    GR_Surface_DrawTiled(id, F(args, 1), F(args, 2), xscale, yscale, true, true, 0, 0,
                         static_cast<float>(room->width), static_cast<float>(room->height), colour, alpha);
}
void F_DrawTiled(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    DrawTiled(args, 1, 1, kWhite, GR_Draw_GetAlpha());
}
void F_DrawTiledExt(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    DrawTiled(args, F(args, 3), F(args, 4), C(args, 5), F(args, 6));
}

} // namespace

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
