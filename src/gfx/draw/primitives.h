// The engine's geometric primitives turned into vertices for the batcher: points, lines, wide lines,
// rectangles, rounded rectangles, triangles, circles and ellipses, arrows, buttons and health bars. Each
// asks the batcher once for all its vertices (two requests for an outlined rectangle and for an arrow)
// with the white texture, writes them in place and returns; z is the drawing depth. The untextured
// primitives add the primitive offset (1, 1) to their coordinates. Colours are 24-bit 0xBBGGRR unless a
// packed word is said; a colour "with alpha" takes the draw alpha byte. outline true draws the outline,
// false fills. Main thread only.
#pragma once

#include <cstdint>

void GR_Draw_Point(float x, float y);
void GR_Draw_PointColour(float x, float y, uint32_t colour);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
// Lines of a width, as a four-vertex fan; nothing for a line of length 0.
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1,
                             uint32_t colour2);
// Only the second corner takes the offset; the larger x and y each grow by 0.01 when whole, so (0, 0) to
// (10, 10) covers 0..11.01. An outline is a strip of five vertices and a second batch of four points at
// the corners.
void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, bool outline);
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float xradius, float yradius, bool outline);
void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float xradius, float yradius,
                             uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1,
                            uint32_t c2, uint32_t c3, bool outline);
void GR_Draw_Circle(float x, float y, float r, bool outline);
void GR_Draw_CircleColour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_EllipseColourAlpha(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge,
                                bool outline);
// The ellipse inside the box with packed colour words: an outline strip of precision + 1 vertices, or a
// list of precision triangles about the centre.
void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centreWord, uint32_t edgeWord,
                           bool outline);
// A line with a triangular head min(size, length) long and two thirds of that wide; nothing for a zero
// length.
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
// A bevelled button: light (white) upper-left and dark (grey) lower-right halves, swapped when not up,
// with a face 2 pixels in in the draw colour.
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up);
// A health bar: the back (and its black border) when showBack, then the bar shortened by amount (0..100,
// direction 0 from the left, 1 right, 2 top, 3 bottom) in the colour between min, mid and max, and its
// black border when showBorder.
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back,
                       uint32_t minColour, uint32_t midColour, uint32_t maxColour, int32_t direction,
                       bool showBack, bool showBorder);
// Per channel the low byte of rint(c1 x (1 - amount) + c2 x amount) in single precision (ties to even;
// the amount is not held to 0..1), 24-bit.
uint32_t Colour_Merge(uint32_t colour1, uint32_t colour2, float amount);
