// One managed instance in a rollback snapshot: the snapshots' rows of the instance's saved fields
// (instance/saving/instance_saved_fields.h) in table order, the path and time-line rows only when it has a
// path state, then its own variables (rollback_value_writer.h).
#pragma once

#include "rollback/snapshot/rollback_bytes.h"

#include "instance/saving/instance_saved_fields.h"

#include <cstdint>

class CInstance;
struct RollbackWriteContext;
struct RollbackReadContext;

// The fields of a record as they stand in the bytes, for the summary and the state comparison: the
// snapshots' rows of the instance's saved fields.
using RollbackInstanceFields = InstanceFieldValues;

// Whether a record's path rows follow: its path row holds exactly 1.
inline bool Rollback_HasPath(const RollbackInstanceFields& fields) {
    return fields.I32(IF_HAS_PATH) == 1;
}

// Writes the record of the instance (its box recomputed first when out of date).
void Rollback_WriteInstance(RollbackWriteContext& context, RollbackByteWriter& out, CInstance* instance);

// Reads the fixed fields of a record; false (after raising) when the bytes end first.
bool Rollback_ReadInstanceFields(RollbackByteReader& in, RollbackInstanceFields* fields);

// Reads a record into the instance: the fields (the object index applied only when applyObject is
// set), the path state when recorded, then the variables over its own. False when malformed.
bool Rollback_ReadInstance(RollbackReadContext& context, RollbackByteReader& in, CInstance* instance, bool applyObject);
