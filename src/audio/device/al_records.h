// The records of the device layer: the context with its listener and its source and buffer lists,
// the source and the buffer. Only the layer and its mixer touch them, under the context lock.
#pragma once

#include "audio/device/al.h"
#include "base/numbers/counters.h"
#include "base/threads/mutex.h"
#include "platform/system/interleave_point.h"

#include <cfloat>
#include <atomic>
#include <cstdint>

struct ALsource_struct;

// The buffer owns its data (alBufferOwnData).
constexpr uint32_t AL_BUFFER_OWNS_DATA = 1;

struct ALbuffer_struct {
    ALbuffer_struct* next = nullptr; // buffer list, in the order of generation
    ALbuffer_struct* previous = nullptr;
    ALbuffer_struct* queueNext = nullptr; // the one source queue that holds it
    ALbuffer_struct* queuePrevious = nullptr;
    ALsource_struct* queuedOn = nullptr; // the source whose queue holds it, or null
    const uint8_t* data = nullptr;       // the caller's bytes unless owned
    uint32_t size = 0;                   // bytes
    int32_t format = 0;
    int32_t frequency = 0;  // Hz
    uint32_t loopStart = 0; // frames
    uint32_t loopEnd = 0;
    uint32_t length = 0;
    uint32_t flags = 0;
    uint32_t id = 0;
    char* label = nullptr; // owned copy
};

struct ALsource_struct {
    ALsource_struct* next = nullptr; // source list (or free list), in the order of generation
    ALsource_struct* previous = nullptr;
    ALbuffer_struct* queueFirst = nullptr;
    ALbuffer_struct* queueLast = nullptr;
    int32_t buffersQueued = 0;
    int32_t buffersProcessed = 0;
    int32_t listenerMask = 1;
    uint32_t id = 0;
    int32_t state = AL_INITIAL;
    bool justStarted = false; // set by alSourcePlay, cleared once the mixer has fresh gains
    bool unpanned = false;
    float previousGains[9] = {}; // what the last mixed block used
    float previousPitchFactor = 0.0f;
    int64_t playStartTime = 0;    // microseconds
    int32_t framesThisUpdate = 0; // frames mixed in a block it started inside
    float pitch = 1.0f;           // never below 0.001
    float appliedGain = 1.0f;     // the gain of the last mixed block
    float gain = 1.0f;
    float coneOuterGain = 0.0f;
    float minGain = 0.0f;
    float maxGain = 1.0f;
    float coneInnerAngle = 360.0f;
    float coneOuterAngle = 360.0f;
    float referenceDistance = 1.0f;
    float maxDistance = FLT_MAX;
    float rolloffFactor = 1.0f;
    float position[3] = {};
    float velocity[3] = {};
    float direction[3] = {};
    bool sourceRelative = false;
    bool looping = false;
    int32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    uint32_t sampleOffset = 0; // frames into the current buffer
    uint32_t fraction = 0;     // 1/16384 frame
    float dopplerFactor = 1.0f;
    ALbuffer_struct* current = nullptr;
    int32_t sourceType = AL_UNDETERMINED;
    float pitchFactor = 0.0f; // doppler factor of the last mixed block
    AudioBus* bus = nullptr;  // null until the mixer gives it the main bus
};

struct ALCcontext_struct {
    float listenerPosition[3] = {0.0f, 0.0f, 0.0f};
    float listenerVelocity[3] = {0.0f, 0.0f, 0.0f};
    float listenerUp[3] = {0.0f, 1.0f, 0.0f};
    float listenerAt[3] = {0.0f, 0.0f, -1.0f};
    float listenerGain = 1.0f;
    float dopplerFactor = 1.0f;
    float dopplerVelocity = 1.0f;
    float speedOfSound = 343.3f;
    Mutex lock{"ALC"};
    ALsource_struct* firstSource = nullptr;
    ALsource_struct* lastSource = nullptr;
    uint32_t nextSourceId = 1;
    ALsource_struct* freeSources = nullptr; // linked through next
    ALbuffer_struct* firstBuffer = nullptr;
    ALbuffer_struct* lastBuffer = nullptr;
    CIdCounter bufferIds{1}; // past INT32_MAX from 1 again, passing over the ids of live buffers
    ALCdevice_struct* device = nullptr;
};

// The time stamp of the current audio tick, microseconds: alSourcePlay gives it to the sources it
// starts. The audio tick sets it (main thread).
extern std::atomic<int64_t> g_AudioTickTime;

// Reached as alSourcePlay begins, before it takes the context lock: other threads' plays may come
// first.
extern InterleavePoint g_SourcePlayPoint;

// Layer-internal helpers; callers hold the context lock.
void AL_SetError(int32_t error);
ALsource_struct* AL_FindSource(ALCcontext_struct* context, uint32_t id);
ALbuffer_struct* AL_FindBuffer(ALCcontext_struct* context, uint32_t id);
// Whether id is among the n ids.
bool AL_ContainsId(const uint32_t* ids, int32_t n, uint32_t id);

// The record lists (sources, buffers, a source's queue) are doubly linked through a pair of link
// members of their records.
template <typename T> void AL_ListAppend(T*& first, T*& last, T* item, T* T::*next, T* T::*previous) {
    item->*next = nullptr;
    item->*previous = last;
    if (last != nullptr)
        last->*next = item;
    else
        first = item;
    last = item;
}

template <typename T> void AL_ListUnlink(T*& first, T*& last, T* item, T* T::*next, T* T::*previous) {
    if (item->*previous != nullptr)
        (item->*previous)->*next = item->*next;
    else
        first = item->*next;
    if (item->*next != nullptr)
        (item->*next)->*previous = item->*previous;
    else
        last = item->*previous;
    item->*next = item->*previous = nullptr;
}

// Frees a buffer record with its label, and its data when it owns it.
void AL_FreeBuffer(ALbuffer_struct* buffer);
// The buffer after current in the source's own queue, or null.
ALbuffer_struct* AL_NextQueued(const ALsource_struct* source, const ALbuffer_struct* current);

// Holds the current context's lock for a scope; context() is null without a current context.
class ALContextLock {
  public:
    ALContextLock();
    ~ALContextLock();
    ALContextLock(const ALContextLock&) = delete;
    ALContextLock& operator=(const ALContextLock&) = delete;
    ALCcontext_struct* context() const { return m_context; }

  private:
    ALCcontext_struct* m_context;
};
