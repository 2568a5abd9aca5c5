// Keyframe stores (object kind 14) and keyframes (object kind 15).
//
// A keyframe has a position on the sequence's time line and a length (both in frames), a stretch
// flag (it then lasts until the next keyframe), a disabled flag and a channel map from channel number
// to the key of that channel. A store holds keyframes of one key type in strictly ascending order of
// position (AddKeyframe refuses a second keyframe at the same position). Stores keep their keyframes
// alive and keyframes their keys. Every store has the own member "keyframes", an accessor reading
// and replacing its keyframes as an array.
#pragma once

#include "base/containers/hash.h"
#include "sequence/tracks/track_keys.h"

#include <cstdint>

using KeyChannelMap = CHashInt<CTrackKeyBase*>;

// A new empty channel map (capacity 1); std::bad_alloc, nothing kept, when its block is refused.
KeyChannelMap* KeyChannelMap_New();

class Keyframe : public CSequenceBaseClass {
  public:
    // An empty keyframe of the key type: position and length 0, neither flag, an empty map.
    explicit Keyframe(int32_t type);
    ~Keyframe() override;

    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    // Raises the change stamp to the newest change among the keys (and, through real and colour keys,
    // among the curves they name or carry).
    void RebuildCache() override;

    // The key of the first live entry of the channel map, in map order; null when there is none.
    CTrackKeyBase* FirstKey() const;
    // Takes the map in place of its own (applying the write barrier to every key).
    void TakeChannels(KeyChannelMap* map);

    int32_t keyType;
    float position = 0;
    float length = 0;
    uint8_t stretch = 0;
    uint8_t disabled = 0;
    KeyChannelMap* channels = nullptr;
};

class CKeyFrameStore : public CSequenceBaseClass {
  public:
    // An empty store of the key type, with its "keyframes" member.
    explicit CKeyFrameStore(int32_t type);
    ~CKeyFrameStore() override;

    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    void RebuildCache() override;

    // Inserts a new keyframe in order and answers true; false, taking nothing, when a keyframe sits at
    // exactly that position or the key list cannot grow (the caller keeps the map).
    bool AddKeyframe(float keyPosition, float keyLength, bool keyStretch, KeyChannelMap* map);
    int32_t GetKeyCount() const { return count; }
    // How long keyframe i lasts: its length; stretched, up to one frame before the next keyframe (the
    // last: before the sequence length); 0 for an index outside the store.
    float GetKeyDuration(int32_t index, float sequenceLength) const;
    // The first and last keyframe touched between positions a and b, in the direction of travel (see
    // the source for the closedness rules); false when none.
    bool FindKeyRange(float a, float b, float direction, bool inclusive, float endPosition, int32_t* first,
                      int32_t* last) const;
    // The keyframes crossed when the head moved from one position to another under a loop mode (0
    // once, 1 loop, 2 ping-pong): up to two legs, their bounds in first[0..1] and last[0..1] (-1 when
    // unused); true when any leg found keyframes.
    bool FindKeysInRange(int32_t mode, float stepParameter, float sequenceLength, float from, float to,
                         float direction, int32_t first[2], int32_t last[2], bool inclusive,
                         bool wrapped) const;
    // Replaces the keyframes by those of the array (capacity grown to a power of two), in array order;
    // marks the store changed. False, with the keyframes unchanged, when the key list cannot grow.
    bool SetKeyframes(Keyframe* const* keyframes, int32_t keyCount);

    int32_t keyType;
    Keyframe** keys = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

  private:
    // Grows the key list to capacity grown; false, with the list unchanged, when it cannot.
    bool Reserve(int32_t grown);
};

// The keyframes of a store as a new array result; with an index (argc > 0), that keyframe, or the
// error "trying to access index %d from an array with %d elements".
void KeyframeStore_GetKeyframes(CKeyFrameStore* store, RValue* result, int32_t argc, const RValue* args);
// Replaces the store's keyframes by an array value: a value without an array (or without element
// storage) changes nothing; an element that is not a keyframe raises "Invalid value found in keyframe
// array passed to keyframes property" and changes nothing.
void KeyframeStore_ReplaceKeyframes(CKeyFrameStore* store, const RValue* value);
