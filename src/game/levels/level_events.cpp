/*
 * Drives the levels from shared tables, with one body each for Create, Step, Alarm 0 and Destroy
 * that macros bind to a level number. Create places the enemies and may start the timer, the alarm
 * sends hazards and counts them in D, and a level ends when its tested enemies are gone or, in
 * some levels, when its timer runs out. Both endings destroy the level object, and its Destroy
 * event then creates what follows.
 */
#include "game/levels/level_events.h"

#include "builtins/math/random_builtins.h"
#include "game/game_frame.h"
#include "game/game_objects.h"
#include "game/levels/level_table.h"
#include "game/play/play_steps.h"
#include "game/progress/progress_steps.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_commands.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/ref_array.h"
#include "script/calls/compiled_operators.h"

#include <cstdint>

namespace {

constexpr int32_t kLazer = 4, kRocketLeft = 23, kRocketRight = 24;
constexpr int32_t kSilentLevel = 20;
constexpr double kSoundStart = 3;

// One spawn coordinate: a room position, or the level's own x (y) read now plus the offset.
void Coordinate(CInstance* self, GameVariable v, LevelCoord coord, RValue* out) {
    if (!coord.fromSelf) {
        // The same temporary serves spawn after spawn, so the previous value is released before
        // the new one is set.
        RValue_Free(out);
        RValue_SetReal(out, coord.value);
        return;
    }
    // With the level at x = 960, an offset of -1200 gives -240, while a fixed 608 stays 608
    // wherever the level stands.
    Progress_Read(self, v, out);
    if (coord.value != 0) RValue_AddAssignInt(out, coord.value);
}

void CreateAt(CInstance* self, CInstance* other, const RValue* x, const RValue* y, int32_t object) {
    Progress_InstanceCreate(self, other, RValue_ToReal(x), RValue_ToReal(y), object);
}

// instance_create (x, obj_ZONE.y + choose (-400, 400, -300, 300, -200, 200, -100, 100, 0), rocket).
void SendRocket(GameFrame<3>& frame, CInstance* self, CInstance* other, double x, int32_t rocket) {
    constexpr double kOffsets[9] = {-400, 400, -300, 300, -200, 200, -100, 100, 0};
    RValue* y = frame.Temp(1);
    RValue* offset = frame.Temp(2);
    // Math_Choose takes pointers to values, so the numbers are wrapped first. The pointers refer
    // to locals and are good only during this call.
    RValue values[9]{};
    RValue* pointers[9];
    for (int32_t i = 0; i < 9; ++i) {
        RValue_SetReal(&values[i], kOffsets[i]);
        pointers[i] = &values[i];
    }
    // The height follows the zone: with the zone at y = 540, a pick of -300 sends the rocket in at
    // 240.
    Play_ReadOnObject(OBJ_ZONE, GV_y, y);
    // A rocket pair runs this function twice on the same frame, so the first pick is released
    // before the second.
    RValue_Free(offset);
    Math_Choose(offset, 9, pointers);
    RValue_AddAssign(y, offset);
    Progress_InstanceCreate(self, other, x, RValue_ToReal(y), rocket);
}

// The two rockets of a pair pick their heights independently and may fly on different rows.
// LevelHazard::None sends nothing.
void SendHazard(GameFrame<3>& frame, CInstance* self, CInstance* other, LevelHazard hazard) {
    if (hazard == LevelHazard::RocketPair) {
        frame.Line(3);
        SendRocket(frame, self, other, 2220, kRocketLeft);
        frame.Line(4);
        SendRocket(frame, self, other, -300, kRocketRight);
    } else if (hazard == LevelHazard::Laser) {
        frame.Line(3);
        // The height falls between 40 and 1040, both included.
        Progress_InstanceCreate(self, other, 2500, 540 + Math_IRandomRange(-500, 500), kLazer);
    }
}

void LevelCreate(const char* name, int32_t level, CInstance* self, CInstance* other) {
    GameFrame<2> frame(name, self);
    RValue* x = frame.Temp(0);
    RValue* y = frame.Temp(1);
    int32_t line = 0;
    const LevelTimer* timer = Level_Timer(level);
    if (timer != nullptr && timer->firstDelay > 0) {
        frame.Line(++line);
        Play_SetAlarm(self, 0, timer->firstDelay);
        frame.Line(++line);
        Progress_WriteNumber(self, GV_D, 0);
    }
    for (const LevelSpawn& spawn : Level_Spawns(level)) {
        frame.Line(++line);
        Coordinate(self, GV_x, spawn.x, x);
        Coordinate(self, GV_y, spawn.y, y);
        CreateAt(self, other, x, y, spawn.object);
    }
    if (level == kSilentLevel) return;
    frame.Line(++line);
    Progress_PlaySound(self, other, kSoundStart);
}

// One living object of any tested kind returns early. An empty list would fall straight through to
// the destruction, so levels 4 and 6 must stay out of the Step macro.
void LevelStep(const char* name, int32_t level, CInstance* self, CInstance* other) {
    GameFrame<0> frame(name, self);
    frame.Line(1);
    for (int32_t object : Level_EndTest(level))
        if (Instance_TargetExists(self, other, object) > 0) return;
    frame.Line(2);
    instance_destroy_direct(self, self, 0, nullptr);
}

void LevelAlarm(const char* name, int32_t level, CInstance* self, CInstance* other) {
    GameFrame<3> frame(name, self);
    // The pointer is used at once, so every level in HC_FOR_EACH_LEVEL_WITH_ALARM needs a row in
    // kTimers.
    const LevelTimer& timer = *Level_Timer(level);
    RValue* sent = frame.Temp(0);
    frame.Line(1);
    Progress_Read(self, GV_D, sent);
    // D counts the hazards sent. Level 4 sends at D = 0 to 19, on steps 60 to 1200 after creation;
    // the alarm at step 1260 finds 20 and ends the level.
    if (!Play_Less(sent, timer.limit)) {
        if (!timer.endsLevel) return;
        frame.Line(7);
        instance_destroy_direct(self, self, 0, nullptr);
        return;
    }
    frame.Line(2);
    // An alarm fires once per setting, so leaving this out on the way to the limit is what stops
    // the timer.
    Play_SetAlarm(self, 0, timer.period);
    SendHazard(frame, self, other, timer.hazard);
    frame.Line(5);
    Progress_Read(self, GV_D, sent);
    RValue_AddAssignInt(sent, 1);
    Progress_Write(self, GV_D, sent);
}

void LevelDestroy(const char* name, int32_t level, CInstance* self, CInstance* other) {
    GameFrame<2> frame(name, self);
    RValue* x = frame.Temp(0);
    RValue* y = frame.Temp(1);
    frame.Line(1);
    Play_ReadOnObject(OBJ_ZONE, GV_x, x);
    Play_ReadOnObject(OBJ_ZONE, GV_y, y);
    // Level 1 gives OBJ_ACH_1 itself and level 5 gives OBJ_ACH_1 + 4, so those objects must keep
    // consecutive indices in level order.
    CreateAt(self, other, x, y, level == kLevelCount ? OBJ_END : OBJ_ACH_1 + level - 1);
}

} // namespace

#define HC_LEVEL_EVENTS(n)                                                                                   \
    void kvl_Object_obj_LEVEL_##n##_Create_0(CInstance* self, CInstance* other) {                            \
        LevelCreate("kvl_Object_obj_LEVEL_" #n "_Create_0", n, self, other);                                 \
    }                                                                                                        \
    void kvl_Object_obj_LEVEL_##n##_Destroy_0(CInstance* self, CInstance* other) {                           \
        LevelDestroy("kvl_Object_obj_LEVEL_" #n "_Destroy_0", n, self, other);                               \
    }
HC_FOR_EACH_LEVEL(HC_LEVEL_EVENTS)
#undef HC_LEVEL_EVENTS

#define HC_LEVEL_STEP(n)                                                                                     \
    void kvl_Object_obj_LEVEL_##n##_Step_0(CInstance* self, CInstance* other) {                              \
        LevelStep("kvl_Object_obj_LEVEL_" #n "_Step_0", n, self, other);                                     \
    }
HC_FOR_EACH_LEVEL_WITH_STEP(HC_LEVEL_STEP)
#undef HC_LEVEL_STEP

#define HC_LEVEL_ALARM(n)                                                                                    \
    void kvl_Object_obj_LEVEL_##n##_Alarm_0(CInstance* self, CInstance* other) {                             \
        LevelAlarm("kvl_Object_obj_LEVEL_" #n "_Alarm_0", n, self, other);                                   \
    }
HC_FOR_EACH_LEVEL_WITH_ALARM(HC_LEVEL_ALARM)
#undef HC_LEVEL_ALARM
