// The explosions, rockets, bullets and lasers on the running game: the built data file with the menu
// room, instances made between frames as the game's own code makes them (Create runs inside the call),
// and spies on the sound and on the two primitives the hazards draw through the built-in table.
#pragma once

#include "game/game_calls.h"
#include "game/game_objects.h"
#include "game/game_world.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/instance_flags.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/variable_access.h"

#include <cstdint>
#include <vector>

namespace hazards {

constexpr int32_t kRocketDown = 2, kRocketTop = 3, kLaser = 4, kDamageArea = 5, kDustTrail = 9;
constexpr int32_t kRobotSmoke = 20, kExplosion = 21, kBullet = 22, kRocketLeft = 23, kRocketRight = 24;
constexpr int32_t kRocketRightPro = 25, kRocketLeftPro = 26;

// One call of a spied built-in: its name's record and its arguments as numbers.
struct SpiedCall {
    GameFunction function;
    std::vector<double> args;
};

inline std::vector<SpiedCall>& SpiedCalls() {
    static std::vector<SpiedCall> calls;
    return calls;
}

template <GameFunction F> void Spy(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    SpiedCall call{F, {}};
    for (int32_t i = 0; i < argc; ++i)
        call.args.push_back(RValue_ToReal(&args[i]));
    SpiedCalls().push_back(call);
}

// The spied calls of f, in order.
inline std::vector<std::vector<double>> CallsOf(GameFunction f) {
    std::vector<std::vector<double>> found;
    for (const SpiedCall& call : SpiedCalls())
        if (call.function == f) found.push_back(call.args);
    return found;
}

class HazardWorld : public GameWorld {
  protected:
    // Starts the built game, runs its first frame (the menu) and points the sound and the two
    // primitives at the spies.
    void StartGame() {
        StartBuilt();
        if (HasFatalFailure()) return;
        Point(GF_audio_play_sound, "spy_hazard_play_sound", Spy<GF_audio_play_sound>, 3);
        Point(GF_draw_ellipse_colour, "spy_hazard_ellipse", Spy<GF_draw_ellipse_colour>, 7);
        Point(GF_draw_rectangle_colour, "spy_hazard_rectangle", Spy<GF_draw_rectangle_colour>, 9);
        driver.Frames(1);
        SpiedCalls().clear();
    }

    // An instance of object at (x, y), made as instance_create makes it (its Create event runs inside).
    static CInstance* Make(int32_t object, float x, float y) {
        return Command_CreateInstance(object, x, y, 0);
    }

    // The instance of that id whatever its state (null once it has been freed).
    static CInstance* Find(int32_t id) { return CInstance::Find(id); }
    static bool Deactivated(int32_t id) {
        CInstance* instance = Find(id);
        return instance != nullptr && (instance->flags & INSTANCE_DEACTIVATED) != 0 &&
               (instance->flags & INSTANCE_DEAD) == 0;
    }

    static bool Alive(int32_t id) {
        CInstance* instance = Find(id);
        return instance != nullptr && (instance->flags & INSTANCE_DEAD) == 0;
    }

    static void SetNumber(CInstance* instance, GameVariable v, double number) {
        RValue value{};
        RValue_SetReal(&value, number);
        Variable_SetValue(instance, Game_VariableId(v), ARRAY_INDEX_NONE, &value);
    }

    // The number of times sound s was played since the last clear.
    static int32_t Played(double sound) {
        int32_t count = 0;
        for (const std::vector<double>& args : CallsOf(GF_audio_play_sound))
            count += args[0] == sound;
        return count;
    }

  private:
    static void Point(GameFunction f, const char* name, BuiltinFunctionPtr spy, int32_t argc) {
        Function_Add(name, spy, argc);
        g_GameFunctionRecords[f].id = Function_FindBuiltin(name);
    }
};

} // namespace hazards
