// TargetIterator: walks what a target designates: -1 self, -2 other, -3 all instances of the
// current room, -5 the global struct, 0..99999 an object with its descendants (including instances
// changed into it or activated during the current phase, and optionally the room's deactivated
// ones), 100000 and up an instance id. Any other value yields nothing.
//
// Pattern: Init; while Get answers non-null: use it, Advance. The iterator answers instances
// whatever their flags; callers skip those that are not live.
#pragma once

#include "base/containers/linked_list.h"

#include <cstdint>

class CInstance;
class CObject;
class QXObjectBase;

class TargetIterator {
  public:
    void Init(int32_t target, QXObjectBase* self, QXObjectBase* other, bool includeDeactivated);
    // The current entry: an instance, or for single-value targets the instance or struct; null at
    // the end. May move through empty stages.
    QXObjectBase* Get();
    void Advance();

  private:
    enum Stage : int32_t {
        STAGE_SINGLE = -1,
        STAGE_ALL = -2,
        STAGE_OBJECT_LIST = 0,
        STAGE_CHANGED = 1,
        STAGE_ACTIVATED = 2,
        STAGE_DEACTIVATED = 3,
    };

    bool Matches(const CInstance* instance) const;

    SLinkedList<CInstance*>::Node* m_node = nullptr;
    CInstance* m_roomCursor = nullptr;
    CInstance* m_deactivatedCursor = nullptr;
    CObject* m_object = nullptr;
    QXObjectBase* m_single = nullptr;
    int32_t m_target = 0;
    int32_t m_stage = STAGE_SINGLE;
    int32_t m_index = 0;
    bool m_includeDeactivated = false;
};

// The first instance or object that a target designates: -1 self, -2 other, -3 the first live
// instance, -5 the global object, an object index its first live instance, an instance id that
// instance while it lives; null when there is none.
QXObjectBase* Instance_FirstTarget(QXObjectBase* self, QXObjectBase* other, int32_t target);
