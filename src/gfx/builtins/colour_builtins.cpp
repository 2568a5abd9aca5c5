/*
 * Packs, splits and blends colours for scripts, where a colour is one number with red in the low
 * byte, green in the next and blue above. The bodies read their arguments by index and leave a
 * real in result; hue, saturation and value go through ColourHSV. Colour_InitFunctions ties the
 * bodies to their script names.
 */
#include "gfx/builtins/draw_builtins.h"
#include "gfx/draw/colour_hsv.h"
#include "gfx/draw/primitives.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/builtin_block.h"
#include "runtime/values/rvalue.h"

namespace {

// The cast keeps the bits of a negative number: -1 becomes 0xFFFFFFFF, whose three channels each
// read 255.
uint32_t ColourArg(const RValue* args, int index) {
    return static_cast<uint32_t>(Arg_GetInt32(args, index));
}

// Red, green and blue as whole numbers, unclamped: 300 red runs over into green.
void F_MakeRGB(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // 64 bits keep the sum from overflowing, as blue x 65536 leaves the signed 32-bit range from
    // 32768 on.
    const int64_t red = Arg_GetInt32(args, 0), green = Arg_GetInt32(args, 1), blue = Arg_GetInt32(args, 2);
    RValue_ReplaceWithReal(result, static_cast<double>(red + green * 256 + blue * 65536));
}
// The arguments are read first to last into locals: a call's own arguments are read in no fixed order.
void F_MakeHSV(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const float hue = Arg_GetFloat(args, 0), saturation = Arg_GetFloat(args, 1), value = Arg_GetFloat(args, 2);
    RValue_ReplaceWithReal(result, ColourHSV(hue, saturation, value).ToColour());
}
void F_Merge(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const uint32_t colour1 = ColourArg(args, 0), colour2 = ColourArg(args, 1);
    const float amount = Arg_GetFloat(args, 2);
    RValue_ReplaceWithReal(result, Colour_Merge(colour1, colour2, amount));
}

// Shift picks the byte: for 0x102030, a shift of 8 leaves 0x1020 and the mask gives 0x20, or 32.
template <int Shift> void F_Channel(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, (ColourArg(args, 0) >> Shift) & 0xFF);
}
// Part names the ColourHSV field to return, so one body serves three built-ins.
template <float ColourHSV::*Part>
void F_HSV(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, ColourHSV::FromColour(ColourArg(args, 0)).*Part);
}

} // namespace

void Colour_InitFunctions() {
    Function_AddTwins("make_color_rgb", "make_colour_rgb", F_MakeRGB, 3);
    Function_AddTwins("make_color_hsv", "make_colour_hsv", F_MakeHSV, 3);
    Function_AddTwins("color_get_red", "colour_get_red", F_Channel<0>, 1);
    Function_AddTwins("color_get_green", "colour_get_green", F_Channel<8>, 1);
    Function_AddTwins("color_get_blue", "colour_get_blue", F_Channel<16>, 1);
    Function_AddTwins("color_get_hue", "colour_get_hue", F_HSV<&ColourHSV::hue>, 1);
    Function_AddTwins("color_get_saturation", "colour_get_saturation", F_HSV<&ColourHSV::saturation>, 1);
    Function_AddTwins("color_get_value", "colour_get_value", F_HSV<&ColourHSV::value>, 1);
    Function_AddTwins("merge_color", "merge_colour", F_Merge, 3);
}
