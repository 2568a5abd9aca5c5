// One managed instance in a rollback snapshot: its built-in fields in a fixed order, its path and
// time-line state when it has one, and its own variables (rollback_value_writer.h).
#pragma once

#include "rollback/snapshot/rollback_bytes.h"

#include <cstdint>

class CInstance;
struct RollbackWriteContext;
struct RollbackReadContext;

// The fields of a record as they stand in the bytes, for the summary and the state comparison.
struct RollbackInstanceFields {
    uint32_t flags;
    int32_t objectIndex;
    int32_t spriteIndex;
    float sequence[3];
    float image[6]; // index, speed, x scale, y scale, angle, alpha
    uint32_t blend;
    int32_t maskIndex;
    float depth;
    float position[6]; // x, y, xstart, ystart, xprevious, yprevious
    float motion[7];   // direction, speed, friction, gravity direction, gravity, hspeed, vspeed
    float box[4];      // left, right, top, bottom
    int32_t persistent;
    int32_t alarms[12];
    int32_t hasPath;
    int32_t pathIndex;
    float path[5]; // position, previous position, speed, scale, orientation
    int32_t pathEnd;
    float pathStart[2];
    int32_t timelineIndex;
    float timeline[3]; // previous position, position, speed
    int16_t mouseOver;
    float lastImageNumber;
};

// Writes the record of the instance (its box recomputed first when out of date).
void Rollback_WriteInstance(RollbackWriteContext& context, RollbackByteWriter& out, CInstance* instance);

// Reads the fixed fields of a record; false (after raising) when the bytes end first.
bool Rollback_ReadInstanceFields(RollbackByteReader& in, RollbackInstanceFields* fields);

// Reads a record into the instance: the fields (the object index applied only when applyObject is
// set), the path state when recorded, then the variables over its own. False when malformed.
bool Rollback_ReadInstance(RollbackReadContext& context, RollbackByteReader& in, CInstance* instance, bool applyObject);
