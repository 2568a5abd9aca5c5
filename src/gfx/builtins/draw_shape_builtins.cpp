/*
 * Connects the drawing names of the script to the GR_ routines. Each call brings an array of
 * arguments; a body converts them with the short helpers and hands plain numbers, colours and
 * flags to one drawing routine. No drawing state is kept here between calls.
 * DrawShape_InitFunctions puts the bodies in the function registry under their script names.
 */
#include "gfx/builtins/draw_builtins.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/primitives.h"
#include "gfx/draw/user_primitive.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/builtin_block.h"

namespace {

using Args = const RValue*;

// The arguments are read first to last into locals before the routine is called: a call's own
// arguments are read in no fixed order, and the first bad argument must be the one reported (and
// conversions that run script code must run in the order the script wrote them).
float F(Args args, int i) {
    return Arg_GetFloat(args, i);
}
// A colour is read as a signed integer and keeps its bits in the cast, so -1 arrives as
// 0xFFFFFFFF.
uint32_t C(Args args, int i) {
    return static_cast<uint32_t>(Arg_GetInt32(args, i));
}
bool B(Args args, int i) {
    return Arg_GetBool(args, i);
}
// The flags that count as set when the number is above 0.
bool Positive(Args args, int i) {
    // 0.1 sets the flag; 0 and -1 do not. Arg_GetBool has a rule of its own, so changing a body
    // from one helper to the other can change what existing scripts draw.
    return Arg_GetFloat(args, i) > 0.0f;
}

// Two corners, read in order.
struct Corners {
    // The corners stay as the script gave them: nothing here sorts them, so x1 may be greater than
    // x2.
    float x1, y1, x2, y2;
};
// Uses up arguments 0 to 3, so a body that starts with it goes on at index 4.
Corners ReadCorners(Args args) {
    Corners corners{};
    corners.x1 = F(args, 0);
    corners.y1 = F(args, 1);
    corners.x2 = F(args, 2);
    corners.y2 = F(args, 3);
    return corners;
}

// The result parameter has no name, so a body made with this macro cannot set a return value. The
// argument count is unnamed too, which is why the bodies index args without testing it.
#define HC_DRAW(name) void name(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args)

HC_DRAW(F_Point) {
    // Variables declared in one statement are initialised from left to right, so this keeps the
    // reading order that a call's arguments would not.
    const float x = F(args, 0), y = F(args, 1);
    GR_Draw_Point(x, y);
}
HC_DRAW(F_PointColour) {
    const float x = F(args, 0), y = F(args, 1);
    const uint32_t colour = C(args, 2);
    GR_Draw_PointColour(x, y, colour);
}
HC_DRAW(F_Line) {
    const Corners c = ReadCorners(args);
    GR_Draw_Line(c.x1, c.y1, c.x2, c.y2);
}
HC_DRAW(F_LineColour) {
    const Corners c = ReadCorners(args);
    const uint32_t colour1 = C(args, 4), colour2 = C(args, 5);
    GR_Draw_LineColour(c.x1, c.y1, c.x2, c.y2, colour1, colour2);
}
HC_DRAW(F_LineWidth) {
    const Corners c = ReadCorners(args);
    const float width = F(args, 4);
    GR_Draw_LineWidth(c.x1, c.y1, c.x2, c.y2, width);
}
HC_DRAW(F_LineWidthColour) {
    const Corners c = ReadCorners(args);
    // The width sits before the colours, so they are at 5 and 6 here but at 4 and 5 in
    // F_LineColour.
    const float width = F(args, 4);
    const uint32_t colour1 = C(args, 5), colour2 = C(args, 6);
    GR_Draw_LineWidthColour(c.x1, c.y1, c.x2, c.y2, width, colour1, colour2);
}
HC_DRAW(F_Rectangle) {
    const Corners c = ReadCorners(args);
    const bool outline = B(args, 4);
    GR_Draw_Rectangle(c.x1, c.y1, c.x2, c.y2, outline);
}
HC_DRAW(F_RectangleColour) {
    const Corners c = ReadCorners(args);
    // The four colours are passed on in the script's order, and they push the outline flag from
    // index 4 to 8.
    const uint32_t colour1 = C(args, 4), colour2 = C(args, 5), colour3 = C(args, 6), colour4 = C(args, 7);
    const bool outline = B(args, 8);
    GR_Draw_RectangleColour(c.x1, c.y1, c.x2, c.y2, colour1, colour2, colour3, colour4, outline);
}
HC_DRAW(F_RoundRect) {
    const Corners c = ReadCorners(args);
    const bool outline = B(args, 4);
    // This form has no radius arguments, so both corner radii are fixed at 10; F_RoundRectExt
    // takes them from the script.
    GR_Draw_RoundRect(c.x1, c.y1, c.x2, c.y2, 10, 10, outline);
}
HC_DRAW(F_RoundRectExt) {
    const Corners c = ReadCorners(args);
    const float xradius = F(args, 4), yradius = F(args, 5);
    // The outline is tested with Positive here but with B in F_RoundRectColourExt, so the plain
    // and colour forms need not agree on every number.
    const bool outline = Positive(args, 6);
    GR_Draw_RoundRect(c.x1, c.y1, c.x2, c.y2, xradius, yradius, outline);
}
HC_DRAW(F_RoundRectColour) {
    const Corners c = ReadCorners(args);
    const uint32_t centre = C(args, 4), edge = C(args, 5);
    const bool outline = B(args, 6);
    // The same fixed radii as in F_RoundRect, so the two forms draw the same shape.
    GR_Draw_RoundRectColour(c.x1, c.y1, c.x2, c.y2, 10, 10, centre, edge, outline);
}
HC_DRAW(F_RoundRectColourExt) {
    const Corners c = ReadCorners(args);
    const float xradius = F(args, 4), yradius = F(args, 5);
    const uint32_t centre = C(args, 6), edge = C(args, 7);
    const bool outline = B(args, 8);
    GR_Draw_RoundRectColour(c.x1, c.y1, c.x2, c.y2, xradius, yradius, centre, edge, outline);
}
HC_DRAW(F_Triangle) {
    const Corners c = ReadCorners(args);
    const float x3 = F(args, 4), y3 = F(args, 5);
    // Tested with Positive, while F_TriangleColour uses B.
    const bool outline = Positive(args, 6);
    GR_Draw_Triangle(c.x1, c.y1, c.x2, c.y2, x3, y3, outline);
}
HC_DRAW(F_TriangleColour) {
    const Corners c = ReadCorners(args);
    const float x3 = F(args, 4), y3 = F(args, 5);
    const uint32_t colour1 = C(args, 6), colour2 = C(args, 7), colour3 = C(args, 8);
    const bool outline = B(args, 9);
    GR_Draw_TriangleColour(c.x1, c.y1, c.x2, c.y2, x3, y3, colour1, colour2, colour3, outline);
}
HC_DRAW(F_Circle) {
    // A circle is a point and a radius, not two corners, so its flag is at index 3 and its colours
    // start there in the colour form.
    const float x = F(args, 0), y = F(args, 1), r = F(args, 2);
    const bool outline = B(args, 3);
    GR_Draw_Circle(x, y, r, outline);
}
HC_DRAW(F_CircleColour) {
    const float x = F(args, 0), y = F(args, 1), r = F(args, 2);
    const uint32_t centre = C(args, 3), edge = C(args, 4);
    const bool outline = B(args, 5);
    GR_Draw_CircleColour(x, y, r, centre, edge, outline);
}
HC_DRAW(F_Ellipse) {
    const Corners c = ReadCorners(args);
    const bool outline = B(args, 4);
    GR_Draw_Ellipse(c.x1, c.y1, c.x2, c.y2, outline);
}
HC_DRAW(F_EllipseColour) {
    const Corners c = ReadCorners(args);
    const uint32_t centre = C(args, 4), edge = C(args, 5);
    const bool outline = B(args, 6);
    // No alpha comes from the script: the two colours and the outline flag are all that follow the
    // corners.
    GR_Draw_EllipseColourAlpha(c.x1, c.y1, c.x2, c.y2, centre, edge, outline);
}
HC_DRAW(F_Arrow) {
    const Corners c = ReadCorners(args);
    const float size = F(args, 4);
    GR_Draw_Arrow(c.x1, c.y1, c.x2, c.y2, size);
}
HC_DRAW(F_Button) {
    const Corners c = ReadCorners(args);
    const bool up = B(args, 4);
    GR_Draw_Button(c.x1, c.y1, c.x2, c.y2, up);
}
HC_DRAW(F_Healthbar) {
    const Corners c = ReadCorners(args);
    const float amount = F(args, 4);
    const uint32_t back = C(args, 5), lowest = C(args, 6), highest = C(args, 7);
    const int32_t direction = Arg_GetInt32(args, 8);
    const bool showBack = B(args, 9), showBorder = B(args, 10);
    // The script gives only the two end colours. The middle one is their even blend, so red and
    // green ends give a mix with about half of each. The merge may stand inside the call because
    // it works on locals that have already been read.
    GR_Draw_Healthbar(c.x1, c.y1, c.x2, c.y2, amount, back, lowest, Colour_Merge(lowest, highest, 0.5f), highest,
                      direction, showBack, showBorder);
}
HC_DRAW(F_Clear) {
    // Fills the top byte so that the clear is opaque: 0x0000FF becomes 0xFF0000FF. With a single
    // argument there is no reading order to protect, so it is read inside the call.
    GR_Clear(C(args, 0) | 0xFF000000u);
}
HC_DRAW(F_ClearAlpha) {
    // The colour goes on without the opaque top byte that F_Clear adds, because the alpha is an
    // argument of its own.
    const uint32_t colour = C(args, 0);
    const float alpha = F(args, 1);
    GR_ClearAlpha(colour, alpha);
}
HC_DRAW(F_PrimitiveBegin) {
    // -1 takes the place of the texture when the script names none. Vertices are then added one
    // call at a time until draw_primitive_end.
    GR_Draw_PrimitiveBegin(Arg_GetInt32(args, 0), -1);
}
HC_DRAW(F_PrimitiveBeginTexture) {
    const int32_t kind = Arg_GetInt32(args, 0);
    // Read as a pointer or an integer and held in 64 bits; a 32-bit read would cut a pointer
    // short.
    const int64_t texture = Arg_GetPtrOrInt(args, 1);
    GR_Draw_PrimitiveBegin(kind, texture);
}
HC_DRAW(F_PrimitiveEnd) {
    (void)args;
    GR_Draw_PrimitiveEnd();
}
HC_DRAW(F_Vertex) {
    const float x = F(args, 0), y = F(args, 1);
    // Only the position is passed, so the colour and alpha of this vertex are left to the routine.
    GR_Draw_Vertex(x, y);
}
HC_DRAW(F_VertexColour) {
    const float x = F(args, 0), y = F(args, 1);
    const uint32_t colour = C(args, 2);
    const float alpha = F(args, 3);
    GR_Draw_VertexColour(x, y, colour, alpha);
}
HC_DRAW(F_VertexTexture) {
    // Arguments 2 and 3 are texture coordinates here but colour and alpha in F_VertexColour. The
    // combined form below keeps the coordinates at 2 and 3 and moves colour and alpha to 4 and 5.
    const float x = F(args, 0), y = F(args, 1), u = F(args, 2), v = F(args, 3);
    GR_Draw_VertexTexture(x, y, u, v);
}
HC_DRAW(F_VertexTextureColour) {
    const float x = F(args, 0), y = F(args, 1), u = F(args, 2), v = F(args, 3);
    const uint32_t colour = C(args, 4);
    const float alpha = F(args, 5);
    GR_Draw_VertexTextureColour(x, y, u, v, colour, alpha);
}

#undef HC_DRAW

} // namespace

// The last number is the argument count, one more than the highest index the body reads:
// F_Healthbar reads up to 10 and registers 11. A body that gains an argument needs its count
// raised here as well.
void DrawShape_InitFunctions() {
    Function_Add("draw_clear", F_Clear, 1);
    Function_Add("draw_clear_alpha", F_ClearAlpha, 2);
    Function_Add("draw_point", F_Point, 2);
    Function_Add("draw_line", F_Line, 4);
    Function_Add("draw_line_width", F_LineWidth, 5);
    Function_Add("draw_rectangle", F_Rectangle, 5);
    Function_Add("draw_roundrect", F_RoundRect, 5);
    Function_Add("draw_roundrect_ext", F_RoundRectExt, 7);
    Function_Add("draw_triangle", F_Triangle, 7);
    Function_Add("draw_circle", F_Circle, 4);
    Function_Add("draw_ellipse", F_Ellipse, 5);
    Function_Add("draw_arrow", F_Arrow, 5);
    Function_Add("draw_button", F_Button, 5);
    Function_Add("draw_healthbar", F_Healthbar, 11);
    // The colour forms go in as twins, so both spellings reach the same body and cannot drift
    // apart.
    Function_AddTwins("draw_point_color", "draw_point_colour", F_PointColour, 3);
    Function_AddTwins("draw_line_color", "draw_line_colour", F_LineColour, 6);
    Function_AddTwins("draw_line_width_color", "draw_line_width_colour", F_LineWidthColour, 7);
    Function_AddTwins("draw_rectangle_color", "draw_rectangle_colour", F_RectangleColour, 9);
    Function_AddTwins("draw_roundrect_color", "draw_roundrect_colour", F_RoundRectColour, 7);
    Function_AddTwins("draw_roundrect_color_ext", "draw_roundrect_colour_ext", F_RoundRectColourExt, 9);
    Function_AddTwins("draw_triangle_color", "draw_triangle_colour", F_TriangleColour, 10);
    Function_AddTwins("draw_circle_color", "draw_circle_colour", F_CircleColour, 6);
    Function_AddTwins("draw_ellipse_color", "draw_ellipse_colour", F_EllipseColour, 7);
    Function_Add("draw_primitive_begin", F_PrimitiveBegin, 1);
    Function_Add("draw_primitive_begin_texture", F_PrimitiveBeginTexture, 2);
    Function_Add("draw_primitive_end", F_PrimitiveEnd, 0);
    Function_Add("draw_vertex", F_Vertex, 2);
    Function_AddTwins("draw_vertex_color", "draw_vertex_colour", F_VertexColour, 4);
    Function_Add("draw_vertex_texture", F_VertexTexture, 4);
    Function_AddTwins("draw_vertex_texture_color", "draw_vertex_texture_colour", F_VertexTextureColour, 6);
}
