/*
 * Lets scripts create, query, resize, free, save, read and copy surfaces, which they name by
 * integer id. Handlers convert their script arguments, call the GR_Surface and GR_Texture
 * functions and write the answer into result. Work on pixels goes through shared helpers: Save
 * reads a rectangle back and writes a PNG, GetPixelExt decodes one pixel by format, and Copy draws
 * one surface's texture into another. Copy borrows the surface target stack and the render state
 * stack, both shared with other drawing, and must leave them as it found them.
 * Surface_InitFunctions binds the handlers to their script names.
 */
#include "gfx/builtins/surface_builtins.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "gfx/device/device.h"
#include "gfx/device/device_texture.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/image/png_file.h"
#include "gfx/device/readback.h"
#include "gfx/device/texture_stages.h"
#include "gfx/surface/app_surface.h"
#include "gfx/surface/surface.h"
#include "gfx/surface/surface_stack.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/state/debug_event_log.h"
#include "runtime/values/code_error.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

#include <cmath>
#include <cstring>

namespace {

// The format a surface gets when the script names none, and the only one Save accepts.
constexpr int kFormatRGBA8 = 6;
// Render state indices for RenderStateManager::SetRenderState; Copy sets both states to 0 while it
// draws.
constexpr int kZTest = 1, kBlendEnable = 12;

void SetBool(RValue* result, bool truth) {
    RValue_ReplaceWithBool(result, truth);
}

// Both limits are inclusive: 1 and 8192 pass, 0 and 8193 fail. F_Create tests the same bounds by
// itself because it reports the lower and the upper one with different messages.
bool ValidSize(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kSurfaceMaxDimension && height <= kSurfaceMaxDimension;
}

// Whether the surface exists; else the error. The built-ins that take several arguments read them all
// first to last before they ask: the first bad argument is the one reported, and a conversion that runs
// script code (which may free surfaces) runs before the surfaces are found.
bool SurfaceExists(int id) {
    if (GR_Surface_Exists(id)) return true;
    Code_RaiseErrorText("Trying to use non-existing surface.");
    return false;
}

// Goes from surface id to texture id to device texture. The result can be null, so check it before
// use, as F_Exists, Save, GetPixelExt and Copy do.
DeviceTexture* SurfaceTexture(int id) {
    return GR_Texture_GetD3D(GR_Surface_GetTexture(id));
}

bool FormatSupported(int format) {
    return GR_Surface_IsValidFormat(format) && GR_Texture_IsFormatSupported(format);
}

// Registered with a count of -1 because the format is optional, so the handler looks at argc
// itself. The result is set to -1 first, and each early return leaves that value for the script.
void F_Create(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_ReplaceWithReal(result, -1);
    if (!Arg_CountAtLeast(argc, 2)) return;
    const int width = Arg_GetInt32(args, 0), height = Arg_GetInt32(args, 1);
    if (width < 1 || height < 1) {
        Code_RaiseErrorText("Can't create a surface with either a width or height with a value less than or equal to zero");
        return;
    }
    if (width > kSurfaceMaxDimension || height > kSurfaceMaxDimension) {
        Code_RaiseErrorText("Invalid surface dimensions");
        return;
    }
    int format = kFormatRGBA8;
    if (argc > 2) {
        format = Arg_GetInt32(args, 2);
        // Two separate questions: whether the number is a surface format, then whether this device
        // can use it. The second is asked only of a valid format, and each has its own message.
        if (!GR_Surface_IsValidFormat(format)) {
            Code_RaiseError("Surface can't be created with format %d\n", format);
            return;
        }
        if (!GR_Texture_IsFormatSupported(format)) {
            Code_RaiseError("Platform doesn't support surface created with format %d\n", format);
            return;
        }
    }
    const int id = GR_Surface_Create(width, height, -1, format);
    if (Debug_EventsOn()) Debug_LogEvent(4, "Create %ix%i surface (id %i)", width, height, id);
    RValue_ReplaceWithReal(result, id);
}

void F_CreateExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_ReplaceWithReal(result, -1);
    Code_RaiseErrorText("surface_create_ext() not supported");
}

void F_FormatIsSupported(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SetBool(result, FormatSupported(Arg_GetInt32(args, 0)));
}

void F_GetFormat(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, GR_Surface_GetFormat(Arg_GetInt32(args, 0)));
}

// The application surface is not resized here: the new size is only noted as pending, and 1 means
// the request was taken. Another surface is resized at once, and the result says whether that
// worked.
void F_Resize(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, 0);
    const int id = Arg_GetInt32(args, 0);
    const int width = Arg_GetInt32(args, 1), height = Arg_GetInt32(args, 2);
    if (!ValidSize(width, height)) {
        Code_RaiseErrorText("Invalid surface dimensions");
        return;
    }
    // Tested before existence, so a request for the application surface never reaches the "does
    // not exist" error.
    if (GR_AppSurface_Is(id)) {
        AppSurfaceState& app = GR_AppSurface();
        app.pendingResize = true;
        // The two sizes belong with pendingResize; a later request overwrites an earlier one that
        // is still waiting, so the last size wins.
        app.pendingWidth = width;
        app.pendingHeight = height;
        RValue_ReplaceWithReal(result, 1);
    } else if (!GR_Surface_Exists(id)) {
        Code_RaiseErrorText("Surface does not exist");
        return;
    } else {
        RValue_ReplaceWithReal(result, GR_Surface_Resize(id, width, height) ? 1 : 0);
    }
    if (Debug_EventsOn()) Debug_LogEvent(4, "Resize surface to %ix%i (id %i)", width, height, id);
}

// A negative id is ignored without an error, so a script may free a variable that still holds the
// -1 of a failed surface_create.
void F_Free(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int id = Arg_GetInt32(args, 0);
    if (id < 0) return;
    // A surface on the target stack is being drawn into or will be again after a pop, so it is
    // refused until surface_reset_target has taken it off.
    if (GR_Surface_IsOnStack(id)) {
        Code_RaiseErrorText("Surface in use via surface_set_target(). It can not be freed until it has been "
                            "removed from the surface stack.");
        return;
    }
    GR_Surface_Free(id, false);
    if (Debug_EventsOn()) Debug_LogEvent(4, "Free surface (id %i)", id);
}

// Needs both the surface and its device texture: an id whose device texture is gone answers false
// although GR_Surface_Exists still accepts it. SurfaceExists asks only the first half, which is
// why Save and Copy test the texture again.
void F_Exists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int id = Arg_GetInt32(args, 0);
    SetBool(result, GR_Surface_Exists(id) && SurfaceTexture(id) != nullptr);
}

void F_GetWidth(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, GR_Surface_GetWidth(Arg_GetInt32(args, 0)));
}

void F_GetHeight(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, GR_Surface_GetHeight(Arg_GetInt32(args, 0)));
}

// Returns a pointer-kind value instead of a real, with the texture id sign-extended to 64 bits. A
// missing surface gives -1, all bits set, whose low 32 bits read back as -1.
void F_GetTexture(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int id = Arg_GetInt32(args, 0);
    // The old content is released before the fields are overwritten by hand; afterwards nothing
    // would refer to it any more.
    RValue_Free(result);
    result->v64 = static_cast<uint64_t>(static_cast<int64_t>(GR_Surface_Exists(id) ? GR_Surface_GetTexture(id) : -1));
    result->flags = 0;
    result->kind = RVK_PTR;
}

void F_GetTarget(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_ReplaceWithReal(result, GR_Surface_GetTarget());
}

void F_GetTargetExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_ReplaceWithReal(result, GR_Surface_GetTargetExt(Arg_GetInt32(args, 0)));
}

// Plain surface_set_target is the stage 0 case of surface_set_target_ext. The pushed entry stays
// until surface_reset_target pops it, so scripts must pair the two calls.
void F_SetTarget(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SetBool(result, GR_Surface_PushTarget(0, Arg_GetInt32(args, 0)));
}

void F_SetTargetExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Two declarators in one statement are evaluated left to right, so the stage is converted
    // before the id. As two arguments of the PushTarget call, their order would be unspecified.
    const int target = Arg_GetInt32(args, 0), id = Arg_GetInt32(args, 1);
    SetBool(result, GR_Surface_PushTarget(target, id));
}

void F_ResetTarget(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    SetBool(result, GR_Surface_PopTarget());
}

// The script says whether depth is disabled, while the stored setting says whether it is enabled,
// so the value is inverted here and inverted back in F_GetDepthDisable.
void F_DepthDisable(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    GR_Texture_SetSurfaceDepth(!Arg_GetBool(args, 0));
}

void F_GetDepthDisable(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    SetBool(result, !GR_Texture_GetSurfaceDepth());
}

// Reads the rectangle of an RGBA8 surface and writes it as a PNG file; another format raises the
// built-in's format message.
void Save(const char* builtin, int id, const char* name, int x, int y, int width, int height) {
    const int format = GR_Surface_GetFormat(id);
    if (format != kFormatRGBA8) {
        Code_RaiseError("%s: surface format is %s but must be %s", builtin, GR_Surface_FormatName(format),
                        GR_Surface_FormatName(kFormatRGBA8));
        return;
    }
    // An empty rectangle or a surface without a device texture ends quietly: no error and no file.
    if (width < 1 || height < 1 || SurfaceTexture(id) == nullptr) return;
    // Freed also when the file's writing raises.
    const MemoryManagerPtr<uint8_t> pixels(GR_Texture_ReadPixelsExt(SurfaceTexture(id), x, y, width, height));
    if (pixels == nullptr) return;
    // A file that cannot be written keeps the old one whole; surface_save answers nothing of it.
    (void)write_png_file(name, pixels.get(), width, height);
}

void F_Save(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int id = Arg_GetInt32(args, 0);
    const char* name = Arg_GetString(args, 1);
    if (!SurfaceExists(id)) return;
    Save("F_SurfaceSave", id, name, 0, 0, GR_Surface_GetWidth(id), GR_Surface_GetHeight(id));
}

// The rectangle is handed to the pixel read as given, with no clipping to the surface here. Only a
// width or height below 1 is turned away, in Save.
void F_SavePart(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int id = Arg_GetInt32(args, 0);
    const char* name = Arg_GetString(args, 1);
    const int x = Arg_GetInt32(args, 2), y = Arg_GetInt32(args, 3), width = Arg_GetInt32(args, 4),
              height = Arg_GetInt32(args, 5);
    if (SurfaceExists(id)) Save("F_SurfaceSavePart", id, name, x, y, width, height);
}

// Widens a 16-bit half float: 1 sign bit, 5 exponent bits, 10 mantissa bits. For 0x3C00 the
// exponent is 15 and the mantissa 0, so 0x400 is scaled by 2^-10 and gives 1. For 0xC000 the
// exponent is 16, 0x400 times 2^-9 is 2, and the sign makes it -2.
float HalfToFloat(uint16_t half) {
    const int exponent = (half >> 10) & 0x1F;
    const int mantissa = half & 0x3FF;
    float value;
    // Exponent 0 holds zero and the subnormals, which have no implicit leading bit: mantissa 1
    // gives 2^-24. Exponent 31 holds infinity and NaN. The other exponents add the leading bit as
    // 0x400.
    if (exponent == 0)
        value = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        value = mantissa == 0 ? INFINITY : NAN;
    else
        value = std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
    return (half & 0x8000) ? -value : value;
}

// Replaces result with a new script array of four reals, the shape used for the float formats
// whatever their channel count.
void SetArray(RValue* result, const double (&values)[4]) {
    RefDynamicArrayOfRValue* array = RefArray_New();
    array->items = static_cast<RValue*>(MemoryManager_Alloc(sizeof(RValue) * 4, __FILE__, __LINE__, true));
    // If the allocation fails the length is 0, so the fill loop does not run and the script gets
    // an empty array.
    array->length = array->items != nullptr ? 4 : 0;
    for (int i = 0; i < array->length; ++i)
        RValue_SetReal(&array->items[i], values[i]);
    RValue_Free(result);
    result->v64 = 0;
    result->flags = 0;
    result->arr = array;
    result->kind = RVK_ARRAY;
}

// Stretches the 4-bit channel at the given shift to 0..255, a factor of 17: 0 stays 0, 8 becomes
// 136 and 15 becomes 255.
uint32_t Nibble(uint16_t pixel, int shift) {
    const uint32_t scaled = static_cast<uint32_t>(((pixel >> shift) & 0xF) * 255.0 / 15.0);
    return scaled > 255 ? 255 : scaled;
}

// The pixel at (x, y) of the surface by its format (result stays 0 when it cannot be read).
void GetPixelExt(RValue* result, RValue* args) {
    RValue_ReplaceWithReal(result, 0);
    const int id = Arg_GetInt32(args, 0), x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
    if (!SurfaceExists(id)) return;
    const int format = GR_Surface_GetFormat(id);
    // Decides which formats reach the switch below. A format added here needs its own case there,
    // or it falls into the four-float default.
    const bool known = format == 6 || (format >= 9 && format <= 15);
    if (!known) {
        Code_RaiseError("F_SurfaceGetPixelExt trying to get pixel from surface with unsupported format %s",
                        GR_Surface_FormatName(format));
        return;
    }
    DeviceTexture* texture = SurfaceTexture(id);
    uint8_t* bytes = texture != nullptr ? GR_Texture_ReadPixelsExt(texture, x, y, 1, 1) : nullptr;
    if (bytes == nullptr) return;
    // Sixteen bytes hold the largest pixel handled, four 32-bit floats. Zero filling matters for
    // smaller pixels, because the copies below read 4, 8 or 16 bytes whatever the format.
    uint8_t raw[16] = {};
    std::memcpy(raw, bytes, static_cast<size_t>(Graphics_BytesPerPixel(format)));
    // Released as soon as the pixel is in raw, so nothing that happens while the result is built
    // can leak the buffer.
    MemoryManager_Free(bytes);
    uint16_t halves[4];
    float floats[4];
    uint32_t word = 0;
    // The same bytes are viewed as half words, floats and one 32-bit word. Copying with memcpy
    // avoids the aliasing and alignment trouble of casting the pointer.
    std::memcpy(halves, raw, sizeof halves);
    std::memcpy(floats, raw, sizeof floats);
    std::memcpy(&word, raw, sizeof word);
    switch (format) {
    case 6:
        // The four channel bytes become one number with the first byte lowest on a little-endian
        // machine: bytes 11 22 33 FF in hex give 0xFF332211.
        RValue_ReplaceWithReal(result, word);
        break;
    case 9:
        // A single-channel float pixel still fills four entries, the last three being 0.
        SetArray(result, {HalfToFloat(halves[0]), 0, 0, 0});
        break;
    case 10:
        SetArray(result, {floats[0], 0, 0, 0});
        break;
    case 11: {
        const uint16_t pixel = halves[0];
        // Widens the four nibbles to bytes and reorders them: the top nibble stays on top, the
        // lowest comes next, then the second lowest, then the third. Pixel 0x1234 gives
        // 0x11443322.
        RValue_ReplaceWithReal(result, (Nibble(pixel, 12) << 24) | (Nibble(pixel, 0) << 16) |
                                           (Nibble(pixel, 4) << 8) | Nibble(pixel, 8));
        break;
    }
    case 12:
        // One byte, returned as its raw value 0..255, not scaled to 0..1.
        RValue_ReplaceWithReal(result, raw[0]);
        break;
    case 13:
        // The 16 bits are returned as an unsigned integer, 0..65535, not decoded as a half float.
        RValue_ReplaceWithReal(result, halves[0]);
        break;
    case 14:
        SetArray(result, {HalfToFloat(halves[0]), HalfToFloat(halves[1]), HalfToFloat(halves[2]),
                          HalfToFloat(halves[3])});
        break;
    default:
        // Only format 15 gets here, since the check above has refused the formats without a case.
        SetArray(result, {floats[0], floats[1], floats[2], floats[3]});
        break;
    }
}

void F_GetPixelExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    GetPixelExt(result, args);
}

void F_GetPixel(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    GetPixelExt(result, args);
    // Numbers lose everything above their low 24 bits, so 0xFF332211 becomes 0x332211. Arrays from
    // the float formats pass through unchanged, so callers of surface_getpixel must be ready for
    // both kinds.
    if (RValue_GetKind(result) == RVK_NUMBER)
        RValue_ReplaceWithReal(result, static_cast<double>(static_cast<int64_t>(result->val) & 0xFFFFFF));
}

// A copy of the whole texture in a new render target of its size and format (drawn with the states in
// force), for a surface copied onto itself: a draw from the target it draws into would read pixels it is
// writing. Null, nothing kept, when the target cannot be made or set; the caller frees it.
DeviceTexture* StagedCopy(DeviceTexture* texture) {
    DeviceTexture* staging = GR_D3D_CreateTexture(texture->width, texture->height, 0, kCreateRenderTarget, texture->format);
    if (staging == nullptr) return nullptr;
    // Stays false when the push or the set fails, or until the draw has been issued, and alone
    // decides whether the texture goes to the caller or is freed.
    bool copied = false;
    if (GR_D3D_PushRenderTarget()) {
        try {
            copied = GR_D3D_SetRenderTarget(0, staging);
            if (copied) GR_D3D_CopyTextureRect(staging, 0, 0, texture, 0, 0, texture->width, texture->height);
        } catch (...) {
            // The old target is put back before staging is freed, so the texture is not released
            // while it is still bound.
            GR_D3D_PopRenderTarget();
            GR_Surface_FreeChecked(staging);
            throw;
        }
        // Undoes the push even when SetRenderTarget refused, since the pop belongs to the push and
        // not to the set.
        GR_D3D_PopRenderTarget();
    }
    if (copied) return staging;
    GR_Surface_FreeChecked(staging);
    return nullptr;
}

// Draws the source's rectangle at (x, y) of the destination, replacing its pixels there.
void Copy(int destination, int x, int y, int source, int left, int top, int width, int height) {
    // Checked before anything is pushed, so a source with no device texture leaves the target and
    // the states untouched.
    if (SurfaceTexture(source) == nullptr) return;
    // The states and the target are put back however the copy ends: a set that fails keeps its entry,
    // and a refusal of the copy's memory may raise.
    const int depth = GR_Surface_StackDepth();
    bool statesPushed = false;
    // Undoes in reverse order: states first, then the target. The stack depth is compared instead
    // of trusting PushTarget's answer, because a push that returns false may still have left its
    // entry.
    const auto putBack = [&] {
        if (statesPushed) RenderStateManager::PopStates();
        if (GR_Surface_StackDepth() > depth) GR_Surface_PopTarget();
    };
    DeviceTexture* staging = nullptr;
    try {
        if (GR_Surface_PushTarget(0, destination)) {
            RenderStateManager::PushStates();
            statesPushed = true;
            // With depth testing and blending off, the source pixels overwrite the destination
            // whatever the script's current states are, alpha included.
            RenderStateManager::SetRenderState(kZTest, 0);
            RenderStateManager::SetRenderState(kBlendEnable, 0);
            DeviceTexture* from = SurfaceTexture(source);
            // The staged copy is made after the states are set, so that its own draw also runs
            // without blending and takes over the pixels unchanged.
            if (source == destination) from = staging = StagedCopy(from);
            // A staged copy that could not be made leaves from null: nothing is drawn, and the
            // cleanup below still runs.
            if (from != nullptr)
                GR_D3D_CopyTextureRect(SurfaceTexture(destination), x, y, from, left, top, width, height);
        }
    } catch (...) {
        // Repeats the cleanup of the normal path before passing the exception on. Whatever is
        // acquired inside the try must be released in both places.
        if (staging != nullptr) GR_Surface_FreeChecked(staging);
        putBack();
        throw;
    }
    if (staging != nullptr) GR_Surface_FreeChecked(staging);
    putBack();
}

void F_Copy(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int destination = Arg_GetInt32(args, 0), x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2),
              source = Arg_GetInt32(args, 3);
    // The destination is asked first and the test stops there, so two missing surfaces raise one
    // error, not two.
    if (!SurfaceExists(destination) || !SurfaceExists(source)) return;
    Copy(destination, x, y, source, 0, 0, GR_Surface_GetWidth(source), GR_Surface_GetHeight(source));
}

void F_CopyPart(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int destination = Arg_GetInt32(args, 0), x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2),
              source = Arg_GetInt32(args, 3), left = Arg_GetInt32(args, 4), top = Arg_GetInt32(args, 5),
              width = Arg_GetInt32(args, 6), height = Arg_GetInt32(args, 7);
    if (!SurfaceExists(destination) || !SurfaceExists(source)) return;
    Copy(destination, x, y, source, left, top, width, height);
}

} // namespace

// The last argument is the number of script arguments, with -1 for surface_create, which looks at
// argc itself. The other handlers index args without looking at argc, so a handler that starts
// reading a further argument needs its count raised here.
void Surface_InitFunctions() {
    Function_Add("surface_create", F_Create, -1);
    Function_Add("surface_create_ext", F_CreateExt, 3);
    Function_Add("surface_format_is_supported", F_FormatIsSupported, 1);
    Function_Add("surface_get_format", F_GetFormat, 1);
    Function_Add("surface_resize", F_Resize, 3);
    Function_Add("surface_free", F_Free, 1);
    Function_Add("surface_exists", F_Exists, 1);
    Function_Add("surface_get_width", F_GetWidth, 1);
    Function_Add("surface_get_height", F_GetHeight, 1);
    Function_Add("surface_get_texture", F_GetTexture, 1);
    Function_Add("surface_get_target", F_GetTarget, 0);
    Function_Add("surface_set_target", F_SetTarget, 1);
    Function_Add("surface_get_target_ext", F_GetTargetExt, 1);
    Function_Add("surface_set_target_ext", F_SetTargetExt, 2);
    Function_Add("surface_reset_target", F_ResetTarget, 0);
    Function_Add("surface_depth_disable", F_DepthDisable, 1);
    Function_Add("surface_get_depth_disable", F_GetDepthDisable, 0);
    Function_Add("surface_save", F_Save, 2);
    Function_Add("surface_save_part", F_SavePart, 6);
    Function_Add("surface_getpixel", F_GetPixel, 3);
    Function_Add("surface_getpixel_ext", F_GetPixelExt, 3);
    Function_Add("surface_copy", F_Copy, 4);
    Function_Add("surface_copy_part", F_CopyPart, 8);
}
