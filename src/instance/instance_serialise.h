// The instance block of saved game states: every field of an instance as one 4-byte value (s32, u32
// or f32), the path and time-line state when the instance has one, its layer id and its variables,
// each a slot id and a value record (runtime/value_record.h). 184 bytes plus the variables without
// a path state, 236 with one.
//
// Reading is two steps, so that a whole saved state can be checked before anything changes: the block
// is parsed into an InstanceBlock, which is later applied to a new instance. Main thread only.
#pragma once

#include "runtime/rvalue.h"

#include <cstdint>
#include <utility>
#include <vector>

class CInstance;
class SavedValueReader;
class SavedValueWriter;

struct InstanceBlock {
    InstanceBlock() = default;
    InstanceBlock(InstanceBlock&& other) noexcept = default;
    InstanceBlock& operator=(InstanceBlock&&) = delete;
    InstanceBlock(const InstanceBlock&) = delete;
    ~InstanceBlock(); // releases the variables that were not applied

    int32_t id = 0;
    uint32_t flags = 0;
    int32_t objectIndex = 0;
    int32_t spriteIndex = -1;
    float image[6] = {}; // index, speed, xscale, yscale, angle, alpha
    uint32_t imageBlend = 0;
    int32_t maskIndex = -1;
    float depth = 0;
    float position[6] = {}; // x, y, xstart, ystart, xprevious, yprevious
    float motion[7] = {};   // direction, speed, friction, gravity_direction, gravity, hspeed, vspeed
    float box[4] = {};      // left, right, top, bottom
    int32_t persistent = 0;
    int32_t alarms[12] = {};
    bool hasPath = false;
    int32_t pathIndex = -1, pathEndAction = 0, timelineIndex = -1;
    float path[7] = {};     // position, positionprevious, speed, scale, orientation, start x, start y
    float timeline[3] = {}; // position previous, position, speed
    int32_t layerId = -1;
    std::vector<std::pair<int32_t, RValue>> variables;
};

// Writes the instance's block (its box recomputed first when it is dirty). The on-layer and
// in-collision-tree bits of the flags are written clear: they describe the engine's lists.
void Instance_Serialise(CInstance* instance, SavedValueWriter& out);
// Parses a block. False when the state ends early, a count does not fit in the bytes left, a slot id
// is negative or a value record is bad.
bool Instance_ReadBlock(SavedValueReader& in, InstanceBlock* out);
// Applies a parsed block to an instance made for it: the flags replace the instance's own except the
// on-layer and in-collision-tree bits, the object is set (joining its object's lists when link is set
// and the block is not deactivated), then every field as read; solid and visible stay as the object
// has them. The block's variables are consumed.
void Instance_ApplyBlock(CInstance* instance, InstanceBlock& block, bool link);
// Parse, then apply when the parse succeeded.
bool Instance_Deserialise(CInstance* instance, SavedValueReader& in, bool link);
