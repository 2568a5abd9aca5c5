/*
 * Gives scripts access to the drawing state: a setter converts its script argument with an Arg_
 * reader and stores it through GR_Draw_* or directly in a g_ switch, and a getter puts the current
 * value into the result as a number. The setters leave their result alone. The functions keep no
 * state of their own, so what one call stores, later calls and the drawing code find in those
 * shared places. DrawState_InitFunctions ties the script names to the functions.
 */
#include "gfx/builtins/draw_builtins.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/draw_switches.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"

#include <algorithm>

namespace {

void F_SetColour(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    GR_Draw_SetColour(static_cast<uint32_t>(Arg_GetInt32(args, 0)));
}
void F_GetColour(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // The mask keeps the low 24 bits, so a top byte in the stored colour does not reach the
    // script: 0xFF0000FF comes back as 255.
    RValue_ReplaceWithReal(result, GR_Draw_GetColour() & 0xFFFFFF);
}
void F_SetAlpha(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    GR_Draw_SetAlpha(Arg_GetFloat(args, 0));
}
void F_GetAlpha(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_ReplaceWithReal(result, GR_Draw_GetAlpha());
}
void F_SetCirclePrecision(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    GR_Draw_SetCirclePrecision(Arg_GetInt32(args, 0));
}
void F_GetCirclePrecision(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_ReplaceWithReal(result, GR_Draw_GetCirclePrecision());
}
void F_EnableCornerId(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    GR_Draw_SetCornerIds(Arg_GetBool(args, 0));
}
void F_EnableDrawEvent(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    g_DrawEventsEnabled = Arg_GetBool(args, 0);
}
void F_EnableSwfAa(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    g_SwfAntialias = Arg_GetBool(args, 0);
}
void F_SetSwfAaLevel(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const float level = Arg_GetFloat(args, 0);
    // Testing level > 0 before calling std::min is what catches NaN, since that comparison is then
    // false. The stored level stays within 0..1: 2.5 becomes 1, -3 becomes 0 and 0.4 is kept.
    g_SwfAntialiasLevel = level > 0.0f ? std::min(level, 1.0f) : 0.0f; // NaN gives 0
}
void F_GetSwfAaLevel(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_ReplaceWithReal(result, g_SwfAntialiasLevel);
}
void F_EnableSkeletonBlendModes(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    g_SkeletonBlendModes = Arg_GetBool(args, 0);
}
void F_GetSkeletonBlendModes(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_ReplaceWithReal(result, g_SkeletonBlendModes ? 1 : 0);
}

} // namespace

// The functions ignore the argument count they are passed, so the count registered here must cover
// the indices they read. Both spellings of colour share one function.
void DrawState_InitFunctions() {
    Function_Add("draw_enable_drawevent", F_EnableDrawEvent, 1);
    Function_Add("draw_set_color", F_SetColour, 1);
    Function_Add("draw_set_colour", F_SetColour, 1);
    Function_Add("draw_set_alpha", F_SetAlpha, 1);
    Function_Add("draw_get_color", F_GetColour, 0);
    Function_Add("draw_get_colour", F_GetColour, 0);
    Function_Add("draw_get_alpha", F_GetAlpha, 0);
    Function_Add("draw_get_circle_precision", F_GetCirclePrecision, 0);
    Function_Add("draw_set_circle_precision", F_SetCirclePrecision, 1);
    Function_Add("shader_enable_corner_id", F_EnableCornerId, 1);
    Function_Add("draw_enable_skeleton_blendmodes", F_EnableSkeletonBlendModes, 1);
    Function_Add("draw_get_enable_skeleton_blendmodes", F_GetSkeletonBlendModes, 0);
    Function_Add("draw_enable_swf_aa", F_EnableSwfAa, 1);
    Function_Add("draw_set_swf_aa_level", F_SetSwfAaLevel, 1);
    Function_Add("draw_get_swf_aa_level", F_GetSwfAaLevel, 0);
}
