/*
 * Implements the level-end tokens as one set of shared handlers, which a macro wraps in six named
 * events per token. Two instance variables carry the state: Z counts down while the token appears,
 * and ZZ turns from 0 to 1 when the ram takes it. Collision starts the exit, Step bends it upward,
 * leaving the room destroys the token, and the Destroy event moves the game on. Progress therefore
 * hangs on destruction, not on the touch: a token destroyed in some other way while its Destroy
 * event runs would advance the level too.
 */
#include "game/progress/level_tokens.h"

#include "game/game_calls.h"
#include "game/game_constants.h"
#include "game/game_frame.h"
#include "game/game_objects.h"
#include "game/progress/progress_steps.h"
#include "instance/commands/with_iterator.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_commands.h"
#include "runtime/values/ref_array.h"
#include "script/calls/compiled_operators.h"

#include <cstdint>

namespace {

constexpr int32_t kTokenSprite = 26;
constexpr double kSoundAppears = 5;
constexpr double kSoundTaken = 6;
constexpr double kAppearSteps = 100;
constexpr double kDropSpeed = 8;

// The object that token n's Destroy event creates: the next level, or the ending after token 22.
int32_t NextObject(int32_t n) {
    // Token 5 leads to level 6; token 22 needs its own case because there is no level 23.
    return n == 22 ? OBJ_END : Game_LevelObject(n + 1);
}

// The four constants of token n's Destroy event: the file name, "level", "" and "ach_<n>".
const RValue* DestroyConstant(int32_t n, int32_t which) {
    // Each token owns a block of four constants and n counts from 1: for n = 3 and which = 3 the
    // index is GC_TOKENS + 4 * 2 + 3 = GC_TOKENS + 11. Reordering the constant table breaks this.
    return Game_Constant(GC_TOKENS + 4 * (n - 1) + which);
}

void TokenCreate(const char* name, CInstance* self, CInstance* other) {
    GameFrame<0> frame(name, self);
    frame.Line(1);
    Progress_WriteNumber(self, GV_Z, kAppearSteps);
    frame.Line(2);
    Progress_WriteNumber(self, GV_ZZ, 0);
    frame.Line(3);
    Progress_PlaySound(self, other, kSoundAppears);
}

void TokenDraw(const char* name, CInstance* self, CInstance*) {
    GameFrame<4> frame(name, self);
    // The other handlers do not lower Z after Create, so the fade, and with it the moment the
    // token can be taken, is paced by Draw events and not by steps.
    Progress_DrawAppearing(frame, self, kTokenSprite);
}

void TokenCollision(const char* name, CInstance* self, CInstance* other) {
    GameFrame<1> frame(name, self);
    RValue* value = frame.Temp(0);
    frame.Line(1);
    Progress_Read(self, GV_Z, value);
    if (!Progress_Equals(value, 0)) return;
    Progress_Read(self, GV_ZZ, value);
    // The ram can overlap the token for several steps, and the collision event comes again in
    // each. Without this test every repeat would put vspeed back to 8 and replay the sound.
    if (!Progress_Equals(value, 0)) return;
    frame.Line(2);
    Progress_WriteNumber(self, GV_vspeed, kDropSpeed);
    frame.Line(3);
    Progress_PlaySound(self, other, kSoundTaken);
    frame.Line(4);
    Progress_WriteNumber(self, GV_ZZ, 1);
}

void TokenStep(const char* name, CInstance* self, CInstance*) {
    GameFrame<1> frame(name, self);
    RValue* value = frame.Temp(0);
    frame.Line(1);
    Progress_Read(self, GV_ZZ, value);
    if (!Progress_Equals(value, 1)) return;
    frame.Line(2);
    Progress_Read(self, GV_vspeed, value);
    // From 8 the speeds run 7, 6, ... 1, then 0 on the eighth step and -1 on the ninth, where the
    // token starts to rise.
    RValue_AddAssignInt(value, -1);
    Progress_Write(self, GV_vspeed, value);
}

void TokenOutside(const char* name, CInstance* self, CInstance*) {
    GameFrame<0> frame(name, self);
    frame.Line(1);
    // Runs the token's Destroy event, so this line is what brings in the next level.
    instance_destroy_direct(self, self, 0, nullptr);
}

// Asks the store to unlock each achievement object whose AchievementId is achievement.
void UnlockMatching(GameFrame<3>& frame, CInstance* self, CInstance* other, const RValue* user,
                    const RValue* achievement) {
    // Slots 0 and 1 of the shared frame still hold the counter and the user of TokenDestroy, and
    // user is read in each pass below, so the id needs a slot of its own.
    RValue* id = frame.Temp(2);
    RValue target{};
    RValue_SetReal(&target, OBJ_ACHIEVEMENT);
    // The iterator changes these copies as it moves from instance to instance; self and other stay
    // as they were.
    QXObjectBase* withSelf = self;
    QXObjectBase* withOther = other;
    WithIterator iterator;
    if (VM_WithBegin(&iterator, &withSelf, &withOther, &target) > 0) {
        do {
            frame.Line(8);
            Progress_Read(withSelf, GV_AchievementId, id);
            if (Progress_Same(id, achievement)) {
                frame.Line(9);
                RValue* args[2] = {const_cast<RValue*>(user), id};
                RValue result{};
                Game_Call(withSelf, withOther, &result, GF_EpicGames_Achievements_UnlockAchievement, 2, args);
                RValue_Free(&result);
            }
        } while (VM_WithNext(&iterator, &withSelf));
    }
    // Ends the iteration on both paths, also when no achievement object exists and the loop was
    // skipped.
    VM_WithEnd(&iterator, &withSelf, &withOther);
}

void TokenDestroy(const char* name, int32_t n, CInstance* self, CInstance* other) {
    GameFrame<3> frame(name, self);
    RValue* counter = frame.Temp(0);
    RValue* user = frame.Temp(1);
    frame.Line(1);
    // Created before LEW is raised, so a Create event that reads LEW still sees the number of the
    // finished level. The point also matters: level spawns marked fromSelf are offsets from it.
    Progress_InstanceCreate(self, other, 960, 540, NextObject(n));
    frame.Line(2);
    Game_GetGlobal(GV_LEW, ARRAY_INDEX_NONE, counter);
    RValue_AddAssignInt(counter, 1);
    RValue_Assign(Game_GlobalSlot(GV_LEW), counter);
    frame.Line(3);
    // The counter already holds the raised value: finishing level 3 stores 4 in LEW and in the
    // file.
    Progress_SaveLevel(self, other, DestroyConstant(n, 0), DestroyConstant(n, 1), counter);
    frame.Line(6);
    Game_GetGlobal(GV_userID, ARRAY_INDEX_NONE, user);
    // With no store user the handler stops here; the next level and the save are already done.
    if (Progress_Same(user, DestroyConstant(n, 2))) return;
    frame.Line(7);
    UnlockMatching(frame, self, other, user, DestroyConstant(n, 3));
}

} // namespace

// The header defines a macro of the same name for the declarations and undefines it, which frees
// the name for the definitions here. The event name is spelled twice in each entry, pasted into
// the function name and as the string for its GameFrame, and the two must stay equal.
#define HC_TOKEN_EVENTS(n)                                                                                   \
    void kvl_Object_obj_ACH_##n##_Create_0(CInstance* self, CInstance* other) {                              \
        TokenCreate("kvl_Object_obj_ACH_" #n "_Create_0", self, other);                                      \
    }                                                                                                        \
    void kvl_Object_obj_ACH_##n##_Destroy_0(CInstance* self, CInstance* other) {                             \
        TokenDestroy("kvl_Object_obj_ACH_" #n "_Destroy_0", n, self, other);                                 \
    }                                                                                                        \
    void kvl_Object_obj_ACH_##n##_Step_0(CInstance* self, CInstance* other) {                                \
        TokenStep("kvl_Object_obj_ACH_" #n "_Step_0", self, other);                                          \
    }                                                                                                        \
    void kvl_Object_obj_ACH_##n##_Collision_obj_RAM(CInstance* self, CInstance* other) {                     \
        TokenCollision("kvl_Object_obj_ACH_" #n "_Collision_obj_RAM", self, other);                          \
    }                                                                                                        \
    void kvl_Object_obj_ACH_##n##_Other_0(CInstance* self, CInstance* other) {                               \
        TokenOutside("kvl_Object_obj_ACH_" #n "_Other_0", self, other);                                      \
    }                                                                                                        \
    void kvl_Object_obj_ACH_##n##_Draw_0(CInstance* self, CInstance* other) {                                \
        TokenDraw("kvl_Object_obj_ACH_" #n "_Draw_0", self, other);                                          \
    }
// Expands to 22 * 6 = 132 functions. A further token would also need a change of the 22 in
// NextObject and four more constants.
HC_FOR_EACH_TOKEN(HC_TOKEN_EVENTS)
#undef HC_TOKEN_EVENTS
