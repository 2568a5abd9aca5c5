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

// draw_text and draw_text_ext: (x, y, text) and (x, y, text, separation, width).
template <bool Ext> void F_DrawText(RValue*, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    GR_Text_Draw(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetString(args, 2),
                 Ext ? Arg_GetInt32(args, 3) : -1, Ext ? Arg_GetInt32(args, 4) : -1);
}

// The transformed forms: scales and angle after the text (and the separation and width of the ext form).
template <bool Ext> void F_DrawTextTransformed(RValue*, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    const int at = Ext ? 5 : 3;
    GR_Text_DrawTransformed(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetString(args, 2),
                            Ext ? Arg_GetInt32(args, 3) : -1, Ext ? Arg_GetInt32(args, 4) : -1,
                            Arg_GetFloat(args, at), Arg_GetFloat(args, at + 1), Arg_GetFloat(args, at + 2));
}

// The colour forms: four colours and an alpha after the other arguments.
template <bool Ext> void F_DrawTextColour(RValue*, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    const int at = Ext ? 5 : 3;
    GR_Text_DrawColor(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetString(args, 2),
                      Ext ? Arg_GetInt32(args, 3) : -1, Ext ? Arg_GetInt32(args, 4) : -1, Colour(args, at),
                      Colour(args, at + 1), Colour(args, at + 2), Colour(args, at + 3),
                      Arg_GetFloat(args, at + 4));
}

template <bool Ext>
void F_DrawTextTransformedColour(RValue*, QXObjectBase*, QXObjectBase*, int32_t, Args args) {
    const int at = Ext ? 5 : 3;
    GR_Text_DrawTransformedColor(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetString(args, 2),
                                 Ext ? Arg_GetInt32(args, 3) : -1, Ext ? Arg_GetInt32(args, 4) : -1,
                                 Arg_GetFloat(args, at), Arg_GetFloat(args, at + 1),
                                 Arg_GetFloat(args, at + 2), Colour(args, at + 3), Colour(args, at + 4),
                                 Colour(args, at + 5), Colour(args, at + 6), Arg_GetFloat(args, at + 7));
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
