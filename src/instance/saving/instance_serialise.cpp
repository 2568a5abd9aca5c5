#include "instance/saving/instance_serialise.h"

#include "base/containers/hash.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "runtime/saving/saved_values.h"
#include "runtime/saving/value_record.h"
#include "runtime/gc/gc.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/value_pool.h"

#include <bit>

namespace {

// The bits that describe the instance's place in the engine's lists, not its state: they are not
// saved, and a load leaves them to the lists that take the instance.
constexpr uint32_t kKeptFlags = INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE | INSTANCE_IN_DEACTIVATED_LIST;
// Dead and marked belong to a destruction under way, whose counts the load does not raise; in a sequence
// and driven by it name the sequence instance that holds the instance, which a state does not keep: a
// block never brings them.
constexpr uint32_t kClearedFlags = INSTANCE_DEAD | INSTANCE_MARKED | INSTANCE_IN_SEQUENCE | INSTANCE_SEQUENCE_DRIVEN;
// A variable at least: its slot id and a kind tag.
constexpr uint64_t kSmallestVariable = 8;

bool Stored(const InstanceSavedField& field, const InstanceBlock& block) {
    return (field.formats & kInstanceFieldInSavedGames) != 0 && (!field.withPath || block.HasPath());
}

// Saved games keep every value in 4 bytes, each through the typed write of its type.
void WriteValue(SavedValueWriter& out, InstanceFieldType type, uint32_t bits) {
    if (type == InstanceFieldType::F32)
        out.F32(std::bit_cast<float>(bits));
    else if (type == InstanceFieldType::U32)
        out.U32(bits);
    else
        out.I32(static_cast<int32_t>(bits));
}

uint32_t ReadValue(SavedValueReader& in, InstanceFieldType type) {
    if (type == InstanceFieldType::F32) return std::bit_cast<uint32_t>(in.F32());
    if (type == InstanceFieldType::U32) return in.U32();
    return static_cast<uint32_t>(in.I32());
}

} // namespace

InstanceBlock::~InstanceBlock() {
    for (auto& variable : variables)
        RValue_FreeAndSetUndefined(&variable.second);
}

void Instance_Serialise(CInstance* instance, SavedValueWriter& out) {
    InstanceBlock block;
    InstanceFields_Gather(instance, kInstanceFieldInSavedGames, &block.fields);
    for (const InstanceSavedField& field : InstanceFields_Table()) {
        if (!Stored(field, block)) continue;
        for (int i = 0; i < field.count; ++i)
            WriteValue(out, field.type, block.fields.bits[field.slot + i]);
    }
    const int32_t count = instance->slotMap ? static_cast<int32_t>(instance->slotMap->Count()) : 0;
    out.I32(count);
    if (count == 0) return;
    instance->slotMap->ForEach([&](ObjectSlotMap::Element& element) {
        out.I32(element.key);
        RValue_WriteToBuffer(element.value, out);
    });
}

bool Instance_ReadBlock(SavedValueReader& in, InstanceBlock* out) {
    for (const InstanceSavedField& field : InstanceFields_Table()) {
        if (!Stored(field, *out)) continue;
        for (int i = 0; i < field.count; ++i)
            out->fields.bits[field.slot + i] = ReadValue(in, field.type);
    }
    const int32_t count = in.I32();
    if (in.Failed() || count < 0 || static_cast<uint64_t>(count) * kSmallestVariable > in.Remaining())
        return false;
    out->variables.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t slot = in.I32();
        if (in.Failed() || slot < 0) return false;
        out->variables.emplace_back(slot, RValue{});
        RValue_SetUndefined(&out->variables.back().second);
        if (!RValue_ReadFromBuffer(&out->variables.back().second, in)) return false;
    }
    return true;
}

void Instance_ApplyBlock(CInstance* instance, InstanceBlock& block, bool link) {
    const uint32_t flags = block.fields.U32(IF_FLAGS);
    instance->id = block.Id();
    instance->flags = (flags & ~(kKeptFlags | kClearedFlags)) | (instance->flags & kKeptFlags);
    instance->SetObjectIndex(block.fields.I32(IF_OBJECT_INDEX), link && !(flags & INSTANCE_DEACTIVATED));
    instance->imageFrameCount = -1;
    InstanceFields_Apply(instance, kInstanceFieldInSavedGames, block.fields, block.HasPath());
    // Popped also when a refused slot raises.
    const GCOwnerScope owner(instance);
    for (auto& [slot, value] : block.variables) {
        // A slot outside the base's fixed slot array goes to its variable map.
        RValue* target = instance->denseValues && slot < instance->denseCount ? &instance->denseValues[slot]
                                                                              : instance->GetOrCreateSlot(slot);
        RValue_Copy(target, &value);
        RValue_FreeAndSetUndefined(&value);
    }
    block.variables.clear();
}

bool Instance_Deserialise(CInstance* instance, SavedValueReader& in, bool link) {
    InstanceBlock block;
    if (!Instance_ReadBlock(in, &block)) return false;
    Instance_ApplyBlock(instance, block, link);
    return true;
}
