// The text built-ins: the text state, measuring, and the draw_text family. Texts are taken as strings
// (numbers and other kinds turned into text); separations and widths as whole numbers, -1 for none.
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/builtin_block.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"
#include "sprite/builtins/font_builtins.h"
#include "sprite/font/text.h"

namespace {

using Args = RValue*;

uint32_t Colour(const RValue* args, int index) {
    return static_cast<uint32_t>(Arg_GetInt32(args, index)) & 0xFFFFFF;
}

void F_DrawSetFont(RValue*, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    GR_Text_SetFont(Arg_GetInt32(args, 0));
}
void F_DrawGetFont(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args) {
    RValue_ReplaceWithReal(result, GR_Text_GetFont());
}
void F_DrawSetHAlign(RValue*, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    GR_Text_SetHAlign(Arg_GetInt32(args, 0));
}
void F_DrawGetHAlign(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args) {
    RValue_ReplaceWithReal(result, GR_Text_GetHAlign());
}
void F_DrawSetVAlign(RValue*, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    GR_Text_SetVAlign(Arg_GetInt32(args, 0));
}
void F_DrawGetVAlign(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args) {
    RValue_ReplaceWithReal(result, GR_Text_GetVAlign());
}

template <bool Height, bool Ext>
void F_StringMeasure(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    const char* text = Arg_GetString(args, 0);
    const int32_t separation = Ext ? Arg_GetInt32(args, 1) : -1, width = Ext ? Arg_GetInt32(args, 2) : -1;
    RValue_ReplaceWithReal(result, Height ? GR_Text_StringHeight(text, separation, width)
                                          : GR_Text_StringWidth(text, separation, width));
}

// The draw_text family reads its arguments first to last into locals before drawing: a call's own
// arguments are read in no fixed order, and the first bad argument must be the one reported.

// The position, text, and the separation and width of the ext forms (-1 for the others).
struct TextArgs {
    float x, y;
    const char* text;
    int32_t separation, width;
};
TextArgs ReadText(const RValue* args, bool ext) {
    TextArgs read{};
    read.x = Arg_GetFloat(args, 0);
    read.y = Arg_GetFloat(args, 1);
    read.text = Arg_GetString(args, 2);
    read.separation = ext ? Arg_GetInt32(args, 3) : -1;
    read.width = ext ? Arg_GetInt32(args, 4) : -1;
    return read;
}

// draw_text and draw_text_ext: (x, y, text) and (x, y, text, separation, width).
template <bool Ext> void F_DrawText(RValue*, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    const TextArgs t = ReadText(args, Ext);
    GR_Text_Draw(t.x, t.y, t.text, t.separation, t.width);
}

// The transformed forms: scales and angle after the text (and the separation and width of the ext form).
template <bool Ext> void F_DrawTextTransformed(RValue*, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    const int at = Ext ? 5 : 3;
    const TextArgs t = ReadText(args, Ext);
    const float xscale = Arg_GetFloat(args, at), yscale = Arg_GetFloat(args, at + 1),
                angle = Arg_GetFloat(args, at + 2);
    GR_Text_DrawTransformed(t.x, t.y, t.text, t.separation, t.width, xscale, yscale, angle);
}

// The colour forms: four colours and an alpha after the other arguments.
template <bool Ext> void F_DrawTextColour(RValue*, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    const int at = Ext ? 5 : 3;
    const TextArgs t = ReadText(args, Ext);
    const uint32_t colour1 = Colour(args, at), colour2 = Colour(args, at + 1), colour3 = Colour(args, at + 2),
                   colour4 = Colour(args, at + 3);
    const float alpha = Arg_GetFloat(args, at + 4);
    GR_Text_DrawColor(t.x, t.y, t.text, t.separation, t.width, colour1, colour2, colour3, colour4, alpha);
}

template <bool Ext>
void F_DrawTextTransformedColour(RValue*, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    const int at = Ext ? 5 : 3;
    const TextArgs t = ReadText(args, Ext);
    const float xscale = Arg_GetFloat(args, at), yscale = Arg_GetFloat(args, at + 1),
                angle = Arg_GetFloat(args, at + 2);
    const uint32_t colour1 = Colour(args, at + 3), colour2 = Colour(args, at + 4), colour3 = Colour(args, at + 5),
                   colour4 = Colour(args, at + 6);
    const float alpha = Arg_GetFloat(args, at + 7);
    GR_Text_DrawTransformedColor(t.x, t.y, t.text, t.separation, t.width, xscale, yscale, angle, colour1, colour2,
                                 colour3, colour4, alpha);
}

} // namespace

void Text_InitFunctions() {
    Function_Add("draw_get_font", F_DrawGetFont, 0);
    Function_Add("draw_set_font", F_DrawSetFont, 1);
    Function_Add("draw_get_halign", F_DrawGetHAlign, 0);
    Function_Add("draw_set_halign", F_DrawSetHAlign, 1);
    Function_Add("draw_get_valign", F_DrawGetVAlign, 0);
    Function_Add("draw_set_valign", F_DrawSetVAlign, 1);
    Function_Add("string_width", F_StringMeasure<false, false>, 1);
    Function_Add("string_height", F_StringMeasure<true, false>, 1);
    Function_Add("string_width_ext", F_StringMeasure<false, true>, 3);
    Function_Add("string_height_ext", F_StringMeasure<true, true>, 3);
    Function_Add("draw_text", F_DrawText<false>, 3);
    Function_Add("draw_text_ext", F_DrawText<true>, 5);
    Function_Add("draw_text_transformed", F_DrawTextTransformed<false>, 6);
    Function_Add("draw_text_ext_transformed", F_DrawTextTransformed<true>, 8);
    Function_AddTwins("draw_text_color", "draw_text_colour", F_DrawTextColour<false>, 8);
    Function_AddTwins("draw_text_transformed_color", "draw_text_transformed_colour",
                      F_DrawTextTransformedColour<false>, 11);
    Function_AddTwins("draw_text_ext_color", "draw_text_ext_colour", F_DrawTextColour<true>, 10);
    Function_AddTwins("draw_text_ext_transformed_color", "draw_text_ext_transformed_colour",
                      F_DrawTextTransformedColour<true>, 13);
}
