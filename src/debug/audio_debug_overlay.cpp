/*
 * Draws a table of the audio device's sources with a row of boxes for their queued buffers.
 * CopyLines walks the context's source list under its lock and turns each source in a shown state
 * into a self-contained Line. Audio_DrawDebugOverlay then lays those copies out as text columns
 * and rectangles after the lock is released. Because of that split, a Line must hold values and
 * never pointers into the device's records.
 */
#include "debug/audio_debug_overlay.h"

#include "audio/device/al_records.h"
#include "audio/voice/noise.h"
#include "debug/debug_overlay_draw.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kShadow = 0x0FF00000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
// Colours keep red in the lowest byte and blue in the third, so this is opaque blue.
constexpr uint32_t kBoxText = 0xFFFF0000;
constexpr float kLeft = 10.0f;
constexpr float kTop = 100.0f;
constexpr float kBoxWidth = 100.0f;
// A step of 105 leaves 5 pixels between boxes that are 100 wide.
constexpr float kBoxStep = 105.0f;

struct Box {
    uint32_t id = 0;
    bool marked = false;
    float marker = 0.0f; // pixels into the box
};

struct Line {
    uint32_t colour = 0;
    uint32_t source = 0;
    int32_t buffer = -1;
    int32_t processed = 0;
    int32_t queued = 0;
    int32_t gain = 0;
    std::string label;
    uint32_t offset = 0;
    std::vector<Box> boxes;
};

// False for a state other than these three, which makes CopyLines leave the source out of the
// table.
bool LineColour(int32_t state, uint32_t* colour) {
    switch (state) {
    case AL_PLAYING:
        *colour = 0xFFFFFFFF;
        return true;
    case AL_PAUSED:
        *colour = 0xFF00FFFF;
        return true;
    case AL_STOPPED:
        *colour = 0xFF0000FF;
        return true;
    default:
        return false;
    }
}

// The voice of source id (slot id - 1) counts while it is active.
bool VoiceCounts(uint32_t sourceId) {
    // The id is widened before the subtraction, so id 0 gives slot -1 instead of wrapping to a
    // huge unsigned number.
    const CNoise* voice = g_Voices.Get(static_cast<int64_t>(sourceId) - 1);
    return voice != nullptr && voice->active;
}

// Gain as 16.16 fixed point, clamped to the int32_t range: 0.5 gives 32768, and 40000 would give
// 2621440000 and so becomes INT32_MAX. The first test is negated so that a NaN also takes that
// branch, as converting it to an integer is undefined.
int32_t ScaledGain(float gain) {
    const double scaled = std::trunc(static_cast<double>(gain) * 65536.0);
    if (!(scaled > -2147483648.0)) return INT32_MIN;
    return scaled < 2147483647.0 ? static_cast<int32_t>(scaled) : INT32_MAX;
}

Box BoxOf(const ALsource_struct* source, const ALbuffer_struct* buffer) {
    Box box;
    box.id = buffer->id;
    // A buffer without a loop end has no progress to show.
    if (buffer == source->current && buffer->loopEnd != 0) {
        box.marked = true;
        // The played share of the buffer scaled to the box width: offset 11025 of a loop end of
        // 44100 puts the marker 25 pixels in.
        box.marker =
            static_cast<float>(source->sampleOffset) * kBoxWidth / static_cast<float>(buffer->loopEnd);
    }
    return box;
}

Line LineOf(const ALsource_struct* source, uint32_t colour) {
    Line line;
    line.colour = colour;
    line.source = source->id;
    const bool counts = VoiceCounts(source->id);
    const ALbuffer_struct* current = source->current;
    // Buffer id and label need an active voice as well as a current buffer, otherwise they read -1
    // and "none". The counts, gain, offset and boxes are filled either way.
    line.buffer = counts && current != nullptr ? static_cast<int32_t>(current->id) : -1;
    line.processed = source->buffersProcessed;
    line.queued = source->buffersQueued;
    line.gain = ScaledGain(source->appliedGain);
    // Assigning to a std::string copies the characters, so the label stays readable after the
    // context lock is gone.
    line.label = counts && current != nullptr && current->label != nullptr ? current->label : "none";
    line.offset = source->sampleOffset;
    for (const ALbuffer_struct* buffer = source->queueFirst; buffer != nullptr; buffer = buffer->queueNext)
        line.boxes.push_back(BoxOf(source, buffer));
    if (source->queueFirst == nullptr && current != nullptr) line.boxes.push_back(BoxOf(source, current));
    return line;
}

// The lines of every source in list order, copied under the context lock; false without a context.
bool CopyLines(std::vector<Line>* lines) {
    // Held until the function returns, which covers the whole walk of the source list and of each
    // source's buffer queue.
    ALContextLock lock;
    if (lock.context() == nullptr) return false;
    for (const ALsource_struct* source = lock.context()->firstSource; source != nullptr;
         source = source->next) {
        uint32_t colour = 0;
        if (LineColour(source->state, &colour)) lines->push_back(LineOf(source, colour));
    }
    return true;
}

} // namespace

void Audio_DrawDebugOverlay() {
    std::vector<Line> lines;
    if (!CopyLines(&lines)) return;
    const float h = kAudioPanelLineHeight;
    // Column widths are measured in the widest letter, so the columns follow the font in use while
    // the rows keep the fixed panel step.
    const float w3 = static_cast<float>(DebugOverlay_TextWidth("MMM", -1));
    const float w5 = static_cast<float>(DebugOverlay_TextWidth("MMMMM", -1));
    const float w8 = static_cast<float>(DebugOverlay_TextWidth("MMMMMMMM", -1));
    DebugOverlay_PrintShadowed(kLeft, kTop, kShadow, kWhite, "Audio Debug!");
    DebugOverlay_PrintShadowed(kLeft, kTop + h, kShadow, kWhite, "Active Sources");
    float y = kTop + 2 * h;
    for (const Line& line : lines) {
        const uint32_t c = line.colour;
        DebugOverlay_PrintShadowed(kLeft, y, kShadow, c, "%d", static_cast<int32_t>(line.source));
        DebugOverlay_PrintShadowed(kLeft + w3, y, kShadow, c, "%d", line.buffer);
        DebugOverlay_PrintShadowed(kLeft + 2 * w3, y, kShadow, c, "%d", line.processed);
        DebugOverlay_PrintShadowed(kLeft + 3 * w3, y, kShadow, c, "%d", line.queued);
        DebugOverlay_PrintShadowed(kLeft + 4 * w3, y, kShadow, c, "%d", line.gain);
        DebugOverlay_PrintShadowed(kLeft + 4 * w3 + w5, y, kShadow, c, "%-10s", line.label.c_str());
        DebugOverlay_PrintShadowed(kLeft + 4 * w3 + w5 + 2 * w8, y, kShadow, c, "%08x", line.offset);
        // Boxes start after all the text columns. With w3 = 30, w5 = 50 and w8 = 80 the first is
        // at 10 + 120 + 50 + 240 = 420 and the second at 525.
        float x = kLeft + 4 * w3 + w5 + 3 * w8;
        for (const Box& box : line.boxes) {
            DebugOverlay_FillRect(x, y, kBoxWidth, h, c);
            DebugOverlay_PrintShadowed(x + 40.0f, y, 0, kBoxText, "%d", static_cast<int32_t>(box.id));
            // Drawn after the box's fill, so the one-pixel progress line stays visible on top of
            // it.
            if (box.marked) DebugOverlay_FillRect(x + box.marker, y, 1.0f, h, kBoxText);
            x += kBoxStep;
        }
        y += h;
    }
}
