// Reading script values written by rollback_value_writer.h.
//
// Every read is bounded by the bytes given: a field that runs past them, a count or length larger
// than the bytes could hold, an unknown kind or reference raise a run-time error and stop the read at
// once (also when errors are muted; the value read so far is left as it stands, undefined where
// nothing was read). Arrays and objects come back shared as they were written; nesting deeper than
// kRollbackMaxDepth (which the writer never writes) is refused in the same way.
#pragma once

#include "rollback/snapshot/rollback_bytes.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class QXObjectBase;
class CInstance;
struct RValue;

struct RollbackReadContext {
    std::unordered_map<int32_t, QXObjectBase*> refObjects;
    // Instance ids by position in the snapshot's instance list; empty: references hold ids.
    std::vector<int32_t> instanceIds;
    // The object whose record is being read: an "owner" header and an instance id of -1 name it.
    QXObjectBase* owner = nullptr;
    struct PendingInstance {
        RValue* slot;
        QXObjectBase* holder;
        int32_t id;
        int32_t objectIndex;
    };
    std::vector<PendingInstance> pending;
    // Arrays and objects the value being read is inside.
    int32_t depth = 0;
};

// Reads one value into out (which must hold nothing to release), held by holder (for the collector's
// write barrier; may be null). False after raising when the bytes are malformed.
bool Rollback_ReadValue(RollbackReadContext& context, RollbackByteReader& in, RValue* out, QXObjectBase* holder);

// Reads a variable list into object: each variable replaces its slot's value; others stay.
bool Rollback_ReadVariables(RollbackReadContext& context, RollbackByteReader& in, QXObjectBase* object);

// Fills the instance slots whose instances did not exist while they were read; an instance still
// missing raises "Couldn't find instance %d of object %d (%s) referenced in rollback data.".
bool Rollback_ResolvePendingInstances(RollbackReadContext& context);
