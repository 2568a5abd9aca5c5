#include "physics/physics_test_world.h"

#include "gfx/batch_capture.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_page_entry.h"
#include "io/buffer/buffer.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "support/heap_countdown.h"

#include <algorithm>
#include <random>

class PhysicsParticleTest : public PhysicsWorldTest {
  protected:
    void SetUp() override {
        PhysicsWorldTest::SetUp();
        MakeWorld(0.1f, 60, 10.0f);
        World()->particles.radius = 0.5f;
    }
    // A group filling a box of half sizes (w, h) pixels at (x, y), its particles of the category.
    int32_t Group(float x, float y, float w, float h, int32_t category = 0) {
        World()->BeginParticleGroup(0, 0, x, y, 0, 0, 0, 0, 0xFFFFFF, 1, 1, category);
        World()->SetParticleGroupBox(w, h);
        return World()->EndParticleGroup();
    }
    int32_t Count(int32_t id) const {
        const CParticleGroup* group = World()->ParticleGroup(id);
        return group != nullptr ? World()->particles.GroupCount(group) : 0;
    }
};

TEST_F(PhysicsParticleTest, GroupIdsReuseTheLowestFreeSlot) {
    EXPECT_EQ(Group(0, 0, 20, 20), 0);
    EXPECT_EQ(Group(100, 0, 20, 20), 1);
    World()->DeleteParticleGroup(0);
    EXPECT_EQ(World()->ParticleGroup(0), nullptr);
    EXPECT_EQ(Group(200, 0, 20, 20), 0);
    EXPECT_EQ(Group(300, 0, 20, 20), 2);
    EXPECT_EQ(World()->particleGroups.size(), 3u); // (1 * 3 + 3) / 2, then (3 * 3 + 3) / 2 ... grown as needed
}

// A group made while memory refuses from each request on, the refusal thrown and raised as in a game,
// with the group table full: the group is made with its id and its particles, or the world keeps neither
// the group nor any particle of it (and holds no block for them).
TEST_F(PhysicsParticleTest, AGroupMeetingRefusedMemoryIsMadeWithItsIdOrNotAtAll) {
    delete World();
    for (const heapcountdown::Answer answer :
         {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        int32_t id = -2;
        int32_t particles = 0;
        heapcountdown::EachRefusalFrom(
            [&] {
                MakeWorld(0.1f, 60, 10.0f);
                World()->particles.radius = 0.5f;
                Group(0, 0, 20, 20); // the table's one slot
                World()->CreateParticle(0, 500, 0, 0, 0, 0, 1, 9);
                particles = World()->particles.Count();
            },
            [&] {
                id = -2;
                id = Group(100, 0, 20, 20);
            },
            [&](const heapcountdown::Run& run) {
                if (!run.refused) {
                    EXPECT_EQ(id, 1);
                    EXPECT_EQ(World()->particles.Count(), particles + Count(1));
                } else {
                    EXPECT_EQ(World()->particles.Count(), particles) << "at request " << run.allowed;
                    for (size_t slot = 1; slot < World()->particleGroups.size(); ++slot)
                        EXPECT_EQ(World()->particleGroups[slot], nullptr) << "at request " << run.allowed;
                }
                World()->Update(60, false, m_room.get()); // the arrays still in step
                delete World();
                m_room->world = nullptr;
            },
            answer);
    }
}

// A single particle made while memory refuses from each request on, in a new world whose arrays are all
// empty: it is in every array, or in none.
TEST_F(PhysicsParticleTest, AParticleMeetingRefusedMemoryIsInEveryArrayOrInNone) {
    delete World();
    int32_t index = -2;
    heapcountdown::EachRefusalFrom(
        [&] { MakeWorld(0.1f, 60, 10.0f); },
        [&] {
            index = -2;
            index = World()->CreateParticle(0, 500, 0, 0, 0, 0, 1, 9);
        },
        [&](const heapcountdown::Run& run) {
            EXPECT_EQ(World()->particles.Count(), run.refused ? 0 : 1) << "at request " << run.allowed;
            if (!run.refused) {
                EXPECT_EQ(index, 0);
                EXPECT_EQ(World()->particles.UserData()[0], 9);
            }
            delete World();
            m_room->world = nullptr;
        });
}

TEST_F(PhysicsParticleTest, JoiningMovesTheRangesTogetherAndAGroupIntoItselfStays) {
    const int32_t first = Group(0, 0, 20, 20);
    World()->CreateParticle(0, 500, 0, 0, 0, 0, 1, 9); // a single particle between the groups
    const int32_t second = Group(100, 0, 10, 10);
    const int32_t total = Count(first) + Count(second);
    World()->JoinParticleGroups(first, first);
    EXPECT_NE(World()->ParticleGroup(first), nullptr);
    World()->JoinParticleGroups(first, second);
    EXPECT_EQ(World()->ParticleGroup(second), nullptr);
    const CParticleGroup* joined = World()->ParticleGroup(first);
    EXPECT_EQ(Count(first), total);
    EXPECT_EQ(joined->first, 0);
    // The single particle moved past the joined range.
    EXPECT_EQ(World()->particles.UserData()[World()->particles.Count() - 1], 9);
}

TEST_F(PhysicsParticleTest, TheGroupBoxPolygonAndCircleFillTheirShapes) {
    World()->BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
    World()->SetParticleGroupPolygon();
    for (int32_t i = 0; i < 9; ++i)
        World()->AddParticleGroupPoint(i < 4 ? (i == 1 || i == 2 ? 20.0f : 0.0f) : 0.0f,
                                       i < 4 ? (i >= 2 ? 20.0f : 0.0f) : 0.0f);
    EXPECT_EQ(World()->particleGroupPoints.size(), 8u); // the ninth point changes nothing
    World()->SetParticleGroupPolygon();
    World()->AddParticleGroupPoint(0, 0);
    World()->AddParticleGroupPoint(10, 0);
    EXPECT_EQ(testvalues::ErrorOf([&] { World()->EndParticleGroup(); }),
              "3 <= count && count <= b2_maxPolygonVertices ");
    World()->SetParticleGroupPolygon();
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{{0, 0}, {0.01f, 0}, {10, 10}})
        World()->AddParticleGroupPoint(x, y); // the first two are one point to the library: too few
    EXPECT_EQ(testvalues::ErrorOf([&] { World()->EndParticleGroup(); }), "false ");
    World()->SetParticleGroupCircle(-20);
    const int32_t circle = World()->EndParticleGroup();
    World()->SetParticleGroupBox(0, 0); // a size of 0 becomes 1
    const int32_t box = World()->EndParticleGroup();
    EXPECT_GT(Count(circle), 0);
    EXPECT_GT(Count(box), 0);
    EXPECT_LT(Count(box), Count(circle));
    // A box is a polygon of four vertices: a point added to it widens it.
    World()->SetParticleGroupBox(20, 20);
    const int32_t square = World()->EndParticleGroup();
    World()->SetParticleGroupBox(20, 20);
    World()->AddParticleGroupPoint(60, 0);
    const int32_t widened = World()->EndParticleGroup();
    EXPECT_GT(Count(widened), Count(square));
}

// A lattice with no usable spacing, or one too large to hold, once looped for ever or grew without
// end: each of these gives an empty group at once.
TEST_F(PhysicsParticleTest, AGroupWithoutAUsableLatticeIsEmpty) {
    struct Case {
        float radius;   // metres
        float circle;   // pixels; 0 for the box
        float halfSize; // of the box, pixels
    };
    const Case cases[] = {
        {-0.8f, 20, 0},         // a negative spacing
        {0, 20, 0},             // no spacing
        {std::nanf(""), 20, 0}, // a spacing that is not a number
        {INFINITY, 20, 0},      // an infinite spacing
        {0.5f, 1e9f, 0},        // steps below float precision
        {0.01f, 0, 1e6f},       // billions of lattice points
    };
    for (const Case& c : cases) {
        World()->particles.radius = c.radius;
        World()->BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
        if (c.circle != 0)
            World()->SetParticleGroupCircle(c.circle);
        else
            World()->SetParticleGroupBox(c.halfSize, c.halfSize);
        const int32_t id = World()->EndParticleGroup();
        ASSERT_NE(World()->ParticleGroup(id), nullptr) << c.radius << " " << c.circle << " " << c.halfSize;
        EXPECT_EQ(Count(id), 0) << c.radius << " " << c.circle << " " << c.halfSize;
    }
    // A sliver far out, one float step wide: its bounds round to no column at all, which must not let
    // its 1e29 rows through.
    World()->particles.radius = 0.1f;
    World()->BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
    World()->SetParticleGroupPolygon();
    for (const b2Vec2& p : {b2Vec2(3936000, -1e30f), b2Vec2(3936000.25f, -1e30f), b2Vec2(3936000.25f, 1e30f),
                            b2Vec2(3936000, 1e30f)})
        World()->AddParticleGroupPoint(p.x, p.y);
    const int32_t sliver = World()->EndParticleGroup();
    ASSERT_NE(World()->ParticleGroup(sliver), nullptr);
    EXPECT_EQ(Count(sliver), 0);
    EXPECT_EQ(World()->particles.Count(), 0);
    // A lattice just inside the bound still fills its box: 1,000 x 1,000 points of 0.75 pixels.
    World()->particles.radius = 0.05f;
    const int32_t full = Group(0, 0, 375, 375);
    EXPECT_EQ(Count(full), 1000 * 1000);
}

// Pressure between particles needs a finite, positive size: with none, and for a particle flung out of
// every cell, the step moves the particles by their own speeds only.
TEST_F(PhysicsParticleTest, PressureWithoutAUsableSizeOrPlacePushesNothing) {
    for (const float radius : {std::nanf(""), INFINITY, -1.0f}) {
        World()->particles.radius = radius;
        World()->CreateParticle(0, 10, 10, 0, 0, 0, 1, 0);
        World()->CreateParticle(0, 10.5f, 10, 0, 0, 0, 1, 0);
        World()->Update(60, false, m_room.get());
        for (int32_t i = 0; i < World()->particles.Count(); ++i) {
            const b2Vec2 p = World()->particles.Positions()[i];
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << radius << " " << i;
        }
        World()->DeleteParticlesInBox(0, 0, 1e6f, 1e6f);
        World()->particles.Compact();
    }
    World()->particles.radius = 0.5f;
    World()->CreateParticle(0, 1e30f, 0, 0, 0, 0, 1, 0);
    World()->CreateParticle(0, 10, 10, 0, 0, 0, 1, 0);
    World()->Update(60, false, m_room.get());
    EXPECT_TRUE(std::isfinite(World()->particles.Positions()[1].x));
}

TEST_F(PhysicsParticleTest, ParticleDataGoesIntoTheBufferAndThePositionReturns) {
    for (int32_t i = 0; i < 3; ++i)
        World()->CreateParticle(0, 10.0f * i, 5, 0, 0, 0x0000FF, 0.5f, 7);
    EXPECT_EQ(World()->particles.Colours()[0].a, 127);
    EXPECT_EQ(World()->particles.Colours()[0].r, 255);
    IBuffer buffer(64, buffer_fixed, 1);
    buffer.position = 4;
    World()->WriteParticleData(&buffer, 2 | 16, 0, 3);
    EXPECT_EQ(buffer.position, 4);
    EXPECT_EQ(buffer.usedSize, 4 + 36);
    float x = 0;
    int32_t category = 0;
    std::memcpy(&x, buffer.data + 4 + 12, 4);
    std::memcpy(&category, buffer.data + 4 + 32, 4);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(category, 7);
    // A range outside the particles writes nothing.
    World()->WriteParticleData(&buffer, 1, 3, 4);
    EXPECT_EQ(buffer.usedSize, 4 + 36);
}

TEST_F(PhysicsParticleTest, DeletionsApplyAtTheNextStepAndRegionsSelectByShape) {
    const int32_t group = Group(0, 0, 20, 20, 3);
    const int32_t before = World()->particles.Count();
    World()->DeleteParticlesInCircle(0, 0, 10);
    World()->DeleteParticle(before - 1);
    World()->DeleteParticle(before + 5); // outside: nothing
    EXPECT_EQ(World()->particles.Count(), before);
    World()->Update(60, false, m_room.get());
    const int32_t after = World()->particles.Count();
    EXPECT_LT(after, before - 1);
    EXPECT_EQ(Count(group), after);
    World()->DeleteParticlesInBox(0, 0, 100, 100);
    World()->particles.Compact();
    EXPECT_EQ(World()->particles.Count(), 0);
    EXPECT_EQ(Count(group), 0);
}

// Random runs of creation, deletion, joins and steps: every group keeps one contiguous range of its own
// particles (each group's particles carry its own category), and the ranges never overlap.
TEST_F(PhysicsParticleTest, RandomRunsKeepGroupRangesContiguous) {
    std::mt19937 random(46);
    std::vector<int32_t> categoryOf(64, 0);
    int32_t nextCategory = 1;
    for (int32_t round = 0; round < 200; ++round) {
        const int32_t action = static_cast<int32_t>(random() % 5);
        const int32_t slots = static_cast<int32_t>(World()->particleGroups.size());
        const int32_t some = slots > 0 ? static_cast<int32_t>(random() % slots) : 0;
        if (action == 0) {
            const int32_t category = nextCategory++;
            const int32_t id = Group(static_cast<float>(random() % 400), 0, 5 + random() % 10, 5, category);
            if (id >= static_cast<int32_t>(categoryOf.size())) categoryOf.resize(id + 1);
            categoryOf[id] = category;
        } else if (action == 1) {
            World()->CreateParticle(0, static_cast<float>(random() % 400), 0, 0, 0, 0, 1, 0);
        } else if (action == 2 && World()->particles.Count() > 0) {
            World()->DeleteParticle(static_cast<int32_t>(random() % World()->particles.Count()));
        } else if (action == 3 && slots > 1) {
            const int32_t to = some, from = static_cast<int32_t>(random() % slots);
            if (World()->ParticleGroup(to) && World()->ParticleGroup(from) && to != from) {
                World()->JoinParticleGroups(to, from);
                categoryOf[to] = 0; // a mix of categories from now on
            }
        } else {
            World()->Update(60, false, m_room.get());
        }
        std::vector<std::pair<int32_t, int32_t>> ranges;
        for (size_t id = 0; id < World()->particleGroups.size(); ++id) {
            const CParticleGroup* group = World()->particleGroups[id];
            if (group == nullptr) continue;
            ASSERT_LE(0, group->first);
            ASSERT_LE(group->first, group->last);
            ASSERT_LE(group->last, World()->particles.Count());
            if (categoryOf[id] > 0) {
                for (int32_t i = group->first; i < group->last; ++i)
                    ASSERT_EQ(World()->particles.UserData()[i], categoryOf[id]) << "round " << round;
            }
            if (group->last > group->first) ranges.emplace_back(group->first, group->last);
        }
        std::sort(ranges.begin(), ranges.end());
        for (size_t k = 1; k < ranges.size(); ++k)
            ASSERT_LE(ranges[k - 1].second, ranges[k].first) << "round " << round;
    }
}

TEST_F(PhysicsParticleTest, WaterPouredIntoAStaticBoxStaysAndSettles) {
    ASSERT_TRUE(LoadPhysicsObjects({{}}));
    // An open box 200 pixels wide, its floor at y = 200.
    CInstance* box = Create(0, 0, 0);
    CPhysicsFixture* fixture = CPhysicsFixture::Create();
    fixture->SetChainShape(false);
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{{-100, -100}, {-100, 200}, {100, 200}, {100, -100}})
        fixture->AddPoint(x * World()->scale, y * World()->scale);
    ASSERT_EQ(Physics_BindFixture(World(), fixture, box, 0, 0, false), 0);
    Group(0, 0, 60, 60);
    const int32_t count = World()->particles.Count();
    ASSERT_GT(count, 100);
    for (int32_t frame = 0; frame < 600; ++frame)
        World()->Update(60, false, m_room.get());
    float speed = 0;
    for (int32_t i = 0; i < count; ++i) {
        const b2Vec2 p = (1.0f / World()->scale) * World()->particles.Positions()[i];
        EXPECT_GT(p.x, -101);
        EXPECT_LT(p.x, 101);
        EXPECT_LT(p.y, 201);
        speed = std::max(speed, World()->particles.Velocities()[i].Length());
    }
    EXPECT_EQ(World()->particles.Count(), count);
    EXPECT_LT(speed, 0.5f); // metres per second
}

TEST_F(PhysicsParticleTest, ParticlesDrawAsQuadsOfTheSpriteFrameFilteredByCategory) {
    const std::vector<uint8_t> pixels(4 * 4 * 4, 255);
    const int page = GR_Texture_CreateFromRGBA(4, 4, pixels.data(), static_cast<int>(pixels.size()));
    ASSERT_GE(page, 0);
    TexturePageEntry entry{0, 0, 4, 4, 1, 0, 3, 4, 4, 4, static_cast<int16_t>(page)};
    TexturePageEntry* frames[1] = {&entry};
    const int32_t sprite = Sprite_AddEmpty();
    CSprite* record = Sprite_Get(sprite);
    record->frames = frames;
    record->frameListCount = record->frameCount = 1;
    record->width = record->height = 4;
    record->xOrigin = record->yOrigin = 2;
    constexpr int32_t kParticles = 6000;
    for (int32_t i = 0; i < kParticles; ++i)
        World()->CreateParticle(0, static_cast<float>(i % 100), 10, 0, 0, 0x0000FF, 0.5f, i % 3 == 0 ? 7 : 3);
    {
        BatchCapture capture;
        World()->DrawParticles(0xFFFFFFFF, 7, sprite, 3); // frame 3 of 1 is frame 0
        const std::vector<CapturedBatch> batches = capture.Take();
        int32_t vertices = 0;
        for (const CapturedBatch& batch : batches)
            vertices += batch.count;
        EXPECT_EQ(vertices, kParticles / 3 * 6);
        ASSERT_FALSE(batches.empty());
        const TexturedVertex& corner = batches[0].Textured(0);
        EXPECT_EQ(corner.x, 0 + 1 - 2); // particle x + target offset - origin
        EXPECT_EQ(corner.y, 10 + 0 - 2);
        EXPECT_EQ(corner.colour, 0x7F0000FFu);
        EXPECT_EQ(batches[0].Textured(1).x, corner.x + 3); // the target width
    }
    {
        BatchCapture capture;
        World()->DrawParticlesExt(0xFFFFFFFF, 0, sprite, 0, 2, 2, 0, 0x00FF00, 1);
        const std::vector<CapturedBatch> batches = capture.Take();
        int32_t vertices = 0;
        for (const CapturedBatch& batch : batches) {
            vertices += batch.count;
            EXPECT_LE(batch.count, 16384); // requests of at most 2,730 quads
        }
        EXPECT_EQ(vertices, kParticles * 6);
        EXPECT_EQ(batches[0].Textured(0).colour, 0xFF00FF00u);
        EXPECT_EQ(batches[0].Textured(1).x - batches[0].Textured(0).x, 6);
    }
    // Turned: corner offsets (dx, dy) become (dx cos a + dy sin a, -dx sin a + dy cos a); an angle
    // below 0.001 turns nothing. Particle 0 sits at (0, 10); its scaled corners start at (-2, -4) and
    // (4, -4).
    struct Turn {
        float angle;
        float x0, y0, x1, y1;
    };
    for (const Turn& t : {Turn{kPhysicsPi / 2, -4, 12, -4, 6}, Turn{-kPhysicsPi / 2, 4, 8, 4, 14},
                          Turn{0.0009f, -2, 6, 4, 6}}) {
        BatchCapture capture;
        World()->DrawParticlesExt(0xFFFFFFFF, 7, sprite, 0, 2, 2, t.angle, 0xFFFFFF, 1);
        const std::vector<CapturedBatch> batches = capture.Take();
        ASSERT_FALSE(batches.empty());
        EXPECT_NEAR(batches[0].Textured(0).x, t.x0, 1e-4) << t.angle;
        EXPECT_NEAR(batches[0].Textured(0).y, t.y0, 1e-4) << t.angle;
        EXPECT_NEAR(batches[0].Textured(1).x, t.x1, 1e-4) << t.angle;
        EXPECT_NEAR(batches[0].Textured(1).y, t.y1, 1e-4) << t.angle;
    }
    record->frames = nullptr;
    record->frameListCount = record->frameCount = 0;
}
