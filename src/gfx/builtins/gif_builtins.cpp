#include "gfx/builtins/gif_builtins.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "base/memory/memory_manager_ptr.h"
#include "gfx/image/gif_encode.h"
#include "gfx/image/gif_quantizer.h"
#include "gfx/device/readback.h"
#include "gfx/surface/surface.h"
#include "gfx/texture/texture.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

#include <memory>
#include <vector>

namespace {

constexpr int kFormatRGBA8 = 6;
constexpr int kMaxSide = 16384;

// The GIF's buffer is kept by id and serial: a script may delete that id and have it given to a buffer of
// its own, which the GIF then neither writes, saves nor deletes.
struct OpenGif {
    int32_t buffer = -1;
    uint64_t serial = 0;
    std::unique_ptr<GifEncoder> encoder;
};

// The table: a null slot is free; capacity doubles from 1 as the engine's table does.
std::vector<std::unique_ptr<OpenGif>> g_gifs;

int WriteToBuffer(void* user, const uint8_t* bytes, int length) {
    const auto* gif = static_cast<const OpenGif*>(user);
    IBuffer* buffer = Buffer_GetWithSerial(gif->buffer, gif->serial);
    return buffer == nullptr || buffer->WriteBlock(buffer_u8, bytes, length) < 0 ? 0 : length;
}

OpenGif* Find(int32_t id) {
    if (id < 0 || static_cast<size_t>(id) >= g_gifs.size()) return nullptr;
    return g_gifs[static_cast<size_t>(id)].get();
}

int32_t FreeSlot() {
    for (size_t i = 0; i < g_gifs.size(); ++i)
        if (g_gifs[i] == nullptr) return static_cast<int32_t>(i);
    const size_t first = g_gifs.size();
    g_gifs.resize(first == 0 ? 1 : first * 2);
    return static_cast<int32_t>(first);
}

// The buffer of a GIF being opened: destroyed again on the way out (an invalid encoder, memory refused
// on a later step) unless the table came to hold the GIF.
struct BufferUntilKept {
    explicit BufferUntilKept(int32_t id) : buffer(id), serial(Buffer_SerialAt(id)) {}
    ~BufferUntilKept() {
        if (kept) return;
        const MemoryManagerUnraisedScope unraised;
        Buffer_DestroyWhenUnused(buffer, serial);
    }
    BufferUntilKept(const BufferUntilKept&) = delete;
    BufferUntilKept& operator=(const BufferUntilKept&) = delete;

    int32_t buffer;
    uint64_t serial;
    bool kept = false;
};

void F_GifOpen(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (argc < 2) {
        Code_RaiseErrorText("gif_open: must specify dimensions for gif");
        return;
    }
    const int32_t width = Arg_GetInt32(args, 0), height = Arg_GetInt32(args, 1);
    // Each frame holds width x height indices: sizes outside the texture range are refused.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return;
    int background = 0;
    if (argc > 2) {
        const uint32_t colour = Arg_GetUint32(args, 2);
        background = GifEncoder::FixedIndex(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    }
    const int32_t buffer = Buffer_Create(16384, 1, 1);
    if (buffer < 0) return;
    BufferUntilKept made(buffer);
    auto gif = std::make_unique<OpenGif>();
    gif->buffer = buffer;
    gif->serial = made.serial;
    gif->encoder = std::make_unique<GifEncoder>(width, height, background, WriteToBuffer, gif.get());
    if (!gif->encoder->Valid()) return;
    const int32_t id = FreeSlot();
    g_gifs[static_cast<size_t>(id)] = std::move(gif);
    made.kept = true;
    RValue_SetReal(result, id);
}

// Surface pixel (x + j, y + i) for every frame pixel (j, i): the fixed palette index (the background index
// outside the surface), or the pixel itself for quantising (zero outside).
void FillFrame(const uint8_t* surface, int sw, int sh, int x, int y, int w, int h, int background,
               std::vector<uint8_t>* indices, std::vector<uint8_t>* pixels) {
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            const int64_t sx = int64_t(x) + j, sy = int64_t(y) + i;
            const bool inside = sx >= 0 && sy >= 0 && sx < sw && sy < sh;
            const uint8_t* p = inside ? surface + (sy * sw + sx) * 4 : nullptr;
            const size_t at = static_cast<size_t>(i) * static_cast<size_t>(w) + static_cast<size_t>(j);
            if (pixels != nullptr) {
                for (int k = 0; k < 4; ++k)
                    (*pixels)[at * 4 + k] = inside ? p[k] : 0;
            } else {
                (*indices)[at] =
                    static_cast<uint8_t>(inside ? GifEncoder::FixedIndex(p[0], p[1], p[2]) : background);
            }
        }
}

void F_GifAddSurface(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    // The arguments first to last, then the gif: a conversion that runs script code (which may save and
    // free it) runs before it is found.
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t surface = Arg_GetInt32(args, 1);
    const int32_t delay = Arg_GetInt32(args, 2);
    const int32_t x = argc >= 5 ? Arg_GetInt32(args, 3) : 0;
    const int32_t y = argc >= 5 ? Arg_GetInt32(args, 4) : 0;
    const bool quantise = argc < 6 || Arg_GetInt32(args, 5) != 0;
    OpenGif* gif = Find(id);
    if (gif == nullptr || !GR_Surface_Exists(surface)) return;
    const int format = GR_Surface_GetFormat(surface);
    if (format != kFormatRGBA8) {
        DebugConsole().Output("gif_add_surface - can't add surface with format %s, must be %s\n",
                              GR_Surface_FormatName(format), GR_Surface_FormatName(kFormatRGBA8));
        return;
    }
    GifEncoder& encoder = *gif->encoder;
    const int w = encoder.Width(), h = encoder.Height();
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (quantise && count < static_cast<size_t>(GifQuantizer::kMinPixels)) {
        Code_RaiseErrorText("Gif too small");
        return;
    }
    RValue_SetReal(result, 0);
    const int sw = GR_Surface_GetWidth(surface), sh = GR_Surface_GetHeight(surface);
    const CTexture* record = GR_Texture_GetInfo(GR_Surface_GetTexture(surface));
    MemoryManagerPtr<uint8_t> read(record != nullptr ? GR_Texture_ReadPixelsExt(record->texture, 0, 0, sw, sh)
                                                     : nullptr);
    if (read == nullptr) return;

    std::vector<uint8_t> indices(count, static_cast<uint8_t>(encoder.BackgroundIndex()));
    if (!quantise) {
        FillFrame(read.get(), sw, sh, x, y, w, h, encoder.BackgroundIndex(), &indices, nullptr);
        if (!encoder.AddFrame(indices.data(), GifEncoder::FixedPalette(), delay)) RValue_SetReal(result, -1);
        return;
    }
    std::vector<uint8_t> pixels(count * 4);
    FillFrame(read.get(), sw, sh, x, y, w, h, 0, nullptr, &pixels);
    read.reset();
    auto quantizer = std::make_unique<GifQuantizer>(pixels.data(), static_cast<int>(count));
    quantizer->Run();
    uint8_t colours[256 * 3];
    for (int i = 0; i < GifQuantizer::kNetSize; ++i)
        quantizer->Colour(i, &colours[3 * i]);
    for (size_t i = 0; i < count; ++i)
        indices[i] =
            static_cast<uint8_t>(quantizer->MapColour(pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2]));
    if (!encoder.AddFrame(indices.data(), colours, delay)) RValue_SetReal(result, -1);
}

// Deletes a GIF's buffer when it goes out of scope, unless handed on: a GIF taken out of the table
// keeps no buffer, however its writing or saving ends (a refusal of memory may raise).
class BufferRelease {
  public:
    explicit BufferRelease(const OpenGif& gif) : m_buffer(gif.buffer), m_serial(gif.serial) {}
    ~BufferRelease() {
        if (m_buffer >= 0) Buffer_DestroyWhenUnused(m_buffer, m_serial);
    }
    BufferRelease(const BufferRelease&) = delete;
    BufferRelease& operator=(const BufferRelease&) = delete;
    void HandOn() { m_buffer = -1; }

  private:
    int32_t m_buffer;
    uint64_t m_serial;
};

// Takes the GIF out of the table and writes it into its buffer; the GIF, or null for an unknown id and
// when writing failed (the buffer is then deleted).
std::unique_ptr<OpenGif> Finish(int32_t id) {
    if (Find(id) == nullptr) return nullptr;
    std::unique_ptr<OpenGif> taken = std::move(g_gifs[static_cast<size_t>(id)]);
    BufferRelease release(*taken);
    if (!taken->encoder->Finish()) return nullptr;
    release.HandOn();
    return taken;
}

void F_GifSave(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    const int32_t id = Arg_GetInt32(args, 0);
    const char* name = Arg_GetString(args, 1);
    const std::unique_ptr<OpenGif> gif = Finish(id);
    if (gif == nullptr) return;
    const BufferRelease release(*gif);
    IBuffer* bytes = Buffer_GetWithSerial(gif->buffer, gif->serial);
    if (bytes != nullptr && name != nullptr && bytes->Save(name, 0, -1)) RValue_SetReal(result, 0);
}

void F_GifSaveBuffer(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const std::unique_ptr<OpenGif> gif = Finish(Arg_GetInt32(args, 0));
    RValue_SetReal(result, gif != nullptr ? gif->buffer : -1);
}

} // namespace

void Gif_InitFunctions() {
    Function_Add("gif_open", F_GifOpen, -1);
    Function_Add("gif_add_surface", F_GifAddSurface, 3);
    Function_Add("gif_save", F_GifSave, 2);
    Function_Add("gif_save_buffer", F_GifSaveBuffer, 1);
}

void Gif_FreeAll() {
    for (auto& gif : g_gifs)
        if (gif != nullptr) {
            gif->encoder.reset();
            Buffer_DestroyWhenUnused(gif->buffer, gif->serial);
            gif.reset();
        }
    g_gifs.clear();
}
