// The instance block of saved game states: the saved games' rows of the instance's saved fields
// (instance_saved_fields.h), each one 4-byte value (s32, u32 or f32), the path and time-line rows only
// when the instance has a path state; then its variables, each a slot id and a value record
// (runtime/saving/value_record.h). 184 bytes plus the variables without a path state, 236 with one.
//
// Reading is two steps, so that a whole saved state can be checked before anything changes: the block
// is parsed into an InstanceBlock, which is later applied to a new instance. Main thread only.
#pragma once

#include "instance/saving/instance_saved_fields.h"

#include <cstdint>
#include <utility>
#include <vector>

class CInstance;
struct RValue;
class SavedValueReader;
class SavedValueWriter;

struct InstanceBlock {
    InstanceBlock() = default;
    InstanceBlock(InstanceBlock&& other) noexcept = default;
    InstanceBlock& operator=(InstanceBlock&&) = delete;
    InstanceBlock(const InstanceBlock&) = delete;
    ~InstanceBlock(); // releases the variables that were not applied

    int32_t Id() const { return fields.I32(IF_ID); }
    // Any value but 0 in the path row means the path rows follow.
    bool HasPath() const { return fields.I32(IF_HAS_PATH) != 0; }

    InstanceFieldValues fields;
    std::vector<std::pair<int32_t, RValue>> variables;
};

// Writes the instance's block (its box recomputed first when it is dirty). The on-layer and
// in-collision-tree bits of the flags are written clear: they describe the engine's lists.
void Instance_Serialise(CInstance* instance, SavedValueWriter& out);
// Parses a block. False when the state ends early, a count does not fit in the bytes left, a slot id
// is negative or a value record is bad.
[[nodiscard]] bool Instance_ReadBlock(SavedValueReader& in, InstanceBlock* out);
// Applies a parsed block to an instance made for it: the flags replace the instance's own except the
// list bits (on a layer, in the collision tree, in the deactivated list), which stay the instance's, and
// dead, marked, in a sequence and driven by one, which a block never sets (a state keeps no sequence
// instance); the object is set (joining its object's lists when link is set
// and the block is not deactivated), then every field as read; solid and visible stay as the object
// has them. The block's variables are consumed.
void Instance_ApplyBlock(CInstance* instance, InstanceBlock& block, bool link);
// Parse, then apply when the parse succeeded.
bool Instance_Deserialise(CInstance* instance, SavedValueReader& in, bool link);
