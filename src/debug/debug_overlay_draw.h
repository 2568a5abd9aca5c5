// The debug overlay's drawing calls: text width and shadowed text in the debug font (line height 14
// pixels) and filled rectangles, drawn through the canvas that the graphics side installs. Without a
// canvas nothing is drawn and every text is 0 pixels wide. Main thread.
#pragma once

#include <cstdint>

constexpr int32_t kDebugFontLineHeight = 14;

class DebugOverlayCanvas {
  public:
    virtual ~DebugOverlayCanvas() = default;
    // The width of at most limit characters of text (all of it for a negative limit), in pixels.
    virtual int32_t TextWidth(const char* text, int32_t limit) = 0;
    // The text with a one-pixel shadow in four directions in the shadow colour, then in the colour.
    virtual void PrintShadowed(float x, float y, uint32_t shadow, uint32_t colour, const char* text) = 0;
    virtual void FillRect(float x, float y, float width, float height, uint32_t colour) = 0;
};

// Installs the canvas (null: none); the caller keeps it alive while installed.
void DebugOverlay_SetCanvas(DebugOverlayCanvas* canvas);

int32_t DebugOverlay_TextWidth(const char* text, int32_t limit);
// Formats printf-style into at most 1024 bytes, then draws the text.
void DebugOverlay_PrintShadowed(float x, float y, uint32_t shadow, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void DebugOverlay_FillRect(float x, float y, float width, float height, uint32_t colour);
