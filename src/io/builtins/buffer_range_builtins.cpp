// The buffer_* built-ins over ranges: files, digests, base64, compression and surfaces.
#include "base/console/console.h"
#include "gfx/surface/surface.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/builtins/buffer_builtins.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

#include <memory>

namespace {

void F_BufferSave(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, 0);
    const int32_t id = Arg_GetInt32(args, 0);
    const char* name = Arg_GetString(args, 1);
    // A save that fails keeps the old file whole; buffer_save answers nothing of it.
    if (IBuffer* buffer = Buffer_ForBuiltin(id)) (void)buffer->Save(name, 0, -1);
}

void F_BufferSaveExt(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    const char* name = Arg_GetString(args, 1);
    const int32_t offset = Arg_GetInt32(args, 2);
    const int32_t size = Arg_GetInt32(args, 3);
    // A save that fails keeps the old file whole; buffer_save_ext answers nothing of it.
    if (IBuffer* buffer = Buffer_ForBuiltin(id)) (void)buffer->Save(name, offset, size);
}

// A new empty grow buffer (alignment 1) filled by fill; its new id is the result, or -1 (and no
// buffer) when fill answers false or raises.
template <typename Fill> void AnswerFilledBuffer(RValue* result, Fill fill) {
    RValue_SetReal(result, -1);
    auto buffer = std::make_unique<Buffer_Standard>();
    if (!fill(*buffer)) return;
    RValue_SetReal(result, Buffer_Add(buffer.release()));
}

void F_BufferLoad(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    AnswerFilledBuffer(result, [name](IBuffer& buffer) {
        if (buffer.Load(name, 0, -1, 0)) return true;
        DebugConsole().Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name);
        return false;
    });
}

void F_BufferLoadExt(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    const char* name = Arg_GetString(args, 1);
    const int32_t offset = Arg_GetInt32(args, 2);
    // A load that fails leaves the buffer as it was; buffer_load_ext answers nothing of it.
    if (IBuffer* buffer = Buffer_ForBuiltin(id)) (void)buffer->Load(name, 0, -1, offset);
}

void F_BufferLoadPartial(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    const char* name = Arg_GetString(args, 1);
    const int32_t fileOffset = Arg_GetInt32(args, 2);
    const int32_t size = Arg_GetInt32(args, 3);
    const int32_t bufferOffset = Arg_GetInt32(args, 4);
    // A load that fails leaves the buffer as it was; buffer_load_partial answers nothing of it.
    if (IBuffer* buffer = Buffer_ForBuiltin(id)) (void)buffer->Load(name, fileOffset, size, bufferOffset);
}

// A range built-in of (id, offset, size) whose operation writes the result.
template <void (IBuffer::*Operation)(RValue*, int32_t, int32_t)>
void F_BufferRangeOperation(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t offset = Arg_GetInt32(args, 1);
    const int32_t size = Arg_GetInt32(args, 2);
    if (IBuffer* buffer = Buffer_ForBuiltin(id)) (buffer->*Operation)(result, offset, size);
}

void F_BufferBase64Decode(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    AnswerFilledBuffer(result, [text](IBuffer& buffer) { return buffer.Base64Decode(text, 0, -1); });
}

void F_BufferBase64DecodeExt(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    const char* text = Arg_GetString(args, 1);
    const int32_t offset = Arg_GetInt32(args, 2);
    // A text that decodes to nothing, or a buffer refused the room, is left as it was; the built-in
    // answers nothing of it.
    if (IBuffer* buffer = Buffer_ForBuiltin(id)) (void)buffer->Base64Decode(text, offset, -1);
}

// The bytes of a new block as a new buffer of the source's kind and alignment, owning them.
void AnswerNewBuffer(RValue* result, const IBuffer& source, uint8_t* bytes, int32_t length) {
    if (bytes != nullptr)
        RValue_SetReal(result, Buffer_CreateFromMemory(bytes, length, true, source.kind, source.alignment));
}

void F_BufferCompress(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t offset = Arg_GetInt32(args, 1);
    const int32_t size = Arg_GetInt32(args, 2);
    IBuffer* buffer = Buffer_GetFromIndex(id);
    if (buffer == nullptr) {
        Code_RaiseErrorText("Error in buffer_compress(): Illegal Buffer Index");
        return;
    }
    int32_t length = 0;
    uint8_t* bytes = buffer->Compress(offset, size, &length);
    AnswerNewBuffer(result, *buffer, bytes, length);
}

void F_BufferDecompress(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    IBuffer* buffer = Buffer_GetFromIndex(Arg_GetInt32(args, 0));
    if (buffer == nullptr) {
        Code_RaiseErrorText("Error in buffer_decompress(): Illegal Buffer Index");
        return;
    }
    int32_t length = 0;
    uint8_t* bytes = buffer->Decompress(&length);
    AnswerNewBuffer(result, *buffer, bytes, length);
}

// The buffer and surface of (id, surface, offset); null when either is missing (with its error).
IBuffer* SurfaceTransfer(RValue* args, int32_t* surface, int32_t* offset) {
    const int32_t id = Arg_GetInt32(args, 0);
    *surface = Arg_GetInt32(args, 1);
    *offset = Arg_GetInt32(args, 2);
    IBuffer* buffer = Buffer_ForBuiltin(id);
    if (buffer == nullptr) return nullptr;
    if (!GR_Surface_Exists(*surface)) {
        Code_RaiseError("surface does not exist %d", *surface);
        return nullptr;
    }
    return buffer;
}

void F_BufferGetSurface(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    int32_t surface = 0, offset = 0;
    IBuffer* buffer = SurfaceTransfer(args, &surface, &offset);
    if (buffer == nullptr) return;
    buffer->Seek(0, offset);
    buffer->GetSurface(surface);
}

void F_BufferSetSurface(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    int32_t surface = 0, offset = 0;
    if (IBuffer* buffer = SurfaceTransfer(args, &surface, &offset)) buffer->SetSurface(surface, offset);
}

} // namespace

void BufferRange_InitFunctions() {
    Function_Add("buffer_save", F_BufferSave, 2);
    Function_Add("buffer_save_ext", F_BufferSaveExt, 4);
    Function_Add("buffer_load", F_BufferLoad, 1);
    Function_Add("buffer_load_ext", F_BufferLoadExt, 3);
    Function_Add("buffer_load_partial", F_BufferLoadPartial, 5);
    Function_Add("buffer_md5", F_BufferRangeOperation<&IBuffer::MD5>, 3);
    Function_Add("buffer_sha1", F_BufferRangeOperation<&IBuffer::SHA1>, 3);
    Function_Add("buffer_crc32", F_BufferRangeOperation<&IBuffer::CRC32>, 3);
    Function_Add("buffer_base64_encode", F_BufferRangeOperation<&IBuffer::Base64Encode>, 3);
    Function_Add("buffer_base64_decode", F_BufferBase64Decode, 1);
    Function_Add("buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3);
    Function_Add("buffer_compress", F_BufferCompress, 3);
    Function_Add("buffer_decompress", F_BufferDecompress, 1);
    Function_Add("buffer_get_surface", F_BufferGetSurface, 3);
    Function_Add("buffer_set_surface", F_BufferSetSurface, 3);
}
