// The store's login controller on the running game, against the scripted stand-in: the login, connect,
// link, create-user and code-entry answers, the refresh, the logout, the clean-up and the log line of
// every Social event.
#include "game/store_world.h"

#include "game/store/store_steps.h"
#include "instance/instances/instance_commands.h"
#include "io/dialog/input_query.h"
#include "runtime/values/code_error.h"
#include "support/script_error.h"

#include <string>
#include <vector>

namespace {

using StoreLogin = StoreGame;

// The order matters: the list is compared whole with the calls made at start, and the numbers 1 to
// 6 that the clean-up test expects follow the same order.
const std::vector<std::string> kRegistrations = {
    "EpicGames_Auth_AddNotifyLoginStatusChanged()",
    "EpicGames_Connect_AddNotifyAuthExpiration()",
    "EpicGames_Connect_AddNotifyLoginStatusChanged()",
    "EpicGames_Friends_AddNotifyFriendsUpdate()",
    "EpicGames_Achievements_AddNotifyAchievementsUnlockedV2()",
    "EpicGames_UI_AddNotifyDisplaySettingsUpdated()",
};

// Follows one successful login from end to end: the auth answer gives the account, the connect
// answer gives the user id, and a later Step makes the achievements controller, which asks for the
// definitions.
TEST_F(StoreLogin, LoginConnectAndOneAchievementsController) {
    GAME_START(StartScripted());
    std::vector<std::string> expected = kRegistrations;
    // The first argument of the login call tells the occasions apart: 2 here at start, 1 with an
    // entered code, 5 for the refresh.
    expected.push_back("EpicGames_Auth_Login(2, 7, \"\", \"\", -4)");
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(GlobalText(GV_userID), "");
    Forget();

    Answer("EpicGames_Auth_Login", 0, "AccountID", "account-1");
    Deliver();
    EXPECT_EQ(GlobalText(GV_AccountID), "account-1");
    // The auth token is copied for the account just received, and the access token goes on to the
    // connect login in the same delivery, with no frame needed between.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"EpicGames_Auth_CopyUserAuthToken(\"account-1\")",
                                                 "EpicGames_Connect_Login(0, \"access-1\", \"\")"}));
    // 10 minutes × 60 seconds × 60 steps is 36000. It is read before the test runs a frame, since
    // each step counts an alarm down.
    EXPECT_EQ(Alarm0(Controller()), 36000) << "ten minutes of steps at room speed 60";
    EXPECT_EQ(GameDriver::Count(OBJ_ACHIEVEMENTS_CONTROLLER), 0);

    Answer("EpicGames_Connect_Login", 0, "LocalUserId", "user-1");
    Deliver();
    EXPECT_EQ(GlobalText(GV_userID), "user-1");
    EXPECT_EQ(GameDriver::Count(OBJ_ACHIEVEMENTS_CONTROLLER), 0) << "made by the next Step";
    Forget();
    // More frames than the making needs: if the Step made a controller every time, both the count
    // and the list of queries would show it.
    driver.Frames(3);
    EXPECT_EQ(GameDriver::Count(OBJ_ACHIEVEMENTS_CONTROLLER), 1);
    EXPECT_EQ(Calls(), std::vector<std::string>{"EpicGames_Achievements_QueryDefinitions(\"user-1\")"});

    Answer("EpicGames_Connect_Login", 0, "LocalUserId", "user-2");
    Deliver();
    driver.Frames(2);
    EXPECT_EQ(GlobalText(GV_userID), "user-2");
    EXPECT_EQ(GameDriver::Count(OBJ_ACHIEVEMENTS_CONTROLLER), 1) << "a later login makes no second one";
}

// The same result code leads to different steps depending on the answer's type: 3 on the auth
// login links an account, while 3 on the connect login creates a user.
TEST_F(StoreLogin, LinkAndCreateUserAnswersAndUnknownTypes) {
    GAME_START(StartScripted());
    Forget();
    Answer("EpicGames_Auth_Login", 3);
    Deliver();
    EXPECT_EQ(Calls(), std::vector<std::string>{"EpicGames_Auth_LinkAccount(\"\", 0)"})
        << "linking before any login passes the empty account";
    Forget();
    Answer("EpicGames_Auth_LinkAccount", 0, "AccountID", "account-9");
    Deliver();
    EXPECT_EQ(GlobalText(GV_AccountID), "account-9") << "a link answer is handled like a login answer";
    Forget();
    Answer("EpicGames_Connect_Login", 3);
    Deliver();
    EXPECT_EQ(Calls(), std::vector<std::string>{"EpicGames_Connect_CreateUser()"});
    Answer("EpicGames_Connect_CreateUser", 0, "LocalUserId", "user-9");
    Deliver();
    EXPECT_EQ(GlobalText(GV_userID), "user-9");
    driver.Frames(1); // the achievements controller comes and asks for the definitions

    // Drops the definitions query made in the frame above, so that the empty list checked below
    // speaks only for the three answers that follow.
    Forget();
    // Both answers report success and carry a user id, so a handler that read the members without
    // checking the type would overwrite user-9.
    for (const char* type : {"EpicGames_Friends_AddNotifyFriendsUpdate", "EpicGames_Something_Else"})
        Answer(type, 0, "LocalUserId", "intruder");
    // A known type with a code other than the handled 0, 3 and 1060: the account it carries must
    // not be taken over.
    Answer("EpicGames_Auth_Login", 42, "AccountID", "intruder");
    Deliver();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(GlobalText(GV_userID), "user-9");
    EXPECT_EQ(GlobalText(GV_AccountID), "account-9");
}

// Result code 1060 makes the controller open an input dialog and keep its id in request_MFA. Only
// the answer with that id is taken as the code, which matters because other dialogs can be open at
// the same time.
TEST_F(StoreLogin, ACodeRequestOpensTheTokenDialogWhoseOwnAnswerLogsIn) {
    GAME_START(StartScripted());
    Forget();
    // Being first, this dialog receives the first pending answer, and the token dialog is shown
    // only after it, as the second entry of dialogs.shown.
    const int32_t other = InputQuery_StartAsync("", "another", ""); // on screen first
    Answer("EpicGames_Auth_Login", 1060);
    Deliver();
    const double requested = GameDriver::InstanceNumber(Controller(), GV_request_MFA);
    EXPECT_GE(requested, 0);
    EXPECT_NE(requested, other);

    dialogs.pending.push_back({true, "999999", ""});
    driver.Frames(1);
    EXPECT_TRUE(Calls().empty()) << "another dialog's answer is not the code";
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].message, "token");

    dialogs.pending.push_back({true, "123456", ""});
    driver.Frames(1);
    // The entered code travels as the fourth argument, with the id argument left empty.
    EXPECT_EQ(Calls(), std::vector<std::string>{"EpicGames_Auth_Login(1, 7, \"\", \"123456\", -4)"});

    // A second request opens a new dialog, now with no other ahead of it, so the cancelled answer
    // goes straight to it.
    Forget();
    Answer("EpicGames_Auth_Login", 1060);
    Deliver();
    dialogs.pending.push_back({false, "", ""});
    driver.Frames(1);
    EXPECT_TRUE(Calls().empty()) << "a cancelled entry ends the attempt";
}

TEST_F(StoreLogin, RefreshLogoutAndCleanUp) {
    GAME_START(StartScripted());
    LogIn();
    CInstance* controller = Controller();
    ASSERT_NE(controller, nullptr);
    Forget();
    RValue one{};
    RValue_SetReal(&one, 1);
    // Setting alarm 0 to 1 lets the refresh fire in the very next frame instead of after 36000 of
    // them.
    Variable_SetValue(controller, Game_VariableId(GV_alarm), 0, &one);
    driver.Frames(1);
    // The token is copied again before the login, which uses the refresh token from that new copy
    // and not the one from the first login.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"EpicGames_Auth_CopyUserAuthToken(\"account-1\")",
                                                 "EpicGames_Auth_Login(5, 7, \"\", \"refresh-2\", -4)"}));
    EXPECT_EQ(Alarm0(controller), 36000) << "the refresh runs again";

    // Logging out clears both ids and sets the alarm to -1, which stops it, so no refresh is tried
    // for an account that is gone.
    Answer("EpicGames_Auth_Logout", 0);
    Deliver();
    EXPECT_EQ(GlobalText(GV_AccountID), "");
    EXPECT_EQ(GlobalText(GV_userID), "");
    EXPECT_EQ(Alarm0(controller), -1);
    EXPECT_EQ(GameDriver::Count(OBJ_ACHIEVEMENTS_CONTROLLER), 1) << "a logout leaves it";

    Forget();
    // The removals are expected straight after the destroy, without a frame. Each passes the
    // number of its own registration, 1 to 6; the fifth is registered under a name ending in V2
    // but removed without that ending.
    Instance_Destroy(controller);
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "EpicGames_Auth_RemoveNotifyLoginStatusChanged(1)",
                           "EpicGames_Connect_RemoveNotifyAuthExpiration(2)",
                           "EpicGames_Connect_RemoveNotifyLoginStatusChanged(3)",
                           "EpicGames_Friends_RemoveNotifyFriendsUpdate(4)",
                           "EpicGames_Achievements_RemoveNotifyAchievementsUnlocked(5)",
                           "EpicGames_UI_RemoveNotifyDisplaySettingsUpdated(6)",
                       }));
}

// The removals do not depend on a login. The count and the first call are enough here, as the full
// order is checked in the test above.
TEST_F(StoreLogin, CleanUpWithoutALoginRemovesTheSixNotifications) {
    GAME_START(StartScripted());
    Forget();
    Instance_Destroy(Controller());
    EXPECT_EQ(Calls().size(), 6u);
    EXPECT_EQ(Calls().front(), "EpicGames_Auth_RemoveNotifyLoginStatusChanged(1)");
}

TEST_F(StoreLogin, EverySocialEventIsLoggedWithItsMap) {
    GAME_START(StartScripted());
    Answer("EpicGames_UI_AddNotifyDisplaySettingsUpdated", 0);
    Answer("EpicGames_Auth_Login", 0, "AccountID", "account-1");
    // Capturing starts only now, so that whatever start-up printed cannot satisfy the searches
    // below.
    testing::internal::CaptureStdout();
    Deliver();
    const std::string console = testing::internal::GetCapturedStdout();
    for (const char* type : {"EpicGames_UI_AddNotifyDisplaySettingsUpdated", "EpicGames_Auth_Login"}) {
        // Both searches begin at the first logged map, so the two events may be logged in either
        // order.
        const size_t line = console.find(std::string("Async: {"));
        ASSERT_NE(line, std::string::npos) << console;
        EXPECT_NE(console.find(type, line), std::string::npos) << console;
    }
    EXPECT_NE(console.find("\"AccountID\""), std::string::npos) << console;
}

// A store answer that is not a struct is a reported run-time error, never a read through it.
TEST(StoreAnswers, AMemberOfANonStructIsAnError) {
    RValue number{};
    RValue_SetReal(&number, 0);
    RValue out{};
    // No game runs here: the error is thrown with its bare message, whatever report a game run before
    // installed.
    Code_SetErrorReporter(nullptr);
    // The message names the member that was asked for, so the variable's number has to be turned
    // back into its name.
    EXPECT_EQ(testvalues::ErrorOf([&] { Store_ReadMember(&number, GV_AccessToken, &out); }),
              "unable to read AccessToken: the store's answer is not a struct");
}

} // namespace
