// CPhysicsDebugRender: the library's debug drawer, drawing through the engine's primitives in room
// pixels (metres × 1 / scale) with the library's colours as the current draw colour (0xBBGGRR, each
// channel the low byte of the integer part of value × 256). Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsWorld;

class CPhysicsDebugRender : public b2Draw {
  public:
    explicit CPhysicsDebugRender(const CPhysicsWorld* world) : m_world(world) {}
    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& transform) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;

  private:
    float Pixels(float metres) const;
    const CPhysicsWorld* m_world;
};

// The library's colour as a 0xBBGGRR word.
uint32_t PhysicsDebug_Colour(const b2Color& colour);
// The drawer flags of the engine's debug flags (1 and 2 kept; 8 -> 4, 64 -> 8, 4 -> 16; others dropped).
uint32_t PhysicsDebug_DrawerFlags(uint32_t engineFlags);
