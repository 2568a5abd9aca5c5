// The running game with its sound on, mixed into the null output device: the looping music across
// game restarts, and the sound button against the master gain that a restart keeps.
#include "audio/audio_listener.h"
#include "audio/audio_system.h"
#include "audio/voice/noise.h"
#include "game/game_objects.h"
#include "game/game_world.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_commands.h"

#include <functional>

namespace {

// Sound 0 of the data file: the music the title banner starts, looped, as it flies off.
constexpr int32_t kMusic = 0;
constexpr int32_t kEscape = 27;
// Where the data file places the buttons.
constexpr int32_t kGameAudioPlayY = 560, kGameAudioSoundX = 690, kGameAudioSideY = 800;

class GameAudio : public GameInSaveArea {
  protected:
    // The pending mouse position outlives a run: the next test's game must not find it over a button.
    void TearDown() override {
        driver.MoveMouse(0, 0);
        GameInSaveArea::TearDown();
    }

    void StartWithSound() {
        ASSERT_TRUE(driver.Start(GAME_DATA_PATH, 1, {}, DriverAudio::NullDevice));
        ASSERT_EQ(Audio_IsAudioOn(), 1);
        driver.Frames(1);
    }

    // The voices that play the music and are not on their way out.
    static int32_t MusicVoices() {
        int32_t count = 0;
        for (int64_t i = 0; i < g_Voices.Length(); ++i) {
            const CNoise* voice = g_Voices.Get(i);
            if (voice != nullptr && voice->IsLive() && voice->soundId == kMusic) ++count;
        }
        return count;
    }

    // Play, then the frames until the title banner has flown off and started the music.
    void Play() {
        Click(960, kGameAudioPlayY);
        for (int32_t frame = 0; frame < 200 && GameDriver::Count(OBJ_NAME) > 0; ++frame)
            driver.Frames(1);
        ASSERT_EQ(GameDriver::Count(OBJ_NAME), 0) << "the banner has gone";
    }

    // Frames until the menu is back after a restart (at most limit).
    void UntilMenu(int32_t limit) {
        for (int32_t frame = 0; frame < limit && GameDriver::Count(OBJ_MENU_PLAY) == 0; ++frame)
            driver.Frames(1);
        ASSERT_EQ(GameDriver::Count(OBJ_MENU_PLAY), 1) << "the game restarted";
    }

    void Escape() {
        driver.PressKey(kEscape);
        driver.Frames(1);
        driver.ReleaseKey(kEscape);
        UntilMenu(5);
    }

    // The ram dies where it stands; its fade restarts the game.
    void Die() {
        CInstance* ram = GameDriver::First(OBJ_RAM);
        ASSERT_NE(ram, nullptr);
        Instance_Destroy(ram);
        UntilMenu(400);
    }
};

TEST_F(GameAudio, OneMusicVoicePlaysAfterAnyNumberOfRestarts) {
    GAME_START(StartWithSound());
    EXPECT_EQ(MusicVoices(), 0) << "the menu is silent until play";
    GAME_START(Play());
    EXPECT_EQ(MusicVoices(), 1);
    const std::function<void()> escape = [this] { Escape(); }, die = [this] { Die(); };
    const struct {
        const char* how;
        const std::function<void()>& restart;
    } restarts[] = {{"Escape", escape}, {"death", die}, {"Escape", escape}};
    for (const auto& r : restarts) {
        SCOPED_TRACE(r.how);
        GAME_START(r.restart());
        EXPECT_EQ(MusicVoices(), 0) << "the restart stopped the music";
        GAME_START(Play());
        EXPECT_EQ(MusicVoices(), 1);
        driver.Frames(30);
        EXPECT_EQ(MusicVoices(), 1) << "and it loops on alone";
    }
}

// Sound off, play, Escape: the new menu's button shows the sound off, and one press brings it back.
TEST_F(GameAudio, TheSoundButtonShowsTheMasterGainAfterARestart) {
    GAME_START(StartWithSound());
    CInstance* sound = GameDriver::First(OBJ_MENU_SOUND);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->image_index, 0);
    Click(kGameAudioSoundX, kGameAudioSideY);
    EXPECT_EQ(sound->image_index, 1);
    EXPECT_EQ(Audio_GetMasterGain(0), 0);

    GAME_START(Play());
    GAME_START(Escape());
    sound = GameDriver::First(OBJ_MENU_SOUND);
    ASSERT_NE(sound, nullptr);
    driver.Frames(1);
    EXPECT_EQ(Audio_GetMasterGain(0), 0) << "a restart keeps the master gain";
    EXPECT_EQ(sound->image_index, 1) << "so the new button shows sound off";
    Click(kGameAudioSoundX, kGameAudioSideY);
    EXPECT_EQ(Audio_GetMasterGain(0), 1) << "one press switches sound on";
    EXPECT_EQ(sound->image_index, 0);
}

} // namespace
