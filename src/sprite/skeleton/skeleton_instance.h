// CSkeletonInstance: the skeleton state of one instance of a skeleton sprite (or a temporary one of a
// drawing built-in): its own kit skeleton, animation state with its mix table, bounds, skin object and
// custom attachments. Animation time follows image frames: the frame of a pose is the position on
// track 0 in frames of the skeleton frame rate, and each pose advances the animation state by the
// frame difference. Main thread only.
//
// Animation events reach the instance being drawn or tested (Skeleton_CurrentInstance) as Other event
// 59 with event_data naming a map of the event; every pose for an instance performs Other event 58.
// A script in those events may destroy the instance or change its sprite: Release then defers the
// record's deletion until the pose (and its caller's SkeletonInstanceUse) is over. It may also delete
// or replace the skeleton sprite: every record built on the sprite's data is then let go of it
// (Skeleton_ForgetData); a record in use keeps its kit objects until the use ends but answers false to
// Usable, and its callers stop there.
#pragma once

#include "platform/skeleton/skeleton_animation.h"
#include "platform/skeleton/skeleton_bounds.h"

#include <cstdint>

class CSprite;
class CSkeletonSkin;
class QXObjectBase;
struct CSkeletonSprite;

// Animations are set on tracks 0 to kSkeletonTrackLimit - 1; a higher track is refused (the state keeps
// a slot for every track up to the highest set).
constexpr int32_t kSkeletonTrackLimit = 1024;

struct SkeletonBoundsRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};

struct CSkeletonInstance {
    // --- state and animation (skeleton_instance.cpp) ---

    // Every field clear; built from the sprite's skeleton data when it has some.
    explicit CSkeletonInstance(const CSkeletonSprite* sprite);
    ~CSkeletonInstance();
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    // Deletes the record now, or once the pose or use in progress is over.
    static void Release(CSkeletonInstance* record);
    // Whether the record still has a skeleton on live data and is still wanted: false once it was
    // released or its sprite's data freed (during a pose: a script deleted or replaced the sprite).
    bool Usable() const { return skeleton != nullptr && !releasePending && !dataGone; }

    void InitFromData(SkSkeletonData* skeletonData);
    void Free();
    // Poses the skeleton for a frame at a place, scale and angle (degrees); with an instance, performs
    // its Other event 58. Answers Usable(): the pose stops where a script's event left the record
    // unusable, and the caller must not read the skeleton, its bounds or the sprite's data then.
    bool Update(float frame, float x, float y, float xscale, float yscale, float angle, QXObjectBase* instance,
                const CSprite* sprite);
    // Track 0 (no name: the first animation); true when the state now mixes from the previous one.
    bool SetAnimation(const char* name, bool loop, QXObjectBase* instance);
    bool SetAnimationExt(const char* name, int32_t track, bool loop, QXObjectBase* instance);
    float GetTrackFrameCount(const CSprite* sprite, int32_t track) const;
    float GetFrame(int32_t track) const;
    void SetFrame(int32_t track, float frame);
    const char* GetAnimationName(int32_t track) const;
    bool IsAnimationFinished(int32_t track) const;
    bool IsLooping(int32_t track) const;
    void AnimationClear(int32_t track);
    void SetMix(const char* from, const char* to, float duration);
    // A skin by name (null: the default skin), or a skin object; SetSkin answers false, the old skin
    // still worn, when the root set cannot keep the new skin object.
    void ApplySkin(const char* name);
    [[nodiscard]] bool SetSkin(CSkeletonSkin* skin);
    // Lets the skin object go (the skeleton then shows no skin).
    void ReleaseSkin();
    const char* GetSkinName() const;
    void SetAttachment(const char* slot, const char* name, bool customOnly);
    const char* GetAttachmentName(const char* slot) const;
    bool AttachmentExists(const char* slot, const char* name, bool customOnly) const;
    // This (fresh) record made like the source: animation, skin, custom attachments, slots, mixes, pose.
    // Nothing is copied from a source whose data is gone; std::bad_alloc when its skin object cannot be kept.
    void CopyFrom(const CSkeletonInstance* source);
    static void OnKitEvent(SkAnimationState* state, SkEventType type, int32_t track, const SkEvent* event);

    // --- skins and custom attachments (skeleton_custom.cpp) ---

    // A skin object holding every skin named in the list that the data has.
    CSkeletonSkin* CreateSkin(const char* name, const char* const* names, int32_t count);
    void CreateAttachment(const char* name, const CSprite* sprite, int32_t frame, float x, float y, float xscale,
                          float yscale, float rotation, uint32_t colour, float alpha, bool replace);
    void AddCustomAttachment(const char* name, const char* pageName, int32_t textureId, int32_t width, int32_t height,
                             float left, float top, float right, float bottom, float x, float y, float xscale,
                             float yscale, float rotation, const SkColor& colour, bool replace);
    bool DestroyAttachment(const char* name);
    void ReplaceAttachmentEverywhere(const SkAttachment* old, SkAttachment* replacement);
    int32_t FindCustomAttachment(const char* name) const;

    // --- drawing (skeleton_draw.cpp); colours 0xBBGGRR ---

    static void DrawForSprite(const CSkeletonSprite* sprite, float frame, float x, float y, float xscale, float yscale,
                              float angle, uint32_t colour, float alpha);
    static void DrawFull(const CSkeletonSprite* sprite, const char* animation, const char* skin, float frame, float x,
                         float y, float xscale, float yscale, float angle, uint32_t colour, float alpha,
                         QXObjectBase* instance);
    static void DrawTime(const CSkeletonSprite* sprite, const char* animation, const char* skin, float time, float x,
                         float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    static void DrawInstance(const CSkeletonSprite* sprite, const CSkeletonInstance* source, const char* animation,
                             const char* skin, float frame, float x, float y, float xscale, float yscale, float angle,
                             uint32_t colour, float alpha);
    static void DrawCollision(const CSkeletonSprite* sprite, const char* animation, float frame, float x, float y,
                              float xscale, float yscale, float angle, uint32_t colour, const CSprite* spriteRecord);
    static void DrawSkeleton(const CSkeletonSprite* sprite, SkSkeleton* skeleton, uint32_t colour, float alpha);
    static void DrawBounds(const SkBounds* bounds);
    static void DrawLine(float x1, float y1, float x2, float y2);

    // --- bounds and collisions (skeleton_collision.cpp); each test poses first ---

    bool GetBoundingBox(SkeletonBoundsRect* out, float frame, float x, float y, float xscale, float yscale,
                        float angle);
    bool CollidePoint(float frame, float x, float y, float xscale, float yscale, float angle, float px, float py);
    bool CollideLine(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                     float x2, float y2);
    bool CollideRectangle(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                          float x2, float y2);
    bool CollideBox(float frame, float x, float y, float xscale, float yscale, float angle,
                    const SkeletonBoundsRect& ellipse);
    bool CollideSkeleton(float frame, float x, float y, float xscale, float yscale, float angle,
                         CSkeletonInstance* other, float otherFrame, float otherX, float otherY, float otherXScale,
                         float otherYScale, float otherAngle);
    // The other sprite is named by index: the pose's events may delete it.
    bool CollideSpriteMask(float frame, float x, float y, float xscale, float yscale, float angle, int32_t otherSprite,
                           const SkeletonBoundsRect& otherBox, int32_t otherFrame, float otherX, float otherY,
                           float otherXScale, float otherYScale, float otherAngle);
    // Names of the slots under (px, py), topmost first, into names (cleared first).
    static void FindSlot(const CSkeletonSprite* sprite, QXObjectBase* instance, const char* animation,
                         const char* skin, float frame, float x, float y, float xscale, float yscale, float angle,
                         float px, float py, SkVector<SkString>* names);
    bool GetMinMax(SkeletonBoundsRect* out);
    int32_t GetNumBounds();
    // The polygon of bounding box index (points as x, y pairs) and its attachment's name.
    bool GetBounds(int32_t index, const char** name, SkVector<float>* points);

    float lastFrame = 0;
    int32_t lastDirection = 0;
    uint8_t showCollision = 0;
    uint8_t dirty = 0;
    float lastAngle = 0;
    SkVector<SkRegionAttachment*> customAttachments;
    SkVector<SkAtlas*> customAtlases;
    SkSkeleton* skeleton = nullptr;
    SkBounds* bounds = nullptr;
    const SkAnimation* currentAnimation = nullptr;
    SkAnimationState* state = nullptr;
    SkAnimationStateData* mixes = nullptr;
    SkSkeletonData* data = nullptr;
    CSkeletonSkin* skinObject = nullptr;
    int32_t useDepth = 0;     // poses and uses in progress
    bool releasePending = false;
    bool dataGone = false; // the sprite's data was freed; the kit objects go when the use ends

  private:
    // Every live record, for Skeleton_ForgetData.
    CSkeletonInstance* m_previousRecord = nullptr;
    CSkeletonInstance* m_nextRecord = nullptr;
    friend void Skeleton_ForgetData(const SkSkeletonData* data);
    friend struct SkeletonInstanceUse;
};

// The skeleton data is about to be freed (its sprite is deleted, replaced or emptied): every record
// built on it lets go of it (at once, or when its use ends) and answers false to Usable from now on;
// every skin object made from it stops fitting any skeleton.
void Skeleton_ForgetData(const SkSkeletonData* data);

// Keeps a record alive for a scope: a Release during it takes effect at its end.
struct SkeletonInstanceUse {
    explicit SkeletonInstanceUse(CSkeletonInstance* record) : held(record) {
        if (held != nullptr) ++held->useDepth;
    }
    ~SkeletonInstanceUse();
    SkeletonInstanceUse(const SkeletonInstanceUse&) = delete;
    SkeletonInstanceUse& operator=(const SkeletonInstanceUse&) = delete;
    CSkeletonInstance* held;
};

// While a SkeletonPosesHeldScope is open, skeletons keep their last pose: CSkeletonInstance::Update
// changes nothing and performs no event, so shape tests read the shapes as last posed. The debugger's
// pick holds them: it runs while the interpreter is stopped at a break, where no script may run.
extern int32_t Skeleton_PosesHeld;
struct SkeletonPosesHeldScope {
    SkeletonPosesHeldScope() { ++Skeleton_PosesHeld; }
    ~SkeletonPosesHeldScope() { --Skeleton_PosesHeld; }
    SkeletonPosesHeldScope(const SkeletonPosesHeldScope&) = delete;
    SkeletonPosesHeldScope& operator=(const SkeletonPosesHeldScope&) = delete;
};

// Skeleton frame rates (frames per second): with a sprite (its own speed in the newer format unless its
// speed counts game frames), and without.
double Skeleton_FrameRate(const CSprite* sprite);
double Skeleton_FrameRateNoSprite();
// v wrapped into [0, n); 0 when n is not above 0 or the result is not finite.
double Skeleton_Wrap(double v, double n);
