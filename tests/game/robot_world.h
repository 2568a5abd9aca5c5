// The enemies played in the built game: the test spawns them (and a ram, damage areas) in the menu's
// room through the game's own instance_create, runs frames, performs collisions where it wants them
// in a given order, and reads variables and the sounds played, each noted with the frame it came in.
// Bullets can be taken out as they appear, so that long runs are not ended by a bullet's explosion.
#pragma once

#include "game/game_objects.h"
#include "game/game_world.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/instance_id_map.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_function.h"
#include "runtime/gc/gc.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/variable_access.h"

#include <utility>
#include <vector>

namespace robots {

struct Sound {
    int32_t frame;
    int32_t sound;
    int32_t object; // of the instance that played it
};

// Every audio_play_sound since the start.
inline std::vector<Sound>& Sounds() {
    static std::vector<Sound> sounds;
    return sounds;
}

inline int32_t& FrameNumber() {
    static int32_t frame = 0;
    return frame;
}

inline void SpyPlaySound(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const int32_t object = self != nullptr && self->objectKind == OBJECT_KIND_INSTANCE
                               ? static_cast<CInstance*>(self)->object_index
                               : -1;
    Sounds().push_back({FrameNumber(), static_cast<int32_t>(RValue_ToReal(&args[0])), object});
    RValue_SetReal(result, -1);
}

} // namespace robots

class RobotWorld : public GameWorld {
  protected:
    // Starts the built game with sounds noted instead of played.
    void StartRobots(uint32_t seed = 1) {
        ASSERT_TRUE(driver.Start(GAME_DATA_PATH, seed));
        Function_Replace("audio_play_sound", robots::SpyPlaySound);
        robots::Sounds().clear();
        robots::FrameNumber() = 0;
    }

    // Runs n frames, one at a time (bullets taken out after each when dropBullets is set).
    void Frames(int32_t n = 1) {
        for (int32_t i = 0; i < n; ++i) {
            ++robots::FrameNumber();
            ASSERT_EQ(driver.Frames(1), 1);
            if (dropBullets) Remove(OBJ_ROBOT_BULLET);
        }
    }
    static int32_t Frame() { return robots::FrameNumber(); }

    // The frames at which sound was played (by an instance of object, or by any).
    static std::vector<int32_t> SoundFrames(int32_t sound, int32_t object = -1) {
        std::vector<int32_t> frames;
        for (const robots::Sound& played : robots::Sounds())
            if (played.sound == sound && (object < 0 || played.object == object))
                frames.push_back(played.frame);
        return frames;
    }

    // An instance of object at (x, y) as instance_create makes it (its Create runs inside).
    static CInstance* Spawn(int32_t object, double x, double y) {
        return Command_CreateInstance(object, static_cast<float>(x), static_cast<float>(y), 0);
    }

    // Every instance of object goes, without its Destroy event.
    static void Remove(int32_t object) {
        QXObjectBase* global = GC_GetGlobalObject();
        Instance_DestroyTarget(global, global, object, false);
    }

    // The live instances of object, in room order.
    static std::vector<CInstance*> Live(int32_t object) {
        std::vector<CInstance*> live;
        for (CInstance* i = Run_GetCurrentRoom()->active.head; i != nullptr; i = i->roomNext)
            if (i->object_index == object && !(i->flags & INSTANCE_DEAD)) live.push_back(i);
        return live;
    }

    static bool Alive(const CInstance* instance) {
        return instance != nullptr && InstanceMap_Find(instance->id) == instance &&
               !(instance->flags & INSTANCE_DEAD);
    }

    static double Get(CInstance* instance, GameVariable v) { return GameDriver::InstanceNumber(instance, v); }
    static void Set(QXObjectBase* object, GameVariable v, double number) {
        RValue value{};
        RValue_SetReal(&value, number);
        Variable_SetValue(object, Game_VariableId(v), ARRAY_INDEX_NONE, &value);
    }

    // A ram at the arena's centre with the mouse on it, where the camera does not lean: it stands
    // there, not kicking. The test keeps it away from explosions.
    CInstance* Ram() {
        CInstance* ram = Spawn(OBJ_RAM, 960, 540);
        driver.MoveMouse(960, 540);
        SetKick(ram, 0);
        Set(GC_GetGlobalObject(), GV_view_shake, 0);
        return ram;
    }
    static void SetKick(CInstance* ram, double kick, double bounce = 0) {
        Set(ram, GV_kick, kick);
        Set(ram, GV_bounce, bounce);
    }

    // The kicking ram touches the enemy (its collision event runs now).
    static void Kick(CInstance* enemy, CInstance* ram) {
        SetKick(ram, 1);
        Event_Perform(enemy, ram, EVENT_COLLISION, OBJ_RAM);
    }

    bool dropBullets = false;
};
