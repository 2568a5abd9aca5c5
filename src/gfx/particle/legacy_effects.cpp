/*
 * Creates ready-made particle effects from a kind, a size and a colour. Effect_Create first calls
 * Effect_Init, which makes sure that two shared particle systems and a fixed set of particle types
 * exist, then picks the system and hands over to the function for that kind. That function sets up
 * its type again on each call, because speeds, growth and lives depend on the current speed
 * factor, and then emits the particles. The types are forgotten when the particle type code
 * reports that all types were freed, and the next effect makes new ones.
 */
#include "gfx/particle/legacy_effects.h"

#include "base/numbers/random.h"
#include "gfx/particle/particle_layers.h"
#include "gfx/particle/particle_system.h"
#include "gfx/particle/particle_type.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/state/loaded_game.h"

#include <cmath>

namespace {

// Slots 0..5 hold a pair of types for each size of kind 0, slots 6..32 three for each of kinds
// 1..9, and slots 33 and 34 one each for kinds 10 and 11. Effect_TypeOf, Kind0 and Weather all
// rely on this layout.
constexpr int32_t kTypeCount = 35;

LegacyEffectLink s_link;
double (*s_measuredRate)() = nullptr;
int32_t s_below = -1, s_above = -1;
// While this is false the ids in s_types must not be used; Effect_TypeOf then answers -1.
bool s_typesMade = false;
int32_t s_types[kTypeCount];

void ForgetTypes() {
    s_typesMade = false;
}

// Its constructor registers the listener during static initialisation, so no explicit setup call
// is needed.
struct FreeAllListenerAtStart {
    FreeAllListenerAtStart() { ParticleType_SetFreeAllListener(ForgetTypes); }
};
const FreeAllListenerAtStart s_listenerAtStart;

// Any size other than 0 or 2 counts as medium, which keeps the index within the three-entry
// tables.
int32_t SizeIndex(int32_t size) {
    return size == 0 ? 0 : size == 2 ? 2 : 1;
}

// Steps of a life tuned for 30 steps a second: n / f, halves to even. n follows the room's height,
// which scripts set, and f falls with the game speed: held to the int32 range.
int32_t Life(double n, double f) {
    // In the default rounding mode an exact half goes to the even neighbour: 362.5 becomes 362 and
    // 363.5 becomes 364.
    return Double_ToInt32(std::nearbyint(n / f));
}

void Orientation360(int32_t t) {
    ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
}

// Kinds 4 and 5: each particle at a point scattered within h of (x, y).
void Scattered(int32_t system, int32_t t, float x, float y, int32_t h, int32_t count, uint32_t colour) {
    for (int32_t i = 0; i < count; ++i) {
        // The draw for y comes before the one for x; swapping them would change the positions that
        // a given random sequence produces.
        const float py = y - static_cast<float>(h) + static_cast<float>(Random_IRandom(2 * h));
        const float px = x - static_cast<float>(h) + static_cast<float>(Random_IRandom(2 * h));
        ParticleSystem_CreateParticlesColour(system, px, py, t, colour, 1);
    }
}

// Kinds 10 and 11: particles along the top of the room.
void AcrossRoom(int32_t system, int32_t t, int32_t width, float xShift, int32_t count, uint32_t colour) {
    for (int32_t i = 0; i < count; ++i) {
        // The factor 1.2 spreads the particles past the right edge: in a room 1000 wide x runs
        // from 0 to about 1200, less xShift. The start height lies between 30 and 10 above the
        // top.
        const double r = Random_Real(1.0) * 1.2;
        const double s = Random_Real(20.0);
        const float x = static_cast<float>(width * r) - xShift;
        ParticleSystem_CreateParticlesColour(system, x, static_cast<float>(s - 30), t, colour, 1);
    }
}

// Two layers: twenty particles in the given colour flying outwards, and a single one with colour
// word 0 that grows twice as fast in place. Steps shorten as lives lengthen: at f = 0.5 a medium
// burst starts at speed 2 instead of 4 and lives 24 to 34 steps instead of 12 to 17.
void Kind0(int32_t system, int32_t si, float x, float y, uint32_t colour, double f) {
    static constexpr float kSize[3] = {0.1f, 0.3f, 0.4f};
    static constexpr double kGrowth[3] = {0.05, 0.1, 0.2}, kGrowth2[3] = {0.1, 0.2, 0.4};
    static constexpr double kSpeed[3] = {2, 4, 7}, kSlow[3] = {-0.1, -0.18, -0.2};
    static constexpr double kLifeMin[3] = {10, 12, 15}, kLifeMax[3] = {15, 17, 20};
    const int32_t first = s_types[2 * si], second = s_types[2 * si + 1];
    ParticleType_SetShape(first, 10);
    ParticleType_SetSize(first, kSize[si], kSize[si], static_cast<float>(f * kGrowth[si]), 0);
    Orientation360(first);
    ParticleType_SetDirection(first, 0, 360, 0, 0);
    const float speed = static_cast<float>(f * kSpeed[si]);
    ParticleType_SetSpeed(first, speed, speed, static_cast<float>(f * kSlow[si]), 0);
    ParticleType_SetAlpha2(first, 0.6f, 0);
    ParticleType_SetLife(first, Life(kLifeMin[si], f), Life(kLifeMax[si], f));
    ParticleSystem_CreateParticlesColour(system, x, y, first, colour, 20);
    ParticleType_SetShape(second, 10);
    ParticleType_SetSize(second, kSize[si], kSize[si], static_cast<float>(f * kGrowth2[si]), 0);
    Orientation360(second);
    ParticleType_SetAlpha2(second, 0.8f, 0);
    ParticleType_SetLife(second, Life(kLifeMax[si], f), Life(kLifeMax[si], f));
    ParticleSystem_CreateParticlesColour(system, x, y, second, 0, 1);
}

// The ring starts at size 0 and is visible only through its growth. The flat form is squashed to
// half height; kinds 1 and 2 use separate types, so that scale does not carry over to the round
// one.
void Ring(int32_t system, int32_t t, int32_t si, float x, float y, uint32_t colour, double f, bool flat) {
    static constexpr double kGrowth[2][3] = {{0.15, 0.25, 0.4}, {0.2, 0.35, 0.6}};
    static constexpr double kLifeMin[3] = {10, 13, 18}, kLifeMax[3] = {12, 15, 20};
    ParticleType_SetShape(t, 6);
    ParticleType_SetAlpha2(t, 1, 0);
    ParticleType_SetSize(t, 0, 0, static_cast<float>(f * kGrowth[flat ? 1 : 0][si]), 0);
    if (flat) ParticleType_SetScale(t, 1, 0.5f);
    ParticleType_SetLife(t, Life(kLifeMin[si], f), Life(kLifeMax[si], f));
    ParticleSystem_CreateParticlesColour(system, x, y, t, colour, 1);
}

// All three sizes share one type, so each call must set every property that depends on the size.
void Kind3(int32_t system, int32_t t, int32_t si, float x, float y, uint32_t colour, double f) {
    static constexpr double kSpeedMax[3] = {3, 6, 8}, kGravity[3] = {0.1, 0.15, 0.17};
    static constexpr double kLifeMin[3] = {15, 20, 30}, kLifeMax[3] = {25, 30, 40};
    static constexpr int32_t kCount[3] = {75, 150, 250};
    ParticleType_SetShape(t, 8);
    ParticleType_SetSize(t, 0.1f, 0.2f, 0, 0);
    ParticleType_SetSpeed(t, static_cast<float>(f * 0.5), static_cast<float>(f * kSpeedMax[si]), 0, 0);
    ParticleType_SetDirection(t, 0, 360, 0, 0);
    ParticleType_SetAlpha2(t, 1, 0.4f);
    ParticleType_SetLife(t, Life(kLifeMin[si], f), Life(kLifeMax[si], f));
    ParticleType_SetGravity(t, static_cast<float>(f * kGravity[si]), 270);
    ParticleSystem_CreateParticlesColour(system, x, y, t, colour, kCount[si]);
}

// Kinds 4 and 5 differ only in motion: the rising form gets a speed and the direction 90, while
// the other is given neither.
void Smoke(int32_t system, int32_t t, int32_t si, float x, float y, uint32_t colour, double f, bool rising) {
    static constexpr float kMin[3] = {0.2f, 0.4f, 0.4f}, kMax[3] = {0.4f, 0.7f, 1.0f};
    static constexpr double kLife[3] = {25, 30, 50};
    static constexpr double kSpeedMin[3] = {3, 5, 6}, kSpeedMax[3] = {4, 6, 7};
    static constexpr int32_t kCount[3] = {6, 11, 16}, kSpread[3] = {5, 15, 30};
    ParticleType_SetShape(t, 10);
    ParticleType_SetSize(t, kMin[si], kMax[si], static_cast<float>(f * -0.01), 0);
    ParticleType_SetAlpha2(t, 0.4f, 0);
    ParticleType_SetLife(t, Life(kLife[si], f), Life(kLife[si], f));
    if (rising) {
        ParticleType_SetSpeed(t, static_cast<float>(f * kSpeedMin[si]), static_cast<float>(f * kSpeedMax[si]), 0, 0);
        ParticleType_SetDirection(t, 90, 90, 0, 0);
    }
    Scattered(system, t, x, y, kSpread[si], kCount[si], colour);
}

// Outside the star shape, shrinkage and life are matched so that the size reaches 0 as the
// particle dies: 0.4 - 20 x 0.02, 0.75 - 25 x 0.03 and 1.2 - 30 x 0.04 are all 0. A smaller f
// shrinks more slowly over proportionally more steps.
void Shrinking(int32_t system, int32_t t, int32_t si, float x, float y, uint32_t colour, double f, int32_t shape) {
    static constexpr float kSize[3] = {0.4f, 0.75f, 1.2f}, kStarMax[3] = {0.3f, 0.75f, 1.2f};
    static constexpr double kShrink[3] = {-0.02, -0.03, -0.04}, kLife[3] = {20, 25, 30};
    const bool star = shape == 4;
    ParticleType_SetShape(t, shape);
    ParticleType_SetSize(t, star ? 0.4f : kSize[si], star ? kStarMax[si] : kSize[si],
                         static_cast<float>(f * kShrink[si]), 0);
    Orientation360(t);
    ParticleType_SetLife(t, Life(kLife[si], f), Life(kLife[si], f));
    ParticleSystem_CreateParticlesColour(system, x, y, t, colour, 1);
}

void Kind9(int32_t system, int32_t t, int32_t si, float x, float y, uint32_t colour, double f) {
    static constexpr float kSize[3] = {2, 4, 8};
    ParticleType_SetShape(t, 10);
    ParticleType_SetSize(t, kSize[si], kSize[si], 0, 0);
    ParticleType_SetScale(t, 1, 0.5f);
    // Alpha goes from 0 up to 0.3 and back to 0, so the particle fades in and out.
    ParticleType_SetAlpha3(t, 0, 0.3f, 0);
    ParticleType_SetLife(t, Life(100, f), Life(100, f));
    ParticleSystem_CreateParticlesColour(system, x, y, t, colour, 1);
}

// Emits one small batch per call, and nothing when the room size is unavailable. Life grows with
// the room height so that particles can cross it: in a room 768 high, rain at f = 1 lives 154
// steps at speed 7 and travels 1078. Since f divides the life and multiplies the speed, that
// distance stays about the same at other rates.
void Weather(int32_t system, int32_t si, uint32_t colour, double f, bool snow) {
    int32_t width = 0, height = 0;
    if (s_link.roomSize == nullptr || !s_link.roomSize(&width, &height)) return;
    static constexpr int32_t kRain[3] = {2, 5, 9}, kSnow[3] = {1, 3, 7};
    const int32_t t = s_types[snow ? 34 : 33];
    if (snow) {
        ParticleType_SetShape(t, 13);
        ParticleType_SetSize(t, 0.1f, 0.25f, 0, 0);
        ParticleType_SetAlpha1(t, 0.6f);
        Orientation360(t);
        ParticleType_SetSpeed(t, static_cast<float>(f * 2.5), static_cast<float>(f * 3), 0, 0);
        ParticleType_SetDirection(t, 240, 300, 0, 20);
        const int32_t life = Life(height * 0.5, f);
        ParticleType_SetLife(t, life, life);
        AcrossRoom(system, t, width, 60, kSnow[si], colour);
        return;
    }
    ParticleType_SetShape(t, 3);
    ParticleType_SetSize(t, 0.2f, 0.3f, 0, 0);
    ParticleType_SetOrientation(t, 0, 0, 0, 0, true);
    const float speed = static_cast<float>(f * 7);
    ParticleType_SetSpeed(t, speed, speed, 0, 0);
    ParticleType_SetDirection(t, 260, 260, 0, 0);
    ParticleType_SetAlpha1(t, 0.4f);
    const int32_t life = Life(height * 0.2, f);
    ParticleType_SetLife(t, life, life);
    AcrossRoom(system, t, width, 0, kRain[si], colour);
}

} // namespace

void Effect_SetLink(const LegacyEffectLink& link) {
    s_link = link;
}

void Effect_SetMeasuredRate(double (*rate)()) {
    s_measuredRate = rate;
}

// Answers how much of a step at 30 per second one current step is worth, never above 1. The target
// rate is used unless the measured one lags well behind: target 60 with 58 measured gives 30 / 60
// = 0.5, but with 40 measured the ratio is 1.5 and the answer is 30 / 40 = 0.75. If either rate is
// 30 or less, or its source is not set, the answer is 1.
double Effect_SpeedFactor() {
    const double target = s_link.targetRate != nullptr ? s_link.targetRate() : 0;
    const double measured = s_measuredRate != nullptr ? s_measuredRate() : 0;
    if (target > 30 && measured > 30) return target / measured < 1.2 ? 30 / target : 30 / measured;
    return 1;
}

// Can be called repeatedly: each system is made again only if it no longer exists, and the types
// only after they were forgotten. The depths depend on the loaded game's layout, with the below
// system always at the larger depth.
void Effect_Init() {
    const bool newer = g_LoadedGame.newerLayout;
    if (!ParticleSystem_Exists(s_below)) {
        s_below = ParticleSystem_CreateWithLayer(-1, true);
        ParticleSystem_SetDepth(s_below, newer ? 50.0f : 100000.0f);
    }
    if (!ParticleSystem_Exists(s_above)) {
        s_above = ParticleSystem_CreateWithLayer(-1, true);
        ParticleSystem_SetDepth(s_above, newer ? -15000.0f : -100000.0f);
    }
    if (s_typesMade) return;
    s_typesMade = true;
    for (int32_t& type : s_types)
        type = ParticleType_Create();
}

// The initial Effect_Init call guarantees valid type slots for the lookups that follow. An unknown
// kind still runs it but creates no particles.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour) {
    Effect_Init();
    const int32_t system = below ? s_below : s_above;
    const int32_t si = SizeIndex(size);
    const double f = Effect_SpeedFactor();
    switch (kind) {
    case 0: Kind0(system, si, x, y, colour, f); break;
    case 1: Ring(system, Effect_TypeOf(1, si, false), si, x, y, colour, f, false); break;
    case 2: Ring(system, Effect_TypeOf(2, si, false), si, x, y, colour, f, true); break;
    case 3: Kind3(system, Effect_TypeOf(3, si, false), si, x, y, colour, f); break;
    case 4: Smoke(system, Effect_TypeOf(4, si, false), si, x, y, colour, f, false); break;
    case 5: Smoke(system, Effect_TypeOf(5, si, false), si, x, y, colour, f, true); break;
    case 6: Shrinking(system, Effect_TypeOf(6, si, false), si, x, y, colour, f, 4); break;
    case 7: Shrinking(system, Effect_TypeOf(7, si, false), si, x, y, colour, f, 9); break;
    case 8: Shrinking(system, Effect_TypeOf(8, si, false), si, x, y, colour, f, 8); break;
    case 9: Kind9(system, Effect_TypeOf(9, si, false), si, x, y, colour, f); break;
    case 10: Weather(system, si, colour, f, false); break;
    case 11: Weather(system, si, colour, f, true); break;
    default: break;
    }
}

// Removes the particles only; both systems and all types remain for the next effect.
void Effect_ClearAll() {
    ParticleSystem_ClearParticles(s_below);
    ParticleSystem_ClearParticles(s_above);
}

int32_t Effect_BelowSystem() {
    return s_below;
}

int32_t Effect_AboveSystem() {
    return s_above;
}

// The second flag matters only for kind 0. Kind 4 at size 1 gives slot 6 + 9 + 1 = 16.
int32_t Effect_TypeOf(int32_t kind, int32_t size, bool second) {
    if (!s_typesMade || kind < 0 || kind > 11 || size < 0 || size > 2) return -1;
    if (kind == 0) return s_types[2 * size + (second ? 1 : 0)];
    // Slot 13, the middle one of this kind's three, whatever the size.
    if (kind == 3) return s_types[6 + 3 * 2 + 1];
    if (kind >= 10) return s_types[33 + (kind - 10)];
    return s_types[6 + 3 * (kind - 1) + size];
}
