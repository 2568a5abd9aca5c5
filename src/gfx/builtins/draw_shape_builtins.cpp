#include "gfx/builtins/draw_builtins.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/primitives.h"
#include "gfx/draw/user_primitive.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/builtin_block.h"

namespace {

using Args = const RValue*;

float F(Args args, int i) {
    return Arg_GetFloat(args, i);
}
uint32_t C(Args args, int i) {
    return static_cast<uint32_t>(Arg_GetInt32(args, i));
}
bool B(Args args, int i) {
    return Arg_GetBool(args, i);
}
// The flags that count as set when the number is above 0.
bool Positive(Args args, int i) {
    return Arg_GetFloat(args, i) > 0.0f;
}

#define HC_DRAW(name, ...)                                                                                   \
    void name(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {                                \
        __VA_ARGS__;                                                                                         \
    }

HC_DRAW(F_Point, GR_Draw_Point(F(args, 0), F(args, 1)))
HC_DRAW(F_PointColour, GR_Draw_PointColour(F(args, 0), F(args, 1), C(args, 2)))
HC_DRAW(F_Line, GR_Draw_Line(F(args, 0), F(args, 1), F(args, 2), F(args, 3)))
HC_DRAW(F_LineColour,
        GR_Draw_LineColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), C(args, 5)))
HC_DRAW(F_LineWidth, GR_Draw_LineWidth(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)))
HC_DRAW(F_LineWidthColour, GR_Draw_LineWidthColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4),
                                                   C(args, 5), C(args, 6)))
HC_DRAW(F_Rectangle, GR_Draw_Rectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)))
HC_DRAW(F_RectangleColour, GR_Draw_RectangleColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4),
                                                   C(args, 5), C(args, 6), C(args, 7), B(args, 8)))
HC_DRAW(F_RoundRect, GR_Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10, 10, B(args, 4)))
HC_DRAW(F_RoundRectExt, GR_Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4),
                                          F(args, 5), Positive(args, 6)))
HC_DRAW(F_RoundRectColour, GR_Draw_RoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10, 10,
                                                   C(args, 4), C(args, 5), B(args, 6)))
HC_DRAW(F_RoundRectColourExt,
        GR_Draw_RoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                                C(args, 6), C(args, 7), B(args, 8)))
HC_DRAW(F_Triangle, GR_Draw_Triangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5),
                                     Positive(args, 6)))
HC_DRAW(F_TriangleColour, GR_Draw_TriangleColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4),
                                                 F(args, 5), C(args, 6), C(args, 7), C(args, 8), B(args, 9)))
HC_DRAW(F_Circle, GR_Draw_Circle(F(args, 0), F(args, 1), F(args, 2), B(args, 3)))
HC_DRAW(F_CircleColour,
        GR_Draw_CircleColour(F(args, 0), F(args, 1), F(args, 2), C(args, 3), C(args, 4), B(args, 5)))
HC_DRAW(F_Ellipse, GR_Draw_Ellipse(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)))
HC_DRAW(F_EllipseColour, GR_Draw_EllipseColourAlpha(F(args, 0), F(args, 1), F(args, 2), F(args, 3),
                                                    C(args, 4), C(args, 5), B(args, 6)))
HC_DRAW(F_Arrow, GR_Draw_Arrow(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)))
HC_DRAW(F_Button, GR_Draw_Button(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)))
HC_DRAW(F_Healthbar, GR_Draw_Healthbar(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5),
                                       C(args, 6), Colour_Merge(C(args, 6), C(args, 7), 0.5f), C(args, 7),
                                       Arg_GetInt32(args, 8), B(args, 9), B(args, 10)))
HC_DRAW(F_Clear, GR_Clear(C(args, 0) | 0xFF000000u))
HC_DRAW(F_ClearAlpha, GR_ClearAlpha(C(args, 0), F(args, 1)))
HC_DRAW(F_PrimitiveBegin, GR_Draw_PrimitiveBegin(Arg_GetInt32(args, 0), -1))
HC_DRAW(F_PrimitiveBeginTexture, GR_Draw_PrimitiveBegin(Arg_GetInt32(args, 0), Arg_GetPtrOrInt(args, 1)))
HC_DRAW(F_PrimitiveEnd, (void)args; GR_Draw_PrimitiveEnd())
HC_DRAW(F_Vertex, GR_Draw_Vertex(F(args, 0), F(args, 1)))
HC_DRAW(F_VertexColour, GR_Draw_VertexColour(F(args, 0), F(args, 1), C(args, 2), F(args, 3)))
HC_DRAW(F_VertexTexture, GR_Draw_VertexTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3)))
HC_DRAW(F_VertexTextureColour,
        GR_Draw_VertexTextureColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), F(args, 5)))

#undef HC_DRAW

} // namespace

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
