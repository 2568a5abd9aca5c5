// Writing script values into rollback snapshots and player preferences.
//
// A value is its 32-bit kind word and what its kind carries. Arrays and objects are written once per
// snapshot: the first meeting writes a "new" header with the next reference id and the content, later
// meetings a "seen" header with that id, so shared and cyclic graphs keep their shape. Instances are
// written by id (positions in the instance list inside a snapshot) and never followed.
#pragma once

#include "rollback/snapshot/rollback_bytes.h"

#include <cstdint>
#include <unordered_map>

class QXObjectBase;
class CInstance;
struct RValue;

// The reference kinds of the header that stands before an array's or object's content.
enum RollbackRefKind : uint8_t {
    ROLLBACK_REF_NEW = 0,
    ROLLBACK_REF_SEEN = 1,
    ROLLBACK_REF_OWNER = 2,
    ROLLBACK_REF_MISSING_ARRAY = 3,
};

// Written in place of a reference's kind word when its instance is not saved: it reads back undefined.
constexpr int32_t kRollbackDroppedReference = 5;

// Arrays and objects nest at most this deep in a value: the walks over values recurse once per level.
constexpr int32_t kRollbackMaxDepth = 1000;

// One level of a walk's depth count, for the time of a value's visit.
class RollbackDepthLevel {
  public:
    explicit RollbackDepthLevel(int32_t& depth) : m_depth(depth) { ++m_depth; }
    ~RollbackDepthLevel() { --m_depth; }
    RollbackDepthLevel(const RollbackDepthLevel&) = delete;
    RollbackDepthLevel& operator=(const RollbackDepthLevel&) = delete;

  private:
    int32_t& m_depth;
};

struct RollbackWriteContext {
    int32_t nextRefId = 0;
    std::unordered_map<const QXObjectBase*, int32_t> refIds;
    // Instance id -> position in the snapshot's instance list; empty outside a snapshot.
    std::unordered_map<int32_t, int32_t> instancePositions;
    // The instance whose record is being written, or null.
    const CInstance* owner = nullptr;
    // Arrays and objects the value being written is inside; whether one was left out for its depth.
    int32_t depth = 0;
    bool tooDeep = false;
};

// Writes one value; a kind that cannot be written raises "Can't serialize RValue with kind=%d (%s).".
// An array or object kRollbackMaxDepth levels deep is written as undefined, and the first such one of
// the context raises "Rollback state nests values deeper than %d levels; deeper ones are saved as
// undefined.".
void Rollback_WriteValue(RollbackWriteContext& context, RollbackByteWriter& out, const RValue* value);

// Writes an object's own set variables, sorted by variable id: s32 count, then (s32 id, value) each.
void Rollback_WriteVariables(RollbackWriteContext& context, RollbackByteWriter& out, const QXObjectBase* object);
