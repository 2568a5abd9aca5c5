// The store end to end on the running game, headless with a fixed seed: the stand-in's simulated store
// logs the player in, makes the 22 achievements, keeps the unlock that level 1's token makes and
// reports it in the next run; offline, or without the library, nothing arrives and the game runs
// frame for frame as it does without any store.
#include "game/app_surface_pixels.h"
#include "game/store_world.h"

#include "instance/instances/run_pending.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runner/run/run_commands.h"
#include "runtime/values/ref_array.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int32_t kStoreRunPlayY = 560;
constexpr int32_t kScarecrow = 12;

// The console lines "Async: " + a map whose text holds the quoted type.
int64_t AsyncLines(const std::string& console, const std::string& type) {
    int64_t lines = 0;
    for (size_t at = console.find("Async: "); at != std::string::npos; at = console.find("Async: ", at + 1)) {
        const std::string line = console.substr(at, console.find('\n', at) - at);
        lines += line.find("\"" + type + "\"") != std::string::npos;
    }
    return lines;
}

class StoreRun : public GameInSaveArea {
  protected:
    void TearDown() override {
        GameInSaveArea::TearDown();
        unsetenv("HORNCLASH_STORE_MODE");
    }

    // Play from the menu: the ram kicks level 1's three scarecrows and takes the token to level 2.
    void PlayLevel1() {
        Click(960, kStoreRunPlayY);
        ASSERT_EQ(GameDriver::Count(OBJ_LEVEL_1), 1);
        driver.MoveMouse(960, 540);
        driver.Frames(40);
        std::vector<int32_t> scarecrows;
        for (CInstance* i = Run_GetCurrentRoom()->active.head; i != nullptr; i = i->roomNext)
            if (i->object_index == kScarecrow) scarecrows.push_back(i->id);
        for (int32_t id : scarecrows) {
            CInstance* scarecrow = CInstance::Find(id);
            ASSERT_NE(scarecrow, nullptr);
            driver.MoveMouse(static_cast<int32_t>(scarecrow->x), static_cast<int32_t>(scarecrow->y) - 30);
            driver.Frames(1);
            driver.Press();
            driver.Frames(1);
            driver.Release();
            for (int32_t frame = 0; frame < 120; ++frame) {
                driver.Frames(1);
                scarecrow = CInstance::Find(id);
                if (scarecrow == nullptr || GameDriver::InstanceNumber(scarecrow, GV_D) == 1) break;
            }
            driver.MoveMouse(960, 540);
            driver.Frames(60);
        }
        for (int32_t frame = 0; frame < 400 && GameDriver::Count(OBJ_LEVEL_2) == 0; ++frame)
            driver.Frames(1);
        ASSERT_EQ(GameDriver::Count(OBJ_LEVEL_2), 1);
    }

    static CInstance* Achievement(const char* id) {
        for (CInstance* achievement : GameDriver::All(OBJ_ACHIEVEMENT))
            if (AchievementIdOf(achievement) == id) return achievement;
        return nullptr;
    }
    static std::string AchievementIdOf(CInstance* instance) {
        RValue value{};
        Variable_GetValue(instance, Game_VariableId(GV_AchievementId), ARRAY_INDEX_NONE, &value, false,
                          false);
        const std::string text = testvalues::TextOf(value);
        RValue_Free(&value);
        return text;
    }
    static std::string UserId() {
        RValue value{};
        Game_GetGlobal(GV_userID, ARRAY_INDEX_NONE, &value);
        const std::string text = testvalues::TextOf(value);
        RValue_Free(&value);
        return text;
    }

    // A run from the menu: play, then frames; the application surface's checksum every 25 frames.
    std::vector<uint64_t> ScriptedFrames() {
        std::vector<uint64_t> sums;
        driver.Frames(1);
        Click(960, kStoreRunPlayY);
        driver.MoveMouse(700, 400);
        for (int32_t block = 0; block < 8; ++block) {
            driver.Frames(25);
            const AppSurfacePixels picture = AppSurfacePixels::Read();
            uint64_t sum = 1469598103934665603ull;
            for (uint8_t byte : picture.rgba)
                sum = (sum ^ byte) * 1099511628211ull;
            sums.push_back(sum);
        }
        return sums;
    }
};

TEST_F(StoreRun, SimulatedStoreLogsInUnlocksAch1OnceAndReportsItNextRun) {
    setenv("HORNCLASH_STORE_MODE", "online-simulated", 1);
    testing::internal::CaptureStdout();
    GAME_START(StartBuilt());
    driver.Frames(10);
    const std::string console = testing::internal::GetCapturedStdout();
    for (const char* type :
         {"EpicGames_Auth_Login", "EpicGames_Connect_Login", "EpicGames_Achievements_QueryDefinitions",
          "EpicGames_Achievements_QueryPlayerAchievements"})
        EXPECT_EQ(AsyncLines(console, type), 1) << type << console;
    EXPECT_EQ(UserId(), "hornclash-user");
    ASSERT_EQ(GameDriver::Count(OBJ_ACHIEVEMENT), 22);
    ASSERT_NE(Achievement("ach_1"), nullptr);
    EXPECT_EQ(GameDriver::InstanceNumber(Achievement("ach_1"), GV_locked), 1);

    PlayLevel1();
    if (HasFatalFailure()) return;
    driver.Frames(2);
    const std::string unlocks = Read(Prefix() / "epicgames_achievements.txt");
    EXPECT_EQ(std::count(unlocks.begin(), unlocks.end(), '\n'), 1) << unlocks;
    EXPECT_EQ(unlocks.rfind("ach_1 ", 0), 0u) << unlocks;

    driver.Stop();
    Run_PendingRoomAction = RUN_ACTION_NONE;
    GAME_START(StartBuilt());
    driver.Frames(10);
    ASSERT_EQ(GameDriver::Count(OBJ_ACHIEVEMENT), 22);
    for (CInstance* achievement : GameDriver::All(OBJ_ACHIEVEMENT))
        EXPECT_EQ(GameDriver::InstanceNumber(achievement, GV_locked),
                  AchievementIdOf(achievement) == "ach_1" ? 0 : 1)
            << AchievementIdOf(achievement);
}

TEST_F(StoreRun, OfflineAndLibraryFreeRunsMatchFrameForFrame) {
    setenv("HORNCLASH_STORE_MODE", "offline", 1);
    GAME_START(StartBuilt());
    const std::vector<uint64_t> offline = ScriptedFrames();
    EXPECT_EQ(UserId(), "");
    EXPECT_EQ(GameDriver::Count(OBJ_ACHIEVEMENTS_CONTROLLER), 0);
    const std::string offlineSave = Read(Prefix() / "Hornclash.sav");
    driver.Stop();
    std::filesystem::remove(Prefix() / "Hornclash.sav");
    Run_PendingRoomAction = RUN_ACTION_NONE;

    GAME_START(StartWithoutLibrary());
    const std::vector<uint64_t> libraryFree = ScriptedFrames();
    EXPECT_EQ(UserId(), "");
    EXPECT_EQ(offline, libraryFree);
    EXPECT_EQ(Read(Prefix() / "Hornclash.sav"), offlineSave);
}

} // namespace
