// The store's achievements on the running game, against the scripted stand-in: the definitions become
// achievement instances in a row, the player's achievements clear their locked flags, and the
// achievement instances draw nothing.
#include "game/game_functions.h"
#include "game/store_world.h"

#include <string>
#include <vector>

namespace {

using StoreAchievements = StoreGame;

TEST_F(StoreAchievements, DefinitionsBecomeARowOfInstancesWithTheirMembers) {
    GAME_START(StartScripted());
    Definition("AchievementId=ach_1;UnlockedDisplayName=First;LockedIconURL=locked.png;bIsHidden=1");
    Definition("AchievementId=ach_2;FlavorText=Second");
    Definition(nullptr); // an answer that is not a struct
    LogIn();
    // The calls of start-up and login are dropped here, so that the front of the list at the end
    // is the first call made in reply to the definitions.
    Forget();
    Answer("EpicGames_Achievements_QueryDefinitions", 0);
    Deliver();
    const std::vector<CInstance*> achievements = GameDriver::All(OBJ_ACHIEVEMENT);
    ASSERT_EQ(achievements.size(), 3u);
    const double roomHeight = GameDriver::BuiltinNumber(GV_room_height);
    for (size_t i = 0; i < 3; ++i) {
        // The row is spaced by position counted from one, so the three stand at x 300, 600 and
        // 900, all at half the room's height.
        EXPECT_EQ(achievements[i]->x, 300.0f * static_cast<float>(i + 1)) << i;
        EXPECT_EQ(achievements[i]->y, static_cast<float>(roomHeight / 2)) << i;
        EXPECT_EQ(achievements[i]->depth, 0) << i;
    }
    EXPECT_EQ(InstanceText(achievements[0], GV_AchievementId), "ach_1");
    EXPECT_EQ(InstanceText(achievements[0], GV_UnlockedDisplayName), "First");
    EXPECT_EQ(InstanceText(achievements[0], GV_LockedIconURL), "locked.png");
    EXPECT_EQ(GameDriver::InstanceNumber(achievements[0], GV_bIsHidden), 1);
    EXPECT_EQ(InstanceText(achievements[1], GV_FlavorText), "Second");
    EXPECT_EQ(InstanceText(achievements[1], GV_LockedIconURL), "") << "a missing member keeps its default";
    EXPECT_EQ(GameDriver::InstanceNumber(achievements[1], GV_bIsHidden), 0);
    EXPECT_EQ(InstanceText(achievements[2], GV_AchievementId), "") << "a non-struct copies nothing";
    // Being made from a definition never unlocks anything, whichever members it had; only the
    // player's own achievements do that.
    for (CInstance* achievement : achievements)
        EXPECT_EQ(GameDriver::InstanceNumber(achievement, GV_locked), 1);
    // The definitions answer itself triggers the next query, which passes the logged-in user's id
    // twice.
    EXPECT_EQ(Calls().front(), "EpicGames_Achievements_QueryPlayerAchievements(\"user-1\", \"user-1\")");
}

// An unlock is matched by AchievementId, not by position: ach_3 is third in the row but fourth
// among the player's achievements.
TEST_F(StoreAchievements, PlayerAchievementsClearLockedByUnlockTime) {
    GAME_START(StartScripted());
    for (const char* id : {"ach_1", "ach_2", "ach_3"})
        Definition((std::string("AchievementId=") + id).c_str());
    PlayerAchievement("AchievementId=ach_1;UnlockTime=1700000000");
    PlayerAchievement("AchievementId=ach_2;UnlockTime=0");
    // No instance carries this id. It stands before ach_3 so that a loop that stopped at an
    // unmatched id would leave ach_3 locked.
    PlayerAchievement("AchievementId=ach_99;UnlockTime=5");
    PlayerAchievement("AchievementId=ach_3;UnlockTime=2");
    LogIn();
    // The definitions must be answered first, because the flags to clear belong to the instances
    // that this answer makes.
    Answer("EpicGames_Achievements_QueryDefinitions", 0);
    Deliver();
    Answer("EpicGames_Achievements_QueryPlayerAchievements", 0);
    Deliver();
    const std::vector<CInstance*> achievements = GameDriver::All(OBJ_ACHIEVEMENT);
    ASSERT_EQ(achievements.size(), 3u);
    // An UnlockTime of 0 means still locked and any other used here means unlocked: 1700000000
    // gives 0, 0 gives 1, and 2 gives 0.
    const double locked[3] = {0, 1, 0};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(GameDriver::InstanceNumber(achievements[i], GV_locked), locked[i])
            << InstanceText(achievements[i], GV_AchievementId);
}

TEST_F(StoreAchievements, AFailedQueryMakesNothing) {
    GAME_START(StartScripted());
    // A definition is ready to be handed out, so it is the result code 7 alone that keeps the
    // instance from being made and the player query from being sent.
    Definition("AchievementId=ach_1");
    LogIn();
    Forget();
    Answer("EpicGames_Achievements_QueryDefinitions", 7);
    Deliver();
    EXPECT_EQ(GameDriver::Count(OBJ_ACHIEVEMENT), 0);
    EXPECT_TRUE(Calls().empty());
}

// The achievement object's Step and Draw events are empty: an instance draws nothing, sprite or not.
TEST(StoreAchievementEvents, AchievementsHaveEmptyStepAndDraw) {
    int32_t events = 0;
    for (int32_t n = 0; n < kGameFunctionCount; ++n) {
        const GameCodeEntry& entry = Game_CodeEntry(n);
        // Event type 0 is Create, which is left out because only the Step and Draw entries are
        // expected to be empty.
        if (entry.object != OBJ_ACHIEVEMENT || entry.eventType == 0) continue;
        ++events;
        EXPECT_EQ(entry.event, Game_EmptyEvent) << entry.name;
    }
    // The count keeps the test from passing on a table where the loop matched nothing, and it also
    // fails if the object gains another event.
    EXPECT_EQ(events, 2);
}

} // namespace
