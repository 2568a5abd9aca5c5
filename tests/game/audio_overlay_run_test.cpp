// Audio in the running game: -audiodebug draws the audio panel over every frame, with a line for the
// menu's music once it plays, and audio_bus_main names the main bus.
#include "debug/debug_overlay.h"
#include "debug/debug_overlay_draw.h"
#include "game/game_world.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

#include <string>
#include <vector>

namespace {

// Keeps the texts the overlay prints; measures every character 7 pixels wide.
class TextCanvas final : public DebugOverlayCanvas {
  public:
    int32_t TextWidth(const char* text, int32_t limit) override {
        const int32_t length = static_cast<int32_t>(std::string(text).size());
        return 7 * (limit >= 0 && limit < length ? limit : length);
    }
    void PrintShadowed(float, float y, uint32_t, uint32_t, const char* text) override {
        texts.push_back({y, text});
    }
    void FillRect(float, float, float, float, uint32_t) override {}
    struct Text {
        float y;
        std::string text;
    };
    std::vector<Text> texts;
};

class AudioOverlayRunTest : public GameWorld {
  protected:
    void TearDown() override {
        DebugOverlay_SetCanvas(nullptr);
        GameWorld::TearDown();
        g_DebugOverlayFlags = 0;
    }
    TextCanvas canvas;
};

} // namespace

TEST_F(AudioOverlayRunTest, AudioDebugDrawsThePanelWithTheSourcesOfTheRunningGame) {
    GAME_START(ASSERT_TRUE(driver.Start(GAME_DATA_PATH, 1, {"-audiodebug"}, DriverAudio::NullDevice)));
    EXPECT_EQ(g_DebugOverlayFlags & DEBUG_OVERLAY_AUDIO, uint32_t{DEBUG_OVERLAY_AUDIO});
    DebugOverlay_SetCanvas(&canvas);
    ASSERT_EQ(driver.Frames(30), 30);
    int32_t titles = 0, sourceLines = 0;
    for (const TextCanvas::Text& text : canvas.texts) {
        if (text.text == "Audio Debug!") ++titles;
        // The first column of a source line: its id, below the two titles.
        if (text.y >= 128 && !text.text.empty() && text.text.find_first_not_of("0123456789") == std::string::npos)
            ++sourceLines;
    }
    EXPECT_EQ(titles, 30) << "once a frame";
    EXPECT_GT(sourceLines, 0) << "the menu's music plays on a source";
}

TEST_F(AudioOverlayRunTest, AudioBusMainIsAnObjectOnceTheGameRuns) {
    GAME_START(ASSERT_TRUE(driver.Start(GAME_DATA_PATH, 1, {}, DriverAudio::NullDevice)));
    const int32_t id = Variable_BuiltIn_Find("audio_bus_main");
    ASSERT_GE(id, 0);
    RValue bus;
    RValue_SetUnset(&bus);
    ASSERT_TRUE(Variable_GetBuiltIn(nullptr, id, ARRAY_INDEX_NONE, &bus));
    EXPECT_EQ(RValue_GetKind(&bus), RVK_OBJECT);
    RValue_FreeAndSetUndefined(&bus);
}
