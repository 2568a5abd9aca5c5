/*
 * Shapes become vertices here, written straight into memory obtained from the batcher. The plain
 * calls pass the draw colour on to a fuller call or a local helper, which works out the corners
 * and writes them through Colours or Textured. Depth, alpha, draw colour and the circle tables are
 * shared state read during the call, so they must be set beforehand. When the batcher returns
 * null, that piece of the shape is dropped without a message. Buttons, arrows and health bars
 * reuse the simpler shapes, which add the offset themselves.
 */
#include "gfx/draw/primitives.h"

#include "gfx/draw/draw_state.h"
#include "gfx/draw/vertices.h"
#include "gfx/vertex/vertex_batch.h"

#include <cmath>
#include <utility>

namespace {

// Each path must add the offset once. A function that hands its coordinates to another one here
// leaves the offset to it.
constexpr float kOx = kPrimitiveOffsetX, kOy = kPrimitiveOffsetY;

// The 16 is the vertex size in bytes: x, y, z and a colour word of four bytes each. It must stay
// in step with ColourVertex, since the returned memory is written as an array of it.
ColourVertex* Colours(int type, int count) {
    return static_cast<ColourVertex*>(GR_Batch_AllocVertices(type, GR_Draw_WhiteDeviceTexture(), 16, count));
}

// The vertex here is 24 bytes: two texture coordinates, the colour word, then x, y and z. This
// order differs from ColourVertex, which matters for the brace initialisers below.
TexturedVertex* Textured(int type, int count) {
    return static_cast<TexturedVertex*>(
        GR_Batch_AllocVertices(type, GR_Draw_WhiteDeviceTexture(), 24, count));
}

// Uses the draw alpha of this moment, so a colour packed here does not follow a later change of
// g_DrawAlpha.
uint32_t WithAlpha(uint32_t colour) {
    return Colour_WithAlpha(colour, static_cast<uint32_t>(g_DrawAlpha));
}

// A 24-bit vertex whose texture coordinate is left as it is (the white texture samples white anywhere).
void Put(TexturedVertex* vertex, float x, float y, uint32_t colour) {
    vertex->colour = colour;
    vertex->x = x;
    vertex->y = y;
    vertex->z = g_DrawDepth;
}

// Negative whole numbers count too: -3 is whole, 10.5 is not. NaN is not whole, as it compares
// unequal to itself.
bool Whole(float value) {
    return value == std::floor(value);
}

// Moves both ends sideways by half the width along the line's perpendicular; the ends stay flat
// and are not lengthened. From (0, 0) to (10, 0) with width 4, k is 2, px is 2 and py is 0, so
// with the offset the corners are (1, 3), (11, 3), (11, -1) and (1, -1). The colour words are
// written as given, so callers pack the alpha first.
void WideLine(float x1, float y1, float x2, float y2, float width, uint32_t first, uint32_t second) {
    const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // Must come before the divisions below, which would give NaN corners, and before the request,
    // which would leave four vertices reserved but unwritten.
    if (length == 0.0f) return;
    const float X1 = x1 + kOx, Y1 = y1 + kOy, X2 = x2 + kOx, Y2 = y2 + kOy;
    const float k = width * 0.5f;
    const float px = (X2 - X1) * k / length, py = (Y2 - Y1) * k / length;
    ColourVertex* v = Colours(PR_TRIANGLEFAN, 4);
    if (v == nullptr) return;
    // The corners run round the quad, as a fan needs; swapping two of them would fold it over. The
    // first colour sits on both corners of the first end, so the colours blend along the length.
    v[0] = {X1 - py, Y1 + px, g_DrawDepth, first};
    v[1] = {X2 - py, Y2 + px, g_DrawDepth, second};
    v[2] = {X2 + py, Y2 - px, g_DrawDepth, second};
    v[3] = {X1 + py, Y1 - px, g_DrawDepth, first};
}

// The radii act as the full width and height of a corner's ellipse, so the arcs use half of them.
// With a width of 100 and xradius 20, dx is 50 - 10 = 40 and the arc adds 10, which reaches the
// side at 50 from the centre. A radius above the box size is cut to it; dx or dy is then 0 and the
// straight part vanishes.
void RoundRectGeometry(float x1, float y1, float x2, float y2, float xradius, float yradius, uint32_t centre,
                       uint32_t edge, bool outline) {
    x1 += kOx, y1 += kOy, x2 += kOx, y2 += kOy;
    const float width = std::fabs(x2 - x1), height = std::fabs(y2 - y1);
    const float rx = std::fmin(xradius, width), ry = std::fmin(yradius, height);
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const float dx = width / 2 - rx / 2, dy = height / 2 - ry / 2;
    const int precision = g_CirclePrecision;
    // One centre, precision + 4 arc points and one closing point. Each quarter writes both of its
    // end points, so four points are doubled: with precision 24 that is 4 x 7 = 28 arc points and
    // 30 vertices. The sum also holds when precision is not a multiple of 4, because each quarter
    // starts at the index where the one before ended.
    TexturedVertex* v = Textured(outline ? PR_LINESTRIP : PR_TRIANGLEFAN, precision + 6);
    if (v == nullptr) return;
    *v = {0.0f, 0.0f, centre, cx, cy, g_DrawDepth};
    int n = 1;
    // Moves each quarter's arc centre towards its own corner. The signs must match those of the
    // cosine and sine in that quarter.
    const float signX[4] = {1, -1, -1, 1}, signY[4] = {1, 1, -1, -1};
    // The index shared by two quarters is written once about each corner's centre; the step
    // between these two points is the straight side.
    for (int quarter = 0; quarter < 4; ++quarter)
        for (int i = quarter * precision / 4; i <= (quarter + 1) * precision / 4; ++i)
            v[n++] = {0.0f,
                      0.0f,
                      edge,
                      cx + signX[quarter] * dx + rx / 2 * g_CircleCos[i],
                      cy + signY[quarter] * dy + ry / 2 * g_CircleSin[i],
                      g_DrawDepth};
    // Here n is precision + 5, the last vertex reserved; repeating the first arc point closes the
    // shape.
    v[n] = v[1];
    // A strip would otherwise start with a line from the centre to the rim. The doubled point
    // makes that first segment zero long.
    if (outline) v[0] = v[1];
}

// Orders the corners first, so that the 0.01 lands on the larger side and grows the box. From (10,
// 10) to (0, 0), x2 becomes 10, then 10.01, and 11.01 once the geometry adds the offset. The
// colours arrive packed.
void RoundRect(float x1, float y1, float x2, float y2, float xradius, float yradius, uint32_t centre,
               uint32_t edge, bool outline) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (Whole(x2)) x2 += 0.01f;
    if (Whole(y2)) y2 += 0.01f;
    RoundRectGeometry(x1, y1, x2, y2, xradius, yradius, centre, edge, outline);
}

} // namespace

void GR_Draw_Point(float x, float y) {
    GR_Draw_PointColour(x, y, g_DrawColour);
}

// The colour's top byte is not used: WithAlpha supplies the draw alpha, also for the draw colour
// that GR_Draw_Point passes.
void GR_Draw_PointColour(float x, float y, uint32_t colour) {
    if (ColourVertex* v = Colours(PR_POINTLIST, 1)) *v = {x + kOx, y + kOy, g_DrawDepth, WithAlpha(colour)};
}

void GR_Draw_Line(float x1, float y1, float x2, float y2) {
    GR_Draw_LineColour(x1, y1, x2, y2, g_DrawColour, g_DrawColour);
}

// Unlike the wide line there is no length test, so equal ends still take two vertices.
void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2) {
    ColourVertex* v = Colours(PR_LINELIST, 2);
    if (v == nullptr) return;
    v[0] = {x1 + kOx, y1 + kOy, g_DrawDepth, WithAlpha(colour1)};
    v[1] = {x2 + kOx, y2 + kOy, g_DrawDepth, WithAlpha(colour2)};
}

// The draw colour word goes to the vertices as it stands, without WithAlpha; the colour variant
// below packs the alpha itself.
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
    WideLine(x1, y1, x2, y2, width, g_DrawColour, g_DrawColour);
}

void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1,
                             uint32_t colour2) {
    WideLine(x1, y1, x2, y2, width, WithAlpha(colour1), WithAlpha(colour2));
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
    GR_Draw_RectangleColour(x1, y1, x2, y2, g_DrawColour, g_DrawColour, g_DrawColour, g_DrawColour, outline);
}

// The four colours belong to places, not to the corners as passed: after the ordering c1 is at the
// smaller x and y, c2 at the larger x, c3 at the larger x and y, and c4 at the larger y. Swapping
// the corners in a call does not move the colours.
void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, bool outline) {
    // The offset is added before the ordering, so the corner order changes the result: x from 0 to
    // 10 gives 0..11.01, but x from 10 to 0 gives 1..10.01.
    x2 += kOx;
    y2 += kOy;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (Whole(x2)) x2 += 0.01f;
    if (Whole(y2)) y2 += 0.01f;
    const uint32_t colours[4] = {WithAlpha(c1), WithAlpha(c2), WithAlpha(c3), WithAlpha(c4)};
    const float xs[4] = {x1, x2, x2, x1}, ys[4] = {y1, y1, y2, y2};
    TexturedVertex* v = Textured(outline ? PR_LINESTRIP : PR_TRIANGLEFAN, 5);
    if (v == nullptr) return;
    // The fifth vertex repeats the first through the remainder. It closes the strip; in the fan it
    // only adds a triangle without area.
    for (int i = 0; i < 5; ++i)
        Put(&v[i], xs[i % 4], ys[i % 4], colours[i % 4]);
    if (!outline) return;
    // If this request fails, the outline strip above still stands, without its corner points.
    TexturedVertex* corners = Textured(PR_POINTLIST, 4);
    if (corners == nullptr) return;
    for (int i = 0; i < 4; ++i)
        Put(&corners[i], xs[i], ys[i], colours[i]);
}

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float xradius, float yradius, bool outline) {
    RoundRect(x1, y1, x2, y2, xradius, yradius, g_DrawColour, g_DrawColour, outline);
}

void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float xradius, float yradius,
                             uint32_t centre, uint32_t edge, bool outline) {
    RoundRect(x1, y1, x2, y2, xradius, yradius, WithAlpha(centre), WithAlpha(edge), outline);
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
    GR_Draw_TriangleColour(x1, y1, x2, y2, x3, y3, g_DrawColour, g_DrawColour, g_DrawColour, outline);
}

void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1,
                            uint32_t c2, uint32_t c3, bool outline) {
    const float xs[3] = {x1 + kOx, x2 + kOx, x3 + kOx}, ys[3] = {y1 + kOy, y2 + kOy, y3 + kOy};
    const uint32_t colours[3] = {WithAlpha(c1), WithAlpha(c2), WithAlpha(c3)};
    // An outline repeats the first corner as a fourth vertex to close the strip.
    const int count = outline ? 4 : 3;
    TexturedVertex* v = Textured(outline ? PR_LINESTRIP : PR_TRIANGLELIST, count);
    if (v == nullptr) return;
    for (int i = 0; i < count; ++i)
        Put(&v[i], xs[i % 3], ys[i % 3], colours[i % 3]);
}

// A negative radius draws the same circle, since the ellipse takes the absolute size of the box.
// The centre (50, 50) with r 10 gives the box 40..60, and the offset moves the centre to (51, 51).
void GR_Draw_Circle(float x, float y, float r, bool outline) {
    GR_Draw_EllipseColour(x - r, y - r, x + r, y + r, g_DrawColour, g_DrawColour, outline);
}

// The alpha has to be packed here, because GR_Draw_EllipseColour writes its colour words
// unchanged.
void GR_Draw_CircleColour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline) {
    GR_Draw_EllipseColour(x - r, y - r, x + r, y + r, WithAlpha(centre), WithAlpha(edge), outline);
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
    GR_Draw_EllipseColour(x1, y1, x2, y2, g_DrawColour, g_DrawColour, outline);
}

void GR_Draw_EllipseColourAlpha(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge,
                                bool outline) {
    GR_Draw_EllipseColour(x1, y1, x2, y2, WithAlpha(centre), WithAlpha(edge), outline);
}

// Corners may come in either order. The circle tables are read from 0 up to and including
// precision, so they need precision + 1 entries, and the last must equal the first for the rim to
// close.
void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centreWord, uint32_t edgeWord,
                           bool outline) {
    x1 += kOx, y1 += kOy, x2 += kOx, y2 += kOy;
    const float rx = std::fabs(x1 - x2) / 2, ry = std::fabs(y1 - y2) / 2;
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const int precision = g_CirclePrecision;
    auto point = [&](int i, uint32_t colour) {
        return ColourVertex{cx + rx * g_CircleCos[i], cy + ry * g_CircleSin[i], g_DrawDepth, colour};
    };
    if (outline) {
        ColourVertex* v = Colours(PR_LINESTRIP, precision + 1);
        if (v == nullptr) return;
        for (int i = 0; i <= precision; ++i)
            v[i] = point(i, edgeWord);
        return;
    }
    // A list shares no vertices, so the centre is repeated in each triangle: precision 24 takes 72
    // vertices, against 25 for the outline.
    ColourVertex* v = Colours(PR_TRIANGLELIST, 3 * precision);
    if (v == nullptr) return;
    for (int i = 0; i < precision; ++i) {
        v[3 * i] = {cx, cy, g_DrawDepth, centreWord};
        v[3 * i + 1] = point(i, edgeWord);
        v[3 * i + 2] = point(i + 1, edgeWord);
    }
}

// The head's base lies s back from the tip and s / 3 to each side. From (0, 0) to (10, 0) with
// size 3, hx is 3 and hy is 0, so the head is (8, 2), (11, 1) and (8, 0).
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f) return;
    const float s = std::fmin(length, size);
    const float hx = dx * s / length, hy = dy * s / length;
    // Takes the raw coordinates, as GR_Draw_LineColour adds the offset; the head below adds it by
    // hand.
    GR_Draw_Line(x1, y1, x2, y2);
    TexturedVertex* head = Textured(PR_TRIANGLELIST, 3);
    if (head == nullptr) return;
    Put(&head[0], x2 - hx - hy / 3 + kOx, y2 - hy + hx / 3 + kOy, g_DrawColour);
    Put(&head[1], x2 + kOx, y2 + kOy, g_DrawColour);
    Put(&head[2], x2 - hx + hy / 3 + kOx, y2 - hy - hx / 3 + kOy, g_DrawColour);
}

// The two triangles meet on the diagonal from the upper right to the lower left corner. The face
// comes last so that it covers their middle and leaves a rim showing.
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up) {
    const uint32_t light = up ? 0xFFFFFF : 0x808080, dark = up ? 0x808080 : 0xFFFFFF;
    GR_Draw_TriangleColour(x1, y1, x2, y1, x1, y2, light, light, light, false);
    GR_Draw_TriangleColour(x1, y2, x2, y1, x2, y2, dark, dark, dark, false);
    GR_Draw_RectangleColour(x1 + 2, y1 + 2, x2 - 2, y2 - 2, g_DrawColour, g_DrawColour, g_DrawColour,
                            g_DrawColour, false);
}

// The top byte of the result is 0, so callers add alpha themselves. Mixing 255 and 0 by 0.5 gives
// 127.5, which rounds to 128. With amount 2, channels 0 and 200 give 400, kept as 144.
uint32_t Colour_Merge(uint32_t colour1, uint32_t colour2, float amount) {
    uint32_t merged = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float a = static_cast<float>((colour1 >> shift) & 0xff);
        const float b = static_cast<float>((colour2 >> shift) & 0xff);
        // The amount is not held to 0..1: a mix below 0 or past 255 keeps the low byte of its whole number.
        // From 2^62 on (and for NaN) it is taken as 0: a float that large is a multiple of 256 anyway.
        const float mixed = std::rint(a * (1.0f - amount) + b * amount);
        // Converting a float outside the range of int64_t is undefined in C++, hence the bound. A
        // negative whole number wraps: -56 becomes 200.
        const int64_t whole = std::fabs(mixed) < 0x1p62f ? static_cast<int64_t>(mixed) : 0;
        merged |= (static_cast<uint32_t>(whole) & 0xff) << shift;
    }
    return merged;
}

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back,
                       uint32_t minColour, uint32_t midColour, uint32_t maxColour, int32_t direction,
                       bool showBack, bool showBorder) {
    auto rectangle = [](float left, float top, float right, float bottom, uint32_t colour, bool outline) {
        GR_Draw_RectangleColour(left, top, right, bottom, colour, colour, colour, colour, outline);
    };
    if (showBack) {
        rectangle(x1, y1, x2, y2, back, false);
        if (showBorder) rectangle(x1, y1, x2, y2, 0, true);
    }
    // NaN also becomes 0, because fmax returns the operand that is a number. An amount of 0 then
    // leaves just the back drawn.
    amount = std::fmin(100.0f, std::fmax(0.0f, amount));
    if (amount == 0.0f) return;
    const float t = amount / 100.0f;
    // One side moves and the opposite one stays fixed. With x from 0 to 200, amount 25 and
    // direction 1, x1 becomes 200 - 200 x 0.25 = 150. An unknown direction acts as 0.
    switch (direction) {
    case 1:
        x1 = x2 - (x2 - x1) * t;
        break;
    case 2:
        y2 = y1 + (y2 - y1) * t;
        break;
    case 3:
        y1 = y2 - (y2 - y1) * t;
        break;
    default:
        x2 = x1 + (x2 - x1) * t;
        break;
    }
    // Both halves meet at midColour: 50 takes the lower branch with a mix of 1. An amount of 75
    // gives (75 - 50) / 50 = 0.5, halfway from mid to max.
    const uint32_t colour = amount > 50.0f ? Colour_Merge(midColour, maxColour, (amount - 50.0f) / 50.0f)
                                           : Colour_Merge(minColour, midColour, amount / 50.0f);
    rectangle(x1, y1, x2, y2, colour, false);
    // This border follows the shortened bar, while the one above frames the whole back.
    if (showBorder) rectangle(x1, y1, x2, y2, 0, true);
}
