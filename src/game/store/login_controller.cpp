/*
 * Signs the player in through two account layers and starts the achievements controller once that
 * has worked. Create clears the ids, registers the notifications and sends the first Auth login;
 * the answers come to Other_70, where an Auth success stores AccountID and sends the Connect
 * login, whose success stores userID. Step drives the platform and waits for userID. Alarm 0
 * renews the login with a refresh token, and Other_63 turns a code typed by the player into
 * another login. CleanUp removes the notifications through the ids kept in the instance.
 */
#include "game/store/store_events.h"

#include "game/game_calls.h"
#include "game/game_constants.h"
#include "game/game_frame.h"
#include "game/game_objects.h"
#include "game/progress/progress_steps.h"
#include "game/store/store_steps.h"
#include "instance/instances/instance.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/variable_access.h"
#include "script/calls/compiled_operators.h"

namespace {

// The login types, the fixed arguments and the answers' status codes, passed and compared unchanged.
constexpr double kLoginFirst = 2;
constexpr double kLoginRefresh = 5;
constexpr double kLoginCode = 1;
constexpr double kLoginScopes = 7;
// Used twice: as the last login argument and as the value of request_MFA before a dialog has been
// opened.
constexpr double kNoHandle = -4;
constexpr double kStatusSuccess = 0;
// One status with two uses: on an Auth answer it links the account, on a Connect answer it creates
// the user.
constexpr double kStatusLinkOrCreate = 3;
constexpr double kStatusCodeRequired = 1060;

const RValue* Text(int32_t i) {
    return Game_Constant(i);
}

// The constants of the Social event: "Async: ", "type", the eleven type texts, "", "status",
// "AccountID", "token", "LocalUserId".
enum SocialText : int32_t {
    ST_ASYNC = GC_LOGIN_SOCIAL,
    ST_TYPE,
    ST_LOGOUT,
    ST_LINK_ACCOUNT,
    ST_LOGIN,
    ST_CONNECT_LOGIN,
    ST_CREATE_USER,
    ST_NOTIFY_FIRST,
    // The six notification texts take offsets 7 to 12 from ST_ASYNC, so this one is at 13. The
    // order has to match the block of constants, since the texts are found by position alone.
    ST_EMPTY = ST_NOTIFY_FIRST + 6,
    ST_STATUS,
    ST_ACCOUNT_ID,
    ST_TOKEN_PROMPT,
    ST_LOCAL_USER_ID,
};

enum DialogText : int32_t { DT_ID = GC_LOGIN_DIALOG, DT_STATUS, DT_RESULT, DT_EMPTY };

// The six notifications: registration, stored id, removal, in the order of registration.
struct Notification {
    // id is the instance variable that carries the handle from add, called in Create, to remove,
    // called in CleanUp; the three of a row must belong together.
    GameFunction add;
    GameVariable id;
    GameFunction remove;
};
// Create and CleanUp walk this table with a bound of 6 written in their loops, so a change in the
// number of rows has to reach both.
constexpr Notification kNotifications[6] = {
    {GF_EpicGames_Auth_AddNotifyLoginStatusChanged, GV_NotifyID_Auth_LoginStatusChanged,
     GF_EpicGames_Auth_RemoveNotifyLoginStatusChanged},
    {GF_EpicGames_Connect_AddNotifyAuthExpiration, GV_NotifyID_Connect_AuthExpiration,
     GF_EpicGames_Connect_RemoveNotifyAuthExpiration},
    {GF_EpicGames_Connect_AddNotifyLoginStatusChanged, GV_NotifyID_Connect_LoginStatusChanged,
     GF_EpicGames_Connect_RemoveNotifyLoginStatusChanged},
    {GF_EpicGames_Friends_AddNotifyFriendsUpdate, GV_NotifyID_Friends,
     GF_EpicGames_Friends_RemoveNotifyFriendsUpdate},
    {GF_EpicGames_Achievements_AddNotifyAchievementsUnlockedV2, GV_NotifyID_Achievements_UnlockedV2,
     GF_EpicGames_Achievements_RemoveNotifyAchievementsUnlocked},
    {GF_EpicGames_UI_AddNotifyDisplaySettingsUpdated, GV_NotifyID_UI_DisplaySettingsUpdated,
     GF_EpicGames_UI_RemoveNotifyDisplaySettingsUpdated},
};

RValue Number(double x) {
    RValue value{};
    RValue_SetReal(&value, x);
    return value;
}

// Writes element 0 of the alarm array. A count of -1, as used on logout, stops the alarm.
void SetAlarm0(CInstance* self, double steps) {
    RValue value = Number(steps);
    Variable_SetValue(self, Game_VariableId(GV_alarm), 0, &value);
}

// EpicGames_Auth_Login (type, 7, "", token, -4); the result is dropped.
void Login(CInstance* self, CInstance* other, RValue* scratch, double type, const RValue* empty,
           const RValue* token) {
    // These values are passed by address, so they are named locals that live until the call
    // returns.
    const RValue typeValue = Number(type), scopes = Number(kLoginScopes), handle = Number(kNoHandle);
    Store_Call(self, other, scratch, GF_EpicGames_Auth_Login, {&typeValue, &scopes, empty, token, &handle});
    // scratch receives the result and is cleared at once, so it must be a different slot from the
    // one token points to.
    RValue_FreeAndSetUndefined(scratch);
}

// Login answers (also of a link): 0 connects, 3 links the account, 1060 asks the player for a code.
void OnLoginAnswer(GameFrame<4>& frame, CInstance* self, CInstance* other) {
    RValue* status = frame.Temp(1);
    RValue* token = frame.Temp(2);
    RValue* scratch = frame.Temp(3);
    frame.Line(18);
    Store_AsyncValue(self, other, Text(ST_STATUS), status);
    // A successful answer passes through three steps: arm the next refresh, keep the account, then
    // use its access token for the Connect login. Its answer goes to OnConnectAnswer.
    if (Progress_Equals(status, kStatusSuccess)) {
        frame.Line(22);
        RValue period{};
        Progress_Read(self, GV_RefreshPeriod_AccountID, &period);
        // Each success starts the period again, so the next refresh comes a full period after the
        // latest login.
        Variable_SetValue(self, Game_VariableId(GV_alarm), 0, &period);
        RValue_Free(&period);
        frame.Line(24);
        Store_AsyncValue(self, other, Text(ST_ACCOUNT_ID), scratch);
        // scratch keeps the account id after this copy and is the argument of the token call
        // below; it is overwritten only by the Connect login.
        RValue_Assign(Game_GlobalSlot(GV_AccountID), scratch);
        frame.Line(26);
        Store_Call(self, other, token, GF_EpicGames_Auth_CopyUserAuthToken, {scratch});
        frame.Line(27);
        RValue access{};
        Store_ReadMember(token, GV_AccessToken, &access);
        const RValue credential = Number(0);
        Store_Call(self, other, scratch, GF_EpicGames_Connect_Login, {&credential, &access, Text(ST_EMPTY)});
        RValue_Free(&access);
    } else if (Progress_Equals(status, kStatusLinkOrCreate)) {
        frame.Line(36);
        RValue account{};
        Game_GetGlobal(GV_AccountID, ARRAY_INDEX_NONE, &account);
        const RValue zero = Number(0);
        // The answer to the link comes back as its own type and runs through this function again,
        // where a status of 0 goes on to Connect.
        Store_Call(self, other, scratch, GF_EpicGames_Auth_LinkAccount, {&account, &zero});
        RValue_Free(&account);
    } else if (Progress_Equals(status, kStatusCodeRequired)) {
        frame.Line(42);
        Store_Call(self, other, scratch, GF_get_string_async, {Text(ST_TOKEN_PROMPT), Text(ST_EMPTY)});
        // Keeps the request's id so that Other_63 can tell this dialog's answer from that of
        // another. With any status besides the three, nothing is changed.
        Progress_Write(self, GV_request_MFA, scratch);
    }
    frame.Line(47);
}

// Connect answers (also of a user creation): 0 sets userID, 3 creates the user.
void OnConnectAnswer(GameFrame<4>& frame, CInstance* self, CInstance* other) {
    RValue* status = frame.Temp(1);
    RValue* scratch = frame.Temp(3);
    frame.Line(52);
    Store_AsyncValue(self, other, Text(ST_STATUS), status);
    if (Progress_Equals(status, kStatusSuccess)) {
        frame.Line(56);
        Store_AsyncValue(self, other, Text(ST_LOCAL_USER_ID), scratch);
        // This is the signal Step waits for before it creates the achievements controller.
        RValue_Assign(Game_GlobalSlot(GV_userID), scratch);
    } else if (Progress_Equals(status, kStatusLinkOrCreate)) {
        frame.Line(61);
        // The creation's answer also arrives here, so its status of 0 then sets userID as a login
        // would.
        Store_Call(self, other, scratch, GF_EpicGames_Connect_CreateUser, {});
    }
    frame.Line(65);
}

} // namespace

void kvl_Object_Obj_EpicGames_Controller_Create_0(CInstance* self, CInstance* other) {
    GameFrame<2> frame("kvl_Object_Obj_EpicGames_Controller_Create_0", self);
    RValue* value = frame.Temp(0);
    RValue* scratch = frame.Temp(1);
    frame.Line(1);
    RValue falseValue{};
    RValue_SetBool(&falseValue, false);
    Progress_Write(self, GV_ach_controller_created, &falseValue);
    frame.Line(7);
    RValue_Assign(Game_GlobalSlot(GV_AccountID), Text(GC_LOGIN_EMPTY));
    frame.Line(8);
    RValue_Assign(Game_GlobalSlot(GV_userID), Text(GC_LOGIN_EMPTY));
    frame.Line(11);
    Store_ReadBuiltIn(self, GV_room_speed, value);
    // The period is counted in steps: a room_speed of 60 gives 60 * 60 * 10 = 36000, which is ten
    // minutes.
    const RValue sixty = Number(60), ten = Number(10);
    RValue_MulAssign(value, &sixty);
    RValue_MulAssign(value, &ten);
    Progress_Write(self, GV_RefreshPeriod_AccountID, value);
    frame.Line(17);
    Progress_WriteNumber(self, GV_request_MFA, kNoHandle);
    // Registered before the login is sent, so the notifications are in place when its effects
    // arrive. Each returned id is stored for CleanUp.
    for (int32_t i = 0; i < 6; ++i) {
        frame.Line(19 + i);
        Store_Call(self, other, scratch, kNotifications[i].add, {});
        Progress_Write(self, kNotifications[i].id, scratch);
    }
    frame.Line(26);
    Login(self, other, scratch, kLoginFirst, Text(GC_LOGIN_EMPTY), Text(GC_LOGIN_EMPTY));
}

void kvl_Object_Obj_EpicGames_Controller_Alarm_0(CInstance* self, CInstance* other) {
    GameFrame<3> frame("kvl_Object_Obj_EpicGames_Controller_Alarm_0", self);
    RValue* value = frame.Temp(0);
    RValue* token = frame.Temp(1);
    RValue* refresh = frame.Temp(2);
    frame.Line(2);
    Progress_Read(self, GV_RefreshPeriod_AccountID, value);
    // An alarm runs once, so it is set again first; the next try is then due even if this refresh
    // gets no successful answer.
    Variable_SetValue(self, Game_VariableId(GV_alarm), 0, value);
    frame.Line(4);
    Game_GetGlobal(GV_AccountID, ARRAY_INDEX_NONE, value);
    Store_Call(self, other, token, GF_EpicGames_Auth_CopyUserAuthToken, {value});
    frame.Line(6);
    // The refresh token is taken from a fresh copy of the account's token, not from one kept since
    // the login. The answer goes through OnLoginAnswer like that of the first login.
    Store_ReadMember(token, GV_RefreshToken, refresh);
    Login(self, other, value, kLoginRefresh, Text(GC_LOGIN_EMPTY + 1), refresh);
}

void kvl_Object_Obj_EpicGames_Controller_Step_0(CInstance* self, CInstance* other) {
    GameFrame<2> frame("kvl_Object_Obj_EpicGames_Controller_Step_0", self);
    RValue* value = frame.Temp(0);
    RValue* scratch = frame.Temp(1);
    frame.Line(3);
    // The tick stands before the early returns because the platform delivers its answers through
    // it; behind them, the login would not get an answer to wait for.
    Store_Call(self, other, scratch, GF_EpicGames_Platform_Tick, {});
    frame.Line(6);
    Game_GetGlobal(GV_userID, ARRAY_INDEX_NONE, value);
    if (Progress_Same(value, Text(GC_LOGIN_EMPTY + 2))) return;
    Progress_Read(self, GV_ach_controller_created, value);
    // Keeps the creation to one time per controller. Logout does not clear the flag, so a later
    // login in the same controller creates no second one.
    if (RValue_ToBool(value)) return;
    frame.Line(8);
    RValue trueValue{};
    RValue_SetBool(&trueValue, true);
    // Set before the instance is created, so the creation is not repeated by a later Step.
    Progress_Write(self, GV_ach_controller_created, &trueValue);
    frame.Line(10);
    RValue x{}, y{}, depth{};
    Progress_Read(self, GV_x, &x);
    Progress_Read(self, GV_y, &y);
    Progress_Read(self, GV_depth, &depth);
    frame.Line(11);
    const RValue object = Number(OBJ_ACHIEVEMENTS_CONTROLLER);
    // The new controller takes this one's position and depth. userID is already set, as its Create
    // event needs it for the first query.
    Store_Call(self, other, scratch, GF_instance_create_depth, {&x, &y, &depth, &object});
}

void kvl_Object_Obj_EpicGames_Controller_Other_70(CInstance* self, CInstance* other) {
    GameFrame<4> frame("kvl_Object_Obj_EpicGames_Controller_Other_70", self);
    RValue* type = frame.Temp(0);
    frame.Line(2);
    Store_LogAsync(self, other, Text(ST_ASYNC));
    frame.Line(4);
    Store_AsyncValue(self, other, Text(ST_TYPE), type);
    // Logout undoes what the logins stored and stops alarm 0, which would otherwise try to refresh
    // an account that is gone.
    if (Progress_Same(type, Text(ST_LOGOUT))) {
        frame.Line(9);
        RValue_Assign(Game_GlobalSlot(GV_AccountID), Text(ST_EMPTY));
        frame.Line(10);
        RValue_Assign(Game_GlobalSlot(GV_userID), Text(ST_EMPTY));
        frame.Line(11);
        SetAlarm0(self, -1);
        frame.Line(13);
    } else if (Progress_Same(type, Text(ST_LOGIN)) || Progress_Same(type, Text(ST_LINK_ACCOUNT))) {
        OnLoginAnswer(frame, self, other);
    } else if (Progress_Same(type, Text(ST_CONNECT_LOGIN)) || Progress_Same(type, Text(ST_CREATE_USER))) {
        OnConnectAnswer(frame, self, other);
    } else {
        // The six notifications firing, and any other type, change nothing.
        for (int32_t i = 0; i < 6; ++i)
            if (Progress_Same(type, Text(ST_NOTIFY_FIRST + i))) {
                // Only the script line differs between them: 68 for the first, 71 for the second,
                // up to 83 for the sixth.
                frame.Line(68 + 3 * i);
                break;
            }
    }
}

void kvl_Object_Obj_EpicGames_Controller_Other_63(CInstance* self, CInstance* other) {
    GameFrame<3> frame("kvl_Object_Obj_EpicGames_Controller_Other_63", self);
    RValue* value = frame.Temp(0);
    RValue* mine = frame.Temp(1);
    RValue* code = frame.Temp(2);
    frame.Line(2);
    Store_AsyncValue(self, other, Text(DT_ID), value);
    Progress_Read(self, GV_request_MFA, mine);
    // Other dialogs answer through the same event, so an answer with a different id is left alone.
    if (!Progress_Same(value, mine)) return;
    frame.Line(3);
    Store_AsyncValue(self, other, Text(DT_STATUS), value);
    // A false status means the dialog was not confirmed; the login is then not tried again from
    // here.
    if (!RValue_ToBool(value)) return;
    frame.Line(4);
    Store_AsyncValue(self, other, Text(DT_RESULT), code);
    if (Progress_Same(code, Text(DT_EMPTY))) return;
    frame.Line(6);
    frame.Line(8);
    // The typed code goes in the place of the token, with login type 1. The answer returns to
    // Other_70 like that of any other login, so a further request for a code opens a new dialog.
    Login(self, other, value, kLoginCode, Text(DT_EMPTY), code);
}

// The ids live in the instance's variables, so they are read here while it still exists. Each goes
// to the remove function of its own row, in the order of registration.
void kvl_Object_Obj_EpicGames_Controller_CleanUp_0(CInstance* self, CInstance* other) {
    GameFrame<2> frame("kvl_Object_Obj_EpicGames_Controller_CleanUp_0", self);
    RValue* id = frame.Temp(0);
    RValue* scratch = frame.Temp(1);
    for (int32_t i = 0; i < 6; ++i) {
        frame.Line(3 + i);
        Progress_Read(self, kNotifications[i].id, id);
        Store_Call(self, other, scratch, kNotifications[i].remove, {id});
    }
}
