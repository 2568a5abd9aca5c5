#include "gfx/batch_capture.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/particle/particle_draw.h"
#include "gfx/particle/particle_shapes.h"
#include "gfx/particle/particle_world.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

class ParticleDrawTest : public ParticleWorld {
  protected:
    void SetUp() override {
        ParticleWorld::SetUp();
        Particle_SetSpriteLink({}); // shapes, whatever sprites an earlier test linked
        Particle_CreateTextures();
        g_DrawDepth = 0;
        m_type = ParticleType_Create();
        ParticleType_SetShape(m_type, 1);
        m_system = ParticleSystem_CreateWithLayer(-1, true);
    }
    void TearDown() override {
        // Undoes SetUp before the base fixture takes down the particle state.
        Particle_SetSpriteLink({});
        Particle_FreeTextures();
        ParticleWorld::TearDown();
    }

    // New particles are appended to emitter 0, so the last entry is the one just made. Use the
    // reference before the next Add, because the array may move when it grows.
    Particle& Add(float x, float y, int32_t type) {
        ParticleSystem_CreateParticles(m_system, x, y, type, 1);
        const ParticleEmitter* em = ParticleEmitter_Get(m_system, 0);
        return em->particles[em->count - 1];
    }

    // Every vertex of the batches the draw submitted.
    std::vector<TexturedVertex> Draw(uint32_t colour = 0xFFFFFF, float alpha = 1, size_t* batches = nullptr) {
        // The capture has to exist before the draw, or the batches would not be recorded.
        BatchCapture capture;
        ParticleSystem_Draw(m_system, colour, alpha);
        std::vector<TexturedVertex> vertices;
        const std::vector<CapturedBatch> taken = capture.Take();
        for (const CapturedBatch& batch : taken)
            for (int i = 0; i < batch.count; ++i)
                vertices.push_back(batch.Textured(i));
        if (batches != nullptr) *batches = taken.size();
        return vertices;
    }

    int32_t m_type = -1;
    int32_t m_system = -1;
};

TEST_F(ParticleDrawTest, TheImageTableHoldsSeventeenEntries) {
    uint32_t count;
    std::memcpy(&count, g_ParticleImageTable, 4);
    EXPECT_EQ(count, 17u);
    uint32_t size, offset;
    // The table starts with a 4-byte count, followed by 8-byte entries of size and offset. Entry 2
    // therefore has its size at byte 20 and its offset at byte 24. memcpy reads them without
    // relying on alignment.
    std::memcpy(&size, g_ParticleImageTable + 4 + 8 * 2, 4);
    std::memcpy(&offset, g_ParticleImageTable + 8 + 8 * 2, 4);
    // A 16-byte header plus 64 x 64 pixels of 4 bytes: 16 + 16384.
    EXPECT_EQ(size, 16400u);
    EXPECT_EQ(offset % 128, 0u);
    EXPECT_EQ(std::memcmp(g_ParticleImageTable + offset, "RAW ", 4), 0);
    // The disk is opaque at its centre and clear in its corner.
    EXPECT_EQ(g_ParticleImageTable[offset + 16 + (32 * 64 + 32) * 4 + 3], 255);
    // Pixel data starts 16 bytes into the entry and alpha is the fourth byte of a pixel, so this
    // is the top left pixel; the line before it reads pixel (32, 32).
    EXPECT_EQ(g_ParticleImageTable[offset + 16 + 3], 0);
    // Entry 16 is the last of the seventeen, and it is stored as a PNG instead of raw pixels.
    std::memcpy(&offset, g_ParticleImageTable + 8 + 8 * 16, 4);
    EXPECT_EQ(std::memcmp(g_ParticleImageTable + offset, "\x89PNG", 4), 0);
    EXPECT_TRUE(ParticleShape_IsInImageTable(g_ParticleImageTable + offset));
    EXPECT_NE(ParticleShape_Texture(13), nullptr);
}

TEST_F(ParticleDrawTest, AShapeIsAQuadCentredOnTheTruncatedPosition) {
    Particle& p = Add(10.7f, 5.2f, m_type);
    p.colour = 0x336699;
    p.alpha = 0.5f;
    BatchCapture capture;
    ParticleSystem_Draw(m_system, 0xFFFFFF, 1);
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].texture, ParticleShape_Texture(1));
    ASSERT_EQ(batches[0].count, 6);
    // The position (10.7, 5.2) is cut to (10, 5) and the 64-pixel quad reaches 32 to each side: x
    // from -22 to 42, y from -27 to 37. Two triangles share the diagonal, hence six vertices.
    // Alpha 0.5 gives 127.5, cut to 0x7F.
    const float expected[6][4] = {{-22, -27, 0, 0}, {42, -27, 1, 0}, {42, 37, 1, 1},
                                  {42, 37, 1, 1},   {-22, 37, 0, 1}, {-22, -27, 0, 0}};
    for (int i = 0; i < 6; ++i) {
        const TexturedVertex& v = batches[0].Textured(i);
        EXPECT_EQ(v.x, expected[i][0]) << i;
        EXPECT_EQ(v.y, expected[i][1]) << i;
        EXPECT_EQ(v.u, expected[i][2]) << i;
        EXPECT_EQ(v.v, expected[i][3]) << i;
        EXPECT_EQ(v.colour, 0x7F336699u) << i;
    }
}

TEST_F(ParticleDrawTest, RotationScaleAndTheColourArgumentApply) {
    ParticleType_SetScale(m_type, 0.5f, 1);
    ParticleType_SetOrientation(m_type, 90, 90, 0, 0, false);
    Particle& p = Add(100, 100, m_type);
    p.colour = 0xFF80FF;
    const std::vector<TexturedVertex> v = Draw(0x808080, 0.5f);
    ASSERT_EQ(v.size(), 6u);
    // The corner (-16, -32) turned a quarter counter-clockwise on screen.
    EXPECT_NEAR(v[0].x, 100 - 32, 1e-4);
    EXPECT_NEAR(v[0].y, 100 + 16, 1e-4);
    // Each channel is multiplied by the argument's: 255 x 128 / 255 is 0x80, and 128 x 128 / 255
    // is 64.25, cut to 0x40.
    EXPECT_EQ(v[0].colour, 0x7F804080u);
}

TEST_F(ParticleDrawTest, NewestFirstPutsTheNewestUnderneath) {
    Add(10, 0, m_type);
    Add(20, 0, m_type);
    // The first vertex belongs to the quad submitted first, which later quads cover. By default
    // that is the oldest particle, at 10; with the order switched off it is the newest, at 20.
    EXPECT_EQ(Draw()[0].x, 10 - 32);
    ParticleSystem_SetDrawOrder(m_system, false);
    EXPECT_EQ(Draw()[0].x, 20 - 32);
}

TEST_F(ParticleDrawTest, APassStopsAtALifelessParticleABadShapeOrAFramelessSprite) {
    Add(1, 1, m_type);
    // The index after a newly created type names no type, so the burst adds an entry that is not
    // alive. In all three parts the odd particle sits between two drawable ones: 6 vertices show
    // that the pass stopped, while 12 would mean it had skipped one.
    ParticleEmitter_Burst(m_system, 0, ParticleType_Create() + 1, 1); // a missing type: zero-filled
    Add(2, 2, m_type);
    EXPECT_EQ(Draw().size(), 6u);

    ParticleSystem_ClearParticles(m_system);
    const int32_t odd = ParticleType_Create();
    ParticleType_SetShape(odd, 14);
    Add(1, 1, m_type);
    Add(1, 1, odd);
    Add(1, 1, m_type);
    EXPECT_EQ(Draw().size(), 6u);

    ParticleSystem_ClearParticles(m_system);
    ParticleSpriteLink sprites;
    sprites.exists = [](int32_t sprite) { return sprite == 5; };
    // The sprite exists but has no frames, so there is nothing to pick a frame from.
    sprites.frameCount = [](int32_t) { return 0; };
    Particle_SetSpriteLink(sprites);
    ParticleType_SetSprite(odd, 5, true, false, false);
    Add(1, 1, m_type);
    Add(1, 1, odd);
    Add(1, 1, m_type);
    EXPECT_EQ(Draw().size(), 6u);
}

TEST_F(ParticleDrawTest, AdditiveTypesSwitchTheBlendEachTimeThenNormalReturns) {
    const int32_t glow = ParticleType_Create();
    ParticleType_SetBlend(glow, true);
    Add(1, 1, glow);
    Add(1, 1, m_type);
    Add(1, 1, glow);
    size_t batches = 0;
    // Three quads of 6 vertices. The blend changes between neighbours, so no two of them can share
    // a batch.
    EXPECT_EQ(Draw(0xFFFFFF, 1, &batches).size(), 18u);
    EXPECT_EQ(batches, 3u);
    // The last particle drawn was additive, so these values show that the pass itself puts the
    // normal blend back.
    EXPECT_EQ(RenderStateManager::GetRenderState(6), 5u);
    EXPECT_EQ(RenderStateManager::GetRenderState(7), 6u);
}

// Sprite frames and wiggle phases of a particle of any age: small ones as the rule gives them, and those
// of an age near the integers' range without overflowing (a frame past the range modulo the frame count).
struct DrawnSpriteFrames {
    // Static because the sprite link's lambda captures nothing and can reach only static storage.
    static inline std::vector<std::pair<int32_t, float>> drawn; // frame, angle
};

TEST_F(ParticleDrawTest, SpriteFramesAndWigglesOfAnyAge) {
    ParticleSpriteLink sprites;
    sprites.exists = [](int32_t sprite) { return sprite == 5; };
    sprites.frameCount = [](int32_t) { return 7; };
    sprites.draw = [](int32_t, int32_t frame, float, float, float, float, float angle, uint32_t, float) {
        DrawnSpriteFrames::drawn.emplace_back(frame, angle);
    };
    Particle_SetSpriteLink(sprites);
    const int32_t old = INT32_MAX - 1;
    // A stretched animation spreads the 7 frames over the life and adds the start frame: 7 x 9 /
    // 10 is 6, plus 2 is 8, passed on without wrapping. Otherwise the frame is start plus age. For
    // the old particle both 7 x age and 3 + age exceed 32 bits; the latter is 2147483649, which
    // modulo 7 is 3.
    const struct {
        bool stretch;
        int32_t frame, age, life;
        int32_t want;
    } cases[] = {
        {true, 0, 5, 10, 3},        // 7 x 5 div 10
        {true, 2, 9, 10, 8},        // 6 + 2
        {false, 2, 4, 10, 6},       // 2 + 4
        {true, 0, old, INT32_MAX, 6},
        {false, 3, old, INT32_MAX, static_cast<int32_t>((int64_t{3} + old) % 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        const int32_t t = ParticleType_Create();
        ParticleType_SetSprite(t, 5, true, c.stretch, false);
        ParticleType_SetOrientation(t, 0, 0, 0, 8, false);
        ParticleSystem_ClearParticles(m_system);
        Particle& p = Add(0, 0, t);
        p.frame = c.frame;
        p.age = c.age;
        p.life = c.life;
        p.seed = 99999;
        p.angle = 0;
        DrawnSpriteFrames::drawn.clear();
        Draw();
        ASSERT_EQ(DrawnSpriteFrames::drawn.size(), 1u);
        EXPECT_EQ(DrawnSpriteFrames::drawn[0].first, c.want);
        // The orientation wiggle of phase (age + 2 x seed) mod 16, folded into -1..1.
        const double w = static_cast<double>((int64_t{c.age} + 2 * 99999) % 16) * 0.25;
        EXPECT_FLOAT_EQ(DrawnSpriteFrames::drawn[0].second, static_cast<float>(((w > 2 ? 4 - w : w) - 1) * 8));
    }
}

// A particle's sprite may be a skeleton whose animation events run script code during its draw: that
// code may destroy the system, its emitters or the particles' type, or make a new system in the slot.
// The pass ends there (a type gone skips its particles) and reads nothing freed.
struct SpriteDrawScript {
    static inline void (*run)() = nullptr;
    static inline int32_t system = -1, type = -1, drawn = 0;
};

TEST_F(ParticleDrawTest, ScriptRunByASpritesDrawEndsThePassOverWhatItDestroys) {
    ParticleSpriteLink sprites;
    sprites.exists = [](int32_t sprite) { return sprite == 5; };
    sprites.frameCount = [](int32_t) { return 1; };
    sprites.draw = [](int32_t, int32_t, float, float, float, float, float, uint32_t, float) {
        ++SpriteDrawScript::drawn;
        SpriteDrawScript::run();
    };
    Particle_SetSpriteLink(sprites);
    const struct {
        const char* what;
        void (*run)();
    } cases[] = {
        {"the system destroyed", [] { ParticleSystem_Destroy(SpriteDrawScript::system); }},
        {"its emitters destroyed", [] { ParticleEmitter_DestroyAll(SpriteDrawScript::system); }},
        {"the type destroyed", [] { ParticleType_Destroy(SpriteDrawScript::type); }},
        {"a new system in the slot", [] {
             // The new system takes the same index and has three drawable particles. A pass that
             // only looked the index up again would carry on into them, and the count below would
             // exceed 1.
             ParticleSystem_Destroy(SpriteDrawScript::system);
             ASSERT_EQ(ParticleSystem_CreateWithLayer(-1, true), SpriteDrawScript::system);
             ParticleSystem_CreateParticles(SpriteDrawScript::system, 0, 0, SpriteDrawScript::type, 3);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier case may have destroyed this system already, so the loop relies on Destroy
        // accepting an index that names no system.
        ParticleSystem_Destroy(m_system);
        m_system = ParticleSystem_CreateWithLayer(-1, true);
        const int32_t t = ParticleType_Create();
        ParticleType_SetSprite(t, 5, false, false, false);
        ParticleSystem_CreateParticles(m_system, 0, 0, t, 3);
        SpriteDrawScript::system = m_system;
        SpriteDrawScript::type = t;
        SpriteDrawScript::run = c.run;
        SpriteDrawScript::drawn = 0;
        Draw();
        // Three particles were there to draw, but the script runs in the first one's draw and none
        // may follow.
        EXPECT_EQ(SpriteDrawScript::drawn, 1);
    }
}

TEST_F(ParticleDrawTest, ShapeAlphasOfAnySizeBecomeABytesWorth) {
    const struct {
        float alpha;
        uint32_t want;
    } cases[] = {{0.5f, 127}, {1e10f, 255}, {-3, 0}, {std::nanf(""), 0}, {INFINITY, 255}};
    // Scaling by 255 must be limited before the cast to an integer, which is undefined for 1e10,
    // infinity and NaN. An alpha of 0 still submits a quad, or there would be no vertex to read
    // here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        ParticleSystem_ClearParticles(m_system);
        Add(0, 0, m_type).alpha = c.alpha;
        EXPECT_EQ(Draw()[0].colour >> 24, c.want);
    }
}

} // namespace
