/*
 * Turns script calls about particle types, systems, emitters and simple effects into calls on the
 * particle engine. Each call lands in a small body that converts its argument array with the
 * readers I, F, B and C, hands the plain values on and, where the call yields something, writes it
 * to result as a real. The file keeps no particle state of its own: types, systems and emitters
 * are known here just by integer ids that scripts pass back in. The bodies are private to the file
 * and become reachable through the registration function at the end, which reads g_LoadedGame to
 * decide whether the layer calls exist.
 */
#include "gfx/builtins/particle_builtins.h"

#include "gfx/particle/legacy_effects.h"
#include "gfx/particle/particle_assets.h"
#include "gfx/particle/particle_draw.h"
#include "gfx/particle/particle_layers.h"
#include "gfx/particle/particle_system.h"
#include "gfx/particle/particle_type.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/builtin_block.h"
#include "runtime/registries/code_function.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/rvalue.h"

namespace {

using Args = RValue*;

// Every built-in reads its arguments first to last into locals before it calls the setter: the order of
// a call's own arguments is open, and the first bad argument must be the one reported.

int32_t I(Args args, int i) {
    // The four readers index args by i without seeing argc, so the caller must already know the
    // argument is there: either the registered count covers it or the body has tested argc first.
    return Arg_GetInt32(args, i);
}
float F(Args args, int i) {
    return Arg_GetFloat(args, i);
}
bool B(Args args, int i) {
    return Arg_GetBool(args, i);
}
// Colours are read as signed 32-bit integers and then reinterpreted, which keeps the bit pattern:
// a script value of 255 stays 0x000000FF, and -1 becomes 0xFFFFFFFF.
uint32_t C(Args args, int i) {
    return static_cast<uint32_t>(Arg_GetInt32(args, i));
}

// Gives every body the one signature that Function_Add takes. The two object parameters stay
// unnamed because no body here uses them, and the remaining ones are marked so that a body may
// ignore them without a warning.
#define BUILTIN(name)                                                                                        \
    void name([[maybe_unused]] RValue* result, QXObjectBase*, QXObjectBase*, [[maybe_unused]] int32_t argc,   \
              [[maybe_unused]] RValue* args)

// --- types ---

BUILTIN(F_TypeCreate) {
    RValue_SetReal(result, ParticleType_Create());
}
// With a single argument there is no order to protect, so bodies like this one convert it right
// inside the call.
BUILTIN(F_TypeDestroy) {
    ParticleType_Destroy(I(args, 0));
}
// The bool becomes the real 1 or 0, the form in which the other exists calls here also answer.
BUILTIN(F_TypeExists) {
    RValue_SetReal(result, ParticleType_Exists(I(args, 0)) ? 1 : 0);
}
BUILTIN(F_TypeClear) {
    ParticleType_Clear(I(args, 0));
}
// Declarators in one declaration are initialised strictly left to right, so type is converted
// before shape. Moving both conversions into the setter's argument list would lose that guarantee.
BUILTIN(F_TypeShape) {
    const int32_t type = I(args, 0), shape = I(args, 1);
    ParticleType_SetShape(type, shape);
}
BUILTIN(F_TypeSprite) {
    const int32_t type = I(args, 0), sprite = I(args, 1);
    const bool animate = B(args, 2), stretch = B(args, 3), random = B(args, 4);
    ParticleType_SetSprite(type, sprite, animate, stretch, random);
}
// Size, speed and direction share this layout: a low and a high bound, then increase and wiggle.
// All four are floats, so a swapped pair would still compile; keep the locals in script order.
BUILTIN(F_TypeSize) {
    const int32_t type = I(args, 0);
    const float low = F(args, 1), high = F(args, 2), increase = F(args, 3), wiggle = F(args, 4);
    ParticleType_SetSize(type, low, high, increase, wiggle);
}
BUILTIN(F_TypeScale) {
    const int32_t type = I(args, 0);
    const float xscale = F(args, 1), yscale = F(args, 2);
    ParticleType_SetScale(type, xscale, yscale);
}
BUILTIN(F_TypeLife) {
    const int32_t type = I(args, 0), low = I(args, 1), high = I(args, 2);
    ParticleType_SetLife(type, low, high);
}
// The number comes before the type to spawn, the reverse of F_EmitterBurst, where the type
// precedes the number. Both are int32_t, so the compiler cannot catch a mix-up.
BUILTIN(F_TypeStep) {
    const int32_t type = I(args, 0), number = I(args, 1), stepType = I(args, 2);
    ParticleType_SetStep(type, number, stepType);
}
BUILTIN(F_TypeDeath) {
    const int32_t type = I(args, 0), number = I(args, 1), deathType = I(args, 2);
    ParticleType_SetDeath(type, number, deathType);
}
BUILTIN(F_TypeSpeed) {
    const int32_t type = I(args, 0);
    const float low = F(args, 1), high = F(args, 2), increase = F(args, 3), wiggle = F(args, 4);
    ParticleType_SetSpeed(type, low, high, increase, wiggle);
}
BUILTIN(F_TypeDirection) {
    const int32_t type = I(args, 0);
    const float low = F(args, 1), high = F(args, 2), increase = F(args, 3), wiggle = F(args, 4);
    ParticleType_SetDirection(type, low, high, increase, wiggle);
}
// Takes the same four floats as F_TypeDirection plus a sixth argument, the relative flag, which is
// why it is registered with 6 arguments rather than 5.
BUILTIN(F_TypeOrientation) {
    const int32_t type = I(args, 0);
    const float low = F(args, 1), high = F(args, 2), increase = F(args, 3), wiggle = F(args, 4);
    const bool relative = B(args, 5);
    ParticleType_SetOrientation(type, low, high, increase, wiggle, relative);
}
BUILTIN(F_TypeGravity) {
    const int32_t type = I(args, 0);
    const float amount = F(args, 1), direction = F(args, 2);
    ParticleType_SetGravity(type, amount, direction);
}
BUILTIN(F_TypeColourMix) {
    const int32_t type = I(args, 0);
    const uint32_t colour1 = C(args, 1), colour2 = C(args, 2);
    ParticleType_SetColourMix(type, colour1, colour2);
}
BUILTIN(F_TypeColourRGB) {
    const int32_t type = I(args, 0), redLow = I(args, 1), redHigh = I(args, 2), greenLow = I(args, 3),
                  greenHigh = I(args, 4), blueLow = I(args, 5), blueHigh = I(args, 6);
    ParticleType_SetColourRGB(type, redLow, redHigh, greenLow, greenHigh, blueLow, blueHigh);
}
BUILTIN(F_TypeColourHSV) {
    const int32_t type = I(args, 0), hueLow = I(args, 1), hueHigh = I(args, 2), saturationLow = I(args, 3),
                  saturationHigh = I(args, 4), valueLow = I(args, 5), valueHigh = I(args, 6);
    ParticleType_SetColourHSV(type, hueLow, hueHigh, saturationLow, saturationHigh, valueLow, valueHigh);
}
// The one, two and three colour forms are separate built-ins with separate setters, so none of
// them has to look at argc; the alpha group below is built the same way.
BUILTIN(F_TypeColour1) {
    const int32_t type = I(args, 0);
    const uint32_t colour = C(args, 1);
    ParticleType_SetColour1(type, colour);
}
BUILTIN(F_TypeColour2) {
    const int32_t type = I(args, 0);
    const uint32_t colour1 = C(args, 1), colour2 = C(args, 2);
    ParticleType_SetColour2(type, colour1, colour2);
}
BUILTIN(F_TypeColour3) {
    const int32_t type = I(args, 0);
    const uint32_t colour1 = C(args, 1), colour2 = C(args, 2), colour3 = C(args, 3);
    ParticleType_SetColour3(type, colour1, colour2, colour3);
}
BUILTIN(F_TypeAlpha1) {
    const int32_t type = I(args, 0);
    const float alpha = F(args, 1);
    ParticleType_SetAlpha1(type, alpha);
}
BUILTIN(F_TypeAlpha2) {
    const int32_t type = I(args, 0);
    const float alpha1 = F(args, 1), alpha2 = F(args, 2);
    ParticleType_SetAlpha2(type, alpha1, alpha2);
}
BUILTIN(F_TypeAlpha3) {
    const int32_t type = I(args, 0);
    const float alpha1 = F(args, 1), alpha2 = F(args, 2), alpha3 = F(args, 3);
    ParticleType_SetAlpha3(type, alpha1, alpha2, alpha3);
}
BUILTIN(F_TypeBlend) {
    const int32_t type = I(args, 0);
    const bool additive = B(args, 1);
    ParticleType_SetBlend(type, additive);
}

// --- systems ---

BUILTIN(F_SystemCreate) {
    // Without an argument the system is made with layer -1 and the persistent flag set. argc must
    // be tested before args[0] is touched, since this built-in is registered with a variable
    // argument count.
    if (argc < 1) {
        RValue_SetReal(result, ParticleSystem_CreateWithLayer(-1, true));
        return;
    }
    const int32_t asset = I(args, 0);
    // An asset id that does not exist gives -1 and creates nothing; a script can tell this apart
    // from success by testing for -1.
    RValue_SetReal(result, ParticleAsset_Exists(asset) ? ParticleSystem_CreateFromAsset(asset, -1, true, -1) : -1);
}
BUILTIN(F_SystemDestroy) {
    ParticleSystem_Destroy(I(args, 0));
}
BUILTIN(F_SystemExists) {
    RValue_SetReal(result, ParticleSystem_Exists(I(args, 0)) ? 1 : 0);
}
// The flag is fixed at true, so scripts have no say in it.
BUILTIN(F_SystemClear) {
    ParticleSystem_Clear(I(args, 0), true);
}
BUILTIN(F_SystemDrawOrder) {
    const int32_t system = I(args, 0);
    const bool oldToNew = B(args, 1);
    ParticleSystem_SetDrawOrder(system, oldToNew);
}
BUILTIN(F_SystemDepth) {
    const int32_t system = I(args, 0);
    const float depth = F(args, 1);
    ParticleSystem_SetDepth(system, depth);
}
BUILTIN(F_SystemPosition) {
    const int32_t system = I(args, 0);
    const float x = F(args, 1), y = F(args, 2);
    ParticleSystem_SetPosition(system, x, y);
}
BUILTIN(F_SystemAutoUpdate) {
    const int32_t system = I(args, 0);
    const bool automatic = B(args, 1);
    ParticleSystem_SetAutoUpdate(system, automatic);
}
BUILTIN(F_SystemAutoDraw) {
    const int32_t system = I(args, 0);
    const bool automatic = B(args, 1);
    ParticleSystem_SetAutoDraw(system, automatic);
}
BUILTIN(F_SystemUpdate) {
    ParticleSystem_Update(I(args, 0));
}
// Scripts supply just the system; the other two draw values are fixed at 0xFFFFFF and 1.
BUILTIN(F_SystemDrawIt) {
    ParticleSystem_Draw(I(args, 0), 0xFFFFFF, 1);
}

// A layer of the target room named by a string or an id: its id, or -1.
int32_t LayerArgument(const RValue* args, int i) {
    CRoom* room = CLayerManager::GetTargetRoom();
    // The kind of the value decides the lookup, not its content: the string "3" is searched for as
    // a layer name, while the number 3 is searched for as an id. Callers then need a single test,
    // against -1, for both ways of naming a layer.
    const CLayer* layer = RValue_GetKind(&args[i]) == RVK_STRING
                              ? CLayerManager::GetLayerFromName(room, Arg_GetString(args, i))
                              : CLayerManager::GetLayerFromID(room, Arg_GetInt32(args, i));
    return layer != nullptr ? layer->id : -1;
}

BUILTIN(F_SystemCreateLayer) {
    // The failure value is stored first, so each early return below, and an asset that does not
    // exist, leaves the script with -1. Only a system that was really requested from the particle
    // engine overwrites it.
    RValue_SetReal(result, -1);
    if (argc < 1) return;
    const int32_t layer = LayerArgument(args, 0);
    // An unknown layer ends the call before the persistent flag and the asset are converted, so
    // errors in those later arguments are not reported in that case.
    if (layer == -1) return;
    // The argc test must stay on the left of the &&, because it keeps B from reading an argument
    // that was not passed. When the flag is left out, it is false here, whereas part_system_create
    // always passes true.
    const bool persistent = argc >= 2 && B(args, 1);
    if (argc < 3) {
        RValue_SetReal(result, ParticleSystem_CreateWithLayer(layer, persistent));
        return;
    }
    // A third argument selects creation from an asset. Given a valid layer and a missing asset, no
    // system is made at all; it does not fall back to an empty one.
    const int32_t asset = I(args, 2);
    if (ParticleAsset_Exists(asset)) RValue_SetReal(result, ParticleSystem_CreateFromAsset(asset, layer, persistent, -1));
}
BUILTIN(F_SystemGetLayer) {
    RValue_SetReal(result, ParticleSystem_GetLayer(I(args, 0)));
}
BUILTIN(F_SystemLayer) {
    RValue_SetReal(result, -1);
    const int32_t system = I(args, 0);
    // The system id is converted before this lookup to keep errors in argument order. If the layer
    // is not found, the system stays on the layer it had.
    const int32_t layer = LayerArgument(args, 1);
    if (layer != -1) ParticleSystem_SetLayer(system, layer);
}

// --- particles and emitters ---

BUILTIN(F_ParticlesCreate) {
    const int32_t system = I(args, 0);
    const float x = F(args, 1), y = F(args, 2);
    const int32_t type = I(args, 3), number = I(args, 4);
    ParticleSystem_CreateParticles(system, x, y, type, number);
}
// The colour sits between type and number, so number moves from args[4] in F_ParticlesCreate to
// args[5] here.
BUILTIN(F_ParticlesCreateColour) {
    const int32_t system = I(args, 0);
    const float x = F(args, 1), y = F(args, 2);
    const int32_t type = I(args, 3);
    const uint32_t colour = C(args, 4);
    const int32_t number = I(args, 5);
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, number);
}
BUILTIN(F_ParticlesClear) {
    ParticleSystem_ClearParticles(I(args, 0));
}
BUILTIN(F_ParticlesCount) {
    RValue_SetReal(result, ParticleSystem_CountParticles(I(args, 0)));
}
BUILTIN(F_EmitterCreate) {
    RValue_SetReal(result, ParticleEmitter_Create(I(args, 0)));
}
BUILTIN(F_EmitterDestroy) {
    const int32_t system = I(args, 0), emitter = I(args, 1);
    ParticleEmitter_Destroy(system, emitter);
}
BUILTIN(F_EmitterDestroyAll) {
    ParticleEmitter_DestroyAll(I(args, 0));
}
BUILTIN(F_EmitterExists) {
    const int32_t system = I(args, 0), emitter = I(args, 1);
    RValue_SetReal(result, ParticleEmitter_Exists(system, emitter) ? 1 : 0);
}
BUILTIN(F_EmitterClear) {
    const int32_t system = I(args, 0), emitter = I(args, 1);
    ParticleEmitter_Clear(system, emitter);
}
// The bounds come as two ranges, x first and then y, not as two corner points. A region from (0,
// 20) to (100, 40) is passed as 0, 100, 20, 40.
BUILTIN(F_EmitterRegion) {
    const int32_t system = I(args, 0), emitter = I(args, 1);
    const float xmin = F(args, 2), xmax = F(args, 3), ymin = F(args, 4), ymax = F(args, 5);
    const int32_t shape = I(args, 6), distribution = I(args, 7);
    ParticleEmitter_SetRegion(system, emitter, xmin, xmax, ymin, ymax, shape, distribution);
}
BUILTIN(F_EmitterBurst) {
    const int32_t system = I(args, 0), emitter = I(args, 1), type = I(args, 2), number = I(args, 3);
    ParticleEmitter_Burst(system, emitter, type, number);
}
// Takes the same four arguments in the same order as F_EmitterBurst and differs just in the engine
// call it ends with.
BUILTIN(F_EmitterStream) {
    const int32_t system = I(args, 0), emitter = I(args, 1), type = I(args, 2), number = I(args, 3);
    ParticleEmitter_SetStream(system, emitter, type, number);
}

// --- legacy effects ---

void CreateEffect(bool below, Args args) {
    // Both effect built-ins come through here with the same five script arguments; below is not a
    // script argument but is fixed by which of the two was called.
    const int32_t kind = I(args, 0);
    const float x = F(args, 1), y = F(args, 2);
    const int32_t size = I(args, 3);
    const uint32_t colour = C(args, 4);
    Effect_Create(below, kind, x, y, size, colour);
}

BUILTIN(F_EffectCreateBelow) {
    CreateEffect(true, args);
}
BUILTIN(F_EffectCreateAbove) {
    CreateEffect(false, args);
}
// Takes no system or effect id, so a script cannot clear a single effect through it.
BUILTIN(F_EffectClear) {
    Effect_ClearAll();
}

#undef BUILTIN

} // namespace

// Binds script names to the bodies above, with the argument count last; -1 marks a body that
// inspects argc itself. The other bodies index args unchecked, so their count must cover the
// highest index they read: part_emitter_region reads args[0] to args[7] and is registered with 8.
// Keep the sequence of the calls when adding or changing an entry, as the order is fixed.
void Particle_InitFunctions() {
    Function_Add("part_type_create", F_TypeCreate, 0);
    Function_Add("part_type_destroy", F_TypeDestroy, 1);
    Function_Add("part_type_exists", F_TypeExists, 1);
    Function_Add("part_type_clear", F_TypeClear, 1);
    Function_Add("part_type_shape", F_TypeShape, 2);
    Function_Add("part_type_sprite", F_TypeSprite, 5);
    Function_Add("part_type_size", F_TypeSize, 5);
    Function_Add("part_type_scale", F_TypeScale, 3);
    Function_Add("part_type_life", F_TypeLife, 3);
    Function_Add("part_type_step", F_TypeStep, 3);
    Function_Add("part_type_death", F_TypeDeath, 3);
    Function_Add("part_type_speed", F_TypeSpeed, 5);
    Function_Add("part_type_direction", F_TypeDirection, 5);
    Function_Add("part_type_orientation", F_TypeOrientation, 6);
    Function_Add("part_type_gravity", F_TypeGravity, 3);
    Function_AddTwins("part_type_color_mix", "part_type_colour_mix", F_TypeColourMix, 3);
    Function_AddTwins("part_type_color_rgb", "part_type_colour_rgb", F_TypeColourRGB, 7);
    Function_AddTwins("part_type_color_hsv", "part_type_colour_hsv", F_TypeColourHSV, 7);
    Function_AddTwins("part_type_color1", "part_type_colour1", F_TypeColour1, 2);
    Function_AddTwins("part_type_color2", "part_type_colour2", F_TypeColour2, 3);
    Function_AddTwins("part_type_color3", "part_type_colour3", F_TypeColour3, 4);
    Function_Add("part_type_alpha1", F_TypeAlpha1, 2);
    Function_Add("part_type_alpha2", F_TypeAlpha2, 3);
    Function_Add("part_type_alpha3", F_TypeAlpha3, 4);
    Function_Add("part_type_blend", F_TypeBlend, 2);
    Function_Add("part_system_create", F_SystemCreate, -1);
    Function_Add("part_system_destroy", F_SystemDestroy, 1);
    Function_Add("part_system_exists", F_SystemExists, 1);
    Function_Add("part_system_clear", F_SystemClear, 1);
    Function_Add("part_system_draw_order", F_SystemDrawOrder, 2);
    Function_Add("part_system_depth", F_SystemDepth, 2);
    Function_Add("part_system_position", F_SystemPosition, 3);
    Function_Add("part_system_automatic_update", F_SystemAutoUpdate, 2);
    Function_Add("part_system_automatic_draw", F_SystemAutoDraw, 2);
    Function_Add("part_system_update", F_SystemUpdate, 1);
    Function_Add("part_system_drawit", F_SystemDrawIt, 1);
    // The choice is made once, at registration, so g_LoadedGame must be filled in before this
    // function runs. When the flag is off, these three names are not added, and the entries after
    // them follow directly on part_system_drawit.
    if (g_LoadedGame.newerLayout) {
        Function_Add("part_system_create_layer", F_SystemCreateLayer, -1);
        Function_Add("part_system_get_layer", F_SystemGetLayer, 1);
        Function_Add("part_system_layer", F_SystemLayer, 2);
    }
    Function_Add("part_particles_create", F_ParticlesCreate, 5);
    Function_AddTwins("part_particles_create_color", "part_particles_create_colour", F_ParticlesCreateColour, 6);
    Function_Add("part_particles_clear", F_ParticlesClear, 1);
    Function_Add("part_particles_count", F_ParticlesCount, 1);
    Function_Add("part_emitter_create", F_EmitterCreate, 1);
    Function_Add("part_emitter_destroy", F_EmitterDestroy, 2);
    Function_Add("part_emitter_destroy_all", F_EmitterDestroyAll, 1);
    Function_Add("part_emitter_exists", F_EmitterExists, 2);
    Function_Add("part_emitter_clear", F_EmitterClear, 2);
    Function_Add("part_emitter_region", F_EmitterRegion, 8);
    Function_Add("part_emitter_burst", F_EmitterBurst, 4);
    Function_Add("part_emitter_stream", F_EmitterStream, 4);
    Function_Add("effect_create_below", F_EffectCreateBelow, 5);
    Function_Add("effect_create_above", F_EffectCreateAbove, 5);
    Function_Add("effect_clear", F_EffectClear, 0);
}
