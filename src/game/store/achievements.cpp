/*
 * Turns the store's achievement definitions into instances in the room and then unlocks those the
 * player has earned. The controller's Create sends the definition query, and its answer reaches
 * Other_70, which sends the player query and creates one instance per definition. The player's
 * answer comes to the same event later and clears locked on the matching instances. Those
 * instances are the only record of the definitions, found again by AchievementId, so the second
 * pass depends on the first. Both passes take the player from the global userID.
 */
#include "game/store/store_events.h"

#include "game/game_calls.h"
#include "game/game_constants.h"
#include "game/game_frame.h"
#include "game/game_objects.h"
#include "game/progress/progress_steps.h"
#include "game/store/store_steps.h"
#include "instance/commands/variable_target.h"
#include "instance/commands/with_iterator.h"
#include "instance/instances/instance.h"
#include "runtime/conversions/value_compare.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/variable_access.h"
#include "script/calls/compiled_operators.h"

namespace {

// The constants of the achievements controller: "type", the two query types, "status", then the nine
// member names of a definition.
enum AchievementText : int32_t {
    AT_TYPE = GC_ACHIEVEMENTS_CONTROLLER,
    AT_QUERY_DEFINITIONS,
    AT_QUERY_PLAYER,
    AT_STATUS,
    // Constant AT_MEMBER_FIRST + k has to name the same member as kMembers[k]: the existence test
    // uses the text, the copy uses the variable.
    AT_MEMBER_FIRST,
};

// A definition's members in the order they are copied, with the achievement's variable of each.
constexpr GameVariable kMembers[9] = {GV_bIsHidden,           GV_AchievementId,     GV_UnlockedDisplayName,
                                      GV_UnlockedDescription, GV_LockedDisplayName, GV_LockedDescription,
                                      GV_FlavorText,          GV_UnlockedIconURL,   GV_LockedIconURL};

// The instances stand in one row: definition 0 at x = 300, 1 at 600, 2 at 900.
constexpr double kRowStart = 300;
constexpr double kRowStep = 300;

const RValue* Text(int32_t i) {
    return Game_Constant(i);
}

// A real owns no memory, so the callers do not free what they get from here.
RValue Number(double x) {
    RValue value{};
    RValue_SetReal(&value, x);
    return value;
}

// Whether the answer's "status" is 0.
bool Succeeded(GameFrame<5>& frame, CInstance* self, CInstance* other, int32_t line) {
    // This is the slot the callers name user; they fill it only after this test, so the status may
    // overwrite it.
    RValue* status = frame.Temp(1);
    frame.Line(line);
    Store_AsyncValue(self, other, Text(AT_STATUS), status);
    return Progress_Equals(status, 0);
}

// A failed answer ends the chain here: no instance is created and the player query is not sent.
void OnDefinitions(GameFrame<5>& frame, CInstance* self, CInstance* other) {
    RValue* user = frame.Temp(1);
    RValue* count = frame.Temp(2);
    RValue* definition = frame.Temp(3);
    RValue* created = frame.Temp(4);
    if (!Succeeded(frame, self, other, 6)) {
        frame.Line(7);
        return;
    }
    frame.Line(9);
    Game_GetGlobal(GV_userID, ARRAY_INDEX_NONE, user);
    // The player fills both arguments. The call's result lands in created only to be dropped, as
    // the slot is reused below.
    Store_Call(self, other, created, GF_EpicGames_Achievements_QueryPlayerAchievements, {user, user});
    frame.Line(11);
    Store_Call(self, other, count, GF_EpicGames_Achievements_GetAchievementDefinitionCount, {});
    // The index is a script number, as in the game's script: no count the extension gives overflows it.
    for (double i = 0;; ++i) {
        frame.Line(12);
        RValue index = Number(i);
        // With a count of 3 the indices 0, 1 and 2 compare below it and 3 ends the loop. -2 marks
        // values that cannot be ordered; being negative, it would pass for "less" and keep the
        // loop running if it were not tested.
        const int order = RValue_Compare(&index, count, g_RuntimeEpsilon, false);
        if (order >= 0 || order == -2) break;
        frame.Line(14);
        Store_Call(self, other, definition, GF_EpicGames_Achievements_CopyAchievementDefinitionV2ByIndex,
                   {&index});
        frame.Line(15);
        Store_Call(self, other, created, GF_show_debug_message, {definition});
        frame.Line(17);
        RValue x = Number(kRowStart + i * kRowStep), y{}, depth = Number(0), object = Number(OBJ_ACHIEVEMENT);
        // The row is placed at half the room's height: 1080 gives 540.
        Store_ReadBuiltIn(self, GV_room_height, &y);
        const RValue two = Number(2);
        RValue_DivAssign(&y, &two);
        // From here created holds the new instance, the target of the copies below, so the member
        // loop keeps its own results in locals. The instance's Create event has run by the time
        // the call returns and cannot overwrite the copied members.
        Store_Call(self, other, created, GF_instance_create_depth, {&x, &y, &depth, &object});
        RValue_Free(&y);
        for (int32_t k = 0; k < 9; ++k) {
            frame.Line(18 + 2 * k);
            RValue exists{};
            Store_Call(self, other, &exists, GF_variable_struct_exists,
                       {definition, Text(AT_MEMBER_FIRST + k)});
            const bool present = RValue_ToBool(&exists);
            RValue_Free(&exists);
            // A member that the definition lacks is skipped, and the instance keeps the value it
            // already has.
            if (!present) continue;
            frame.Line(19 + 2 * k);
            RValue member{};
            Store_ReadMember(definition, kMembers[k], &member);
            Variable_SetOnValueTarget(created, Game_VariableId(kMembers[k]), ARRAY_INDEX_NONE, &member);
            RValue_Free(&member);
        }
    }
    frame.Line(38);
}

// Clears locked on the first achievement instance whose AchievementId is id.
void UnlockFirstMatching(GameFrame<5>& frame, CInstance* self, CInstance* other, const RValue* id) {
    RValue target = Number(OBJ_ACHIEVEMENT);
    QXObjectBase* withSelf = self;
    QXObjectBase* withOther = other;
    WithIterator iterator;
    // The with loop moves withSelf from instance to instance while self stays the controller, so
    // reads and writes inside must go through withSelf.
    if (VM_WithBegin(&iterator, &withSelf, &withOther, &target) > 0) {
        do {
            frame.Line(51);
            RValue own{};
            Progress_Read(withSelf, GV_AchievementId, &own);
            const bool same = Progress_Same(&own, id);
            // Freed before the branch so that both the match and the next round leave nothing
            // behind.
            RValue_Free(&own);
            if (same) {
                frame.Line(53);
                RValue falseValue{};
                RValue_SetBool(&falseValue, false);
                Progress_Write(withSelf, GV_locked, &falseValue);
                frame.Line(54);
                break;
            }
        } while (VM_WithNext(&iterator, &withSelf));
    }
    // Reached after the break, after a full pass and when there was no instance, so the iterator
    // is closed on each of these paths.
    VM_WithEnd(&iterator, &withSelf, &withOther);
}

void OnPlayerAchievements(GameFrame<5>& frame, CInstance* self, CInstance* other) {
    RValue* user = frame.Temp(1);
    RValue* count = frame.Temp(2);
    RValue* achievement = frame.Temp(3);
    RValue* member = frame.Temp(4);
    if (!Succeeded(frame, self, other, 42)) {
        frame.Line(43);
        return;
    }
    frame.Line(45);
    Game_GetGlobal(GV_userID, ARRAY_INDEX_NONE, user);
    Store_Call(self, other, count, GF_EpicGames_Achievements_GetPlayerAchievementCount, {user});
    for (double i = 0;; ++i) {
        frame.Line(46);
        RValue index = Number(i);
        const int order = RValue_Compare(&index, count, g_RuntimeEpsilon, false);
        if (order >= 0 || order == -2) break;
        frame.Line(48);
        Game_GetGlobal(GV_userID, ARRAY_INDEX_NONE, user);
        Store_Call(self, other, achievement, GF_EpicGames_Achievements_CopyPlayerAchievementByIndex,
                   {user, user, &index});
        frame.Line(49);
        Store_ReadMember(achievement, GV_UnlockTime, member);
        // A time that reads as false means not unlocked; in script terms that covers 0 and
        // negative numbers. The instance then stays locked and the loop goes on.
        if (!RValue_ToBool(member)) continue;
        frame.Line(50);
        // Reuses the slot of the time, which is no longer needed; it must stay unchanged until
        // UnlockFirstMatching has compared it with the instances.
        Store_ReadMember(achievement, GV_AchievementId, member);
        UnlockFirstMatching(frame, self, other, member);
    }
    frame.Line(58);
}

} // namespace

void kvl_Object_Obj_EpicGames_Achievements_Controller_Create_0(CInstance* self, CInstance* other) {
    GameFrame<2> frame("kvl_Object_Obj_EpicGames_Achievements_Controller_Create_0", self);
    RValue* user = frame.Temp(0);
    RValue* result = frame.Temp(1);
    frame.Line(2);
    Game_GetGlobal(GV_userID, ARRAY_INDEX_NONE, user);
    Store_Call(self, other, result, GF_EpicGames_Achievements_QueryDefinitions, {user});
}

// The type stays in temp 0 while the handlers work in temps 1 to 4. Answers of any other type are
// ignored.
void kvl_Object_Obj_EpicGames_Achievements_Controller_Other_70(CInstance* self, CInstance* other) {
    GameFrame<5> frame("kvl_Object_Obj_EpicGames_Achievements_Controller_Other_70", self);
    RValue* type = frame.Temp(0);
    frame.Line(2);
    Store_AsyncValue(self, other, Text(AT_TYPE), type);
    if (Progress_Same(type, Text(AT_QUERY_DEFINITIONS)))
        OnDefinitions(frame, self, other);
    else if (Progress_Same(type, Text(AT_QUERY_PLAYER)))
        OnPlayerAchievements(frame, self, other);
}

// An instance starts locked, and UnlockFirstMatching is what clears the flag. The other values
// stand in for members that a definition may lack.
void kvl_Object_Obj_EpicGames_Achievement_Create_0(CInstance* self, CInstance*) {
    GameFrame<0> frame("kvl_Object_Obj_EpicGames_Achievement_Create_0", self);
    frame.Line(4);
    RValue trueValue{};
    RValue_SetBool(&trueValue, true);
    Progress_Write(self, GV_locked, &trueValue);
    frame.Line(6);
    RValue falseValue{};
    RValue_SetBool(&falseValue, false);
    Progress_Write(self, GV_bIsHidden, &falseValue);
    // Starts at 1 because kMembers[0] is bIsHidden, which was just set to a boolean; the remaining
    // eight share one constant.
    for (int32_t k = 1; k < 9; ++k) {
        frame.Line(6 + k);
        Progress_Write(self, kMembers[k], Game_Constant(GC_ACHIEVEMENT_CREATE));
    }
}
