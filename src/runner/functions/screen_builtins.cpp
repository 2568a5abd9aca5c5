#include "runner/functions/screen_builtins.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "gfx/image/png_file.h"
#include "gfx/device/readback.h"
#include "gfx/surface/surface.h"
#include "room/run_globals.h"
#include "runner/state/window_state.h"
#include "runner/window/window_mapping.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kFormatRGBA8 = 6;

// Reads the window rectangle of the frame and writes it as a PNG file through the save area; a frame
// of another format than RGBA8 raises the error naming the built-in.
void SaveRectangle(const char* builtin, const char* name, int x, int y, int width, int height) {
    if (width < 1 || height < 1) return;
    int format = 0;
    // Freed also when the file's writing raises.
    const MemoryManagerPtr<uint8_t> pixels(GR_Screen_ReadPixels(x, y, width, height, &format));
    if (pixels == nullptr) return;
    if (format != kFormatRGBA8) {
        Code_RaiseError("%s() trying to save screen from surface with unsupported format %s", builtin,
                        GR_Surface_FormatName(format));
        return;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i)
        pixels.get()[i * 4 + 3] = 255;
    // A file that cannot be written keeps the old one whole; screen_save answers nothing of it.
    (void)write_png_file(name, pixels.get(), width, height);
}

void F_ScreenSave(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Window_GetLetterboxRect(&left, &top, &right, &bottom);
    SaveRectangle("screen_save", name, left, top, right - left, bottom - top);
}

// x or y below 0 shortens the rectangle and starts it at 0; it ends at the window's client edge.
void F_ScreenSavePart(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    int64_t x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
    int64_t width = Arg_GetInt32(args, 3), height = Arg_GetInt32(args, 4);
    if (x < 0) width += x, x = 0;
    if (y < 0) height += y, y = 0;
    width = std::min<int64_t>(width, Window_GetClientWidth() - x);
    height = std::min<int64_t>(height, Window_GetClientHeight() - y);
    SaveRectangle("screen_save_part", name, static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
                  static_cast<int>(height));
}

// The frame's pixel under the room point, through the current view, as its 32-bit value (red lowest,
// alpha highest); false when it cannot be read or its format has no value here.
bool ReadPixel(const RValue* args, uint32_t* pixel) {
    const float roomX = Arg_GetFloat(args, 0), roomY = Arg_GetFloat(args, 1);
    int32_t x = 0, y = 0;
    View_RoomToWindow(g_RunGlobals.viewCurrent, roomX, roomY, &x, &y);
    int format = 0;
    uint8_t* bytes = GR_Screen_ReadPixels(x, y, 1, 1, &format);
    if (bytes == nullptr) return false;
    const bool known = format == kFormatRGBA8;
    if (known) std::memcpy(pixel, bytes, sizeof *pixel);
    MemoryManager_Free(bytes);
    return known;
}

void F_GetPixelExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    uint32_t pixel = 0;
    RValue_ReplaceWithReal(result, ReadPixel(args, &pixel) ? pixel : 0);
}

void F_GetPixel(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    uint32_t pixel = 0;
    RValue_ReplaceWithReal(result, ReadPixel(args, &pixel) ? pixel & 0xFFFFFF : 0);
}

} // namespace

void Screen_InitFunctions() {
    Function_Add("screen_save", F_ScreenSave, 1);
    Function_Add("screen_save_part", F_ScreenSavePart, 5);
    Function_Add("draw_getpixel", F_GetPixel, 2);
    Function_Add("draw_getpixel_ext", F_GetPixelExt, 2);
}
