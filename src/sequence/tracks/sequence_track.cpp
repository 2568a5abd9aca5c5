/*
 * Creates tracks, keeps them findable by id, strings them into lists and tells the garbage
 * collector what they hold. Track_New picks the class for a type; the constructor takes an id and
 * enters the track table, PreFree leaves it, and the destructor frees the plain memory. A link tag
 * holds only an id, resolved through that table when first needed, and GetLinkEnd follows such
 * links to the track whose store supplies the keys. Tracks passed on that walk remember the end,
 * and AddTag raises a shared generation number to make remembered ends stale at once.
 */
#include "sequence/tracks/sequence_track.h"

#include "base/memory/memory_manager.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/gc/gc.h"
#include "runtime/values/rvalue.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence_properties.h"

#include <algorithm>
#include <memory>
#include <new>
#include <strings.h>
#include <unordered_set>
#include <vector>

namespace {

CHashInt<CSequenceBaseTrack*> g_trackTable;
CIdCounter g_trackIds(0);
// Raised when a resolved link is replaced: every link end kept before is forgotten.
uint32_t g_linkGeneration = 0;

CHashInt<CSequenceBaseTrack*>& TrackTable() {
    // A table refused its block refuses every insert, which the callers answer, and is tried again.
    if (g_trackTable.Capacity() == 0) (void)g_trackTable.Init(64);
    return g_trackTable;
}

struct ParameterName {
    const char* name;
    int32_t subType;
};

// Several spellings may share a number: image_angle gives 8 like rotation, image_blend 10 like
// blend_multiply. The numbers are those of SequenceParameter, except 12 and 13 (mask and subject),
// which that enum does not list.
constexpr ParameterName kParameterNames[] = {
    {"position", 14},
    {"scale", 15},
    {"gain", 5},
    {"pitch", 6},
    {"falloff", 7},
    {"rotation", 8},
    {"blend_add", 9},
    {"blend_multiply", 10},
    {"mask", 12},
    {"subject", 13},
    {"origin", 16},
    {"image_speed", 17},
    {"image_index", 18},
    {"image_angle", 8},
    {"image_blend", 10},
    {"frameSize", 20},
    {"frame_size", 20},
    {"characterSpacing", 21},
    {"character_spacing", 21},
    {"lineSpacing", 22},
    {"line_spacing", 22},
    {"paragraphSpacing", 23},
    {"paragraph_spacing", 23},
};

// The map stores bare pointers, so AddTag registers this to delete the tag itself. The virtual
// destructor of TrackTag makes it right for each tag class.
void DeleteTag(int32_t*, CHashInt<TrackTag*>::Element* element) {
    delete element->value;
}

} // namespace

// Adding A, B, C in turn gives C, B, A, with last still A. Both links of the track are
// overwritten, so old values in them do no harm. Two references are new, owner to track and track
// to the former first, hence two barriers.
void TrackList::Add(QXObjectBase* owner, CSequenceBaseTrack* track) {
    if (first == nullptr) {
        first = last = track;
        track->next = nullptr;
    } else {
        track->next = first;
        first->previous = track;
        first = track;
        GC_WriteBarrier(track, track->next);
    }
    track->previous = nullptr;
    GC_WriteBarrier(owner, track);
}

// Duplicates must go before Add sees them. With [A, B, A] the list would be B, A after two steps,
// and adding A again would set A's next to B while B's next is A, a loop no walk leaves. Only A
// and B are kept, giving B, A.
void TrackList::Assign(QXObjectBase* owner, const std::vector<CSequenceBaseTrack*>& tracks) {
    std::vector<CSequenceBaseTrack*> kept;
    kept.reserve(tracks.size());
    std::unordered_set<const CSequenceBaseTrack*> met;
    met.reserve(tracks.size());
    for (CSequenceBaseTrack* track : tracks)
        if (met.insert(track).second) kept.push_back(track);
    *this = TrackList{};
    for (CSequenceBaseTrack* track : kept)
        Add(owner, track);
}

CSequenceBaseTrack::CSequenceBaseTrack() {
    objectKind = OBJECT_KIND_SEQUENCE_TRACK;
    // The callback makes the counter pass over ids still in the table, which matters once it has
    // wrapped round to 0.
    id = g_trackIds.Take([](int32_t taken) { return TrackTable().Find(taken) != nullptr; });
    // A track that the table cannot list (memory refused) could not be found by its id: none is made.
    if (!TrackTable().Insert(id, this)) throw std::bad_alloc();
}

// Only the array of curve pointers is freed. The curves are collected objects themselves: Mark
// keeps them alive and PreFree takes them out of their table.
CSequenceBaseTrack::~CSequenceBaseTrack() {
    MemoryManager_Free(name);
    MemoryManager_Free(ownedCurves);
    if (tags != nullptr) tags->ForEach([](CHashInt<TrackTag*>::Element& entry) { delete entry.value; });
    delete tags;
}

bool CSequenceBaseTrack::Mark(uint32_t* bitmap, uint32_t bitCount) {
    if (!QXObjectBase::Mark(bitmap, bitCount)) return false;
    for (int32_t i = 0; i < ownedCurveCount; ++i)
        if (ownedCurves[i] != nullptr) GC_QueueForMark(ownedCurves[i], false);
    if (parent != nullptr) GC_QueueForMark(parent, false);
    for (CSequenceBaseTrack* sub = subTracks.first; sub != nullptr; sub = sub->next)
        GC_QueueForMark(sub, false);
    // Only the tracks after this one are queued here; earlier siblings are reached through the
    // parent or whoever owns the list.
    for (CSequenceBaseTrack* sibling = next; sibling != nullptr; sibling = sibling->next)
        GC_QueueForMark(sibling, false);
    // A linked track reads the store at the end of its links, yet keeps its own (and uses it again
    // when the link goes): both stay alive.
    CSequenceBaseTrack* linked = GetLinkedTrack();
    if (CKeyFrameStore* keys = GetKeyframeStore()) GC_QueueForMark(keys, false);
    if (linked != nullptr) {
        if (CKeyFrameStore* keys = GetKeyframeStoreLinked()) GC_QueueForMark(keys, false);
        // Just the next track of the chain is queued, since its own Mark goes on to the one after
        // it.
        GC_QueueForMark(linked, false);
    }
    return true;
}

void CSequenceBaseTrack::PreFree() {
    for (int32_t i = 0; i < ownedCurveCount; ++i)
        if (ownedCurves[i] != nullptr) AnimCurve_Remove(ownedCurves[i]);
    // The entry is removed only if it is this track, so that another track listed under the same
    // id would stay findable.
    const auto* entry = TrackTable().Find(id);
    if (entry != nullptr && entry->value == this) TrackTable().Remove(id);
    QXObjectBase::PreFree();
}

void CSequenceBaseTrack::InitScriptStruct() {
    SequenceTrack_InitProperties(this);
}

// Tags act by being present and carry no on or off value. A track without a tag map is therefore
// both enabled and visible.
bool CSequenceBaseTrack::IsEnabled() const {
    return tags == nullptr || tags->Find(TAG_DISABLE) == nullptr;
}

bool CSequenceBaseTrack::IsVisible() const {
    return tags == nullptr || tags->Find(TAG_INVISIBLE) == nullptr;
}

// Takes ownership of the tag, which must come from new: the unique_ptr deletes it if anything
// below throws, and gives it up once the map holds it.
void CSequenceBaseTrack::AddTag(TrackTag* tag) {
    std::unique_ptr<TrackTag> owned(tag); // until the map holds it
    if (tags == nullptr) {
        tags = new CHashInt<TrackTag*>();
        tags->SetDeleteCallback(DeleteTag);
    }
    // Tested apart from the creation above, so that a map whose Init was refused earlier is tried
    // again.
    if (tags->Capacity() == 0 && !tags->Init(8)) throw std::bad_alloc();
    // This must precede the insert, which replaces the old link tag that is read here. Example: in
    // A to B to C, A keeps C; giving B another link raises the generation, and A's kept end no
    // longer counts.
    if (tag->kind == TAG_LINK) {
        // Only a track whose link had resolved can be on another track's chain.
        const auto* replaced = tags->Find(TAG_LINK);
        if (replaced != nullptr && static_cast<const TagLink*>(replaced->value)->track != nullptr)
            ++g_linkGeneration;
        m_linkEnd = nullptr;
    }
    if (!tags->Insert(tag->kind, tag)) throw std::bad_alloc();
    owned.release();
}

// A failed lookup is not remembered: a link to an id without a track is tried again at each call
// and works once that track exists. A resolved pointer is not looked up again; it stays valid
// because Mark queues the linked track.
CSequenceBaseTrack* CSequenceBaseTrack::GetLinkedTrack() {
    if (tags == nullptr) return nullptr;
    auto* entry = tags->Find(TAG_LINK);
    if (entry == nullptr) return nullptr;
    auto* link = static_cast<TagLink*>(entry->value);
    if (link->track == nullptr) link->track = Track_Find(link->trackId);
    return link->track;
}

// The generation catches replaced links, the second test catches chains that grew. If A keeps B
// and B then gets its first link, the generation stays the same, but B now has a linked track and
// the end is dropped. The end of a loop has a link by nature, so the flag exempts it from that
// test.
CSequenceBaseTrack* CSequenceBaseTrack::KeptLinkEnd() {
    if (m_linkEnd == nullptr) return nullptr;
    if (m_linkEndGeneration == g_linkGeneration && (m_linkEndLoops || m_linkEnd->GetLinkedTrack() == nullptr))
        return m_linkEnd;
    m_linkEnd = nullptr;
    return nullptr;
}

// The track stop itself is left out and must lie on the chain, or the walk would run into null.
// For A to B to C with stop C, A and B keep C; C has no link and answers for itself.
void CSequenceBaseTrack::KeepLinkEnd(CSequenceBaseTrack* stop, CSequenceBaseTrack* end, bool loops) {
    for (CSequenceBaseTrack* track = this; track != stop; track = track->GetLinkedTrack()) {
        track->m_linkEnd = end;
        track->m_linkEndLoops = loops;
        track->m_linkEndGeneration = g_linkGeneration;
    }
}

// Example: A to B to C to D and back to B, length 3. The walker ahead starts at D; one step later
// both stand on B, the loop's first track, and last becomes D. A keeps D, then B keeps D, C keeps
// B and D keeps C.
CSequenceBaseTrack* CSequenceBaseTrack::LoopLinkEnd(int64_t loopLength) {
    // The loop's first track: where a walker loopLength tracks ahead meets one from this track.
    CSequenceBaseTrack* start = this;
    CSequenceBaseTrack* ahead = this;
    for (int64_t i = 0; i < loopLength; ++i)
        ahead = ahead->GetLinkedTrack();
    while (start != ahead) {
        start = start->GetLinkedTrack();
        ahead = ahead->GetLinkedTrack();
    }
    // Its last track ends the chains that come in from outside; on the loop, a chain ends at the track
    // before the one it starts from.
    CSequenceBaseTrack* last = start;
    for (int64_t i = 1; i < loopLength; ++i)
        last = last->GetLinkedTrack();
    // Does nothing when this track is on the loop itself, since start is then this track.
    KeepLinkEnd(start, last, true);
    CSequenceBaseTrack* before = last;
    CSequenceBaseTrack* track = start;
    for (int64_t i = 0; i < loopLength; ++i) {
        CSequenceBaseTrack* after = track->GetLinkedTrack();
        track->m_linkEnd = before;
        track->m_linkEndLoops = true;
        track->m_linkEndGeneration = g_linkGeneration;
        before = track;
        track = after;
    }
    // One of the two passes above has set it, whether this track leads into the loop or is on it.
    return m_linkEnd;
}

// A track without a resolved link is its own end, whatever it kept before. A track linked to
// itself skips the walk, as walker equals mark at once, and is handled as a loop of one step.
CSequenceBaseTrack* CSequenceBaseTrack::GetLinkEnd() {
    CSequenceBaseTrack* walker = GetLinkedTrack();
    if (walker == nullptr) return this;
    if (CSequenceBaseTrack* kept = KeptLinkEnd()) return kept;
    // The chain is walked until an end, a track that kept its own, or a loop: the mark waits at the
    // track met after 1, 2, 4, ... steps, and meeting it again shows a loop of that many steps.
    CSequenceBaseTrack* mark = this;
    int64_t power = 1, steps = 1;
    while (walker != mark) {
        // An end known further along is also the end from here, loop flag included, so the rest of
        // the chain is not walked.
        if (CSequenceBaseTrack* kept = walker->KeptLinkEnd()) {
            KeepLinkEnd(walker, kept, walker->m_linkEndLoops);
            return kept;
        }
        CSequenceBaseTrack* after = walker->GetLinkedTrack();
        if (after == nullptr) {
            KeepLinkEnd(walker, walker, false);
            return walker;
        }
        // For A to B to C to D and back to B, the mark moves to B after 1 step and to D after 2
        // more. The walker then passes B and C and meets D with steps at 3, the loop's length.
        if (steps == power) {
            mark = walker;
            power *= 2;
            steps = 0;
        }
        walker = after;
        ++steps;
    }
    return LoopLinkEnd(steps);
}

CKeyFrameStore* CSequenceBaseTrack::GetKeyframeStoreLinked() {
    return GetLinkEnd()->GetKeyframeStore();
}

int32_t CSequenceBaseTrack::GetKeyframeCount() {
    const CKeyFrameStore* keys = GetKeyframeStoreLinked();
    return keys != nullptr ? keys->GetKeyCount() : 0;
}

CAnimCurve* CSequenceBaseTrack::FindOwnedCurve(int32_t curveIndex) const {
    for (int32_t i = 0; i < ownedCurveCount; ++i)
        if (ownedCurves[i] != nullptr && ownedCurves[i]->index == curveIndex) return ownedCurves[i];
    return nullptr;
}

// The capacity doubles (1, 2, 4, 8) and is raised only after the memory was granted, so a refusal
// leaves list and counts as they were.
bool CSequenceBaseTrack::AddOwnedCurve(CAnimCurve* curve) {
    if (ownedCurveCount == ownedCurveCapacity) {
        const int32_t grown = ownedCurveCapacity == 0 ? 1 : ownedCurveCapacity * 2;
        if (MemoryManager_ReallocInPlace(reinterpret_cast<void**>(&ownedCurves),
                                         sizeof(CAnimCurve*) * static_cast<size_t>(grown), __FILE__,
                                         __LINE__) == nullptr)
            return false;
        ownedCurveCapacity = grown;
    }
    ownedCurves[ownedCurveCount++] = curve;
    GC_WriteBarrier(this, curve);
    return true;
}

// The sub type is not updated by itself, so this has to run after the name is set. It is cleared
// first so that an unknown name does not keep the previous number; "Image_Angle" gives 8.
void CSequenceBaseTrack::SetParameterFromName() {
    subType = 0;
    if (name == nullptr) return;
    for (const ParameterName& entry : kParameterNames)
        if (strcasecmp(name, entry.name) == 0) {
            subType = entry.subType;
            return;
        }
}

CSequenceParameterTrack::~CSequenceParameterTrack() {
    ClearSampleCache();
}

// The channel count bounds the loop, so it is zeroed only after the buffers are freed. With
// pointers and count reset, a second call, such as the destructor's, finds no channels to free.
void CSequenceParameterTrack::ClearSampleCache() {
    for (int32_t i = 0; i < cacheChannelCount; ++i)
        MemoryManager_Free(cacheSamples[i]);
    MemoryManager_Free(cacheSamples);
    MemoryManager_Free(cacheSampleCounts);
    MemoryManager_Free(cacheCapacities);
    cacheSamples = nullptr;
    cacheSampleCounts = cacheCapacities = nullptr;
    cacheChannelCount = 0;
}

// Mask and subject hang on pointers of their own, which the base class does not follow; without
// these two calls they could be collected while the clip mask still uses them.
bool CSequenceClipMaskTrack::Mark(uint32_t* bitmap, uint32_t bitCount) {
    if (!CSequenceBaseTrack::Mark(bitmap, bitCount)) return false;
    // Kept while linked too: the walks over a clip mask's parts read them whatever its links.
    if (maskTrack != nullptr) GC_QueueForMark(maskTrack, false);
    if (subjectTrack != nullptr) GC_QueueForMark(subjectTrack, false);
    return true;
}

CSequenceBaseTrack* Track_New(int32_t type) {
    CSequenceBaseTrack* track = nullptr;
    switch (type) {
    case TRACK_REAL:
    case TRACK_COLOUR:
        track = new CSequenceParameterTrack();
        break;
    case TRACK_CLIPMASK:
        track = new CSequenceClipMaskTrack();
        break;
    case TRACK_CLIPMASK_MASK:
    case TRACK_CLIPMASK_SUBJECT:
    case TRACK_GROUP:
        track = new CSequenceBaseTrack();
        break;
    default:
        // Message events and moments are key types too, but their stores belong to the sequence
        // itself, so no track is made for them.
        if (type == KEY_MESSAGE_EVENT || type == KEY_MOMENT || !Sequence_IsKeyType(type)) return nullptr;
        track = new CSequenceBaseTrack();
        break;
    }
    // The type must be set before InitScriptStruct, which chooses the properties by it.
    track->type = type;
    if (Sequence_IsKeyType(type)) {
        track->store = new CKeyFrameStore(type);
        GC_WriteBarrier(track, track->store);
    }
    track->InitScriptStruct();
    return track;
}

CSequenceBaseTrack* Track_Find(int32_t id) {
    const auto* entry = TrackTable().Find(id);
    return entry != nullptr ? entry->value : nullptr;
}

// Unlike TrackTable, this does not set the table up on first use, so it may still have no
// capacity.
CHashInt<CSequenceBaseTrack*>& Track_Table() {
    return g_trackTable;
}

// A struct that is not a track gives null and is not tried as an id; any other value is converted
// to an integer and looked up.
CSequenceBaseTrack* SequenceTrack_FromValue(const RValue* value) {
    if (RValue_GetKind(value) == RVK_OBJECT)
        return static_cast<CSequenceBaseTrack*>(Sequence_ObjectOfKind(value, OBJECT_KIND_SEQUENCE_TRACK));
    return Track_Find(Arg_GetInt32(value, 0));
}

CIdCounter& Track_Ids() {
    return g_trackIds;
}

// Works through an explicit stack, so deep nesting does not use up the call stack, and the seen
// set ends the search even on a cycle. Links are not followed. Absent clip-mask parts are pushed
// as null and dropped when taken off, which also means a null target is never found.
bool Track_Reaches(const CSequenceBaseTrack* from, const CSequenceBaseTrack* target) {
    std::vector<const CSequenceBaseTrack*> pending{from};
    std::unordered_set<const CSequenceBaseTrack*> seen;
    while (!pending.empty()) {
        const CSequenceBaseTrack* track = pending.back();
        pending.pop_back();
        if (track == nullptr || !seen.insert(track).second) continue;
        if (track == target) return true;
        for (const CSequenceBaseTrack* sub = track->subTracks.first; sub != nullptr; sub = sub->next)
            pending.push_back(sub);
        if (track->type == TRACK_CLIPMASK) {
            const auto* clip = static_cast<const CSequenceClipMaskTrack*>(track);
            pending.push_back(clip->maskTrack);
            pending.push_back(clip->subjectTrack);
        }
    }
    return false;
}
