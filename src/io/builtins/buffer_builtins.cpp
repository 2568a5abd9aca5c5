/*
 * Carries out the core buffer calls of a script. A handler typically turns its arguments into
 * integers, finds the buffer by id and leaves the work to the buffer object, whose answer goes
 * into result. No state is kept here: what one call leaves for the next, such as position and used
 * size, lives in the buffer itself. Most lookups go through Buffer_ForBuiltin, which raises an
 * error for an unknown id, while a few ask the table directly to stay quiet or to word their own
 * error.
 */
#include "io/builtins/buffer_builtins.h"

#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/buffer/buffer_value.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"

#include <algorithm>

namespace {

// Result is -1 from the start, so both refusals answer that. Size 0 passes, and alignment passes
// from 1 to 1024 inclusive: 1024 is accepted, 1025 is refused. The kind goes to Buffer_Create
// unchecked.
void F_BufferCreate(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    const int32_t size = Arg_GetInt32(args, 0);
    const int32_t kind = Arg_GetInt32(args, 1);
    const int32_t alignment = Arg_GetInt32(args, 2);
    if (size < 0) {
        Code_RaiseError("buffer_create: Illegal size %d", size);
        return;
    }
    if (alignment < 1 || alignment > 1024) {
        Code_RaiseError("buffer_create: Illegal alignment size %d", alignment);
        return;
    }
    RValue_SetReal(result, Buffer_Create(size, kind, alignment));
}

// An id that names no buffer is ignored without an error, unlike in the handlers that use
// Buffer_ForBuiltin.
void F_BufferDelete(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    IBuffer* buffer = Buffer_GetFromIndex(id);
    if (buffer == nullptr) return;
    // A buffer that others still hold must stay alive: with 2 holders the error reports 2 and the
    // id stays in the table.
    if (Buffer_HoldCount(*buffer) > 0) {
        Code_RaiseError("Cannot delete buffer, it's in use by %d others", Buffer_HoldCount(*buffer));
        return;
    }
    Buffer_DestroyIndex(id);
}

// The value argument is read (settled) before the buffer is taken: a struct's valueOf or toString may
// delete or resize it.
void F_BufferWrite(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t type = Arg_GetInt32(args, 1);
    // The shape asked of the value depends on the type being written, so the type has to be read
    // first; 2 is the value's index in args.
    const SettledArgs value(argc, args, Buffer_ValueShape(type, 2));
    // Settling can run script code that throws. Leaving here keeps a half-converted value out of
    // the buffer, and result stays -1.
    if (JS_IsUnwinding()) return;
    if (IBuffer* buffer = Buffer_ForBuiltin(id)) RValue_SetReal(result, buffer->Write(type, &value.Args()[2]));
}

void F_BufferRead(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t type = Arg_GetInt32(args, 1);
    IBuffer* buffer = Buffer_ForBuiltin(id);
    if (buffer == nullptr) return;
    const int32_t code = buffer->Read(type, result);
    // Read leaves the cause of a failure in result as a number. The kind is tested before val,
    // because val holds a number only for that kind. The kBufferOutside marker is replaced by 0 so
    // that the script does not take it for data; other failures leave result as Read set it.
    if (code == kBufferFailed && RValue_GetKind(result) == RVK_NUMBER && result->val == kBufferOutside) {
        RValue_SetReal(result, 0);
        Code_RaiseErrorText("Attempting to read from outside the buffer, returning 0");
    }
}

// Keeps the order of F_BufferWrite: settle, test for unwinding, then look the buffer up. The value
// is at index 3 here because an offset comes before the type. What Poke returns is dropped.
void F_BufferPoke(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t offset = Arg_GetInt32(args, 1);
    const int32_t type = Arg_GetInt32(args, 2);
    const SettledArgs value(argc, args, Buffer_ValueShape(type, 3));
    if (JS_IsUnwinding()) return;
    if (IBuffer* buffer = Buffer_ForBuiltin(id)) buffer->Poke(offset, type, &value.Args()[3]);
}

void F_BufferPeek(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t offset = Arg_GetInt32(args, 1);
    const int32_t type = Arg_GetInt32(args, 2);
    if (IBuffer* buffer = Buffer_ForBuiltin(id)) buffer->Peek(offset, type, result);
}

// An unknown id answers -1 along with the error; otherwise the script gets what Seek returns.
void F_BufferSeek(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t base = Arg_GetInt32(args, 1);
    const int32_t offset = Arg_GetInt32(args, 2);
    if (IBuffer* buffer = Buffer_ForBuiltin(id)) RValue_SetReal(result, buffer->Seek(base, offset));
}

void F_BufferTell(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    if (IBuffer* buffer = Buffer_ForBuiltin(Arg_GetInt32(args, 0))) RValue_SetReal(result, buffer->position);
}

// Answers the full size, not usedSize, which F_BufferSetUsedSize changes separately.
void F_BufferGetSize(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    if (IBuffer* buffer = Buffer_ForBuiltin(Arg_GetInt32(args, 0))) RValue_SetReal(result, buffer->size);
}

// Asks the table directly, so an unknown id answers -1 with no error raised, where buffer_get_size
// would raise one.
void F_BufferGetType(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const IBuffer* buffer = Buffer_GetFromIndex(Arg_GetInt32(args, 0));
    RValue_SetReal(result, buffer != nullptr ? buffer->kind : -1);
}

void F_BufferGetAlignment(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const IBuffer* buffer = Buffer_GetFromIndex(Arg_GetInt32(args, 0));
    RValue_SetReal(result, buffer != nullptr ? buffer->alignment : -1);
}

// The pointer is borrowed: nothing here adds a hold on the buffer, so the address must not be used
// once the buffer is deleted.
void F_BufferGetAddress(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    IBuffer* buffer = Buffer_ForBuiltin(Arg_GetInt32(args, 0));
    if (buffer == nullptr) return;
    result->ptr = buffer->data;
    result->flags = 0;
    result->kind = RVK_PTR;
}

void F_BufferExists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    bool exists = false;
    // Only kinds that can stand for an id are converted. Any other kind answers false without
    // reaching Arg_GetInt32.
    switch (RValue_GetKind(&args[0])) {
    case RVK_NUMBER:
    case RVK_STRING:
    case RVK_INT32:
    case RVK_INT64:
    case RVK_BOOL:
    case RVK_REF:
        exists = Buffer_GetFromIndex(Arg_GetInt32(args, 0)) != nullptr;
        break;
    default:
        break;
    }
    result->val = exists ? 1 : 0;
    result->flags = 0;
    result->kind = RVK_BOOL;
}

void F_BufferResize(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t size = Arg_GetInt32(args, 1);
    IBuffer* buffer = Buffer_ForBuiltin(id);
    if (buffer == nullptr) return;
    if (size < 0) {
        Code_RaiseError("buffer_resize: Illegal size %d", size);
        return;
    }
    // Resizing while others use the buffer could pull the data from under them, so it is refused
    // and the size stays as it was.
    if (buffer->users > 0) {
        Code_RaiseError("Cannot resize buffer, it's in use by %d others", buffer->users);
        return;
    }
    buffer->Resize(size);
}

void F_BufferSetUsedSize(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t size = Arg_GetInt32(args, 1);
    IBuffer* buffer = Buffer_ForBuiltin(id);
    if (buffer == nullptr) return;
    if (size < 0) {
        Code_RaiseError("Illegal size passed to buffer_set_used_size %d", size);
        return;
    }
    // The used size can grow but not shrink, and it stops at the buffer's size. With usedSize 10
    // and size 64, passing 20 gives 20, passing 4 keeps 10 and passing 100 gives 64.
    buffer->usedSize = std::min(std::max(buffer->usedSize, size), buffer->size);
}

// The argument is a value type, not a buffer id, so no lookup is needed.
void F_BufferSizeof(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, Buffer_SizeOf(Arg_GetInt32(args, 0)));
}

void F_BufferFill(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    const int32_t offset = Arg_GetInt32(args, 1);
    const int32_t type = Arg_GetInt32(args, 2);
    const int32_t size = Arg_GetInt32(args, 4);
    // The value sits between type and size in the argument list, hence index 3. The buffer is
    // looked up only after settling, as in F_BufferWrite.
    const SettledArgs value(argc, args, Buffer_ValueShape(type, 3));
    if (JS_IsUnwinding()) return;
    if (IBuffer* buffer = Buffer_ForBuiltin(id)) buffer->Fill(offset, size, type, &value.Args()[3], 0, true);
}

void F_BufferCopy(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, 0);
    const int32_t sourceId = Arg_GetInt32(args, 0);
    const int32_t sourceOffset = Arg_GetInt32(args, 1);
    const int32_t size = Arg_GetInt32(args, 2);
    const int32_t destinationId = Arg_GetInt32(args, 3);
    const int32_t destinationOffset = Arg_GetInt32(args, 4);
    IBuffer* source = Buffer_GetFromIndex(sourceId);
    if (source == nullptr) {
        Code_RaiseError("Illegal Source Buffer Index %d", sourceId);
        return;
    }
    IBuffer* destination = Buffer_GetFromIndex(destinationId);
    if (destination == nullptr) {
        Code_RaiseError("Illegal Destination Buffer Index %d", destinationId);
        return;
    }
    // Compares the buffers found, after both ids have been checked, so an unknown id gets its own
    // error first. This refusal leaves result at 0.
    if (source == destination) {
        Code_RaiseErrorText("Source and Destination buffers can't be the same");
        return;
    }
    // A grow destination refused its room (errors muted) copied nothing: a failure, not a copy.
    if (!source->CopyTo(sourceOffset, size, destination, destinationOffset)) RValue_SetReal(result, -1);
}

} // namespace

IBuffer* Buffer_ForBuiltin(int32_t id) {
    IBuffer* buffer = Buffer_GetFromIndex(id);
    // Raising does not replace the return: callers still get null and must test for it before
    // using the buffer.
    if (buffer == nullptr) Code_RaiseError("Illegal Buffer Index %d", id);
    return buffer;
}

void Buffer_InitFunctions() {
    Buffer_InitMutexes();
    // The handlers index args without checking argc, so the count given with each name must cover
    // the highest index used: F_BufferFill reads args[4], so it is registered with 5.
    Function_Add("buffer_create", F_BufferCreate, 3);
    Function_Add("buffer_delete", F_BufferDelete, 1);
    Function_Add("buffer_write", F_BufferWrite, 3);
    Function_Add("buffer_read", F_BufferRead, 2);
    Function_Add("buffer_poke", F_BufferPoke, 4);
    Function_Add("buffer_peek", F_BufferPeek, 3);
    Function_Add("buffer_seek", F_BufferSeek, 3);
    Function_Add("buffer_tell", F_BufferTell, 1);
    Function_Add("buffer_get_size", F_BufferGetSize, 1);
    Function_Add("buffer_get_type", F_BufferGetType, 1);
    Function_Add("buffer_get_alignment", F_BufferGetAlignment, 1);
    Function_Add("buffer_get_address", F_BufferGetAddress, 1);
    Function_Add("buffer_exists", F_BufferExists, 1);
    Function_Add("buffer_resize", F_BufferResize, 2);
    Function_Add("buffer_set_used_size", F_BufferSetUsedSize, 2);
    Function_Add("buffer_sizeof", F_BufferSizeof, 1);
    Function_Add("buffer_fill", F_BufferFill, 5);
    Function_Add("buffer_copy", F_BufferCopy, 5);
    BufferRange_InitFunctions();
    BufferAsync_InitFunctions();
    BufferVertex_InitFunctions();
}
