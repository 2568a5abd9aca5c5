// The level-end tokens on a small world: fading in, being taken by a ram the test moves, falling,
// leaving the room and advancing the game; the save file; the store unlocks; the level start.
#include "game/progress/level_start.h"
#include "game/progress/level_tokens.h"
#include "progress_world.h"
#include "runner/run/run_frame.h"

#include <filesystem>

using progress::Calls;

namespace {

class LevelTokens : public ProgressWorld {
  protected:
    // Starts with LEW 1, no store user, and token 1 with a partner on it at the arena's centre: an
    // object without events stands in for the ram (the token's touch reads nothing of it, and the
    // ram's own Step needs the views this small world does not have).
    void StartWithToken(int32_t token = 1) {
        Start({});
        SetGlobalNumber(GV_LEW, token);
        SetGlobalText(GV_userID, "");
        ram = Create(OBJ_SCREENSHOT);
        Calls().clear();
        this->token = Create(OBJ_ACH_1 + token - 1);
    }

    // The token's Draw event, as the frame's drawing runs it.
    void Draw() const { Event_Perform(token, token, EVENT_DRAW, 0); }
    void Touch() const { Event_Perform(token, ram, EVENT_COLLISION, OBJ_RAM); }

    CInstance* ram = nullptr;
    CInstance* token = nullptr;
};

TEST_F(LevelTokens, ATokenFadesInOverADrawEventsAndOnlyThenCanBeTaken) {
    StartWithToken();
    EXPECT_EQ(token->depth, -2000);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"create(27) LEW 1", "audio_play_sound(5)"}));
    Calls().clear();
    for (int drawn = 1; drawn < 100; ++drawn)
        Draw();
    EXPECT_EQ(Number(token, GV_Z), 1);
    Touch();
    EXPECT_EQ(Number(token, GV_ZZ), 0) << "a touch while the token fades in is ignored";
    EXPECT_EQ(token->vspeed, 0);

    Draw(); // Z 1 -> 0: the four copies of this draw have alpha 2 / 0
    EXPECT_EQ(Number(token, GV_Z), 0);
    Touch();
    EXPECT_EQ(Number(token, GV_ZZ), 1);
    EXPECT_EQ(token->vspeed, 8);
    token->vspeed = 5;
    Touch();
    EXPECT_EQ(token->vspeed, 5) << "a second touch changes nothing";
    EXPECT_EQ(Calls(), std::vector<std::string>{"audio_play_sound(6)"}) << "and plays nothing";
    Draw();
    EXPECT_EQ(Number(token, GV_Z), 0) << "a shown token stays at 0";
}

TEST_F(LevelTokens, ATakenTokenFalls28PixelsInSevenStepsThenLeavesAndStartsTheNextLevel) {
    StartWithToken();
    for (int drawn = 0; drawn < 100; ++drawn)
        Draw();
    Touch();
    const float top = token->y;
    for (int step = 0; step < 7; ++step)
        Run_Step();
    EXPECT_FLOAT_EQ(token->y, top + 28);
    Run_Step();
    EXPECT_FLOAT_EQ(token->y, top + 28) << "the eighth step stops it";
    Run_Step();
    EXPECT_LT(token->y, top + 28) << "then it rises";
    const int32_t id = token->id;
    for (int step = 0; step < 200 && InstanceMap_Find(id) != nullptr && !(token->flags & INSTANCE_DEAD);
         ++step)
        Run_Step();
    EXPECT_EQ(Count(OBJ_ACH_1), 0) << "leaving the room destroys it";
    EXPECT_EQ(Count(OBJ_LEVEL_2), 1);
    EXPECT_EQ(progress::Level(), 2);
}

TEST_F(LevelTokens, DestroyCreatesTheNextLevelThenRaisesAndSavesTheCounterThenUnlocks) {
    StartWithToken();
    SetGlobalText(GV_userID, "user-7");
    CInstance* achievement = Create(OBJ_ACHIEVEMENT);
    RValue name{};
    RValue_SetString(&name, "ach_1");
    Variable_SetValue(achievement, Game_VariableId(GV_AchievementId), ARRAY_INDEX_NONE, &name);
    RValue_Free(&name);
    progress::SaveFileAtUnlock() = Prefix() / "Hornclash.sav";
    Calls().clear();
    Instance_Destroy(token);
    // Level 2's Create runs inside its creation, before the counter rises.
    ASSERT_FALSE(Calls().empty());
    EXPECT_EQ(Calls().front(), "create(51) LEW 1");
    EXPECT_EQ(Calls().back(), "unlock(user-7, ach_1) file [level]\r\nlevel=\"2.000000\"\r\n");
    EXPECT_EQ(progress::Level(), 2);
    EXPECT_EQ(SaveFile(), "[level]\r\nlevel=\"2.000000\"\r\n") << "exactly this in a fresh save area";
}

TEST_F(LevelTokens, UnlocksGoToEveryMatchingAchievementOfALoggedInUser) {
    struct Case {
        const char* user;
        std::vector<const char*> achievements;
        int unlocks;
    };
    const Case cases[] = {
        {"", {"ach_1"}, 0},               // no store user
        {"user", {"ach_2", "ach_10"}, 0}, // definitions without this token's
        {"user", {"ach_1", "ach_3", "ach_1"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("user \"") + c.user + "\", unlocks " + std::to_string(c.unlocks));
        Unload();
        StartWithToken();
        SetGlobalText(GV_userID, c.user);
        for (const char* id : c.achievements) {
            RValue text{};
            RValue_SetString(&text, id);
            Variable_SetValue(Create(OBJ_ACHIEVEMENT), Game_VariableId(GV_AchievementId), ARRAY_INDEX_NONE,
                              &text);
            RValue_Free(&text);
        }
        Calls().clear();
        Instance_Destroy(token);
        int unlocks = 0;
        for (const std::string& call : Calls())
            unlocks += call.rfind("unlock(user, ach_1)", 0) == 0;
        EXPECT_EQ(unlocks, c.unlocks);
        EXPECT_EQ(progress::Level(), 2) << "the counter rises in every case";
        EXPECT_EQ(Count(OBJ_LEVEL_2), 1);
    }
}

TEST_F(LevelTokens, ASaveKeepsTheFilesOtherSectionsAndTheLastTokenLeadsToTheEnding) {
    Write(Prefix() / "Hornclash.sav", "[other]\r\nkey=\"kept\"\r\n[level]\r\nlevel=\"21.000000\"\r\n");
    StartWithToken(22);
    Instance_Destroy(token);
    EXPECT_EQ(Count(OBJ_END), 1);
    EXPECT_EQ(progress::Level(), 23);
    EXPECT_EQ(SaveFile(), "[level]\r\nlevel=\"23.000000\"\r\n[other]\r\nkey=\"kept\"\r\n");
}

TEST_F(LevelTokens, TheLevelObjectReadsTheSavedLevelAtGameStart) {
    Start({Placed(OBJ_LEVEL, 100001)});
    EXPECT_EQ(progress::Level(), 1) << "no save file: level 1";
    Write(Prefix() / "Hornclash.sav", "[level]\r\nlevel=\"7.000000\"\r\n");
    Unload();
    Start({Placed(OBJ_LEVEL, 100001)});
    EXPECT_EQ(progress::Level(), 7);
    EXPECT_EQ(Ini_Current(), nullptr) << "the file is closed again";
}

} // namespace
