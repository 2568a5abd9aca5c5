/*
 * Turns one instance into its record and back, driven both ways by the same table of saved fields,
 * so the table's order is the layout of the bytes. The writer gathers the fields first and puts
 * out the stored rows. The reader fills the same slots row by row, then applies them to the
 * instance and reads the variables over its own.
 */
#include "rollback/snapshot/rollback_instance_record.h"

#include "rollback/snapshot/rollback_value_reader.h"
#include "rollback/snapshot/rollback_value_writer.h"

#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "runtime/values/code_error.h"

namespace {

// Bits that say which engine structures hold the instance: a load keeps the instance's own.
constexpr uint32_t kStructuralFlags =
    INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE | INSTANCE_IN_DEACTIVATED_LIST;

bool Stored(const InstanceSavedField& field, const RollbackInstanceFields& fields) {
    return (field.formats & kInstanceFieldInSnapshots) != 0 && (!field.withPath || Rollback_HasPath(fields));
}

// One value of a row, as the snapshot keeps it: its own bytes, the mouse-over state in 2.
void PutValue(RollbackByteWriter& out, InstanceFieldType type, uint32_t bits) {
    if (type == InstanceFieldType::I16)
        out.Put(static_cast<int16_t>(bits));
    else
        out.Put(bits);
}

// A 2-byte value comes back sign-extended: -1 is stored as FF FF and returns as 0xFFFFFFFF, so
// reading the slot as I32 gives -1 again.
bool GetValue(RollbackByteReader& in, InstanceFieldType type, uint32_t* bits) {
    if (type != InstanceFieldType::I16) return in.Get(bits);
    int16_t value = 0;
    if (!in.Get(&value)) return false;
    *bits = static_cast<uint32_t>(static_cast<int32_t>(value));
    return true;
}

} // namespace

void Rollback_WriteInstance(RollbackWriteContext& context, RollbackByteWriter& out, CInstance* instance) {
    RollbackInstanceFields f{};
    InstanceFields_Gather(instance, kInstanceFieldInSnapshots, &f);
    for (const InstanceSavedField& field : InstanceFields_Table()) {
        if (!Stored(field, f)) continue;
        for (int i = 0; i < field.count; ++i)
            PutValue(out, field.type, f.bits[field.slot + i]);
    }
    // The context's owner is this instance only while its variables are written; the caller's
    // owner is put back afterwards.
    const CInstance* previousOwner = context.owner;
    context.owner = instance;
    Rollback_WriteVariables(context, out, instance);
    context.owner = previousOwner;
}

bool Rollback_ReadInstanceFields(RollbackByteReader& in, RollbackInstanceFields* f) {
    *f = RollbackInstanceFields{};
    for (const InstanceSavedField& field : InstanceFields_Table()) {
        // Stored() asks the fields read so far, which start at zero. The path row must therefore
        // stand before the path's own rows in the table, or those would be skipped here although
        // they were written.
        if (!Stored(field, *f)) continue;
        for (int i = 0; i < field.count; ++i) {
            if (!GetValue(in, field.type, &f->bits[field.slot + i])) {
                Code_RaiseErrorText("Rollback data ends in the middle of an instance record.");
                return false;
            }
        }
    }
    return true;
}

bool Rollback_ReadInstance(RollbackReadContext& context, RollbackByteReader& in, CInstance* instance, bool applyObject) {
    RollbackInstanceFields f{};
    if (!Rollback_ReadInstanceFields(in, &f)) return false;
    // The structural bits stay the instance's own and the others come from the record: this line
    // moves the instance into or out of no layer, tree or list.
    instance->flags = (f.U32(IF_FLAGS) & ~kStructuralFlags) | (instance->flags & kStructuralFlags);
    if (applyObject) instance->SetObjectIndex(f.I32(IF_OBJECT_INDEX), true);
    InstanceFields_Apply(instance, kInstanceFieldInSnapshots, f, Rollback_HasPath(f));
    QXObjectBase* previousOwner = context.owner;
    context.owner = instance;
    // The result is kept in a local so that the owner is put back on failure too.
    const bool read = Rollback_ReadVariables(context, in, instance);
    context.owner = previousOwner;
    return read;
}
