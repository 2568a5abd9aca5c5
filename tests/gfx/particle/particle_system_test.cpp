/*
 * Checks the particle simulation itself: creation, emitter regions, stepping, children, slot reuse
 * and the limits on counts. Many tests seed the random generator, run the code and then replay the
 * expected draws by hand, so the order and number of draws are part of what is fixed. Others work
 * out a few steps by hand or compare a long seeded run with recorded values. The rest provoke
 * refused memory, huge counts and values at the integer limits, and check that existing particles
 * survive. Particles created directly on a system land in emitter 0, which is why many tests read
 * that slot.
 */
#include "gfx/draw/colour_hsv.h"
#include "gfx/draw/primitives.h"
#include "gfx/particle/particle_world.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"
#include "support/heap_failure.h"
#include "support/script_error.h"

#include <cmath>
#include <string>
#include <utility>

namespace {

using ParticleSystemTest = ParticleWorld;

// Repeats the arithmetic of a ranged draw, including the double product and the final narrowing to
// float, because the callers compare for exact equality. A draw of 0.25 in 1 to 3 gives 1.5.
float Uniform(float min, float max) {
    return static_cast<float>(Random_Real(1.0) * (max - min) + min);
}

// Whether the generator is where it would be after exactly the draws that replay makes from the seed.
template <typename Replay> void ExpectSameDraws(uint32_t seed, Replay replay) {
    // The next number stands for the generator's position. Reseeding and replaying must lead to
    // the same number, so one draw too many or too few in the tested code shows up here. Call it
    // straight after that code, since any draw in between would count as well.
    const uint32_t after = Random_Next();
    Random_SetSeed(seed);
    replay();
    EXPECT_EQ(after, Random_Next());
}

// Every range here has a maximum above its minimum, because an empty range makes no draw and would
// drop out of the order under test.
int32_t RangedType() {
    const int32_t t = ParticleType_Create();
    ParticleType_SetSpeed(t, 1, 3, 0, 0);
    ParticleType_SetDirection(t, 10, 20, 0, 0);
    ParticleType_SetOrientation(t, 5, 6, 0, 0, false);
    ParticleType_SetLife(t, 10, 20);
    ParticleType_SetSize(t, 0.5f, 1.5f, 0, 0);
    // The last argument makes the start frame random, which costs one more draw at creation.
    ParticleType_SetSprite(t, 3, true, false, true);
    return t;
}

TEST_F(ParticleSystemTest, CreationDrawsSpeedDirectionAngleLifeColourSizeFrameSeed) {
    for (int32_t mode : {0, 3, 4, 5}) {
        SCOPED_TRACE(mode);
        const int32_t t = RangedType();
        if (mode == 3) ParticleType_SetColourRGB(t, 10, 20, 30, 40, 50, 60);
        if (mode == 4) ParticleType_SetColourHSV(t, 0, 255, 100, 200, 50, 250);
        if (mode == 5) ParticleType_SetColourMix(t, 0x0000FF, 0xFF0000);
        // Seeded only after the type is set up, so that the replay begins at the first draw of
        // Particle_Create.
        Random_SetSeed(77);
        Particle p{};
        Particle_Create(&p, 3, 4, t);
        // The order of these lines is the order of the draws. Moving one changes which random
        // number each field is compared with.
        ExpectSameDraws(77, [&] {
            EXPECT_EQ(p.speed, Uniform(1, 3));
            EXPECT_EQ(p.direction, Uniform(10, 20));
            EXPECT_EQ(p.angle, Uniform(5, 6));
            EXPECT_EQ(p.life, static_cast<int32_t>(Uniform(10, 20)));
            if (mode == 3) {
                // Red, green and blue are drawn separately, cut to integers and packed with red in
                // the lowest byte.
                const int32_t r = static_cast<int32_t>(Uniform(10, 20));
                const int32_t g = static_cast<int32_t>(Uniform(30, 40));
                const int32_t b = static_cast<int32_t>(Uniform(50, 60));
                EXPECT_EQ(p.colour, static_cast<uint32_t>(r | g << 8 | b << 16));
            } else if (mode == 4) {
                // Declarators in one statement are initialised from left to right, so hue is drawn
                // before saturation.
                const float h = std::trunc(Uniform(0, 255)), s = std::trunc(Uniform(100, 200));
                const float v = std::trunc(Uniform(50, 250));
                EXPECT_EQ(p.colour, ColourHSV(h, s, v).ToColour());
            } else if (mode == 5) {
                // The mix takes a single draw, the blend amount between the two colours, not one
                // for each channel.
                EXPECT_EQ(p.colour, Colour_Merge(0x0000FF, 0xFF0000, static_cast<float>(Random_Real(1.0))));
            } else {
                EXPECT_EQ(p.colour, 0xFFFFFFu);
            }
            EXPECT_EQ(p.size, Uniform(0.5f, 1.5f));
            EXPECT_EQ(p.frame, static_cast<int32_t>(Random_IRandom(10000)));
            EXPECT_EQ(p.seed, static_cast<int32_t>(Random_IRandom(100000)));
        });
        EXPECT_TRUE(p.alive);
        EXPECT_EQ(p.x, 3);
        EXPECT_EQ(p.yPrev, 4);
    }
}

TEST_F(ParticleSystemTest, AnEmptyOrReversedRangeGivesItsMinimumWithoutADraw) {
    const int32_t t = ParticleType_Create();
    // The maximum 2 lies below the minimum 5, so the speed is 5, just as the equal bounds of the
    // life give 30.
    ParticleType_SetSpeed(t, 5, 2, 0, 0);
    ParticleType_SetLife(t, 30, 30);
    Random_SetSeed(9);
    Particle p{};
    Particle_Create(&p, 0, 0, t);
    EXPECT_EQ(p.speed, 5);
    EXPECT_EQ(p.life, 30);
    EXPECT_EQ(p.size, 1);
    // The seed is the only draw left: the ranges are empty and the type asks for no random sprite
    // frame.
    ExpectSameDraws(9, [] { Random_IRandom(100000); });

    Particle none{};
    // No type has this index, so the particle stays zero-filled and is not alive.
    Particle_Create(&none, 1, 1, t + 1);
    EXPECT_FALSE(none.alive);
    EXPECT_EQ(none.life, 0);
}

TEST_F(ParticleSystemTest, GaussianRangesDrawPairsUntilAccepted) {
    for (int32_t distribution : {1, 2}) {
        Random_SetSeed(5);
        const float value = Particle_RandomInRange(10, 40, distribution);
        ExpectSameDraws(5, [&] {
            float x;
            // Rejection sampling: x is uniform in -3 to 3 and is kept with probability exp(-x²/2).
            // Each attempt costs two draws, so the total number varies with the seed.
            for (;;) {
                x = static_cast<float>((Random_Real(1.0) - 0.5) * 6.0);
                if (std::exp(-(x * x) * 0.5) > Random_Real(1.0)) break;
            }
            // Both forms end in 0 to 6. Distribution 1 shifts by 3, which puts the peak in the
            // middle. Distribution 2 moves only the negative half up by 6, so -1 becomes 5 and the
            // peaks lie at both ends. In the range 10 to 40 a value of 3 then gives 25.
            x = distribution == 1 ? x + 3 : (x < 0 ? x + 6 : x);
            EXPECT_EQ(value, x * (1.0f / 6.0f) * 30 + 10);
        });
    }
}

TEST_F(ParticleSystemTest, InverseGaussianBurstsRedrawOneCoordinate) {
    int32_t e;
    const int32_t s = SystemWithEmitter(&e);
    const int32_t t = ParticleType_Create();
    ParticleEmitter_SetRegion(s, e, 0, 100, 0, 50, 0, 2);
    Random_SetSeed(21);
    ParticleEmitter_Burst(s, e, t, 1);
    const Particle p = At(s, e, 0);
    ExpectSameDraws(21, [&] {
        float u = Particle_RandomInRange(0, 1, 2), v = Particle_RandomInRange(0, 1, 2);
        // Two inverse Gaussian values alone would gather the particles in the corners. Redrawing
        // one of them evenly, chosen by a coin toss, spreads them along the edges.
        if (Random_Real(1.0) < 0.5)
            u = static_cast<float>(Random_Real(1.0));
        else
            v = static_cast<float>(Random_Real(1.0));
        EXPECT_EQ(p.x, 100 * u);
        EXPECT_EQ(p.y, 50 * v);
        // The particle's own seed comes last, after its position has been drawn.
        Random_IRandom(100000);
    });
}

TEST_F(ParticleSystemTest, RegionShapesKeepTheirParticlesInside) {
    int32_t e;
    const int32_t s = SystemWithEmitter(&e);
    const int32_t t = ParticleType_Create();
    for (int32_t shape : {1, 2, 3}) {
        SCOPED_TRACE(shape);
        // Without this the count checked below would add up over the shapes.
        ParticleSystem_ClearParticles(s);
        ParticleEmitter_SetRegion(s, e, 0, 100, 0, 100, shape, 1);
        ParticleEmitter_Burst(s, e, t, 300);
        ASSERT_EQ(ParticleSystem_CountParticles(s), 300);
        for (int32_t i = 0; i < 300; ++i) {
            // Brings the region of 100 by 100 to -0.5 to 0.5 around its centre. Shape 1 is then a
            // disc of radius 0.5, shape 2 a diamond and shape 3 the diagonal where both
            // coordinates agree.
            const float u = At(s, e, i).x / 100 - 0.5f, v = At(s, e, i).y / 100 - 0.5f;
            if (shape == 1) {
                EXPECT_LE(u * u + v * v, 0.25f + 1e-6f);
            } else if (shape == 2) {
                EXPECT_LE(std::fabs(u) + std::fabs(v), 0.5f + 1e-6f);
            } else {
                EXPECT_FLOAT_EQ(u, v);
            }
        }
    }
}

TEST_F(ParticleSystemTest, ANegativeCountIsAChance) {
    int32_t e;
    const int32_t s = SystemWithEmitter(&e);
    const int32_t t = ParticleType_Create();
    int32_t made = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        Random_SetSeed(seed);
        // A count of -4 means one particle when a draw from 4 is 0, and none otherwise. The seed
        // is set again afterwards so that the burst meets the same draw.
        const int32_t expected = Random_IRandom(4) == 0 ? 1 : 0;
        Random_SetSeed(seed);
        ParticleSystem_ClearParticles(s);
        ParticleEmitter_Burst(s, e, t, -4);
        EXPECT_EQ(ParticleSystem_CountParticles(s), expected);
        made += expected;
    }
    // Both outcomes have to occur among the 40 seeds, or one branch would have gone untested.
    EXPECT_GT(made, 0);
    EXPECT_LT(made, 40);
}

TEST_F(ParticleSystemTest, FirstStepsMoveAsComputedByHand) {
    const int32_t t = ParticleType_Create();
    ParticleType_SetSpeed(t, 2, 2, 0.5f, 0);
    ParticleType_SetDirection(t, 90, 90, 0, 0);
    ParticleType_SetColour2(t, 0x000000, 0x0000FF);
    ParticleType_SetLife(t, 4, 4);
    ParticleType_SetAlpha2(t, 1, 0);
    const int32_t s = ParticleSystem_CreateWithLayer(-1, true);
    ParticleSystem_CreateParticles(s, 10, 20, t, 1);
    ParticleSystem_Update(s);
    const Particle& p = At(s, 0, 0);
    EXPECT_EQ(p.age, 1);
    // The speed increase applies before the move: 2 + 0.5 = 2.5, and direction 90 points up the
    // screen, so y goes from 20 to 17.5. The next step moves by 3, to 14.5.
    EXPECT_FLOAT_EQ(p.speed, 2.5f);
    // Only near, because the cosine of 90 degrees is not exactly 0 in floating point.
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_FLOAT_EQ(p.y, 17.5f);
    EXPECT_EQ(p.yPrev, 20);
    // Age 1 of life 4 gives 255 / 4 = 63.75, rounded to 64, which is 0x40.
    EXPECT_EQ(p.colour, 0x000040u); // a quarter of the way to red
    EXPECT_FLOAT_EQ(p.alpha, 0.75f);
    ParticleSystem_Update(s);
    EXPECT_FLOAT_EQ(At(s, 0, 0).y, 14.5f);
    EXPECT_EQ(At(s, 0, 0).colour, 0x000080u);
    EXPECT_FLOAT_EQ(At(s, 0, 0).alpha, 0.5f);
    ParticleSystem_Update(s);
    // This is the fourth step: the age reaches the life of 4 and the particle is removed.
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 0);
}

TEST_F(ParticleSystemTest, GravityTurnsAStillParticleDownInOneStep) {
    const int32_t t = ParticleType_Create();
    ParticleType_SetGravity(t, 0.5f, 270);
    ParticleType_SetDirection(t, 45, 45, 0, 0);
    const int32_t s = ParticleSystem_CreateWithLayer(-1, true);
    ParticleSystem_CreateParticles(s, 0, 0, t, 1);
    ParticleSystem_Update(s);
    // With a speed of 0 the old direction of 45 carries no weight, so the sum of motion and
    // gravity is the gravity vector alone.
    EXPECT_FLOAT_EQ(At(s, 0, 0).direction, 270);
    EXPECT_FLOAT_EQ(At(s, 0, 0).speed, 0.5f);
    EXPECT_NEAR(At(s, 0, 0).y, 0.5f, 1e-6);
}

TEST_F(ParticleSystemTest, DeathChildrenComeEvenFromALifeOfZero) {
    const int32_t child = ParticleType_Create();
    const int32_t t = ParticleType_Create();
    ParticleType_SetLife(t, 0, 0);
    ParticleType_SetDeath(t, 3, child);
    const int32_t s = ParticleSystem_CreateWithLayer(-1, true);
    ParticleSystem_CreateParticles(s, 7, 8, t, 2);
    ParticleSystem_Update(s);
    // Both parents die in the first step and leave 3 children each, at the parents' position.
    ASSERT_EQ(ParticleSystem_CountParticles(s), 6);
    EXPECT_EQ(At(s, 0, 0).type, child);
    EXPECT_EQ(At(s, 0, 0).x, 7);
    // Children appended during the pass are visited in the same pass: aged once already.
    EXPECT_EQ(At(s, 0, 5).age, 1);
}

TEST_F(ParticleSystemTest, AlphaTwoFadesLinearlyOverTheLife) {
    const int32_t t = ParticleType_Create();
    ParticleType_SetAlpha2(t, 1, 0);
    ParticleType_SetLife(t, 10, 10);
    const int32_t s = ParticleSystem_CreateWithLayer(-1, true);
    ParticleSystem_CreateParticles(s, 0, 0, t, 1);
    // Ends at age 9, because at age 10 the particle is gone and there would be nothing to read.
    for (int32_t age = 1; age < 10; ++age) {
        ParticleSystem_Update(s);
        EXPECT_FLOAT_EQ(At(s, 0, 0).alpha, 1 - age / 10.0f) << age;
    }
}

TEST_F(ParticleSystemTest, ADestroyedEmittersParticlesLiveUntilTheSlotIsReused) {
    int32_t e;
    const int32_t s = SystemWithEmitter(&e);
    const int32_t t = ParticleType_Create();
    ParticleType_SetSpeed(t, 1, 1, 0, 0);
    ParticleEmitter_Burst(s, e, t, 5);
    ParticleEmitter_Destroy(s, e);
    EXPECT_FALSE(ParticleEmitter_Exists(s, e));
    // The emitter no longer exists for callers, but its slot keeps the particles and the system
    // goes on stepping them. Only the Create below, which takes the slot again, clears them.
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 5);
    EXPECT_EQ(At(s, e, 0).age, 1);
    EXPECT_EQ(ParticleEmitter_LiveCount(), 0);
    EXPECT_EQ(ParticleEmitter_Create(s), e);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 0);
}

TEST_F(ParticleSystemTest, AStepChildOfTheSameTypeIsAScriptError) {
    const int32_t t = ParticleType_Create();
    ParticleType_SetStep(t, 1, t);
    const int32_t s = ParticleSystem_CreateWithLayer(-1, true);
    ParticleSystem_CreateParticles(s, 0, 0, t, 2);
    EXPECT_EQ(testvalues::ErrorOf([&] { ParticleSystem_Update(s); }),
              "Error: a particle cannot spawn another of the same type");
    // The error comes before any child is added, so both parents are all there is.
    EXPECT_EQ(ParticleSystem_CountParticles(s), 2);
    // With errors muted (a debugger's expression) the error returns: still no child is made.
    {
        const CodeErrorsMutedScope muted;
        ParticleSystem_Update(s);
        EXPECT_TRUE(g_CodeErrorSeen);
    }
    EXPECT_EQ(ParticleSystem_CountParticles(s), 2);
}

TEST_F(ParticleSystemTest, ChildrenOfEmitterZeroInItsOwnPassStayValid) {
    // Parents in emitter 0 make step children in emitter 0 while its array grows under the loop.
    const int32_t child = ParticleType_Create();
    const int32_t t = ParticleType_Create();
    ParticleType_SetStep(t, 150, child);
    const int32_t s = ParticleSystem_CreateWithLayer(-1, true);
    ParticleSystem_CreateParticles(s, 1, 2, t, 3);
    ParticleSystem_Update(s);
    // Three parents with 150 children each; the parents live on. Index 452 is the last of the 453,
    // and its age of 1 shows that the pass reached it after the array had grown.
    EXPECT_EQ(ParticleSystem_CountParticles(s), 3 + 450);
    EXPECT_EQ(At(s, 0, 452).type, child);
    EXPECT_EQ(At(s, 0, 452).age, 1);
}

TEST_F(ParticleSystemTest, ASelfFeedingDeathTypeStopsAtTheStepCap) {
    const int32_t t = ParticleType_Create();
    ParticleType_SetLife(t, 1, 1);
    // Each particle dies on its first visit and appends two more, which the same pass visits in
    // turn. Without the cap the step would never end. Once further children are refused, those
    // already made still die, which leaves 0.
    ParticleType_SetDeath(t, 2, t);
    const int32_t s = ParticleSystem_CreateWithLayer(-1, true);
    ParticleSystem_CreateParticles(s, 0, 0, t, 1);
    const std::string printed = DebugConsoleOutput([&] { ParticleSystem_Update(s); });
    EXPECT_NE(printed.find("more than 100000 particles in one step"), std::string::npos) << printed;
    EXPECT_EQ(ParticleSystem_CountParticles(s), 0);
}

// A child count near the integers' end, asked for after other children of the same step, is held to
// the cap like any other: none of its children, and those already made stay.
TEST_F(ParticleSystemTest, AHugeChildCountAfterOtherChildrenIsRefusedByTheCap) {
    for (const bool death : {true, false}) {
        SCOPED_TRACE(death ? "death" : "step");
        const int32_t child = ParticleType_Create();
        ParticleType_SetLife(child, 5, 5);
        const int32_t small = ParticleType_Create(), huge = ParticleType_Create();
        // The small parent is created first, so one child is already counted when the huge request
        // arrives. Adding INT32_MAX to that 1 would overflow 32 bits and could slip under the cap.
        for (const auto& [t, n] : {std::pair{small, 1}, std::pair{huge, INT32_MAX}}) {
            // A life of 1 makes the parents die in the single step below; a life of 5 keeps them
            // alive to make step children.
            ParticleType_SetLife(t, death ? 1 : 5, death ? 1 : 5);
            if (death)
                ParticleType_SetDeath(t, n, child);
            else
                ParticleType_SetStep(t, n, child);
        }
        const int32_t s = ParticleSystem_CreateWithLayer(-1, true);
        ParticleSystem_CreateParticles(s, 0, 0, small, 1);
        ParticleSystem_CreateParticles(s, 0, 0, huge, 1);
        const std::string printed = DebugConsoleOutput([&] { ParticleSystem_Update(s); });
        EXPECT_NE(printed.find("more than 100000 particles in one step"), std::string::npos) << printed;
        // The parents that make step children live on, before their one child.
        const int32_t parents = death ? 0 : 2;
        ASSERT_EQ(ParticleSystem_CountParticles(s), parents + 1);
        EXPECT_EQ(At(s, 0, parents).type, child);
    }
}

TEST_F(ParticleSystemTest, MissingSystemsAndTypesAreReportedOnTheConsole) {
    const int32_t s = ParticleSystem_CreateWithLayer(-1, true);
    EXPECT_EQ(DebugConsoleOutput([&] { ParticleSystem_CreateParticles(s + 1, 0, 0, 0, 1); }),
              "part_particles_create :: particle system does not exist!\n");
    EXPECT_EQ(DebugConsoleOutput([&] { ParticleSystem_CreateParticles(s, 0, 0, 4, 1); }),
              "part_particles_create :: particle type does not exist!\n");
    EXPECT_EQ(DebugConsoleOutput([&] { ParticleEmitter_SetStream(s, 3, 0, 1); }),
              "part_emitter_stream :: specified emitter does not exist\n");
    // Each refused call left the system as it was.
    EXPECT_EQ(ParticleSystem_CountParticles(s), 0);
}

TEST_F(ParticleSystemTest, TablesReuseTheLowestFreeSlot) {
    const int32_t a = ParticleType_Create(), b = ParticleType_Create();
    ParticleType_SetBlend(a, true);
    ParticleType_SetColourRGB(a, 1, 2, 3, 4, 5, 6);
    // Clear resets the colour mode but leaves the blend flag and the stored colour values as they
    // were. Only Destroy followed by Create gives the slot back with defaults.
    ParticleType_Clear(a);
    EXPECT_TRUE(ParticleType_Get(a)->additive);
    EXPECT_EQ(ParticleType_Get(a)->colour6, 6u);
    EXPECT_EQ(ParticleType_Get(a)->colourMode, 0);
    ParticleType_Destroy(a);
    EXPECT_FALSE(ParticleType_Exists(a));
    EXPECT_EQ(ParticleType_Create(), a);
    EXPECT_FALSE(ParticleType_Get(a)->additive);
    // The freed slot is in use again, so the next type goes behind b.
    EXPECT_EQ(ParticleType_Create(), b + 1);
    const int32_t s = ParticleSystem_CreateWithLayer(-1, true);
    ParticleSystem_Destroy(s);
    EXPECT_EQ(ParticleSystem_CreateWithLayer(-1, true), s);
}

// Streams of three colour modes with gravity, wiggles and children, stepped 300 times from one seed.
TEST_F(ParticleSystemTest, ASeededStreamReplaysExactly) {
    const int32_t spark = ParticleType_Create();
    ParticleType_SetColourRGB(spark, 100, 200, 0, 50, 20, 30);
    ParticleType_SetLife(spark, 3, 3);
    const int32_t ember = ParticleType_Create();
    ParticleType_SetColourHSV(ember, 0, 40, 200, 255, 128, 255);
    ParticleType_SetLife(ember, 5, 10);
    ParticleType_SetStep(ember, -2, spark);
    ParticleType_SetSpeed(ember, 0.5f, 1, 0, 0.25f);
    const int32_t flame = ParticleType_Create();
    ParticleType_SetColour2(flame, 0x00FFFF, 0x0000FF);
    ParticleType_SetGravity(flame, 0.2f, 270);
    ParticleType_SetSpeed(flame, 1, 3, -0.01f, 0.5f);
    ParticleType_SetDirection(flame, 0, 360, 1, 15);
    ParticleType_SetSize(flame, 0.5f, 1, 0.01f, 0.2f);
    ParticleType_SetAlpha3(flame, 1, 0.5f, 0);
    ParticleType_SetLife(flame, 20, 40);
    ParticleType_SetDeath(flame, 2, ember);
    int32_t e;
    const int32_t s = SystemWithEmitter(&e);
    ParticleEmitter_SetRegion(s, e, 0, 100, 0, 50, 1, 1);
    ParticleEmitter_SetStream(s, e, flame, 3);
    Random_SetSeed(2024);
    for (int32_t step = 0; step < 300; ++step)
        ParticleSystem_Update(s);
    const Particle& first = At(s, e, 0);
    // Covers every particle, not just the first. The weight of 2 on y makes swapped coordinates
    // change the sum.
    double sum = 0;
    for (int32_t i = 0; i < ParticleSystem_CountParticles(s); ++i)
        sum += At(s, e, i).x + 2 * At(s, e, i).y + At(s, e, i).colour % 1000;
    EXPECT_EQ(ParticleSystem_CountParticles(s), 170);
    EXPECT_EQ(first.type, flame);
    // These values agree with a life of 36: alpha is 1 - 34/36 = 0.0556, and the green of the fade
    // from yellow to red is 255 x 2/36, cut to 14, so the colour is 0x0EFF = 3839. A change in the
    // order or number of random draws shifts the recorded values.
    EXPECT_EQ(first.age, 34);
    EXPECT_EQ(first.seed, 77830);
    EXPECT_EQ(first.colour, 3839u);
    EXPECT_FLOAT_EQ(first.x, 23.9255447f);
    EXPECT_FLOAT_EQ(first.y, 181.203156f);
    EXPECT_FLOAT_EQ(first.speed, 7.44948959f);
    EXPECT_FLOAT_EQ(first.direction, 276.040771f);
    EXPECT_FLOAT_EQ(first.alpha, 0.055555582f);
    EXPECT_FLOAT_EQ(first.size, 0.854327679f);
    EXPECT_NEAR(sum, 128575.703, 0.01);
}

// A count that would take an emitter past what it holds, from any of the ways particles are made, makes
// none and says so before anything is allocated (the failing heap keeps a count that slipped through from
// being filled); the particles already there stay, and counts that fit are made as before.
TEST_F(ParticleSystemTest, CountsPastWhatAnEmitterHoldsMakeNothingAndKeepTheParticles) {
    const int32_t t = ParticleType_Create();
    ParticleType_SetLife(t, 50, 50);
    int32_t e;
    const int32_t s = SystemWithEmitter(&e);
    ParticleEmitter_SetRegion(s, e, 0, 10, 0, 10, 0, 0);
    // These three count towards the limit, so the cases asking for the cap minus 2 reach 1000001,
    // one more than allowed. The type has no speed, so their positions can be checked at the end.
    ParticleSystem_CreateParticles(s, 5, 6, t, 3);
    const struct {
        const char* name;
        int32_t n;
        void (*create)(int32_t s, int32_t e, int32_t t, int32_t n);
    } cases[] = {
        {"create", INT32_MAX,
         [](int32_t s, int32_t, int32_t t, int32_t n) { ParticleSystem_CreateParticles(s, 0, 0, t, n); }},
        {"create one too many", kParticleEmitterCap - 2,
         [](int32_t s, int32_t, int32_t t, int32_t n) { ParticleSystem_CreateParticles(s, 0, 0, t, n); }},
        {"colour", INT32_MAX,
         [](int32_t s, int32_t, int32_t t, int32_t n) { ParticleSystem_CreateParticlesColour(s, 0, 0, t, 1, n); }},
        {"burst", INT32_MAX, [](int32_t s, int32_t e, int32_t t, int32_t n) { ParticleEmitter_Burst(s, e, t, n); }},
        {"burst one too many", kParticleEmitterCap - 2,
         [](int32_t s, int32_t e, int32_t t, int32_t n) { ParticleEmitter_Burst(s, e, t, n); }},
        {"stream", INT32_MAX,
         [](int32_t s, int32_t e, int32_t t, int32_t n) {
             ParticleEmitter_SetStream(s, e, t, n);
             // Setting the stream makes nothing yet; the update asks for the particles. The stream
             // is then set back to 0 so that it does not act again.
             ParticleSystem_Update(s);
             ParticleEmitter_SetStream(s, e, t, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool threw = false;
        const std::string printed = DebugConsoleOutput([&] {
            // Declared inside the printed lambda, so that allocations work again before the checks
            // run.
            ScopedHeapFailure failing;
            try {
                c.create(s, e, t, c.n);
            } catch (...) {
                threw = true;
            }
        });
        EXPECT_FALSE(threw);
        EXPECT_NE(printed.find("an emitter holds at most 1000000 particles"), std::string::npos) << printed;
        EXPECT_EQ(ParticleSystem_CountParticles(s), 3);
        EXPECT_EQ(At(s, 0, 2).x, 5);
        EXPECT_EQ(At(s, 0, 2).y, 6);
    }
    ParticleSystem_CreateParticles(s, 0, 0, t, 200);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 203);
}

// An emitter made while memory refuses at each request in turn, answered with null and raised: the
// system gains it whole, in a new slot or in the slot of a destroyed one, or keeps every emitter it had.
TEST_F(ParticleSystemTest, AnEmitterMeetingRefusedMemoryIsMadeWholeOrNotAtAll) {
    const int32_t t = ParticleType_Create();
    for (const heapcountdown::Answer answer :
         {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        for (const bool reuse : {false, true}) {
            SCOPED_TRACE(reuse ? "into a destroyed emitter's slot" : "into a new slot");
            const int32_t s = ParticleSystem_CreateWithLayer(-1, true);
            ParticleSystem_CreateParticles(s, 0, 0, t, 3); // emitter 0
            // Leaves slot 1 empty but present, so that the next Create reuses it and does not have
            // to extend the table.
            if (reuse) ParticleEmitter_Destroy(s, ParticleEmitter_Create(s));
            const int32_t slots = ParticleSystem_Get(s)->emitterCount;
            int32_t e = -2;
            heapcountdown::EachRefusal(
                [&] {
                    e = -2;
                    e = ParticleEmitter_Create(s);
                },
                [&](const heapcountdown::Run& run) -> int64_t {
                    const ParticleSystem* ps = ParticleSystem_Get(s);
                    // Growth counts only when the whole creation succeeds. A refused run must
                    // leave the number of slots alone, and the loop below checks that none of them
                    // holds null.
                    EXPECT_EQ(ps->emitterCount, run.refused ? slots : (reuse ? slots : slots + 1));
                    for (int32_t i = 0; i < ps->emitterCount; ++i)
                        EXPECT_NE(ps->emitters[i], nullptr) << i << " at request " << run.allowed;
                    // The particles of emitter 0 must survive even when the table of emitters is
                    // being extended.
                    EXPECT_EQ(ParticleSystem_CountParticles(s), 3);
                    if (!run.refused) {
                        EXPECT_EQ(e, reuse ? 1 : slots);
                    }
                    return !run.refused && !reuse ? 1 : 0; // the new emitter's record
                },
                answer);
            ParticleSystem_Destroy(s);
        }
    }
}

// The motion wiggles of a particle aged near the integers' range take their phase without overflowing.
TEST_F(ParticleSystemTest, AVeryOldParticleWigglesByItsPhase) {
    const int32_t t = ParticleType_Create();
    ParticleType_SetSpeed(t, 1, 1, 0, 0);
    ParticleType_SetDirection(t, 0, 0, 0, 10);
    const int32_t s = ParticleSystem_CreateWithLayer(-1, true);
    ParticleSystem_CreateParticles(s, 0, 0, t, 1);
    Particle& p = ParticleEmitter_Get(s, 0)->particles[0];
    // The update raises the age to INT32_MAX - 1, still one below the life, so the particle
    // survives and wiggles at that age.
    p.age = INT32_MAX - 2;
    p.life = INT32_MAX;
    p.seed = 99999;
    ParticleSystem_Update(s);
    ASSERT_EQ(ParticleSystem_CountParticles(s), 1);
    // The sum is taken in 64 bits, since age plus 3 x seed exceeds 32. Its remainder by 24 is 3,
    // so w is 0.5 and the direction (0.5 - 1) x 10 = -5 degrees, which moves the particle slightly
    // down.
    const double w = static_cast<double>((int64_t{INT32_MAX} - 1 + 3 * 99999) % 24) / 6;
    const double direction = ((w > 2 ? 4 - w : w) - 1) * 10 * 3.14159265358979323846 / 180;
    EXPECT_FLOAT_EQ(p.x, static_cast<float>(std::cos(direction)));
    EXPECT_FLOAT_EQ(p.y, static_cast<float>(-std::sin(direction)));
}

// Life and colour bounds at the integers' end draw floats of 2^31: they are held at the end.
TEST_F(ParticleSystemTest, BoundsAtTheIntegersEndStayThere) {
    const int32_t t = ParticleType_Create();
    // INT32_MAX has no exact float and rounds up to 2^31, one past what an int32_t holds, so the
    // cast needs a limit first.
    ParticleType_SetLife(t, INT32_MAX, INT32_MAX);
    ParticleType_SetColourRGB(t, INT32_MAX, INT32_MAX, 0, 0, 0, 0);
    Particle p{};
    Particle_Create(&p, 0, 0, t);
    EXPECT_EQ(p.life, INT32_MAX);
    // The red value is not cut to a byte: with green and blue at 0 it fills the colour unchanged.
    EXPECT_EQ(p.colour, uint32_t(INT32_MAX));
}

} // namespace
