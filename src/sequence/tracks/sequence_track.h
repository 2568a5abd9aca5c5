// Sequence tracks (object kind 10): one class per track type (track_keys.h has the numbers). A track
// has an id from the global track id counter (counting up from 0; past INT32_MAX from 0 again, passing
// over the ids of live tracks), taken when it is constructed, under which it sits in the track table
// (which does not keep it alive); a name whose parameter (sub type) follows it; the curves it owns (also
// entries of the curve table); its list of sub-tracks; its tags (at most one of each kind: link,
// invisible, disable) and, for the types with keys, its keyframe store.
//
// Track lists (a sequence's tracks, a track's sub-tracks) are doubly linked with a first and a last
// track; adding puts the track at the front, so a list built in source order holds the reverse order.
//
// A link tag names another track by id: its keys are those of the track at the end of the chain of
// links. A chain that leads back to a track already on it ends there, as if that link were absent.
#pragma once

#include "base/containers/hash.h"
#include "base/numbers/counters.h"
#include "sequence/tracks/track_keys.h"

#include <cstdint>
#include <vector>

class CAnimCurve;
class CKeyFrameStore;
class CSequenceBaseTrack;

enum TrackTagKind : int32_t { TAG_LINK = 0, TAG_INVISIBLE = 1, TAG_DISABLE = 2 };

class TrackTag {
  public:
    explicit TrackTag(int32_t tagKind) : kind(tagKind) {}
    virtual ~TrackTag() = default;
    int32_t kind;
};

class TagInvisible : public TrackTag {
  public:
    TagInvisible() : TrackTag(TAG_INVISIBLE) {}
};

class TagDisable : public TrackTag {
  public:
    TagDisable() : TrackTag(TAG_DISABLE) {}
};

class TagLink : public TrackTag {
  public:
    explicit TagLink(int32_t linked) : TrackTag(TAG_LINK), trackId(linked) {}
    int32_t trackId;
    CSequenceBaseTrack* track = nullptr; // resolved once
};

// A list of tracks: adding puts a track at the front.
struct TrackList {
    CSequenceBaseTrack* first = nullptr;
    CSequenceBaseTrack* last = nullptr;
    // Puts the track at the front (write barrier from the owner). The track is not on the list yet (one
    // just read from the data file): a listed one would close a loop in the next links.
    void Add(QXObjectBase* owner, CSequenceBaseTrack* track);
    // Empties the list and adds the tracks in turn, each at the front; a track met again stays where it
    // was first put. The memory it needs is asked for first: a refusal (std::bad_alloc) leaves the list
    // as it was.
    void Assign(QXObjectBase* owner, const std::vector<CSequenceBaseTrack*>& tracks);
};

class CSequenceBaseTrack : public CSequenceBaseClass {
  public:
    // Takes the next track id and enters the track table.
    CSequenceBaseTrack();
    ~CSequenceBaseTrack() override;

    // Keeps alive its owned curves, parent, sub-tracks, following siblings and own store, and when
    // linked the linked track and the store at the end of the links.
    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;
    // Owned curves leave the curve table and the track the track table.
    void PreFree() override;

    // Installs the class name, prototype and properties of the track's class (by its type).
    virtual void InitScriptStruct();
    // The track's own store, null for types without keys.
    virtual CKeyFrameStore* GetKeyframeStore() { return store; }

    bool IsEnabled() const;
    bool IsVisible() const;
    // Stores a tag (replacing one of its kind); creates the tag map on first use. A tag that the map
    // cannot take (memory refused) is deleted, and std::bad_alloc follows.
    void AddTag(TrackTag* tag);
    // The track named by the link tag, or null (resolved in the track table once, then cached).
    CSequenceBaseTrack* GetLinkedTrack();
    // The track at the end of the chain of links (this track without a link). Each track keeps the end
    // it found, so that a chain is walked once however many of its tracks ask.
    CSequenceBaseTrack* GetLinkEnd();
    CKeyFrameStore* GetKeyframeStoreLinked();
    // The key count of the linked store, 0 without a store.
    int32_t GetKeyframeCount();
    // The first owned curve whose curve index is the index, or null.
    CAnimCurve* FindOwnedCurve(int32_t curveIndex) const;
    // Lists the curve as the track's own; false (not listed) when the list cannot grow.
    [[nodiscard]] bool AddOwnedCurve(CAnimCurve* curve);
    // Sets the sub type from the name (compared without regard to case; 0 for none).
    void SetParameterFromName();

    int32_t id = 0;
    int32_t type = 0;
    char* name = nullptr;
    int32_t subType = 0;
    int32_t traits = 0;
    uint8_t parameterFlag = 0;
    int32_t ownedCurveCount = 0;
    int32_t ownedCurveCapacity = 0;
    CAnimCurve** ownedCurves = nullptr;
    CSequenceBaseTrack* parent = nullptr;
    TrackList subTracks;
    CHashInt<TrackTag*>* tags = nullptr;
    CSequenceBaseTrack* next = nullptr;
    CSequenceBaseTrack* previous = nullptr;
    CKeyFrameStore* store = nullptr;

  private:
    // The end kept by GetLinkEnd; null when none is known.
    CSequenceBaseTrack* m_linkEnd = nullptr;
    // The chain closes a loop: its links are all resolved, and the end kept changes only when a
    // resolved link is replaced.
    bool m_linkEndLoops = false;
    uint32_t m_linkEndGeneration = 0;

    // The end kept, unless a link beyond it has resolved since (a track of its id made later) or a
    // resolved link was replaced.
    CSequenceBaseTrack* KeptLinkEnd();
    // Keeps the end for this track and for the tracks after it on its chain, up to stop.
    void KeepLinkEnd(CSequenceBaseTrack* stop, CSequenceBaseTrack* end, bool loops);
    // The end of a chain that closes a loop, found in one pass; kept for every track of it.
    CSequenceBaseTrack* LoopLinkEnd(int64_t loopLength);
};

// Real and colour tracks: the interpolation (0 step, else linear) and the per-channel point cache
// that parameter evaluation fills (sequence_parameters.h; parameter_track.cpp).
class CSequenceParameterTrack : public CSequenceBaseTrack {
  public:
    ~CSequenceParameterTrack() override;
    // Empties the sample cache.
    void ClearSampleCache();

    // Real tracks: the channel's value at the time; colour tracks: the colour word of the four
    // channels (each value x 255 clamped to 0..255, then truncated). False when the track is disabled,
    // has no store or no keys, or (colour) a channel has no point.
    bool EvaluateAt(int32_t channel, float time, float sequenceLength, float* real, uint32_t* colour);
    // Builds the channel's points again from the keys (plain and curve keys alike).
    void EvaluateCurve(int32_t channel, float sequenceLength);
    // The cached value of a channel at the time, rebuilding the cache first when the store changed;
    // false when the channel has no points.
    bool LookupPoint(int32_t channel, float time, float sequenceLength, float* out);

    int32_t interpolation = 0;
    int32_t cacheChannelCount = 0;
    int32_t* cacheSampleCounts = nullptr; // -1: never built
    int32_t* cacheCapacities = nullptr;
    float** cacheSamples = nullptr; // (time, value) pairs per channel
    int32_t cacheStoreStamp = 0;    // the store's change stamp the cache was built from
    int32_t cacheCheckedAt = 0;     // the change counter when the store was last compared
};

class CSequenceClipMaskTrack : public CSequenceBaseTrack {
  public:
    // Also keeps its mask and subject tracks, linked or not.
    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;

    CSequenceBaseTrack* maskTrack = nullptr;
    CSequenceBaseTrack* subjectTrack = nullptr;
};

// A new track of the type with its store (types with keys) and script struct; null for a type without
// a class (12, 15, 16 and numbers outside the table).
CSequenceBaseTrack* Track_New(int32_t type);
// The track of an id in the track table, or null.
CSequenceBaseTrack* Track_Find(int32_t id);
// The track table itself (id -> track), for walks that change nothing.
CHashInt<CSequenceBaseTrack*>& Track_Table();
// The track a built-in's argument names: a struct of a track, or a track id.
CSequenceBaseTrack* SequenceTrack_FromValue(const struct RValue* value);
// The counter of track ids: from 0 and, past INT32_MAX, from 0 again, passing over the ids of the
// track table (tests set it).
CIdCounter& Track_Ids();
// Whether from is the target or reaches it through sub-tracks and clip-mask parts.
bool Track_Reaches(const CSequenceBaseTrack* from, const CSequenceBaseTrack* target);
