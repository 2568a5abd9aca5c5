// Sources: generation and deletion (with a free list that keeps ids), play state, buffer queues and
// the layer's source extensions.
#include "audio/device/al.h"
#include "audio/device/al_records.h"

#include <cmath>

InterleavePoint g_SourcePlayPoint;

namespace {

// Clearing queuedOn is what lets the buffer be queued on a source again. The counts and current
// are left to the caller.
void UnlinkFromQueue(ALsource_struct* source, ALbuffer_struct* buffer) {
    AL_ListUnlink(source->queueFirst, source->queueLast, buffer, &ALbuffer_struct::queueNext,
                  &ALbuffer_struct::queuePrevious);
    buffer->queuedOn = nullptr;
}

// Lets go of every buffer the source holds, so that they can be queued elsewhere or deleted.
void ReleaseBuffers(ALsource_struct* source) {
    while (source->queueFirst != nullptr)
        UnlinkFromQueue(source, source->queueFirst);
    source->current = nullptr;
    source->buffersQueued = source->buffersProcessed = 0;
}

// Frames of t seconds at f Hz, truncated, as the unsigned 32-bit number the loop-point rules
// compare: a negative count reads as the largest number.
uint32_t LoopFrames(double seconds, int32_t frequency) {
    const double frames = seconds * frequency;
    // Both limits keep the conversion in range, since casting an out-of-range double is undefined.
    // At 44100 Hz, 0.5 s gives 22050, -2 s gives UINT32_MAX, and a count between -1 and 0
    // truncates to 0.
    if (frames <= -1.0 || frames >= 4294967295.0) return UINT32_MAX;
    return frames < 0.0 ? 0u : static_cast<uint32_t>(frames);
}

} // namespace

void alGenSources(int32_t n, uint32_t* ids) {
    ALContextLock lock;
    ALCcontext_struct* context = lock.context();
    if (context == nullptr || ids == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        ALsource_struct* source = context->freeSources;
        if (source != nullptr) {
            // The free record is taken off the list before the reset below wipes its next link.
            // Its id is saved across the reset, so a deleted source's id comes back: delete source
            // 3, generate one, and it is 3 again.
            context->freeSources = source->next;
            const uint32_t id = source->id;
            *source = ALsource_struct{};
            source->id = id;
        } else {
            source = new ALsource_struct();
            source->id = context->nextSourceId++;
        }
        AL_ListAppend(context->firstSource, context->lastSource, source, &ALsource_struct::next,
                      &ALsource_struct::previous);
        ids[i] = source->id;
    }
}

void alDeleteSources(int32_t n, const uint32_t* ids) {
    ALContextLock lock;
    ALCcontext_struct* context = lock.context();
    if (context == nullptr || ids == nullptr || n <= 0) return;
    for (ALsource_struct* source = context->firstSource; source != nullptr;) {
        ALsource_struct* following = source->next;
        if (AL_ContainsId(ids, n, source->id)) {
            ReleaseBuffers(source);
            AL_ListUnlink(context->firstSource, context->lastSource, source, &ALsource_struct::next,
                          &ALsource_struct::previous);
            // next now links the free list, which is why the following source was read first and
            // why this comes after AL_ListUnlink, which nulls it. The record is kept for
            // alGenSources to reuse, not freed.
            source->next = context->freeSources;
            context->freeSources = source;
        }
        source = following;
    }
}

void alSourcePlay(uint32_t id) {
    g_SourcePlayPoint.Reach();
    ALContextLock lock;
    if (lock.context() == nullptr) return;
    ALsource_struct* source = AL_FindSource(lock.context(), id);
    if (source == nullptr) return;
    source->state = AL_PLAYING;
    // The stamp is that of the audio tick, not the moment of the call, so sources started within
    // one tick share it.
    source->playStartTime = g_AudioTickTime;
    source->justStarted = true;
    source->framesThisUpdate = 0;
}

void alSourcePause(uint32_t id) {
    ALContextLock lock;
    if (lock.context() == nullptr) return;
    if (ALsource_struct* source = AL_FindSource(lock.context(), id)) source->state = AL_PAUSED;
}

void alSourceStop(uint32_t id) {
    ALContextLock lock;
    if (lock.context() == nullptr) return;
    ALsource_struct* source = AL_FindSource(lock.context(), id);
    if (source == nullptr) return;
    // Counts every queued buffer as processed, so that alSourceUnqueueBuffers, which refuses more
    // than that count, can hand all of them back.
    source->buffersProcessed = source->buffersQueued;
    source->state = AL_STOPPED;
}

void alSourceQueueBuffers(uint32_t id, int32_t n, const uint32_t* ids) {
    ALContextLock lock;
    ALCcontext_struct* context = lock.context();
    if (context == nullptr || n <= 0) return;
    ALsource_struct* source = AL_FindSource(context, id);
    if (source == nullptr) return;
    if (ids == nullptr) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    // A buffer has one set of queue links: one already queued, or named twice, refuses the call.
    for (int32_t i = 0; i < n; ++i) {
        const ALbuffer_struct* buffer = AL_FindBuffer(context, ids[i]);
        // Only the i ids before this one are searched, so the second 4 in 4, 7, 4 is what refuses
        // the call. Unknown ids pass here and are skipped below. Nothing is queued until the whole
        // array has passed.
        if (buffer != nullptr && (buffer->queuedOn != nullptr || AL_ContainsId(ids, i, ids[i]))) {
            AL_SetError(AL_INVALID_VALUE);
            return;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        ALbuffer_struct* buffer = AL_FindBuffer(context, ids[i]);
        if (buffer == nullptr) continue;
        buffer->queuedOn = source;
        AL_ListAppend(source->queueFirst, source->queueLast, buffer, &ALbuffer_struct::queueNext,
                      &ALbuffer_struct::queuePrevious);
        ++source->buffersQueued;
    }
    if (source->current == nullptr) source->current = source->queueFirst;
}

void alSourceUnqueueBuffers(uint32_t id, int32_t n, uint32_t* ids) {
    ALContextLock lock;
    if (lock.context() == nullptr) return;
    ALsource_struct* source = AL_FindSource(lock.context(), id);
    if (source == nullptr || n <= 0) return;
    // Buffers leave oldest first and only once processed. With 3 queued and 2 processed, n = 2
    // leaves 1 and 0, while n = 3 is refused. The bound on buffersQueued keeps queueFirst from
    // being null in the loop.
    if (ids == nullptr || n > source->buffersProcessed || n > source->buffersQueued) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        ALbuffer_struct* buffer = source->queueFirst;
        UnlinkFromQueue(source, buffer);
        ids[i] = buffer->id;
        --source->buffersQueued;
        --source->buffersProcessed;
        // Left in place, the pointer would make alDeleteBuffers go on refusing the buffer. The
        // next alSourceQueueBuffers sets a null current to the queue's head.
        if (source->current == buffer) source->current = nullptr;
    }
}

void alSourceSetBus(uint32_t id, AudioBus* bus) {
    ALContextLock lock;
    if (lock.context() == nullptr) return;
    if (ALsource_struct* source = AL_FindSource(lock.context(), id)) source->bus = bus;
}

void alSourceSetListenerMask(uint32_t id, int32_t mask) {
    ALContextLock lock;
    if (lock.context() == nullptr) return;
    if (ALsource_struct* source = AL_FindSource(lock.context(), id)) source->listenerMask = mask;
}

void alSourceSetLoopPoint(uint32_t id, int32_t param, double seconds) {
    ALContextLock lock;
    if (lock.context() == nullptr) return;
    ALsource_struct* source = AL_FindSource(lock.context(), id);
    if (source == nullptr) return;
    if (param != AL_LOOP_START_SECONDS && param != AL_LOOP_END_SECONDS) {
        AL_SetError(AL_INVALID_ENUM);
        return;
    }
    // NaN passes both range tests in LoopFrames and would reach its cast.
    if (std::isnan(seconds)) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    // Loop points belong to the buffer, not the source: they are shared by the sources that use
    // it, and alBufferData resets them.
    ALbuffer_struct* buffer = source->current;
    if (buffer == nullptr) return;
    const uint32_t frames = LoopFrames(seconds, buffer->frequency);
    const uint32_t length = buffer->length;
    if (param == AL_LOOP_START_SECONDS) {
        const uint32_t end = buffer->loopEnd != 0 ? buffer->loopEnd : length;
        // The start stays below the end, and an end under 2 gives 0 instead of wrapping. With an
        // end of 1000, a start of 5000, or a negative one read as UINT32_MAX, becomes 999.
        const uint32_t upper = end >= 2 ? end - 1 : 0;
        buffer->loopStart = frames < upper ? frames : upper;
    } else {
        const uint32_t wanted = frames == 0 ? length : frames;
        const uint32_t start = buffer->loopStart;
        // Keeps at least one frame after the start. With length 1000 and start 400, an end of 300
        // becomes 401, while 0 and 5000 both become 1000.
        const uint32_t lowest = start < length ? start + 1 : length;
        const uint32_t end = wanted > lowest ? wanted : lowest;
        buffer->loopEnd = end < length ? end : length;
    }
}
