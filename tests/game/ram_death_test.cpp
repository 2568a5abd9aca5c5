// The dead ram's slide, fade and restart, and the play zone, on the running game.
#include "base/memory/memory_manager.h"
#include "game/ram_world.h"
#include "gfx/device/device_texture.h"
#include "gfx/device/readback.h"
#include "gfx/device/texture_stages.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using progress::Calls;

using RamDeath = RamWorld;

// The smallest and the largest colour channel of the frame last drawn.
std::pair<int, int> FrameChannelRange() {
    DeviceTexture* screen = GR_D3D_ScreenTexture();
    if (screen == nullptr) return {-1, -1};
    const int width = screen->width, height = screen->height;
    int format = 0;
    uint8_t* pixels = GR_Screen_ReadPixels(0, 0, width, height, &format);
    if (pixels == nullptr) return {-1, -1};
    int low = 255, high = 0;
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
        for (size_t k = 0; k < 3; ++k) {
            low = std::min<int>(low, pixels[i * 4 + k]);
            high = std::max<int>(high, pixels[i * 4 + k]);
        }
    MemoryManager_Free(pixels);
    return {low, high};
}

TEST_F(RamDeath, TheDeadRamSlidesBackStopsFadesToWhiteAndRestarts) {
    GAME_START(StartPlay());
    CInstance* ram = MakeRam(1200, 540);
    SetNumber(ram, GV_direction, 0); // it was going right
    SetNumber(ram, GV_image_xscale, -1);
    Instance_Destroy(ram);
    CInstance* dead = GameDriver::First(OBJ_RAM_DEAD);
    ASSERT_NE(dead, nullptr);
    EXPECT_EQ(dead->x, 1200);
    EXPECT_EQ(dead->direction, 180) << "back the way the ram came";
    EXPECT_EQ(dead->image_xscale, -1);
    EXPECT_EQ(dead->speed, 8);
    EXPECT_EQ(Calls(), std::vector<std::string>{"audio_play_sound(11)"});

    driver.Frames(80);
    EXPECT_EQ(GameDriver::InstanceNumber(dead, GV_dead), 0) << "still sliding after 80 Steps";
    driver.Frames(1);
    EXPECT_EQ(GameDriver::InstanceNumber(dead, GV_dead), 1) << "stopped on its 81st Step";
    EXPECT_EQ(dead->speed, 0);
    EXPECT_NEAR(1200 - dead->x, 316, 0.01);
    EXPECT_DOUBLE_EQ(GameDriver::InstanceNumber(dead, GV_alpha), 0.01) << "the fade starts in that frame";

    driver.Frames(98); // 99 Draw GUI events since the stop: alpha 0.99
    EXPECT_LT(FrameChannelRange().first, 255) << "the room still shows through";
    driver.Frames(1); // the 100th brings alpha to 1 (within the epsilon)
    EXPECT_EQ(GameDriver::Count(OBJ_RAM_DEAD), 1);
    EXPECT_NEAR(GameDriver::InstanceNumber(dead, GV_alpha), 1, 1e-5);
    driver.Frames(1); // the 101st requests the restart and draws full white
    EXPECT_EQ(FrameChannelRange(), std::make_pair(255, 255));
    EXPECT_EQ(GameDriver::Count(OBJ_RAM_DEAD), 0) << "the game restarted after that frame";
    EXPECT_EQ(GameDriver::Count(OBJ_MENU_PLAY), 1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"audio_play_sound(11)", "audio_play_sound(6)"}))
        << "one death sound, then the restarted menu's title";
}

// The zone's ellipse has half-axes 750 x 480 around (960, 540); the ram's box reaches 50 px either
// side of its origin and from 70 px above it to 10 px below.
TEST_F(RamDeath, TheZoneExplodesARamWhoseBoxHasLeftItsEllipse) {
    const struct {
        const char* name;
        float x, y;
        bool dies;
    } cases[] = {
        {"origin right of the ellipse, box touching it", 960 + 750 + 40, 540, false},
        {"origin below the ellipse, box touching it", 960, 540 + 480 + 60, false},
        {"box wholly right of it", 960 + 750 + 55, 540, true},
        {"box wholly below it", 960, 540 + 480 + 75, true},
        {"box wholly left of it", 960 - 750 - 55, 540, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GAME_START(StartPlay());
        MakeRam(c.x, c.y);
        driver.Frames(1);
        if (!c.dies) {
            driver.Frames(2);
            EXPECT_EQ(GameDriver::Count(OBJ_RAM), 1);
            EXPECT_EQ(GameDriver::Count(OBJ_BOOM), 0);
        } else {
            // The explosion at the ram; its damage area destroys it in that frame's collisions.
            EXPECT_EQ(GameDriver::Count(OBJ_RAM), 0);
            EXPECT_EQ(GameDriver::Count(OBJ_RAM_DEAD), 1);
            const std::vector<CInstance*> booms = GameDriver::All(OBJ_BOOM);
            ASSERT_EQ(booms.size(), 1u);
            EXPECT_EQ(booms[0]->x, c.x);
            EXPECT_EQ(booms[0]->y, c.y);
        }
        driver.Stop();
    }
}

TEST_F(RamDeath, WithoutARamTheZoneDoesNothing) {
    GAME_START(StartPlay());
    driver.Frames(5);
    EXPECT_EQ(GameDriver::Count(OBJ_BOOM), 0);
    EXPECT_EQ(GameDriver::Count(OBJ_ZONE), 1);
}

} // namespace
