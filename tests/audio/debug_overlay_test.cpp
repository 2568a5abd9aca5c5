// The audio debug overlay drawn on a canvas that records its calls: the titles alone, the columns of
// a source line in each state's colour, the boxes of a queue with the marker on the current buffer,
// and a source whose voice was let go.
#include "audio/queue/play_queue.h"
#include "builtins/ds/ds_tables.h"
#include "debug/audio_debug_overlay.h"
#include "debug/debug_overlay_draw.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "support/audio_sound_world.h"
#include "support/posted_maps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Every character is 7 pixels wide: "MMM" 21, "MMMMM" 35, "MMMMMMMM" 56.
class RecordingCanvas final : public DebugOverlayCanvas {
  public:
    int32_t TextWidth(const char* text, int32_t limit) override {
        const int32_t length = static_cast<int32_t>(std::string(text).size());
        return 7 * (limit >= 0 && limit < length ? limit : length);
    }
    void PrintShadowed(float x, float y, uint32_t shadow, uint32_t colour, const char* text) override {
        calls.push_back(Format("text %g %g %08x %08x [%s]", x, y, shadow, colour, text));
    }
    void FillRect(float x, float y, float width, float height, uint32_t colour) override {
        calls.push_back(Format("rect %g %g %g %g %08x", x, y, width, height, colour));
    }
    template <typename... A> static std::string Format(const char* format, A... args) {
        char text[256];
        std::snprintf(text, sizeof text, format, args...);
        return text;
    }
    std::vector<std::string> calls;
};

const std::vector<std::string> kTitles = {"text 10 100 0ff00000 ffffffff [Audio Debug!]",
                                          "text 10 114 0ff00000 ffffffff [Active Sources]"};

// The seven columns of a line at y (x: 10, 31, 52, 73, 94, 129, 241).
std::vector<std::string> Columns(float y, uint32_t colour, const std::vector<std::string>& texts) {
    const float xs[7] = {10, 31, 52, 73, 94, 129, 241};
    std::vector<std::string> calls;
    for (int i = 0; i < 7; ++i)
        calls.push_back(
            RecordingCanvas::Format("text %g %g 0ff00000 %08x [%s]", xs[i], y, colour, texts[i].c_str()));
    return calls;
}

// Box i of a line at y (the first at x 297), with the marker at pixels when given.
std::vector<std::string> BoxAt(int i, float y, uint32_t colour, uint32_t id, float marker = -1) {
    const float x = 297.0f + 105.0f * i;
    std::vector<std::string> calls = {
        RecordingCanvas::Format("rect %g %g 100 14 %08x", x, y, colour),
        RecordingCanvas::Format("text %g %g 00000000 ffff0000 [%u]", x + 40, y, id)};
    if (marker >= 0) calls.push_back(RecordingCanvas::Format("rect %g %g 1 14 ffff0000", x + marker, y));
    return calls;
}

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class AudioOverlay : public audiotest::SoundWorld {
  protected:
    void SetUp() override {
        SoundWorld::SetUp();
        DebugOverlay_SetCanvas(&canvas);
    }
    void TearDown() override {
        DebugOverlay_SetCanvas(nullptr);
        Audio_Quit();
        postedmaps::Drain();
        Buffer_FreeAll();
        DS_FreeAll();
        SoundWorld::TearDown();
    }
    std::vector<std::string> Draw() {
        canvas.calls.clear();
        Audio_DrawDebugOverlay();
        return canvas.calls;
    }
    RecordingCanvas canvas;
};

TEST_F(AudioOverlay, NothingWithoutAContextAndTheTitlesWithoutSources) {
    EXPECT_TRUE(Draw().empty());
    Start();
    EXPECT_EQ(Draw(), kTitles) << "the sources made at start-up have never played";
}

TEST_F(AudioOverlay, ASourceLineShowsItsColumnsInItsStateColour) {
    Start();
    const int32_t first = Play(0);
    Play(1);
    Render(1200); // a quarter of the 4800-frame sound
    Audio_PauseSound(first);
    const uint32_t buffer = static_cast<uint32_t>(Audio_GetSound(0)->deviceBuffer);
    const std::string id = std::to_string(buffer);
    EXPECT_EQ(Draw(),
              Join({kTitles, Columns(128, 0xFF00FFFF, {"1", id, "0", "0", "65536", "a.wav     ", "000004b0"}),
                    BoxAt(0, 128, 0xFF00FFFF, buffer, 25),
                    Columns(142, 0xFFFFFFFF,
                            {"2", std::to_string(Audio_GetSound(1)->deviceBuffer), "0", "0", "65536",
                             "b.wav     ", "000004b0"}),
                    BoxAt(0, 142, 0xFFFFFFFF, static_cast<uint32_t>(Audio_GetSound(1)->deviceBuffer), 25)}));

    // Voice 1 let go while its source stays stopped on its buffer: -1 and "none"; a buffer with no loop
    // end gets no marker.
    alSourceStop(Audio_GetSource(0));
    g_Voices.Get(0)->active = false;
    AL_FindBuffer(alcGetCurrentContext(), buffer)->loopEnd = 0;
    const std::vector<std::string> drawn = Draw();
    const std::vector<std::string> line =
        Join({Columns(128, 0xFF0000FF, {"1", "-1", "0", "0", "65536", "none      ", "000004b0"}),
              BoxAt(0, 128, 0xFF0000FF, buffer)});
    EXPECT_EQ(std::vector<std::string>(drawn.begin() + 2, drawn.begin() + 2 + line.size()), line);
}

TEST_F(AudioOverlay, AQueueShowsOneBoxPerBufferWithTheMarkerOnTheCurrent) {
    Start();
    const int32_t queue = Audio_CreatePlayQueue(buffer_s16, 48000, 0);
    for (int i = 0; i < 3; ++i) {
        const int32_t data = Buffer_Create(4800, buffer_fixed, 1);
        Buffer_GetFromIndex(data)->usedSize = 4800;
        Audio_QueueBufferSound(queue, data, 0, 0);
    }
    Play(queue);
    Render(2400 + 600); // into the second buffer by a quarter
    const std::vector<std::string> drawn = Draw();
    const ALsource_struct* source = AL_FindSource(alcGetCurrentContext(), Audio_GetSource(0));
    const uint32_t a = source->queueFirst->id, b = a + 1, c = a + 2;
    EXPECT_EQ(
        drawn,
        Join({kTitles,
              Columns(128, 0xFFFFFFFF, {"1", std::to_string(b), "1", "3", "65536", "none      ", "00000258"}),
              BoxAt(0, 128, 0xFFFFFFFF, a), BoxAt(1, 128, 0xFFFFFFFF, b, 25), BoxAt(2, 128, 0xFFFFFFFF, c)}));
}

} // namespace
