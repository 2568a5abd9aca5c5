// The menu's buttons on a small world: hover, the restart, play, sound, full-screen and exit buttons.
#include "game/progress/menu_buttons.h"
#include "instance/instances/run_pending.h"
#include "progress_world.h"

#include <algorithm>

using progress::Calls;

namespace {

// The height at which the room places the restart button. Its lift is measured from here, so the
// placement and the hover test must share this value.
constexpr float kRestY = 680;

// Starts a small menu room and sends events straight to single buttons, so a test decides which
// event runs and when.
class MenuButtons : public ProgressWorld {
  protected:
    // The menu room as the data file places it (title, five buttons), with LEW as the save gives it.
    void StartMenu(double level) {
        // Level 1 is represented by having no save file. An earlier save is not removed here, so a
        // test that starts the menu several times must take level 1 first.
        if (level != 1)
            Write(Prefix() / "Hornclash.sav", "[level]\r\nlevel=\"" + std::to_string(level) + "\"\r\n");
        Start({Placed(OBJ_LEVEL, 100001), Placed(OBJ_NAME, 100002, 960, 300),
               Placed(OBJ_MENU_PLAY, 100003, 960, 560), Placed(OBJ_MENU_RESTART, 100004, 960, kRestY),
               Placed(OBJ_MENU_SOUND, 100005, 690, 800), Placed(OBJ_MENU_FULLSCREEN, 100006, 1230, 800),
               Placed(OBJ_MENU_EXIT, 100007, 960, 920)});
        // Drops whatever starting the room logged, so each test compares only the calls its own
        // events cause.
        Calls().clear();
    }
    // Placed ids: play 100003, restart 100004, sound 100005, full screen 100006, exit 100007.
    static CInstance* Button(int32_t object) {
        // An object index above play's is lowered by one because play has its own id: an index two
        // above restart's gives 100004 + 2 - 1 = 100005.
        return InstanceMap_Find(object == OBJ_MENU_PLAY
                                    ? 100003
                                    : 100004 + object - OBJ_MENU_RESTART - (object > OBJ_MENU_PLAY ? 1 : 0));
    }
    static CInstance* Restart() { return InstanceMap_Find(100004); }
    static CInstance* Sound() { return InstanceMap_Find(100005); }

    // The tests use subtype 0 for a held button, 4 for a press, 10 for the pointer entering and 11
    // for it leaving.
    static void Mouse(CInstance* button, int32_t subtype) {
        Event_Perform(button, button, EVENT_MOUSE, subtype);
    }
    // Performs the button's Step event alone, without a whole frame. The frame image is read after
    // this, since it follows the level or the gain here.
    static void Step(CInstance* button) { Event_Perform(button, button, EVENT_STEP, 0); }
};

// The buttons here have no sprites, so the pointer is never on one: the lift shows in D, and the
// running game's tests show it in y.
TEST_F(MenuButtons, HoverLiftsByFourWithOneSoundAndLeavingLowersSilently) {
    StartMenu(1);
    CInstance* restart = Restart();
    EXPECT_EQ(Number(restart, GV_Dy), kRestY);
    EXPECT_EQ(restart->image_speed, 0);
    Mouse(restart, 10);
    EXPECT_EQ(Number(restart, GV_D), 4);
    // The second enter finds D already at 4, so it neither adds another lift nor repeats the
    // sound.
    Mouse(restart, 10);
    EXPECT_EQ(Calls(), std::vector<std::string>{"audio_play_sound(7)"}) << "one hover, one sound";
    Mouse(restart, 11);
    Step(restart);
    EXPECT_EQ(Number(restart, GV_D), 0);
    EXPECT_EQ(restart->y, kRestY);
    EXPECT_EQ(Calls().size(), 1u) << "leaving plays nothing";
}

TEST_F(MenuButtons, HoldingRestartAtLevelFourResetsOnceAndWritesOnce) {
    StartMenu(4);
    CInstance* restart = Restart();
    Step(restart);
    EXPECT_EQ(restart->image_index, 1) << "LEW above 1 shows frame 1";
    // The level was already read when the room started, so this rewrite only adds a second section
    // that the reset has to keep.
    Write(Prefix() / "Hornclash.sav", "[level]\r\nlevel=\"4.000000\"\r\n[other]\r\nk=\"v\"\r\n");
    // The first held event brings LEW from 4 to 1; the other two find it at 1 and do nothing,
    // hence one sound below.
    for (int held = 0; held < 3; ++held)
        Mouse(restart, 0);
    Step(restart);
    EXPECT_EQ(progress::Level(), 1);
    EXPECT_EQ(Calls(), std::vector<std::string>{"audio_play_sound(4)"});
    // The order matters too: the level section ends up behind the other one, although it stood
    // first before the reset.
    EXPECT_EQ(SaveFile(), "[other]\r\nk=\"v\"\r\n[level]\r\nlevel=\"1.000000\"\r\n");
    EXPECT_EQ(restart->image_index, 0);

    // With the file gone, even a write of an unchanged level would show, because it would create
    // the file again.
    std::filesystem::remove(Prefix() / "Hornclash.sav");
    Mouse(restart, 0);
    EXPECT_EQ(Calls().size(), 1u) << "at level 1 nothing plays";
    EXPECT_FALSE(std::filesystem::exists(Prefix() / "Hornclash.sav")) << "and nothing is written";
}

TEST_F(MenuButtons, PlayStartsTheSavedLevelAndRemovesTheMenu) {
    // From level 3 on, the object is OBJ_LEVEL_3 + level - 3, so level 7 gives + 4. Level 23 is
    // past the last one and creates no level.
    const struct {
        double level;
        int32_t object; // -1: none
    } cases[] = {{1, OBJ_LEVEL_1}, {7, OBJ_LEVEL_3 + 4}, {22, OBJ_LEVEL_3 + 19}, {23, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("LEW " + std::to_string(c.level));
        Unload();
        StartMenu(c.level);
        CInstance* banner = InstanceMap_Find(100002);
        Mouse(Button(OBJ_MENU_PLAY), 4);
        EXPECT_EQ(Number(banner, GV_D), 1) << "the title leaves";
        // Object 6 must be created before the level, and both entries carry the unchanged LEW, so
        // play itself does not advance the counter.
        std::vector<std::string> expected{"create(6) LEW " + progress::Number(c.level)};
        if (c.object >= 0)
            expected.push_back("create(" + std::to_string(c.object) + ") LEW " + progress::Number(c.level));
        // What the level's own Create goes on to do is the level's business.
        const size_t made = std::min(Calls().size(), c.object >= 0 ? expected.size() : Calls().size());
        // Only the first two calls are compared when a level is made, but all of them for level
        // 23, where one extra creation must fail. The minimum keeps the range inside a log that is
        // too short.
        EXPECT_EQ(std::vector<std::string>(Calls().begin(), Calls().begin() + static_cast<ptrdiff_t>(made)),
                  expected);
        for (int32_t button = OBJ_MENU_RESTART; button <= OBJ_MENU_EXIT; ++button)
            EXPECT_EQ(Count(button), 0) << "button " << button;
        EXPECT_EQ(Count(OBJ_RAM), 1);
    }
}

TEST_F(MenuButtons, SoundSwitchesTheMasterGainAndItsFrame) {
    StartMenu(1);
    CInstance* sound = Sound();
    EXPECT_EQ(Number(sound, GV_gain), 1);
    // Gain goes from 1 to 0 and the next press brings it back; the frame is the opposite, 1 while
    // muted.
    Mouse(sound, 4);
    Step(sound);
    EXPECT_EQ(sound->image_index, 1);
    Mouse(sound, 4);
    Step(sound);
    EXPECT_EQ(sound->image_index, 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"audio_master_gain(0)", "audio_master_gain(1)"}));
}

// The master gain outlives a restart: a button made while it is 0 shows sound off, and its first
// press switches sound on.
TEST_F(MenuButtons, ASoundButtonMadeWhileMutedShowsOffAndItsFirstPressUnmutes) {
    // Has to come before the menu starts, because the button takes its gain when it is created.
    progress::MasterGain() = 0;
    StartMenu(1);
    CInstance* sound = Sound();
    EXPECT_EQ(Number(sound, GV_gain), 0);
    Step(sound);
    EXPECT_EQ(sound->image_index, 1);
    Mouse(sound, 4);
    Step(sound);
    EXPECT_EQ(sound->image_index, 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"audio_master_gain(1)"});
}

TEST_F(MenuButtons, FullScreenTogglesFromTheWindowsStateAndExitEndsWithoutSaving) {
    StartMenu(3);
    CInstance* full = Button(OBJ_MENU_FULLSCREEN);
    Mouse(full, 4);
    // The second press asks for 0 because the window's state has changed since the first.
    Mouse(full, 4);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"window_set_fullscreen(1)", "window_set_fullscreen(0)"}));

    Write(Prefix() / "Hornclash.sav", "[level]\r\nlevel=\"3.000000\"\r\n");
    Mouse(Button(OBJ_MENU_EXIT), 4);
    // Exit only leaves a pending action, which can be read here because no frame runs afterwards
    // to carry it out.
    EXPECT_EQ(Run_PendingRoomAction, RUN_ACTION_END);
    EXPECT_EQ(SaveFile(), "[level]\r\nlevel=\"3.000000\"\r\n");
}

} // namespace
