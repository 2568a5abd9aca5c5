// What the skeleton records need of the layers above the sprites (instances, events, data structures,
// the room speed): installed by the instance layer (Instance_Install). Unset members leave that part out (no
// events, no maps, a room speed of 0).
#pragma once

#include <cstdint>

class QXObjectBase;
struct CSkeletonInstance;

struct SkeletonEngineLink {
    // Performs Other event subtype on the instance with itself as other, unless the instance is no
    // longer live (dead, deactivated or marked).
    void (*performOtherEvent)(QXObjectBase* instance, int32_t subtype) = nullptr;
    int32_t (*spriteIndex)(QXObjectBase* instance) = nullptr;
    float (*imageSpeed)(QXObjectBase* instance) = nullptr;
    // The instance's skeleton record (made when its sprite is a skeleton sprite), or null.
    CSkeletonInstance* (*skeletonOf)(QXObjectBase* instance) = nullptr;
    // A map {"name", "track", "integer", "float", "string"} for an animation event; its index, and its
    // serial in *serial.
    int32_t (*newEventMap)(const char* name, int32_t track, int32_t integer, float real, const char* text,
                           uint64_t* serial) = nullptr;
    // Destroys the map of index when it is still the one of that serial.
    void (*destroyMap)(int32_t index, uint64_t serial) = nullptr;
    // The current room's speed; 0 without a room.
    int32_t (*roomSpeed)() = nullptr;
};

extern SkeletonEngineLink g_SkeletonLink;

// The instance whose skeleton is being drawn or tested (set around the work by its callers), or null.
extern QXObjectBase* Skeleton_CurrentInstance;

// Sets Skeleton_CurrentInstance for a scope and puts the previous value back.
struct SkeletonCurrentScope {
    explicit SkeletonCurrentScope(QXObjectBase* instance) : previous(Skeleton_CurrentInstance) {
        Skeleton_CurrentInstance = instance;
    }
    ~SkeletonCurrentScope() { Skeleton_CurrentInstance = previous; }
    SkeletonCurrentScope(const SkeletonCurrentScope&) = delete;
    SkeletonCurrentScope& operator=(const SkeletonCurrentScope&) = delete;
    QXObjectBase* previous;
};
