// The debug overlay's drawing kit, in the pixels of the back buffer from its top-left corner: a 2-D
// drawing state (DebugOverlay_Begin and DebugOverlay_End around the drawing), filled rectangles and text
// in the built-in debug font (characters 32 to 136; others draw nothing and advance 0; a tab moves to
// the next multiple of 64 pixels). Without a graphics device nothing is drawn, but text still measures.
// Main thread only.
#pragma once

#include <cstdint>

// Once the graphics device is set up: makes the debug font's texture when it does not exist and leaves
// the timing frame unstarted.
void DebugOverlay_InitTimingBar();
// The height of a panel line: 15 pixels.
int32_t DebugOverlay_LineHeight();

// Where the panels' rectangles and texts go: the drawing kit itself unless another canvas is
// installed (a recorder, for instance); the caller keeps an installed canvas alive.
class DebugOverlayCanvas {
  public:
    virtual ~DebugOverlayCanvas() = default;
    virtual int32_t TextWidth(const char* text, int32_t limit) = 0;
    virtual void PrintShadowed(float x, float y, uint32_t shadow, uint32_t colour, const char* text) = 0;
    virtual void FillRect(float x, float y, float width, float height, uint32_t colour) = 0;
};
void DebugOverlay_SetCanvas(DebugOverlayCanvas* canvas);

// Sets up the 2-D state: the render states pushed, z test, culling, fog and lighting off and blending
// on, an orthographic projection of the back buffer, and the debug font bound. End restores it all.
void DebugOverlay_Begin();
void DebugOverlay_End();

// One filled quad with corners (x, y) and (x + width, y + height), untextured.
void DebugOverlay_FillRect(float x, float y, float width, float height, uint32_t colour);

// Draws at most n characters of text (all for a negative n) at the whole pixel (x, y), each glyph
// scaled by (scaleX, scaleY); answers the width drawn in pixels.
int32_t DebugOverlay_DrawText(float x, float y, float scaleX, float scaleY, uint32_t colour, const char* text,
                              int32_t n);
// The width of the first n characters of text (all for a negative n) at scale 1.
int32_t DebugOverlay_TextWidth(const char* text, int32_t n);
// Formats printf-style into 2,048 bytes (longer text is cut), draws it four times in the shadow colour
// one pixel off diagonally, then in the colour; answers the width plus 2.
int32_t DebugOverlay_PrintShadowed(float x, float y, uint32_t shadow, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Draws a line from (x1, y1) to (x2, y2) one pixel wide at the depth.
void DebugOverlay_Line(float x1, float y1, float x2, float y2, float depth, uint32_t colour);
// A filled quad at the depth.
void DebugOverlay_Quad(float x1, float y1, float x2, float y2, float depth, uint32_t colour);
