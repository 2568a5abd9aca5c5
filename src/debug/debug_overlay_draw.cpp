#include "debug/debug_overlay_draw.h"

#include <cstdarg>
#include <cstdio>

namespace {

DebugOverlayCanvas* s_canvas = nullptr;

} // namespace

void DebugOverlay_SetCanvas(DebugOverlayCanvas* canvas) {
    s_canvas = canvas;
}

int32_t DebugOverlay_TextWidth(const char* text, int32_t limit) {
    return s_canvas != nullptr && text != nullptr ? s_canvas->TextWidth(text, limit) : 0;
}

void DebugOverlay_PrintShadowed(float x, float y, uint32_t shadow, uint32_t colour, const char* format, ...) {
    if (s_canvas == nullptr) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    s_canvas->PrintShadowed(x, y, shadow, colour, text);
}

void DebugOverlay_FillRect(float x, float y, float width, float height, uint32_t colour) {
    if (s_canvas != nullptr) s_canvas->FillRect(x, y, width, height, colour);
}
