// The context, the current-context pointer and the error slots. The mixing thread reads the current
// context while the main thread changes it, so it is an atomic. Each thread has an error slot of its
// own: the main thread, the mixer, the streaming threads and a group's load thread all call the layer,
// and each must read back its own refusals, not another thread's.
#include "audio/audio_bus_manager.h"
#include "audio/device/al.h"
#include "audio/device/al_records.h"

#include <atomic>

std::atomic<int64_t> g_AudioTickTime{0};

namespace {
thread_local int32_t t_error = AL_NO_ERROR;
std::atomic<ALCcontext_struct*> s_current{nullptr};
} // namespace

void AL_SetError(int32_t error) {
    t_error = error;
}

int32_t alGetError() {
    const int32_t error = t_error;
    t_error = AL_NO_ERROR;
    return error;
}

bool AL_ContainsId(const uint32_t* ids, int32_t n, uint32_t id) {
    for (int32_t i = 0; i < n; ++i)
        if (ids[i] == id) return true;
    return false;
}

ALsource_struct* AL_FindSource(ALCcontext_struct* context, uint32_t id) {
    if (id == 0) return nullptr;
    for (ALsource_struct* source = context->firstSource; source != nullptr; source = source->next)
        if (source->id == id) return source;
    return nullptr;
}

ALbuffer_struct* AL_FindBuffer(ALCcontext_struct* context, uint32_t id) {
    if (id == 0) return nullptr;
    for (ALbuffer_struct* buffer = context->firstBuffer; buffer != nullptr; buffer = buffer->next)
        if (buffer->id == id) return buffer;
    return nullptr;
}

ALbuffer_struct* AL_NextQueued(const ALsource_struct* source, const ALbuffer_struct* current) {
    return current != nullptr && current->queuedOn == source ? current->queueNext : nullptr;
}

ALContextLock::ALContextLock() : m_context(s_current.load()) {
    if (m_context != nullptr) m_context->lock.Lock();
}

ALContextLock::~ALContextLock() {
    if (m_context != nullptr) m_context->lock.Unlock();
}

ALCcontext_struct* alcCreateContext(ALCdevice_struct* device) {
    auto* context = new ALCcontext_struct();
    context->device = device;
    return context;
}

void alcDestroyContext(ALCcontext_struct* context) {
    if (context == nullptr) return;
    ALCcontext_struct* expected = context;
    s_current.compare_exchange_strong(expected, nullptr);
    // A block being mixed may have read the context before it stopped being current: the mixer reads it
    // only under the mixer mutex, so once that is free no block holds it any more.
    { const AudioBusLock mixed; }
    // Nothing can name the context's records once it is gone.
    for (ALsource_struct* list : {context->firstSource, context->freeSources}) {
        while (list != nullptr) {
            ALsource_struct* following = list->next;
            delete list;
            list = following;
        }
    }
    for (ALbuffer_struct* buffer = context->firstBuffer; buffer != nullptr;) {
        ALbuffer_struct* following = buffer->next;
        AL_FreeBuffer(buffer);
        buffer = following;
    }
    delete context;
}

bool alcMakeContextCurrent(ALCcontext_struct* context) {
    s_current.store(context);
    return true;
}

ALCcontext_struct* alcGetCurrentContext() {
    return s_current.load();
}

void alDistanceModel(int32_t model) {
    ALContextLock lock;
    if (lock.context() == nullptr) return;
    if (model != AL_NONE && (model < AL_INVERSE_DISTANCE || model > AL_EXPONENT_DISTANCE_FADED))
        AL_SetError(AL_INVALID_VALUE);
}
