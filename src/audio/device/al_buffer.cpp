// Buffers: generation, deletion, data upload (by reference), queries and the layer's buffer
// extensions, and the PCM helper the sound code uses.
#include "audio/device/al.h"
#include "audio/device/al_formats.h"
#include "audio/device/al_records.h"
#include "base/memory/memory_manager.h"
#include "runtime/values/compiled_code.h"

#include <memory>
#include <new>
#include <vector>

namespace {

// Hz, inclusive. alCreateBufferFromPCM tests its float rate against the same bound before
// converting it, so both entry points accept one range.
constexpr int32_t kMaxFrequency = 192000;

// Whether a source plays the buffer or holds it in its queue.
bool IsHeld(ALCcontext_struct* context, const ALbuffer_struct* buffer) {
    // The back pointer answers for queued buffers without a walk. A buffer attached through
    // AL_BUFFER has no queuedOn, only a source's current naming it, so the sources are searched as
    // well.
    if (buffer->queuedOn != nullptr) return true;
    for (const ALsource_struct* source = context->firstSource; source != nullptr; source = source->next)
        if (source->current == buffer) return true;
    return false;
}

// Any pair other than mono or stereo in 8 or 16 bits, such as 2 channels at 24 bits, gives 0,
// which the caller takes as a refusal.
int32_t PCMFormat(int32_t channels, int32_t bits) {
    if (channels == 1 && bits == 8) return AL_FORMAT_MONO8;
    if (channels == 1 && bits == 16) return AL_FORMAT_MONO16;
    if (channels == 2 && bits == 8) return AL_FORMAT_STEREO8;
    if (channels == 2 && bits == 16) return AL_FORMAT_STEREO16;
    return 0;
}

} // namespace

// The record is not unlinked here: the caller takes it off the context's list first, or is tearing
// the whole list down. Owned data goes back through MemoryManager_Free, so it must have come from
// that manager.
void AL_FreeBuffer(ALbuffer_struct* buffer) {
    if ((buffer->flags & AL_BUFFER_OWNS_DATA) != 0) MemoryManager_Free(const_cast<uint8_t*>(buffer->data));
    MemoryManager_Free(buffer->label);
    delete buffer;
}

void alGenBuffers(int32_t n, uint32_t* ids) {
    ALContextLock lock;
    ALCcontext_struct* context = lock.context();
    if (context == nullptr || ids == nullptr || n <= 0) return;
    // Every record is made before any is listed: a refusal lists none (AL_OUT_OF_MEMORY where it is
    // answered with null; a raised one passes on).
    std::vector<std::unique_ptr<ALbuffer_struct>> made;
    try {
        made.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            made.push_back(std::make_unique<ALbuffer_struct>());
    } catch (const std::bad_alloc&) {
        AL_SetError(AL_OUT_OF_MEMORY);
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        ALbuffer_struct* buffer = made[static_cast<size_t>(i)].release();
        // Take asks the callback whether an id is in use. Each record is listed before the next id
        // is taken, so ids given earlier in this call count as used too.
        buffer->id = static_cast<uint32_t>(
            context->bufferIds.Take([context](int32_t id) { return AL_FindBuffer(context, id) != nullptr; }));
        AL_ListAppend(context->firstBuffer, context->lastBuffer, buffer, &ALbuffer_struct::next,
                      &ALbuffer_struct::previous);
        ids[i] = buffer->id;
    }
}

void alDeleteBuffers(int32_t n, const uint32_t* ids) {
    ALContextLock lock;
    ALCcontext_struct* context = lock.context();
    if (context == nullptr || ids == nullptr || n <= 0) return;
    // A first pass over the whole list, before anything is freed: one held buffer refuses the call
    // and leaves all of them alive. Walking the list rather than ids means that unknown ids are
    // ignored and a repeated id is freed once.
    for (const ALbuffer_struct* buffer = context->firstBuffer; buffer != nullptr; buffer = buffer->next) {
        if (AL_ContainsId(ids, n, buffer->id) && IsHeld(context, buffer)) {
            AL_SetError(AL_INVALID_VALUE);
            return;
        }
    }
    for (ALbuffer_struct* buffer = context->firstBuffer; buffer != nullptr;) {
        ALbuffer_struct* following = buffer->next;
        if (AL_ContainsId(ids, n, buffer->id)) {
            AL_ListUnlink(context->firstBuffer, context->lastBuffer, buffer, &ALbuffer_struct::next,
                          &ALbuffer_struct::previous);
            AL_FreeBuffer(buffer);
        }
        buffer = following;
    }
}

bool alIsBuffer(uint32_t id) {
    ALContextLock lock;
    return lock.context() != nullptr && AL_FindBuffer(lock.context(), id) != nullptr;
}

void alBufferData(uint32_t id, int32_t format, const void* data, int32_t size, int32_t frequency) {
    ALContextLock lock;
    if (lock.context() == nullptr) return;
    ALbuffer_struct* buffer = AL_FindBuffer(lock.context(), id);
    if (buffer == nullptr || data == nullptr || size <= 0) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    // This test has to precede the frame size: an unknown format has 0 channels and 0 bytes, and
    // the remainder below would divide by zero.
    if (!FormatIsUploadable(format)) {
        AL_SetError(AL_INVALID_ENUM);
        return;
    }
    const int32_t frameBytes = FormatChannelCount(format) * FormatBytesPerSample(format);
    // Only whole frames are taken. Stereo 16-bit has frames of 2 * 2 = 4 bytes, so 4096 bytes make
    // 1024 frames and 4098 are refused.
    if (size % frameBytes != 0 || frequency < 1 || frequency > kMaxFrequency) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    // Only the pointer is kept, so the caller's bytes must stay valid for as long as the buffer
    // uses them.
    buffer->data = static_cast<const uint8_t*>(data);
    buffer->size = static_cast<uint32_t>(size);
    buffer->format = format;
    buffer->frequency = frequency;
    buffer->length = static_cast<uint32_t>(size / frameBytes);
    buffer->loopStart = 0;
    buffer->loopEnd = buffer->length;
}

bool alGetBufferi(uint32_t id, int32_t param, int32_t* out) {
    ALContextLock lock;
    if (lock.context() == nullptr) return false;
    if (out == nullptr) {
        AL_SetError(AL_INVALID_VALUE);
        return false;
    }
    const ALbuffer_struct* buffer = AL_FindBuffer(lock.context(), id);
    if (buffer == nullptr) {
        AL_SetError(AL_INVALID_NAME);
        return false;
    }
    switch (param) {
    case AL_FREQUENCY:
        *out = buffer->frequency;
        return true;
    case AL_BITS:
        *out = FormatBytesPerSample(buffer->format) * 8;
        return true;
    case AL_CHANNELS:
        *out = FormatChannelCount(buffer->format);
        return true;
    case AL_SIZE:
        *out = static_cast<int32_t>(buffer->size);
        return true;
    default:
        AL_SetError(AL_INVALID_ENUM);
        return false;
    }
}

void alBufferSetLabel(uint32_t id, const char* text) {
    ALContextLock lock;
    if (lock.context() == nullptr) return;
    ALbuffer_struct* buffer = AL_FindBuffer(lock.context(), id);
    if (buffer == nullptr) return;
    MemoryManager_Free(buffer->label);
    buffer->label = VM_StrDup(text);
}

void alBufferOwnData(uint32_t id) {
    ALContextLock lock;
    if (lock.context() == nullptr) return;
    if (ALbuffer_struct* buffer = AL_FindBuffer(lock.context(), id)) buffer->flags |= AL_BUFFER_OWNS_DATA;
}

uint32_t alCreateBufferFromPCM(const void* data, int32_t size, int32_t channels, int32_t bits,
                               float frequency) {
    // Clears whatever error this thread had left, so the checks below see only what these calls
    // record.
    alGetError();
    uint32_t id = 0;
    alGenBuffers(1, &id);
    // Without a current context alGenBuffers returns with no error and leaves id at 0, hence the
    // second test.
    if (alGetError() != AL_NO_ERROR || id == 0) return 0;
    const int32_t format = PCMFormat(channels, bits);
    // Compared as a float before the conversion: NaN and out-of-range rates fail here, and 44100.7
    // becomes 44100.
    const bool rateFits = frequency >= 1.0f && frequency <= static_cast<float>(kMaxFrequency);
    if (format != 0 && rateFits) {
        alBufferData(id, format, data, size, static_cast<int32_t>(frequency));
        if (alGetError() == AL_NO_ERROR) return id;
    }
    // The unusable buffer is deleted again. Its error has been read and thereby cleared, so the
    // caller learns of the failure from the 0 alone.
    alDeleteBuffers(1, &id);
    return 0;
}
