/*
 * Tests a position by moving the instance there for the length of one call and walking the
 * target's instances until one collides. A scope object does the move, and its destructor puts the
 * instance back on each return path. The free test is the same walk, with a null result read as
 * free.
 */
#include "instance/motion/place_test.h"

#include "instance/instance.h"
#include "instance/target_iterator.h"

namespace {

constexpr int32_t kTargetAll = -3;

// The instance tried at another position: its box is computed there without touching the collision
// tree, and position, box and box flags are restored when the trial ends.
class TrialPosition {
  public:
    // The initialisers save the old state before the body overwrites it.
    TrialPosition(CInstance* instance, float x, float y)
        : m_instance(instance), m_x(instance->x), m_y(instance->y), m_left(instance->bbox_left),
          m_top(instance->bbox_top), m_right(instance->bbox_right), m_bottom(instance->bbox_bottom),
          m_flags(instance->flags & kBoxFlags) {
        instance->x = x;
        instance->y = y;
        instance->ComputeBoundingBox(false);
    }
    ~TrialPosition() {
        m_instance->x = m_x;
        m_instance->y = m_y;
        m_instance->bbox_left = m_left;
        m_instance->bbox_top = m_top;
        m_instance->bbox_right = m_right;
        m_instance->bbox_bottom = m_bottom;
        // Puts back only the box bits; a change to another flag during the trial stays.
        m_instance->flags = (m_instance->flags & ~kBoxFlags) | m_flags;
    }
    TrialPosition(const TrialPosition&) = delete;
    TrialPosition& operator=(const TrialPosition&) = delete;

  private:
    static constexpr uint32_t kBoxFlags = INSTANCE_BBOX_DIRTY | INSTANCE_PRECISE_BOX;

    CInstance* m_instance;
    float m_x, m_y;
    float m_left, m_top, m_right, m_bottom;
    uint32_t m_flags;
};

} // namespace

CInstance* Motion_MeetingAt(CInstance* instance, float x, float y, int32_t target, bool solidOnly) {
    TrialPosition trial(instance, x, y);
    TargetIterator iterator;
    iterator.Init(target, instance, nullptr, false);
    for (QXObjectBase* entry; (entry = iterator.Get()) != nullptr; iterator.Advance()) {
        // Must come before the cast, which is valid only for instances.
        if (entry->objectKind != OBJECT_KIND_INSTANCE) continue;
        auto* other = static_cast<CInstance*>(entry);
        if (other == instance || !other->IsLive()) continue;
        if (solidOnly && !(other->flags & INSTANCE_SOLID)) continue;
        if (instance->CollisionInstance(other, true)) return other;
    }
    return nullptr;
}

bool Motion_IsFreeAt(CInstance* instance, float x, float y, int32_t target, bool checkAll) {
    // With checkAll false, target -3 counts solid instances only, but target 5 counts solid and
    // non-solid alike.
    const bool solidOnly = target == kTargetAll && !checkAll;
    return Motion_MeetingAt(instance, x, y, target, solidOnly) == nullptr;
}
