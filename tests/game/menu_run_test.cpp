// The menu, the tokens and the saved level on the running game (the built data file, the scripted
// mouse, whole frames). The sound and master-gain calls go to spies; the save file lives in a save
// area of the test's own.
#include "game/app_surface_pixels.h"
#include "game/compat/compat_scripts.h"
#include "game/game_calls.h"
#include "game/game_objects.h"
#include "game/game_world.h"
#include "game/progress_spies.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/run_pending.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runner/run/run_commands.h"
#include "runtime/registries/code_function.h"
#include "runtime/state/runner_settings.h"
#include "runtime/values/code_error.h"
#include "runtime/values/variable_access.h"
#include "storage/working_folder.h"
#include "support/save_area_world.h"

#include <algorithm>
#include <filesystem>
#include <string>

using progress::Calls;

namespace {

// Where the data file places the buttons (their sprites are 480 x 100 about the centre).
constexpr int32_t kMenuRunPlayY = 560, kMenuRunRestartY = 680, kMenuRunSoundX = 690, kMenuRunFullScreenX = 1230, kMenuRunSideY = 800,
                  kExitY = 920;

class MenuRun : public GameInSaveArea {
  protected:
    void SetUp() override {
        GameInSaveArea::SetUp();
        Calls().clear();
    }

    // Starts the built game with LEW saved as level (no file for 1) and runs its first frame; sounds
    // and the master gain go to the spies from then on.
    void StartAt(int32_t level) {
        if (level != 1) Write(Prefix() / "Hornclash.sav", Saved(level));
        Run_PendingRoomAction = RUN_ACTION_NONE; // an earlier run may have ended with game_end
        StartBuilt();
        if (HasFatalFailure()) return;
        Function_Add("spy_audio_play_sound", progress::SpyPlaySound, 3);
        Function_Add("spy_audio_master_gain", progress::SpyMasterGain, 1);
        g_GameFunctionRecords[GF_audio_play_sound].id = Function_FindBuiltin("spy_audio_play_sound");
        g_GameFunctionRecords[GF_audio_master_gain].id = Function_FindBuiltin("spy_audio_master_gain");
        driver.Frames(1);
        Calls().clear();
    }

    static std::string Saved(int32_t level) {
        return "[level]\r\nlevel=\"" + std::to_string(level) + ".000000\"\r\n";
    }

    static bool FullScreen() {
        RValue result;
        RValue_SetUndefined(&result);
        Game_Call(nullptr, nullptr, &result, GF_window_get_fullscreen, 0, nullptr);
        return RValue_ToBool(&result);
    }

    std::string SaveFile() const { return Read(Prefix() / "Hornclash.sav"); }

    // Destroys every instance of an enemy object, as the ram's last kick on each would.
    static void Finish(int32_t object) {
        while (CInstance* enemy = GameDriver::First(object))
            Instance_Destroy(enemy);
    }

    static int64_t Plays(const std::string& call) { return std::count(Calls().begin(), Calls().end(), call); }

    // Frames until there is an instance of object (at most limit); answers the frames run.
    int32_t FramesUntil(int32_t object, int32_t limit) {
        int32_t run = 0;
        while (run < limit && GameDriver::Count(object) == 0)
            run += driver.Frames(1);
        return run;
    }
};

TEST_F(MenuRun, HoverAndTheHeldRestartButtonFollowTheMouse) {
    GAME_START(StartAt(4));
    CInstance* restart = GameDriver::First(OBJ_MENU_RESTART);
    ASSERT_NE(restart, nullptr);
    EXPECT_EQ(restart->image_index, 1) << "LEW 4 shows the restart frame";
    driver.MoveMouse(960, kMenuRunRestartY);
    driver.Frames(1);
    EXPECT_EQ(restart->y, kMenuRunRestartY - 4) << "lifted in the frame the mouse came over it";
    EXPECT_EQ(Calls(), std::vector<std::string>{"audio_play_sound(7)"});

    std::filesystem::remove(Prefix() / "Hornclash.sav");
    driver.Press();
    driver.Frames(1);
    EXPECT_EQ(GameDriver::GlobalNumber(GV_LEW), 1);
    EXPECT_EQ(restart->image_index, 0) << "frame 0 from that frame's Step on";
    EXPECT_EQ(SaveFile(), Saved(1));
    std::filesystem::remove(Prefix() / "Hornclash.sav");
    driver.Frames(5); // still held, at level 1 now
    EXPECT_FALSE(std::filesystem::exists(Prefix() / "Hornclash.sav")) << "written once";
    EXPECT_EQ(Calls(), (std::vector<std::string>{"audio_play_sound(7)", "audio_play_sound(4)"}));

    driver.Release();
    driver.MoveMouse(100, 100);
    driver.Frames(1);
    EXPECT_EQ(restart->y, kMenuRunRestartY);
    EXPECT_EQ(Calls().size(), 2u) << "leaving is silent";
}

// A pointer resting on a button's bottom edge, inside the button at rest and below it once lifted:
// one hover, one sound, a button that stays up; it comes down when the pointer goes off below. The same
// right after Escape has brought a fresh menu with the pointer left on the edge.
TEST_F(MenuRun, APointerOnAButtonsBottomEdgeHoversOnce) {
    for (const bool afterEscape : {false, true}) {
        SCOPED_TRACE(afterEscape ? "after Escape" : "from the start");
        GAME_START(StartAt(1));
        CInstance* restart = GameDriver::First(OBJ_MENU_RESTART);
        ASSERT_NE(restart, nullptr);
        const float bottom = restart->bbox_bottom;
        if (afterEscape) {
            Click(960, kMenuRunPlayY);
            ASSERT_EQ(GameDriver::Count(OBJ_RAM), 1);
        }
        driver.MoveMouse(960, static_cast<int32_t>(bottom) - 1);
        if (afterEscape) {
            driver.PressKey(27);
            driver.Frames(1);
            driver.ReleaseKey(27);
            restart = GameDriver::First(OBJ_MENU_RESTART);
            ASSERT_NE(restart, nullptr) << "the menu is back";
            Calls().clear();
        }
        int32_t moves = 0;
        float last = restart->y;
        for (int32_t frame = 0; frame < 60; ++frame) {
            driver.Frames(1);
            if (restart->y != last) ++moves;
            last = restart->y;
        }
        const double pointerY = GameDriver::BuiltinNumber(GV_mouse_y);
        ASSERT_GT(pointerY, bottom - 4) << "below the lifted button";
        ASSERT_LE(pointerY, bottom) << "on the button at rest";
        EXPECT_EQ(Plays("audio_play_sound(7)"), 1) << "one hover, one sound";
        EXPECT_EQ(restart->y, kMenuRunRestartY - 4);
        EXPECT_LE(moves, 1) << "the button does not flicker";

        driver.MoveMouse(960, static_cast<int32_t>(bottom) + 20);
        driver.Frames(1);
        EXPECT_EQ(restart->y, kMenuRunRestartY) << "down again once the pointer is off it";
        EXPECT_EQ(Plays("audio_play_sound(7)"), 1);
        driver.Stop();
    }
}

TEST_F(MenuRun, PlayCreatesTheRamAndTheSavedLevelAndClearsTheMenu) {
    const struct {
        int32_t level;
        int32_t object; // -1: no level object
    } cases[] = {{1, 50}, {7, 57}, {22, 72}, {23, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("LEW " + std::to_string(c.level));
        GAME_START(StartAt(c.level));
        Click(960, kMenuRunPlayY);
        EXPECT_EQ(GameDriver::Count(OBJ_RAM), 1);
        int32_t levels = 0;
        for (int32_t n = 1; n <= 22; ++n)
            levels += GameDriver::Count(Game_LevelObject(n));
        EXPECT_EQ(levels, c.object >= 0 ? 1 : 0);
        if (c.object >= 0) {
            EXPECT_EQ(GameDriver::Count(c.object), 1);
        }
        CInstance* banner = GameDriver::First(OBJ_NAME);
        ASSERT_NE(banner, nullptr);
        EXPECT_EQ(GameDriver::InstanceNumber(banner, GV_D), 1) << "the title is sent away";
        for (int32_t button = OBJ_MENU_RESTART; button <= OBJ_MENU_EXIT; ++button)
            EXPECT_EQ(GameDriver::Count(button), 0) << "button " << button;
        driver.Stop();
        std::filesystem::remove(Prefix() / "Hornclash.sav");
    }
}

TEST_F(MenuRun, SoundFullScreenAndExit) {
    GAME_START(StartAt(3));
    CInstance* sound = GameDriver::First(OBJ_MENU_SOUND);
    Click(kMenuRunSoundX, kMenuRunSideY);
    EXPECT_EQ(sound->image_index, 1);
    Click(kMenuRunSoundX, kMenuRunSideY);
    EXPECT_EQ(sound->image_index, 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"audio_play_sound(7)", "audio_master_gain(0)",
                                                 "audio_master_gain(1)"}));

    const bool before = FullScreen();
    Click(kMenuRunFullScreenX, kMenuRunSideY);
    driver.Frames(1);
    EXPECT_NE(FullScreen(), before);
    Click(kMenuRunFullScreenX, kMenuRunSideY);
    driver.Frames(1);
    EXPECT_EQ(FullScreen(), before);

    Click(960, kExitY);
    EXPECT_EQ(driver.Frames(1), 0) << "the game has ended";
    EXPECT_EQ(SaveFile(), Saved(3)) << "exit leaves the save as it was";
}

// A tap shorter than a frame (pressed and released between two frames) still presses the button.
TEST_F(MenuRun, AClickWithinOneFrameStartsPlay) {
    GAME_START(StartAt(1));
    driver.MoveMouse(960, kMenuRunPlayY);
    driver.Frames(1);
    driver.Press();
    driver.Release();
    driver.Frames(1);
    EXPECT_EQ(GameDriver::Count(OBJ_MENU_PLAY), 0);
    EXPECT_EQ(GameDriver::Count(OBJ_RAM), 1);
}

// The ram is put in place by the test: away from the token, then onto it.
TEST_F(MenuRun, ATokenTakenByTheRamMovesPlayToTheNextLevelAndSavesIt) {
    GAME_START(StartAt(1));
    Click(960, kMenuRunPlayY);
    CInstance* ram = GameDriver::First(OBJ_RAM);
    ASSERT_NE(ram, nullptr);
    // The ram's position through its setters, as a moving ram's code writes it.
    const auto place = [ram](double x, double y) {
        RValue value;
        RValue_SetReal(&value, x);
        Variable_SetValue(ram, Game_VariableId(GV_x), ARRAY_INDEX_NONE, &value);
        RValue_SetReal(&value, y);
        Variable_SetValue(ram, Game_VariableId(GV_y), ARRAY_INDEX_NONE, &value);
    };
    place(600, 540); // inside the play zone, which destroys a ram outside it
    RValue args[3];
    RValue_SetReal(&args[0], 960);
    RValue_SetReal(&args[1], 540);
    RValue_SetReal(&args[2], OBJ_ACH_1);
    RValue* pointers[3] = {&args[0], &args[1], &args[2]};
    RValue made;
    RValue_SetUndefined(&made);
    QXObjectBase* global = GC_GetGlobalObject();
    kvl_Script_instance_create(global, global, &made, 3, pointers);
    CInstance* token = GameDriver::First(OBJ_ACH_1);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->depth, -2000);
    // A frame with one Draw event of the token: the frame's own drawing, or the test's where the frame
    // does not draw the room.
    const auto frame = [&] {
        const double before = GameDriver::InstanceNumber(token, GV_Z);
        driver.Frames(1);
        if (GameDriver::InstanceNumber(token, GV_Z) == before) Event_Perform(token, token, EVENT_DRAW, 0);
    };
    for (int i = 0; i < 50; ++i)
        frame();
    place(960, 540); // onto the token while it fades in
    for (int i = 0; i < 49; ++i)
        frame();
    EXPECT_EQ(GameDriver::InstanceNumber(token, GV_Z), 1);
    EXPECT_EQ(GameDriver::InstanceNumber(token, GV_ZZ), 0) << "touches while it fades in are ignored";
    frame(); // the Draw that brings Z to 0 comes after the frame's collisions
    EXPECT_EQ(GameDriver::InstanceNumber(token, GV_ZZ), 0);
    driver.Frames(1);
    EXPECT_EQ(GameDriver::InstanceNumber(token, GV_ZZ), 1) << "taken in the next frame's collisions";
    const float top = token->y;
    for (int i = 0; i < 7; ++i)
        driver.Frames(1);
    EXPECT_FLOAT_EQ(token->y, top + 28);
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "audio_play_sound(6)"), 1) << "taken once";
    for (int i = 0; i < 100 && GameDriver::Count(OBJ_ACH_1) > 0; ++i)
        driver.Frames(1);
    EXPECT_EQ(GameDriver::Count(OBJ_ACH_1), 0);
    EXPECT_EQ(GameDriver::Count(OBJ_LEVEL_2), 1);
    EXPECT_EQ(GameDriver::GlobalNumber(GV_LEW), 2);
    EXPECT_EQ(SaveFile(), Saved(2));
}

// Play from a fresh save: level 1 starts with its sound; the ram kicks each of the three scarecrows
// (the mouse on it, a click); the level ends when the last has gone and its token shows up at the zone,
// where the ram, back at the centre, takes it; the token flies out, level 2 runs and the file holds it.
// Escape restarts the game and play starts level 2.
TEST_F(MenuRun, Level1PlayedToItsTokenThenEscapeAndPlayStartLevel2) {
    GAME_START(StartAt(1));
    Click(960, kMenuRunPlayY);
    ASSERT_EQ(GameDriver::Count(OBJ_LEVEL_1), 1);
    ASSERT_EQ(GameDriver::Count(12), 3) << "three obj_PUGALO";
    EXPECT_EQ(Plays("audio_play_sound(3)"), 1);
    driver.MoveMouse(960, 540);
    driver.Frames(40); // the ram wakes after 31 steps
    EXPECT_EQ(GameDriver::Count(OBJ_LEVEL_1), 1) << "the scarecrows hold it open";
    std::vector<int32_t> scarecrows;
    for (CInstance* i = Run_GetCurrentRoom()->active.head; i != nullptr; i = i->roomNext)
        if (i->object_index == 12) scarecrows.push_back(i->id);
    for (int32_t id : scarecrows) {
        CInstance* scarecrow = CInstance::Find(id);
        ASSERT_NE(scarecrow, nullptr);
        SCOPED_TRACE("the scarecrow at " + std::to_string(scarecrow->x) + ", " +
                     std::to_string(scarecrow->y));
        driver.MoveMouse(static_cast<int32_t>(scarecrow->x), static_cast<int32_t>(scarecrow->y) - 30);
        driver.Frames(1);
        driver.Press();
        driver.Frames(1);
        driver.Release();
        bool hit = false;
        for (int32_t frame = 0; frame < 120 && !hit; ++frame) {
            driver.Frames(1);
            scarecrow = CInstance::Find(id);
            hit = scarecrow == nullptr || GameDriver::InstanceNumber(scarecrow, GV_D) == 1;
        }
        ASSERT_TRUE(hit);
        ASSERT_EQ(GameDriver::Count(OBJ_RAM), 1) << "the ram lives";
        driver.MoveMouse(960, 540); // back to the centre while the scarecrow wobbles and goes
        driver.Frames(60);
    }
    EXPECT_EQ(GameDriver::Count(12), 0);
    EXPECT_EQ(GameDriver::Count(OBJ_LEVEL_1), 0);
    CInstance* token = GameDriver::First(OBJ_ACH_1);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->x, 960);
    EXPECT_EQ(token->y, 540);
    EXPECT_LT(FramesUntil(OBJ_LEVEL_2, 400), 400) << "the token is taken and leaves";
    EXPECT_EQ(GameDriver::Count(OBJ_ACH_1), 0);
    EXPECT_EQ(GameDriver::GlobalNumber(GV_LEW), 2);
    EXPECT_EQ(SaveFile(), Saved(2));

    driver.PressKey(27);
    driver.Frames(1);
    driver.ReleaseKey(27);
    driver.Frames(1);
    EXPECT_EQ(GameDriver::Count(OBJ_LEVEL_2), 0) << "restarted";
    EXPECT_EQ(GameDriver::Count(OBJ_MENU_PLAY), 1);
    EXPECT_EQ(GameDriver::GlobalNumber(GV_LEW), 2) << "read again at game start";
    Click(960, kMenuRunPlayY);
    EXPECT_EQ(GameDriver::Count(OBJ_LEVEL_2), 1);
    EXPECT_EQ(GameDriver::Count(19), 3) << "three obj_ROBOT_MINI";
}

// Saved at 22: level 22 ends when its three bosses are gone and leaves the ending at the zone. The
// ending's picture assembles over 100 drawn frames; the frame that brings Z to 0 draws its copies at
// alpha 2 / 0, which is held to 1 as the draw alpha is, and the picture stands from then on. The menu returns 600 steps after the ending came, the save is still 22
// and play starts level 22 again.
TEST_F(MenuRun, Level22EndsInTheEndingWhichRestartsTheGameAt22) {
    GAME_START(StartAt(22));
    Click(960, kMenuRunPlayY);
    ASSERT_EQ(GameDriver::Count(72), 1);
    EXPECT_EQ(GameDriver::Count(15), 3) << "three obj_ROBOT_FLY_BOSS";
    Finish(15);
    Calls().clear();
    driver.Frames(1);
    EXPECT_EQ(GameDriver::Count(72), 0);
    CInstance* ending = GameDriver::First(OBJ_END);
    ASSERT_NE(ending, nullptr);
    EXPECT_EQ(ending->x, 960);
    EXPECT_EQ(ending->y, 540);
    EXPECT_EQ(Calls(), std::vector<std::string>{"audio_play_sound(6)"});
    EXPECT_EQ(SaveFile(), Saved(22));

    // The picture's wool at (960, 630), drawn in frames 98 (alpha 1) and 99 (alpha 2, taken as 1).
    const std::vector<int> wool = {236, 232, 220};
    const auto near = [](const std::vector<int>& a, const std::vector<int>& b) {
        if (a.size() != 3 || b.size() != 3) return false;
        for (int k = 0; k < 3; ++k)
            if (std::abs(a[k] - b[k]) > 6) return false;
        return true;
    };
    driver.Frames(98);
    EXPECT_EQ(GameDriver::InstanceNumber(ending, GV_Z), 1);
    EXPECT_TRUE(near(AppSurfacePixels::Read().At(960, 630), wool));
    driver.Frames(1);
    EXPECT_EQ(GameDriver::InstanceNumber(ending, GV_Z), 0);
    EXPECT_TRUE(near(AppSurfacePixels::Read().At(960, 630), wool)) << "the Z = 0 frame's infinite alpha is opaque";
    driver.Frames(1);
    EXPECT_TRUE(near(AppSurfacePixels::Read().At(960, 630), wool)) << "then the picture stands";

    driver.Frames(499); // 599 steps after the ending's creation
    EXPECT_EQ(GameDriver::Count(OBJ_END), 1);
    EXPECT_EQ(GameDriver::Count(OBJ_MENU_PLAY), 0);
    driver.Frames(1);
    EXPECT_EQ(GameDriver::Count(OBJ_END), 0) << "restarted";
    EXPECT_EQ(GameDriver::Count(OBJ_MENU_PLAY), 1);
    EXPECT_EQ(GameDriver::GlobalNumber(GV_LEW), 22);
    EXPECT_EQ(SaveFile(), Saved(22));
    Click(960, kMenuRunPlayY);
    EXPECT_EQ(GameDriver::Count(72), 1);
}

// Level 2 with one robot left: a blast finds it with no hits to spare, so it starts dying; the dying robot
// holds the level open until it bursts, and the level ends in the next step.
TEST_F(MenuRun, ADyingRobotHoldsItsLevelOpenUntilItIsGone) {
    GAME_START(StartAt(2));
    Click(960, kMenuRunPlayY);
    ASSERT_EQ(GameDriver::Count(OBJ_LEVEL_2), 1);
    CInstance* last = nullptr;
    while (CInstance* robot = GameDriver::First(19)) {
        if (GameDriver::Count(19) == 1) {
            last = robot;
            break;
        }
        Instance_Destroy(robot);
    }
    ASSERT_NE(last, nullptr);
    RValue none;
    RValue_SetReal(&none, 0);
    Variable_SetValue(last, Game_VariableId(GV_robot_health), ARRAY_INDEX_NONE, &none);
    RValue args[3];
    RValue_SetReal(&args[0], last->x);
    RValue_SetReal(&args[1], last->y);
    RValue_SetReal(&args[2], 21); // obj_BOOM
    RValue* pointers[3] = {&args[0], &args[1], &args[2]};
    RValue made;
    RValue_SetUndefined(&made);
    QXObjectBase* global = GC_GetGlobalObject();
    kvl_Script_instance_create(global, global, &made, 3, pointers);
    const int32_t id = last->id;
    int32_t dyingFrames = 0;
    for (int32_t frame = 0; frame < 300 && GameDriver::Count(19) > 0; ++frame) {
        driver.Frames(1);
        if (GameDriver::Count(19) == 0) break;
        ASSERT_EQ(GameDriver::First(19)->id, id);
        if (GameDriver::InstanceNumber(last, GV_dead) == 1) ++dyingFrames;
        ASSERT_EQ(GameDriver::Count(OBJ_LEVEL_2), 1) << "open while the robot is there";
    }
    EXPECT_EQ(GameDriver::Count(19), 0);
    EXPECT_GT(dyingFrames, 50) << "it died slowly";
    driver.Frames(1);
    EXPECT_EQ(GameDriver::Count(OBJ_LEVEL_2), 0);
    EXPECT_EQ(GameDriver::Count(OBJ_ACH_1 + 1), 1);
}

} // namespace
