// CSequenceInstance (object kind 9): one playing copy of a sequence (its sequence index, play head and
// state, the root of its tree of evaluated tracks) and the resources its tracks made: the emitters and
// voices of audio keys and the instances of instance keys, keyed by the key's TrackPath, and the
// particle systems of particle tracks, keyed by track id. Playback fills and reads it.
#pragma once

#include "base/containers/hash.h"
#include "sequence/objects/sequence_object.h"

#include <cstdint>

class CTrackKeyBase;
class TrackEvalNode;

// A chain of sequence objects from a sequence down to one key (a copy of the evaluation stack): it
// names one occurrence of a key inside one instance. Paths in a map are owned copies.
struct TrackPath {
    int32_t count = 0;
    QXObjectBase** objects = nullptr;
};

struct TrackPathKey {
    static uint32_t Hash(const TrackPath* path);
    static bool Equal(const TrackPath* a, const TrackPath* b);
};

// An owned copy of the evaluation stack as it stands (null when memory is refused); TrackPath_Free
// releases it.
[[nodiscard]] TrackPath* TrackPath_Copy();
void TrackPath_Free(TrackPath* path);
// The evaluation stack itself as a path (valid until the stack changes), for lookups.
TrackPath TrackPath_Current();

struct SequenceAudioEntry {
    int32_t voice = -1;
    int32_t direction = 1;
    int32_t emitter = -1;
};

struct SequenceInstanceEntry {
    CTrackKeyBase* key = nullptr;
    int32_t overrideObject = -1;
    int32_t instanceId = -1;
    uint8_t created = 0;
};

template <typename V> using TrackPathMap = CHash<const TrackPath*, V, TrackPathKey>;

class CSequenceInstance : public CSequenceBaseClass {
  public:
    CSequenceInstance();
    ~CSequenceInstance() override;

    // Keeps its sequence (an index of the sequence table), its evaluation tree and the instances its
    // tracks made.
    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    // Stops the voices and frees the emitters of its audio keys.
    void PreFree() override;

    int32_t index = -1;
    TrackEvalNode* activeTracks = nullptr;
    int32_t sequenceIndex = -1;
    float headPosition = 0;
    float prevHeadPosition = 0;
    float headDirection = 1.0f;
    float speedScale = 1.0f;
    float volume = 1.0f;
    uint8_t paused = 0;
    uint8_t finished = 0;
    uint8_t started = 0;
    uint8_t wrappedThisFrame = 0;
    int32_t elementId = -1;
    TrackPathMap<SequenceAudioEntry> audioMap;
    TrackPathMap<SequenceInstanceEntry> instanceMap;
    CHashInt<int32_t> particleMap;                 // track id -> particle system id
    CHashInt<const CTrackKeyBase*> particleKeyMap; // track id -> the key its system was made for
};
