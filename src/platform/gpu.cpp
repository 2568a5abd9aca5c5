// OpenGL entry points loaded through SDL's GL loader, and the frame operations over SDL's GL window.
#include "platform/gpu.h"

#include "platform/window_sdl.h"

#include <cstring>

namespace {

// The one table shared by the functions below. Gpu_Init replaces it after its last check,
// Gpu_Shutdown sets it back to null pointers, and Gpu_GL hands out a reference to it. Clearing and
// reading back call through it and so need a successful Gpu_Init first, while presenting and the
// swap interval go straight to SDL.
GlFunctions g_gl;

} // namespace

// A failed call leaves g_gl as it was, because the pointers gather in a local table that is copied
// over at the very end. *error is written just on the failing paths, and error must not be null
// there.
bool Gpu_Init(PlatformWindow* window, std::string* error) {
    // SDL looks entry points up for the current context, and the version queries below go to that
    // context too, so another context here would fill the table for the wrong one.
    if (SDL_GL_GetCurrentContext() != window->glContext) {
        *error = "the window's OpenGL context is not current on this thread";
        return false;
    }
    GlFunctions loaded;
// #name turns the list entry into text, so ActiveTexture is looked up as "glActiveTexture", and
// decltype casts the result to that member's own type. The return leaves Gpu_Init itself at the
// first missing entry, so *error names that one alone.
#define HC_GL_LOAD(ret, name, params)                                                                        \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(SDL_GL_GetProcAddress("gl" #name));                \
    if (loaded.name == nullptr) {                                                                            \
        *error = "OpenGL entry point gl" #name " is missing";                                                \
        return false;                                                                                        \
    }
    HC_GL_FUNCTIONS(HC_GL_LOAD)
#undef HC_GL_LOAD

    GLint major = 0, minor = 0;
    // Called through the local table, since g_gl is not filled yet. Some loaders return a pointer
    // even for functions the context does not support, so finding every name does not replace the
    // version check.
    loaded.GetIntegerv(GL_MAJOR_VERSION, &major);
    loaded.GetIntegerv(GL_MINOR_VERSION, &minor);
    // The minor number counts only for major version 3: 3.2 is refused, while 3.3 and 4.0 pass.
    // Testing minor < 3 alone would turn 4.0 away.
    if (major < 3 || (major == 3 && minor < 3)) {
        // GetString may return null, and building a std::string from null is undefined, hence the
        // fallback text.
        const GLubyte* version = loaded.GetString(GL_VERSION);
        *error =
            "OpenGL 3.3 is needed, the context gives " +
            std::string(version != nullptr ? reinterpret_cast<const char*>(version) : "an unknown version");
        return false;
    }
    g_gl = loaded;
    return true;
}

void Gpu_Shutdown() {
    // Deletes no GL objects; it just drops the pointers, so whoever created buffers, textures or
    // programs must delete them before this. Calling it twice does no harm.
    g_gl = GlFunctions{};
}

// The reference is to the live table, so one kept by a caller sees later loads and shutdowns. A
// single function pointer copied out of it does not.
const GlFunctions& Gpu_GL() {
    return g_gl;
}

bool Gpu_SetSwapInterval(int interval) {
    // SDL returns 0 on success and -1 when the interval is not supported. The setting applies to
    // the current context.
    return SDL_GL_SetSwapInterval(interval) == 0;
}

void Gpu_Clear(float red, float green, float blue, float alpha) {
    // The clear colour is GL state and must be set before Clear reads it. Clear then acts on the
    // bound draw framebuffer, within the scissor test and colour mask in force.
    g_gl.ClearColor(red, green, blue, alpha);
    g_gl.Clear(GL_COLOR_BUFFER_BIT);
}

void Gpu_Present(PlatformWindow* window) {
    SDL_GL_SwapWindow(window->sdlWindow);
}

void Gpu_ReadFrame(PlatformWindow* window, int* width, int* height, std::vector<std::uint8_t>* rgba) {
    // The size in pixels, which on a high-DPI display can be larger than the window's size in
    // screen units.
    SDL_GL_GetDrawableSize(window->sdlWindow, width, height);
    // Widened to size_t before multiplying, so the byte counts are not computed in int. A 640 x
    // 480 frame gives rows of 2560 bytes and a buffer of 1,228,800.
    const size_t rowBytes = static_cast<size_t>(*width) * 4;
    rgba->assign(rowBytes * static_cast<size_t>(*height), 0);
    // A width or height of 0 leaves nothing to read. The caller still gets the size and an empty
    // vector.
    if (rgba->empty()) return;

    GLint boundForReading = 0;
    // Remembered so that the caller's read framebuffer can be bound again after the read.
    g_gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &boundForReading);
    // Framebuffer 0 is the window's own; without this bind, ReadPixels would read whatever
    // framebuffer the caller had bound for reading.
    g_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // A row of four-byte pixels is a multiple of 4 at any width (3 pixels are 12 bytes), so this
    // alignment adds no padding and the rows fit rowBytes exactly. The setting stays in force
    // after the function returns.
    g_gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    g_gl.ReadPixels(0, 0, *width, *height, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
    g_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(boundForReading));

    // GL's rows run bottom-up.
    std::vector<std::uint8_t> row(rowBytes);
    // Swaps rows from the outside in. With a height of 5, rows 0 and 4 change places, then 1 and
    // 3, and row 2 stays; with a height of 1 nothing moves. As top stays below bottom, the two
    // rows do not overlap, which memcpy requires.
    for (int top = 0, bottom = *height - 1; top < bottom; ++top, --bottom) {
        std::uint8_t* a = rgba->data() + rowBytes * top;
        std::uint8_t* b = rgba->data() + rowBytes * bottom;
        std::memcpy(row.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, row.data(), rowBytes);
    }
}
