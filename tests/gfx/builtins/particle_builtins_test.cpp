/*
 * Checks the particle built-ins and the legacy effects against a live particle world. One fixture
 * gathers the registration records and calls them by name, numbers in and a number out, then
 * compares ids, counts and stored particles. The other goes straight to the effect functions and
 * supplies the clock and the room size through a link, since these decide how fast effects grow,
 * how long they live and where weather starts. Tests change the layout flag, the rates or the link
 * midway, so the order of steps inside a test matters.
 */
#include "gfx/builtins/particle_builtins.h"
#include "gfx/particle/particle_world.h"
#include "runtime/registries/builtin_block.h"
#include "runtime/state/loaded_game.h"
#include "support/test_values.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Calls built-ins straight from the collected records. m_records is filled before a test body can
// change the layout flag, and it keeps its entries when the flag changes later.
class ParticleBuiltinsTest : public ParticleWorld {
  protected:
    void SetUp() override {
        ParticleWorld::SetUp();
        m_records = Function_CollectFamilies({Particle_InitFunctions});
    }

    // Finds the first record with exactly this name and passes every argument as a real. An
    // unknown name records a failure and answers 0, so the test goes on instead of stopping.
    double Call(const char* name, const std::vector<double>& numbers = {}) {
        std::vector<RValue> args;
        for (double number : numbers)
            args.push_back(testvalues::Real(number));
        for (const BuiltinFunction& record : m_records)
            if (std::strcmp(record.name, name) == 0) {
                testvalues::Held result;
                // The result starts at -99, a value no test here expects, so a built-in that
                // leaves it unwritten is not mistaken for one that answered 0 or -1.
                RValue_SetReal(result.get(), -99);
                record.function(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
                return result.get()->val;
            }
        ADD_FAILURE() << "no built-in " << name;
        return 0;
    }

    std::vector<BuiltinFunction> m_records;
};

// The registration order and argument counts (any: -1).
const std::vector<std::pair<const char*, int32_t>> kGolden = {
    {"part_type_create", 0}, {"part_type_destroy", 1}, {"part_type_exists", 1}, {"part_type_clear", 1},
    {"part_type_shape", 2}, {"part_type_sprite", 5}, {"part_type_size", 5}, {"part_type_scale", 3},
    {"part_type_life", 3}, {"part_type_step", 3}, {"part_type_death", 3}, {"part_type_speed", 5},
    {"part_type_direction", 5}, {"part_type_orientation", 6}, {"part_type_gravity", 3},
    {"part_type_color_mix", 3}, {"part_type_colour_mix", 3}, {"part_type_color_rgb", 7},
    {"part_type_colour_rgb", 7}, {"part_type_color_hsv", 7}, {"part_type_colour_hsv", 7},
    {"part_type_color1", 2}, {"part_type_colour1", 2}, {"part_type_color2", 3}, {"part_type_colour2", 3},
    {"part_type_color3", 4}, {"part_type_colour3", 4}, {"part_type_alpha1", 2}, {"part_type_alpha2", 3},
    {"part_type_alpha3", 4}, {"part_type_blend", 2}, {"part_system_create", -1}, {"part_system_destroy", 1},
    {"part_system_exists", 1}, {"part_system_clear", 1}, {"part_system_draw_order", 2},
    {"part_system_depth", 2}, {"part_system_position", 3}, {"part_system_automatic_update", 2},
    {"part_system_automatic_draw", 2}, {"part_system_update", 1}, {"part_system_drawit", 1},
    {"part_system_create_layer", -1}, {"part_system_get_layer", 1}, {"part_system_layer", 2},
    {"part_particles_create", 5}, {"part_particles_create_color", 6}, {"part_particles_create_colour", 6},
    {"part_particles_clear", 1}, {"part_particles_count", 1}, {"part_emitter_create", 1},
    {"part_emitter_destroy", 2}, {"part_emitter_destroy_all", 1}, {"part_emitter_exists", 2},
    {"part_emitter_clear", 2}, {"part_emitter_region", 8}, {"part_emitter_burst", 4},
    {"part_emitter_stream", 4}, {"effect_create_below", 5}, {"effect_create_above", 5}, {"effect_clear", 0},
};

TEST_F(ParticleBuiltinsTest, RegistrationFollowsTheGoldenList) {
    // A different size stops the test here, because the loop uses one index for both lists.
    ASSERT_EQ(m_records.size(), kGolden.size());
    for (size_t i = 0; i < kGolden.size(); ++i) {
        EXPECT_STREQ(m_records[i].name, kGolden[i].first) << i;
        EXPECT_EQ(m_records[i].argumentCount, kGolden[i].second) << kGolden[i].first;
    }
    EXPECT_EQ(m_records[15].function, m_records[16].function); // color and colour share one body

    // The flag takes effect during registration, so the records are collected again: the three
    // names containing _layer drop out and the others stay.
    g_LoadedGame.newerLayout = false;
    const std::vector<BuiltinFunction> older = Function_CollectFamilies({Particle_InitFunctions});
    EXPECT_EQ(older.size(), kGolden.size() - 3);
    for (const BuiltinFunction& record : older)
        EXPECT_EQ(std::string(record.name).find("_layer"), std::string::npos) << record.name;
}

TEST_F(ParticleBuiltinsTest, TypesAndSystemsAnswerThroughTheBuiltins) {
    const double t = Call("part_type_create");
    EXPECT_EQ(Call("part_type_create"), t + 1);
    Call("part_type_destroy", {t});
    EXPECT_EQ(Call("part_type_exists", {t}), 0);
    // The freed id is handed out again rather than t + 2, so t names a live type once more and can
    // serve the coloured particles below.
    EXPECT_EQ(Call("part_type_create"), t);

    const double s = Call("part_system_create");
    ASSERT_GE(s, 0);
    EXPECT_EQ(Call("part_system_exists", {s}), 1);
    const double e = Call("part_emitter_create", {s});
    Call("part_emitter_region", {s, e, 0, 10, 0, 10, 0, 0});
    Call("part_emitter_burst", {s, e, 77, 4}); // a type that does not exist
    EXPECT_EQ(Call("part_particles_count", {s}), 4);
    // The burst added four particles although type 77 is absent. The update is the step that drops
    // them, which leaves the system empty for the next creation.
    Call("part_system_update", {s});
    EXPECT_EQ(Call("part_particles_count", {s}), 0);
    Call("part_particles_create_colour", {s, 1, 2, t, 0x123456, 2});
    // The list was empty before this creation, so index 1 is the second of the two particles.
    // Created without naming an emitter, they are found in emitter 0.
    EXPECT_EQ(ParticleEmitter_Get(static_cast<int32_t>(s), 0)->particles[1].colour, 0x123456u);
    EXPECT_EQ(Call("part_particles_count", {s + 1}), 0);
    EXPECT_EQ(Call("part_emitter_exists", {s, 5}), 0);
    EXPECT_EQ(Call("part_system_create", {0}), -1); // no such asset

    // m_records still holds the function collected under the newer layout, so the -1 shows that
    // the flag also matters at the time of the call.
    g_LoadedGame.newerLayout = false;
    EXPECT_EQ(Call("part_system_create"), -1);
}

// Drives the effects with a clock the test controls and a 640 by 480 room. In the Effect_Create
// calls here the first argument picks the system, true for below and false for above; kind,
// position, size and colour follow.
class LegacyEffectsTest : public ParticleWorld {
  protected:
    void SetUp() override {
        ParticleWorld::SetUp();
        Rates() = {60, 60};
        Effect_SetMeasuredRate([] { return Rates().second; });
        LegacyEffectLink link;
        link.targetRate = [] { return Rates().first; };
        link.roomSize = [](int32_t* width, int32_t* height) {
            *width = 640;
            *height = 480;
            return true;
        };
        Effect_SetLink(link);
    }

    // The target rate comes first and the measured one second. The lambdas above capture nothing,
    // so they read the rates through this static, and a change made in a test body shows at once.
    static std::pair<double, double>& Rates() {
        static std::pair<double, double> rates;
        return rates;
    }
};

// The expected values fit 30 divided by the smaller rate, held to at most 1: 30 / 60 = 0.5, 30 /
// 40 = 0.75, and 30 / 20 = 1.5 becomes 1. In the last case the target of 30 gives 1 even though 60
// is measured.
TEST_F(LegacyEffectsTest, TheSpeedFactorFollowsTheClock) {
    EXPECT_EQ(Effect_SpeedFactor(), 0.5);
    Rates() = {60, 40};
    EXPECT_EQ(Effect_SpeedFactor(), 0.75);
    Rates() = {60, 20};
    EXPECT_EQ(Effect_SpeedFactor(), 1);
    Rates() = {30, 60};
    EXPECT_EQ(Effect_SpeedFactor(), 1);
}

TEST_F(LegacyEffectsTest, ARingAtSixtyStepsASecondGrowsHalfAsFastAndLivesTwiceAsLong) {
    Effect_Create(false, 1, 10, 20, 0, 0xFF);
    const ParticleType* small = ParticleType_Get(Effect_TypeOf(1, 0, false));
    // At factor 0.5 a growth of 0.15 becomes 0.075 a step and a life of 10 to 12 steps becomes 20
    // to 24, so the ring reaches the same size in the same time.
    EXPECT_FLOAT_EQ(small->sizeIncr, 0.075f);
    EXPECT_EQ(small->lifeMin, 20);
    EXPECT_EQ(small->lifeMax, 24);
    EXPECT_EQ(small->shape, 6);
    EXPECT_EQ(ParticleSystem_CountParticles(Effect_AboveSystem()), 1);
    EXPECT_EQ(ParticleSystem_Get(Effect_AboveSystem())->depth, -15000);
    EXPECT_EQ(ParticleSystem_Get(Effect_BelowSystem())->depth, 50);

    // A size outside 0 to 2 counts as medium, so both values must lead to the type at size index
    // 1.
    for (int32_t size : {7, -1}) {
        Effect_Create(true, 1, 0, 0, size, 0xFF);
        EXPECT_EQ(ParticleType_Get(Effect_TypeOf(1, 1, false))->lifeMin, 26) << size;
    }
    EXPECT_EQ(ParticleType_Get(Effect_TypeOf(1, 2, false))->lifeMin, 100); // large untouched
}

TEST_F(LegacyEffectsTest, ClearingKeepsSystemsAndTypesAndSizesKeepTheirOwnTypes) {
    Effect_Create(true, 0, 0, 0, 0, 0xFF);
    Effect_Create(true, 0, 0, 0, 2, 0xFF);
    const ParticleEmitter* em = ParticleEmitter_Get(Effect_BelowSystem(), 0);
    // Each call adds 21 particles: 0 to 20 belong to the small effect and 21 onwards to the large
    // one. Particle 20 ends the first group with colour 0 although 0xFF was asked for.
    ASSERT_EQ(em->count, 42);
    EXPECT_FLOAT_EQ(em->particles[0].size, 0.1f);
    EXPECT_FLOAT_EQ(em->particles[20].size, 0.1f);
    EXPECT_EQ(em->particles[20].colour, 0u);
    EXPECT_FLOAT_EQ(em->particles[21].size, 0.4f);
    const int32_t below = Effect_BelowSystem();
    const int32_t type = Effect_TypeOf(0, 0, false);
    Effect_ClearAll();
    EXPECT_EQ(ParticleSystem_CountParticles(below), 0);
    EXPECT_TRUE(ParticleSystem_Exists(below));
    EXPECT_TRUE(ParticleType_Exists(type));
    Effect_Create(true, 3, 0, 0, 1, 0xFF);
    EXPECT_EQ(Effect_BelowSystem(), below);
    // Clearing brought the count to 0, so all 150 come from this one effect.
    EXPECT_EQ(ParticleSystem_CountParticles(below), 150);
    EXPECT_EQ(Effect_TypeOf(3, 0, false), Effect_TypeOf(3, 2, false));

    // Once the types are freed the effects must forget their ids too, or an old id could name an
    // unrelated type created later.
    ParticleType_FreeAll();
    EXPECT_EQ(Effect_TypeOf(0, 0, false), -1);
}

TEST_F(LegacyEffectsTest, WeatherFallsFromTheTopOfTheRoom) {
    // At 30 steps a second the factor is 1, so the lives below are unscaled.
    Rates() = {30, 30};
    Effect_Create(false, 10, 0, 0, 2, 0xFF);
    const ParticleEmitter* em = ParticleEmitter_Get(Effect_AboveSystem(), 0);
    ASSERT_EQ(em->count, 9);
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_GE(em->particles[i].y, -30);
        EXPECT_LT(em->particles[i].y, -10);
        // Particles may start past the right edge by up to a fifth of the width, here below 768.
        EXPECT_LT(em->particles[i].x, 640 * 1.2f);
        EXPECT_EQ(em->particles[i].life, 96);
    }
    // A room 2e9 pixels high at 120 steps a second: the snow's life, 4e9 steps, is held to the int32 range.
    Rates() = {120, 120};
    LegacyEffectLink tall;
    tall.targetRate = [] { return Rates().first; };
    tall.roomSize = [](int32_t* width, int32_t* height) {
        *width = 640;
        *height = 2000000000;
        return true;
    };
    // The factor is now 30 / 120 = 0.25, which turns an unscaled life of 1e9 steps into 4e9,
    // beyond the int32 limit of 2147483647.
    Effect_SetLink(tall);
    Effect_Create(false, 11, 0, 0, 0, 0xFF);
    EXPECT_EQ(ParticleType_Get(Effect_TypeOf(11, 0, false))->lifeMax, INT32_MAX);
    // Nine particles remain from the first effect and this one adds a single particle.
    EXPECT_EQ(ParticleSystem_CountParticles(Effect_AboveSystem()), 10);
    // A link with no members set offers no room size to place weather in, so the count stays at
    // 10.
    LegacyEffectLink noRoom;
    Effect_SetLink(noRoom);
    Effect_Create(false, 11, 0, 0, 2, 0xFF);
    EXPECT_EQ(ParticleSystem_CountParticles(Effect_AboveSystem()), 10);
    Effect_Create(false, 12, 0, 0, 2, 0xFF);
    EXPECT_EQ(ParticleSystem_CountParticles(Effect_AboveSystem()), 10);
}

} // namespace
