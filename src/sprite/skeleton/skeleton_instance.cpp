/*
 * Keeps skeleton records posed in step with image frames. A record builds its kit objects from the
 * sprite's skeleton data, and Update turns the difference between two frames into animation time,
 * applies the animation and recomputes the world transform and bounds. Kit events raised on the
 * way go through OnKitEvent to the current instance's scripts, which may release the record or
 * free its data. For that reason a use count delays deletion, a linked list of live records lets
 * Skeleton_ForgetData reach them, and Usable is tested again after each step that can run a
 * script.
 */
#include "sprite/skeleton/skeleton_instance.h"

#include "base/console/console.h"
#include "base/scope/scoped_value.h"
#include "base/time/game_clock.h"
#include "runtime/state/event_data.h"
#include "runtime/state/loaded_game.h"
#include "sprite/skeleton/skeleton_link.h"
#include "sprite/skeleton/skeleton_skin.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

#include <cmath>
#include <new>

// Function pointers into the engine. Any of them may be unset, so the code here tests each one for
// null before calling it.
SkeletonEngineLink g_SkeletonLink;
// The kit's event callback carries no instance, so OnKitEvent reads the target from here. While it
// is null, animation events are dropped.
QXObjectBase* Skeleton_CurrentInstance = nullptr;
// A count, not a flag, so held scopes can nest; poses resume when the last one closes.
int32_t Skeleton_PosesHeld = 0;

namespace {

// Head of the doubly linked list of live records. The constructor adds at the front and the
// destructor unlinks.
CSkeletonInstance* g_FirstRecord = nullptr;

constexpr int32_t kOtherAnimationUpdate = 58;
constexpr int32_t kOtherAnimationEvent = 59;

// A missing callback or a room speed of 0 or less gives 30, so frame counts derived from this rate
// never collapse to 0 because of the room.
double RoomRate() {
    const int32_t speed = g_SkeletonLink.roomSpeed != nullptr ? g_SkeletonLink.roomSpeed() : 0;
    return speed > 0 ? speed : 30;
}

// NaN on either side counts as a change.
bool Differs(float a, float b) {
    return !(a == b);
}

// The text belongs to the skin, so the pointer is good only as long as that skin is. No skeleton
// or no skin gives an empty string, not null.
const char* SkinName(const SkSkeleton* skeleton) {
    return skeleton != nullptr && skeleton->skin != nullptr ? skeleton->skin->name.c_str() : "";
}

} // namespace

// Older layouts ignore the sprite and use the room speed. In the newer layout the sprite's own
// speed counts unless its type is 1; type 1 and a null sprite both use the game clock, which
// matches Skeleton_FrameRateNoSprite.
double Skeleton_FrameRate(const CSprite* sprite) {
    if (!g_LoadedGame.newerLayout) return RoomRate();
    if (sprite != nullptr && sprite->playbackSpeedType != 1) return sprite->playbackSpeed;
    return GameClock_GetFps();
}

double Skeleton_FrameRateNoSprite() {
    return g_LoadedGame.newerLayout ? GameClock_GetFps() : RoomRate();
}

// The inner fmod keeps the sign of v, so n is added and the remainder taken again: for v = -3 and
// n = 10 that is -3, then 7, then 7, while v = 13 goes 3, 13, 3. The negated test also sends a NaN
// n to 0.
double Skeleton_Wrap(double v, double n) {
    if (!(n > 0)) return 0;
    const double wrapped = std::fmod(std::fmod(v, n) + n, n);
    return std::isfinite(wrapped) ? wrapped : 0;
}

// Only the end of the outermost use acts. A pending release comes first because deleting the
// record also frees its kit objects; otherwise a record whose data went away drops those objects
// now and stays alive, empty, for its owner.
SkeletonInstanceUse::~SkeletonInstanceUse() {
    if (held == nullptr || --held->useDepth != 0) return;
    if (held->releasePending) {
        delete held;
    } else if (held->dataGone && held->data != nullptr) {
        held->Free();
        held->data = nullptr;
    }
}

// A sprite that is null or has no data still gives a valid, listed record, but one without a
// skeleton, so Usable answers false.
CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite* sprite) {
    if (sprite != nullptr && sprite->data != nullptr) {
        // The destructor does not run when construction throws: a refused request frees what was made,
        // and the record joins the list of live records only once it is whole.
        try {
            InitFromData(sprite->data);
        } catch (...) {
            Free();
            throw;
        }
    }
    m_nextRecord = g_FirstRecord;
    if (g_FirstRecord != nullptr) g_FirstRecord->m_previousRecord = this;
    g_FirstRecord = this;
}

CSkeletonInstance::~CSkeletonInstance() {
    Free();
    (m_previousRecord != nullptr ? m_previousRecord->m_nextRecord : g_FirstRecord) = m_nextRecord;
    if (m_nextRecord != nullptr) m_nextRecord->m_previousRecord = m_previousRecord;
}

// Must run before the data is freed. Records in use are only marked here, and ~SkeletonInstanceUse
// finishes the job for them.
void Skeleton_ForgetData(const SkSkeletonData* data) {
    if (data == nullptr) return;
    for (CSkeletonInstance* record = g_FirstRecord; record != nullptr; record = record->m_nextRecord) {
        if (record->data != data) continue;
        record->dataGone = true;
        // Disposing the kit objects reads nothing of the data; a pose in progress still holds them.
        if (record->useDepth == 0) {
            // Free empties the record but leaves it in the list, so the loop can still follow its
            // next pointer.
            record->Free();
            record->data = nullptr;
        }
    }
    SkeletonSkin_ForgetData(data);
}

// The caller must treat the record as gone in either case: with no use open it is deleted before
// this returns. Null is accepted.
void CSkeletonInstance::Release(CSkeletonInstance* record) {
    if (record == nullptr) return;
    if (record->useDepth > 0)
        record->releasePending = true;
    else
        delete record;
}

// Overwrites the kit pointers without freeing them, so the record must hold none yet. Each early
// return leaves a partly built record that Free can take apart. The state is made last of the
// three, so a non-null state means that the skeleton and mix table exist too.
void CSkeletonInstance::InitFromData(SkSkeletonData* skeletonData) {
    data = skeletonData;
    skeleton = SkSkeleton_Create(skeletonData);
    if (skeleton == nullptr) return;
    mixes = SkAnimationStateData_Create(skeletonData);
    if (mixes == nullptr) return;
    state = SkAnimationState_Create(mixes);
    if (state == nullptr) return;
    // Listener and back pointer are set before any animation, so OnKitEvent can find the record
    // from the first event on.
    state->listener = OnKitEvent;
    state->rendererObject = this;
    // The null name picks the first animation of the data, looping on track 0.
    if (!skeletonData->animations.empty()) SetAnimation(nullptr, true, nullptr);
    ApplySkin(nullptr);
    bounds = SkBounds_Create();
    // The bounds of the setup pose until the first pose.
    SkSkeleton_SetYDown(true);
    SkSkeleton_UpdateWorldTransform(skeleton);
    SkBounds_Update(bounds, skeleton, true);
}

// Can be called repeatedly, since every pointer and list is cleared once disposed. The data
// pointer is left alone because the record does not own the data; callers that lose the data null
// it themselves.
void CSkeletonInstance::Free() {
    // Goes first, while the skeleton still exists, so that the skin can be taken off it before its
    // use is dropped.
    ReleaseSkin();
    if (state != nullptr) {
        SkAnimationState_Dispose(state);
        SkAnimationStateData_Dispose(mixes);
        state = nullptr;
        mixes = nullptr;
    }
    if (skeleton != nullptr) {
        SkBounds_Dispose(bounds);
        SkSkeleton_Dispose(skeleton);
        bounds = nullptr;
        skeleton = nullptr;
    }
    // Covers a build that stopped between the mix table and the state. After a full build the
    // pointer is already null here, so the table is not disposed twice.
    SkAnimationStateData_Dispose(mixes);
    mixes = nullptr;
    for (SkAtlas* atlas : customAtlases)
        SkeletonSprite_DisposeAtlas(atlas);
    for (SkRegionAttachment* attachment : customAttachments)
        SkAttachment_Dispose(attachment);
    customAtlases.clear();
    customAttachments.clear();
    currentAnimation = nullptr;
}

// Works in two stages: a change in frame, place, scale or angle advances and applies the
// animation, then the root bone briefly takes on the scale and angle for the world transform. The
// record may be deleted as this returns, if a script released it, so a caller that reads it
// afterwards needs its own SkeletonInstanceUse.
bool CSkeletonInstance::Update(float frame, float x, float y, float xscale, float yscale, float angle,
                               QXObjectBase* instance, const CSprite* sprite) {
    if (!Usable()) return false;
    // Answers true so that shape tests go on with the last pose.
    if (Skeleton_PosesHeld > 0) return true;
    // Keeps this record alive through the scripts run below; without it a Release from one of them
    // would delete the object in mid-pose.
    SkeletonInstanceUse use(this);
    // Mirroring on one axis reverses the sense of rotation, and mirroring on both restores it. The
    // flipped value is what gets compared with and stored in lastAngle.
    if ((xscale < 0) != (yscale < 0)) angle = -angle;
    const bool changed = dirty || Differs(frame, lastFrame) || Differs(x, skeleton->x) || Differs(y, skeleton->y) ||
                         Differs(xscale, skeleton->scaleX) || Differs(yscale, skeleton->scaleY) ||
                         Differs(angle, lastAngle);
    // With an instance the work goes on even when nothing changed, because event 58 is performed
    // for every pose and the transform is computed after it.
    if (!changed && instance == nullptr) return true;
    if (changed && state != nullptr) {
        if (sprite == nullptr && instance != nullptr && g_SkeletonLink.spriteIndex != nullptr)
            sprite = Sprite_Get(g_SkeletonLink.spriteIndex(instance));
        const double count = GetTrackFrameCount(sprite, 0);
        if (count > 0) {
            // Both frames are brought into one cycle, so only the position within the animation
            // matters from here on.
            double now = Skeleton_Wrap(frame, count), old = Skeleton_Wrap(lastFrame, count);
            if (dirty || now != old) {
                int32_t direction = 0;
                // A jump of half the cycle or more says nothing about direction, since it may be a
                // wrap, and is recorded as 0.
                if (std::fabs(now - old) < count * 0.5) direction = now > old ? 1 : now < old ? -1 : 0;
                // Unwraps a pass over the end. With 30 frames, moving forward from 28 to 2 makes
                // now 32 and the step 4 frames; moving backward from 2 to 28 makes old 32 and the
                // step -4.
                if (lastDirection > 0 && old > now)
                    now += count;
                else if (lastDirection < 0 && now > old)
                    old += count;
                // Catches a wrap when no direction is known: with 30 frames, 29 to 0 gives a
                // difference of 29, so now becomes 30 and the step is one frame forward, not 29
                // back.
                if (old - now >= count - 1) now += count;
                lastDirection = direction;
                const double duration = currentAnimation != nullptr ? currentAnimation->duration : 0;
                // Converts frames to seconds as a share of the cycle: 4 of 30 frames in a 2 second
                // animation advance the state by about 0.27.
                SkAnimationState_Update(state, static_cast<float>((now - old) / count * duration));
            }
        } else if (dirty) {
            SkAnimationState_Update(state, 1);
        }
        SkAnimationState_Apply(state, skeleton);
        // The animation events' scripts may have let the record or the sprite's data go.
        if (!Usable()) return false;
        // Stored only after the scripts have run and the record has proved usable. These are the
        // values the next call compares against.
        lastFrame = frame;
        skeleton->x = x, skeleton->y = y, skeleton->scaleX = xscale, skeleton->scaleY = yscale;
        lastAngle = angle;
        dirty = 0;
    }
    if (instance != nullptr && g_SkeletonLink.performOtherEvent != nullptr) {
        // Performed after the animation is applied and before the world transform, so whatever the
        // script changes on the bones is part of this pose.
        g_SkeletonLink.performOtherEvent(instance, kOtherAnimationUpdate);
        if (!Usable()) return false;
    }
    if (skeleton->bones.empty()) return true;
    SkBone* root = skeleton->bones[0];
    // The root bone and skeleton scale are altered only for the transform below; these copies undo
    // that.
    const float rotation = root->rotation, rootScaleX = root->scaleX, rootScaleY = root->scaleY;
    const float scaleX = skeleton->scaleX, scaleY = skeleton->scaleY;
    root->rotation += angle;
    SkSkeleton_SetYDown(true);
    // The size of the scale moves to the root bone and only its sign stays on the skeleton: an x
    // scale of -2 with a root scale of 1.5 gives a root scale of 3 and a skeleton scale of -1.
    if (scaleX >= 0)
        root->scaleX *= scaleX, skeleton->scaleX = 1;
    else
        root->scaleX *= -scaleX, skeleton->scaleX = -1;
    if (scaleY >= 0)
        root->scaleY *= scaleY, skeleton->scaleY = 1;
    else
        root->scaleY *= -scaleY, skeleton->scaleY = -1;
    SkSkeleton_UpdateWorldTransform(skeleton);
    if (bounds != nullptr) SkBounds_Update(bounds, skeleton, true);
    // Without this the scale and angle would pile up on the root from pose to pose, and the next
    // change test would compare with 1 or -1 instead of the requested scale.
    root->rotation = rotation, root->scaleX = rootScaleX, root->scaleY = rootScaleY;
    skeleton->scaleX = scaleX, skeleton->scaleY = scaleY;
    return true;
}

bool CSkeletonInstance::SetAnimation(const char* name, bool loop, QXObjectBase* instance) {
    return SetAnimationExt(name, 0, loop, instance);
}

// False does not mean failure: it is also the answer for every track but 0 and for a switch
// without a mix. Only track 0 accepts a null name.
bool CSkeletonInstance::SetAnimationExt(const char* name, int32_t track, bool loop, QXObjectBase* instance) {
    if (data == nullptr || state == nullptr || track < 0 || track >= kSkeletonTrackLimit) return false;
    const SkAnimation* animation = nullptr;
    if (name != nullptr)
        animation = SkSkeletonData_FindAnimation(data, name);
    else if (track == 0 && !data->animations.empty())
        animation = data->animations[0];
    if (animation == nullptr) return false;
    const SkTrackEntry* current = SkAnimationState_GetCurrent(state, track);
    // With no mix time between the two animations, the track is emptied first, so the new one does
    // not blend from the old.
    if (current != nullptr && current->animation != nullptr &&
        SkAnimationStateData_GetMix(mixes, current->animation, animation) == 0) {
        SkAnimationState_SetEmptyAnimation(state, track, 0);
        // Update takes its time step from frame differences, and at image speed 0 there may be
        // none, so the state gets a tiny step here.
        if (instance != nullptr && g_SkeletonLink.imageSpeed != nullptr && g_SkeletonLink.imageSpeed(instance) == 0)
            SkAnimationState_Update(state, 0.001f);
    }
    const SkTrackEntry* entry = SkAnimationState_SetAnimation(state, track, animation, loop);
    if (track != 0) return false;
    currentAnimation = animation;
    if (entry->mixDuration == 0) {
        // A hard switch starts again at frame 0, and the dirty mark forces a pose even if the
        // frame is 0 already. When mixing, lastFrame is kept so that time runs on from the current
        // frame.
        lastFrame = 0;
        dirty = 1;
        return false;
    }
    return true;
}

// Duration in frames: 2 seconds at a rate of 30 give 60. An empty track gives 0, which Update
// takes as having no cycle to wrap in.
float CSkeletonInstance::GetTrackFrameCount(const CSprite* sprite, int32_t track) const {
    const SkTrackEntry* entry = state != nullptr ? SkAnimationState_GetCurrent(state, track) : nullptr;
    if (entry == nullptr || entry->animation == nullptr) return 0;
    return static_cast<float>(Skeleton_FrameRate(sprite) * entry->animation->duration);
}

// Track time keeps growing over loops, so it is wrapped: at rate 30, a time of 2.5 in a 2 second
// animation is frame 75 of 60, hence 15. The rate is cut to a whole number, as in SetFrame, so the
// two agree.
float CSkeletonInstance::GetFrame(int32_t track) const {
    const SkTrackEntry* entry = state != nullptr ? SkAnimationState_GetCurrent(state, track) : nullptr;
    const double rate = std::trunc(Skeleton_FrameRateNoSprite());
    if (entry == nullptr || !(rate > 0)) return 0;
    return static_cast<float>(Skeleton_Wrap(rate * entry->trackTime, rate * entry->animation->duration));
}

// The inverse of GetFrame: frame 75 of a 2 second animation at rate 30 wraps to 15 and sets the
// time to 0.5. A rate below 1 is refused because it would be cut to 0 and then divided by.
void CSkeletonInstance::SetFrame(int32_t track, float frame) {
    SkTrackEntry* entry = state != nullptr ? SkAnimationState_GetCurrent(state, track) : nullptr;
    const double rate = std::trunc(Skeleton_FrameRateNoSprite());
    if (entry == nullptr || !(rate >= 1)) return;
    entry->trackTime = static_cast<float>(Skeleton_Wrap(frame, rate * entry->animation->duration) / rate);
    entry->trackLast = entry->trackTime; // a jump passes no event keys
    dirty = 1;
}

const char* CSkeletonInstance::GetAnimationName(int32_t track) const {
    const SkTrackEntry* entry = state != nullptr ? SkAnimationState_GetCurrent(state, track) : nullptr;
    return entry != nullptr && entry->animation != nullptr ? entry->animation->name.c_str() : "";
}

// A looping animation never counts as finished, and neither does an empty track.
bool CSkeletonInstance::IsAnimationFinished(int32_t track) const {
    const SkTrackEntry* entry = state != nullptr ? SkAnimationState_GetCurrent(state, track) : nullptr;
    return entry != nullptr && !entry->loop && entry->trackTime >= entry->animation->duration;
}

bool CSkeletonInstance::IsLooping(int32_t track) const {
    const SkTrackEntry* entry = state != nullptr ? SkAnimationState_GetCurrent(state, track) : nullptr;
    return entry != nullptr && entry->loop;
}

void CSkeletonInstance::AnimationClear(int32_t track) {
    // The upper bound is the number of tracks the state holds now, not kSkeletonTrackLimit, so a
    // track that was never set is ignored.
    if (state != nullptr && track >= 0 && track < static_cast<int32_t>(state->tracks.size()))
        SkAnimationState_ClearTrack(state, track);
}

// Both names must exist in the data; otherwise the mix table stays as it was.
void CSkeletonInstance::SetMix(const char* from, const char* to, float duration) {
    if (mixes == nullptr) return;
    const SkAnimation* a = SkSkeletonData_FindAnimation(data, from);
    const SkAnimation* b = SkSkeletonData_FindAnimation(data, to);
    if (a != nullptr && b != nullptr) SkAnimationStateData_SetMix(mixes, a, b, duration);
}

// Any skin object is let go first, even if the named skin then turns out not to exist.
void CSkeletonInstance::ApplySkin(const char* name) {
    ReleaseSkin();
    if (skeleton == nullptr) return;
    if (name == nullptr) {
        if (data->defaultSkin == nullptr) return;
        name = data->defaultSkin->name.c_str();
    }
    // Reapplying the worn skin returns early, so attachments set on the slots since then survive;
    // a real change resets the slots.
    if (skeleton->skin != nullptr && skeleton->skin->name == name) return;
    if (SkSkeleton_SetSkinByName(skeleton, name)) SkSkeleton_SetSlotsToSetupPose(skeleton);
}

// True also covers requests that change nothing: a null skin, one made for other data, or the one
// already worn. False means only that the new skin could not be kept.
bool CSkeletonInstance::SetSkin(CSkeletonSkin* skin) {
    // A skin of other skeleton data names slots and attachments this skeleton does not have.
    if (skin == nullptr || skeleton == nullptr || skin->data != data || skin->skin == skeleton->skin) return true;
    // The new skin is kept before the old one is let go: a refusal leaves the old one worn.
    if (!SkeletonSkin_AddUse(skin)) return false;
    ReleaseSkin();
    skinObject = skin;
    SkSkeleton_SetSkin(skeleton, skin->skin);
    SkSkeleton_SetSlotsToSetupPose(skeleton);
    return true;
}

// The skeleton stops pointing at the skin before its use is dropped, so it is never left with a
// skin that nothing keeps.
void CSkeletonInstance::ReleaseSkin() {
    if (skinObject == nullptr) return;
    if (skeleton != nullptr) SkSkeleton_SetSkin(skeleton, nullptr);
    SkeletonSkin_RemoveUse(skinObject);
    skinObject = nullptr;
}

const char* CSkeletonInstance::GetSkinName() const {
    return SkinName(skeleton);
}

// A null name empties the slot. Otherwise the search goes through the worn skin, the other skins
// of the data in order, then the custom attachments, and the first match wins; if nothing matches,
// the slot keeps what it has. customOnly skips straight to the custom ones.
void CSkeletonInstance::SetAttachment(const char* slotName, const char* name, bool customOnly) {
    if (skeleton == nullptr) {
        DebugConsole().Output("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n",
                              name != nullptr ? name : "", slotName != nullptr ? slotName : "");
        return;
    }
    if (skeleton->skin == nullptr) {
        DebugConsole().Output("Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n",
                              name != nullptr ? name : "", slotName != nullptr ? slotName : "");
        return;
    }
    SkSlot* slot = SkSkeleton_FindSlot(skeleton, slotName);
    if (slot == nullptr) return;
    if (name == nullptr) {
        slot->attachment = nullptr;
        return;
    }
    if (!customOnly) {
        const int32_t index = slot->data->index;
        SkAttachment* attachment = SkSkin_GetAttachment(skeleton->skin, index, name);
        for (size_t i = 0; attachment == nullptr && i < data->skins.size(); ++i)
            if (data->skins[i] != skeleton->skin) attachment = SkSkin_GetAttachment(data->skins[i], index, name);
        if (attachment != nullptr) {
            slot->attachment = attachment;
            return;
        }
    }
    const int32_t custom = FindCustomAttachment(name);
    if (custom >= 0) slot->attachment = customAttachments[static_cast<size_t>(custom)];
}

const char* CSkeletonInstance::GetAttachmentName(const char* slotName) const {
    const SkSlot* slot = skeleton != nullptr ? SkSkeleton_FindSlot(skeleton, slotName) : nullptr;
    return slot != nullptr && slot->attachment != nullptr ? slot->attachment->name.c_str() : "";
}

// Skins are searched under the slot's index, but a custom attachment counts whatever slot is
// named, since those are kept by name alone.
bool CSkeletonInstance::AttachmentExists(const char* slotName, const char* name, bool customOnly) const {
    if (name == nullptr) return false;
    if (!customOnly && data != nullptr) {
        const SkSlot* slot = skeleton != nullptr && slotName != nullptr ? SkSkeleton_FindSlot(skeleton, slotName) : nullptr;
        const int32_t index = slot != nullptr ? slot->data->index : -1;
        for (const SkSkin* skin : data->skins)
            if (SkSkin_GetAttachment(skin, index, name) != nullptr) return true;
    }
    return FindCustomAttachment(name) >= 0;
}

void CSkeletonInstance::CopyFrom(const CSkeletonInstance* source) {
    // A source whose sprite's data was freed during its pose (a script of its events deleted the sprite)
    // still holds the data's address: there is nothing left to copy.
    if (source->data == nullptr || source->dataGone) return;
    // Builds straight over the kit pointers, hence the need for a fresh record.
    InitFromData(source->data);
    if (state == nullptr) return;
    const size_t tracks = source->state != nullptr ? source->state->tracks.size() : 0;
    for (size_t i = 0; i < tracks; ++i) {
        const char* name = source->GetAnimationName(0);
        if (*name != '\0' && SkSkeletonData_FindAnimation(data, name) != nullptr) SetAnimationExt(name, 0, true, nullptr);
    }
    if (source->skinObject != nullptr) {
        if (!SetSkin(source->skinObject)) throw std::bad_alloc();
    } else {
        const char* name = "";
        if (source->skeleton != nullptr && source->skeleton->skin != nullptr)
            name = source->skeleton->skin->name.empty() && data->defaultSkin != nullptr ? data->defaultSkin->name.c_str()
                                                                                         : source->skeleton->skin->name.c_str();
        // Converting to SkString makes this compare text, not addresses. Slots are reset only if
        // the skin really changes.
        if (SkinName(skeleton) != SkString(name) && SkSkeleton_SetSkinByName(skeleton, name))
            SkSkeleton_SetSlotsToSetupPose(skeleton);
    }
    // Each record disposes its own custom attachments in Free, so the source's pointers cannot be
    // shared; they are rebuilt from their region, page and placement values. A missing region
    // falls back to size 0 and the full 0 to 1 texture range.
    for (size_t i = 0; i < source->customAttachments.size(); ++i) {
        const SkRegionAttachment* attachment = source->customAttachments[i];
        const SkAtlasRegion* region = attachment->region;
        const SkAtlasPage* page = region != nullptr ? region->page : nullptr;
        const auto* texture = page != nullptr ? static_cast<const SkeletonPageTexture*>(page->rendererObject) : nullptr;
        AddCustomAttachment(attachment->name.c_str(), page != nullptr ? page->name.c_str() : "",
                            texture != nullptr ? texture->textureId : -1, region != nullptr ? region->width : 0,
                            region != nullptr ? region->height : 0, region != nullptr ? region->u : 0,
                            region != nullptr ? region->v : 0, region != nullptr ? region->u2 : 1,
                            region != nullptr ? region->v2 : 1, attachment->x, attachment->y, attachment->scaleX,
                            attachment->scaleY, attachment->rotation, attachment->color, false);
    }
    // Comes after the skin and the custom attachments because SetAttachment refuses to work
    // without a skin and finds custom attachments in this record's own list. An empty source slot
    // passes null, which empties the slot here too.
    if (source->skeleton != nullptr)
        for (const SkSlotData* slotData : data->slots) {
            const SkSlot* from = SkSkeleton_FindSlot(source->skeleton, slotData->name.c_str());
            if (from == nullptr) continue;
            SetAttachment(slotData->name.c_str(), from->attachment != nullptr ? from->attachment->name.c_str() : nullptr,
                          false);
        }
    if (source->mixes != nullptr) {
        mixes->defaultMix = source->mixes->defaultMix;
        // The animation pointers can be reused as they are, since both records are built on the
        // same data.
        for (const SkAnimationStateData::Mix& mix : source->mixes->mixes)
            SkAnimationStateData_SetMix(mixes, mix.from, mix.to, mix.duration);
    }
    showCollision = source->showCollision;
    if (source->skeleton != nullptr) {
        skeleton->x = -source->skeleton->x;
        const SkBone* root = source->skeleton->bones.empty() ? nullptr : source->skeleton->bones[0];
        Update(source->lastFrame, source->skeleton->x, source->skeleton->y, root != nullptr ? root->scaleX : 1,
               root != nullptr ? root->scaleY : 1, source->lastAngle, nullptr, nullptr);
    }
    // The copy starts with no known direction, so its next pose does not take a jump for a wrap on
    // the strength of the pose just made.
    lastDirection = 0;
    dirty = 0;
}

// Called by the kit while Update runs the animation state. Only real animation events with a
// current instance go further; other notices from the kit end here.
void CSkeletonInstance::OnKitEvent(SkAnimationState* state, SkEventType type, int32_t track, const SkEvent* event) {
    // An earlier event's script may have freed the data the event lives in.
    const auto* record = static_cast<const CSkeletonInstance*>(state->rendererObject);
    if (record != nullptr && record->dataGone) return;
    if (type != SkEventType::Event || event == nullptr || event->data == nullptr) return;
    QXObjectBase* instance = Skeleton_CurrentInstance;
    if (instance == nullptr || g_SkeletonLink.newEventMap == nullptr) return;
    // The event's own map, destroyed when the event ends however it ends (unless its script destroyed
    // it); event_data names it meanwhile and then the map of the event around this one, if any (a
    // collision test in an animation event's script poses another skeleton).
    struct EventMap {
        int32_t index;
        uint64_t serial = 0;
        ~EventMap() {
            if (index >= 0 && g_SkeletonLink.destroyMap != nullptr) g_SkeletonLink.destroyMap(index, serial);
        }
    } map{-1};
    // The index stays -1 until this call returns, and the destructor above ignores negative
    // values, so a map that was never made is not destroyed.
    map.index = g_SkeletonLink.newEventMap(event->data->name.c_str(), track, event->intValue,
                                           event->floatValue, event->stringValue.c_str(), &map.serial);
    // Declared after the map and therefore undone before it: event_data is back to its earlier
    // value by the time the map is destroyed.
    const ScopedValue<int32_t> eventData(g_EventDataMap, map.index);
    if (g_SkeletonLink.performOtherEvent != nullptr)
        g_SkeletonLink.performOtherEvent(instance, kOtherAnimationEvent);
}
