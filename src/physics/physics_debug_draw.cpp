/*
 * Draws the shapes, joints and markers the physics library reports, for debugging. The library
 * calls the overrides with positions in metres; each one converts the colour, scales the
 * coordinates through Pixels and issues engine primitives. All but DrawPoint change the current
 * draw colour and do not restore it.
 */
#include "physics/physics_debug_draw.h"

#include "gfx/draw/draw_state.h"
#include "gfx/draw/primitives.h"
#include "physics/physics_world.h"

#include <cmath>

uint32_t PhysicsDebug_Colour(const b2Color& colour) {
    auto channel = [](float value) { return static_cast<uint32_t>(static_cast<int32_t>(value * 256.0f)) & 0xFF; };
    // Red lands in the low byte: r 0.5, g 0.25, b 0 gives 0x004080.
    return channel(colour.r) | channel(colour.g) << 8 | channel(colour.b) << 16;
}

uint32_t PhysicsDebug_DrawerFlags(uint32_t engineFlags) {
    uint32_t flags = engineFlags & (b2Draw::e_shapeBit | b2Draw::e_jointBit);
    // The two sets give the same bits different meanings (4 is the centre of mass here but boxes
    // in the library), so each is mapped by hand: 13 becomes 1 + 4 + 16 = 21.
    if (engineFlags & 8) flags |= b2Draw::e_aabbBit;
    if (engineFlags & 64) flags |= b2Draw::e_pairBit;
    if (engineFlags & 4) flags |= b2Draw::e_centerOfMassBit;
    return flags;
}

float CPhysicsDebugRender::Pixels(float metres) const {
    // The scale is metres per pixel: at 0.1, 5 m becomes 50 pixels.
    return metres * (1.0f / m_world->Scale());
}

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) {
    GR_Draw_SetColour(PhysicsDebug_Colour(colour));
    for (int32 i = 0; i < count; ++i) {
        const b2Vec2& a = vertices[i];
        // The modulo closes the outline by joining the last vertex to the first.
        const b2Vec2& b = vertices[(i + 1) % count];
        GR_Draw_Line(Pixels(a.x), Pixels(a.y), Pixels(b.x), Pixels(b.y));
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) {
    if (count < 3) return;
    GR_Draw_SetColour(PhysicsDebug_Colour(colour));
    // A fan around vertex 0, which covers the area exactly because the library's polygons are
    // convex: 5 vertices give triangles 0-1-2, 0-2-3 and 0-3-4.
    for (int32 i = 1; i + 1 < count; ++i)
        GR_Draw_Triangle(Pixels(vertices[0].x), Pixels(vertices[0].y), Pixels(vertices[i].x), Pixels(vertices[i].y),
                         Pixels(vertices[i + 1].x), Pixels(vertices[i + 1].y), false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) {
    GR_Draw_SetColour(PhysicsDebug_Colour(colour));
    GR_Draw_Ellipse(Pixels(centre.x - radius), Pixels(centre.y - radius), Pixels(centre.x + radius),
                    Pixels(centre.y + radius), true);
}

// The axis is ignored, so a circle's rotation does not show.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&, const b2Color& colour) {
    GR_Draw_SetColour(PhysicsDebug_Colour(colour));
    GR_Draw_Ellipse(Pixels(centre.x - radius), Pixels(centre.y - radius), Pixels(centre.x + radius),
                    Pixels(centre.y + radius), false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
    GR_Draw_SetColour(PhysicsDebug_Colour(colour));
    GR_Draw_Line(Pixels(p1.x), Pixels(p1.y), Pixels(p2.x), Pixels(p2.y));
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& transform) {
    const b2Vec2 p = transform.p;
    // Each axis is 0.4 m long; the second is the first turned by 90 degrees. X is drawn red and y
    // blue, in 0xBBGGRR order.
    const b2Vec2 xAxis = p + 0.4f * b2Vec2(transform.q.c, transform.q.s);
    const b2Vec2 yAxis = p + 0.4f * b2Vec2(-transform.q.s, transform.q.c);
    GR_Draw_SetColour(0x0000FF);
    GR_Draw_Line(Pixels(p.x), Pixels(p.y), Pixels(xAxis.x), Pixels(xAxis.y));
    GR_Draw_SetColour(0xFF0000);
    GR_Draw_Line(Pixels(p.x), Pixels(p.y), Pixels(yAxis.x), Pixels(yAxis.y));
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float, const b2Color& colour) {
    GR_Draw_PointColour(Pixels(p.x), Pixels(p.y), PhysicsDebug_Colour(colour));
}
