/*
 * Packs one script value into the fixed-size preferences record and unpacks it again, using the
 * value encoding of the snapshots with a fresh context for each call.
 */
#include "rollback/snapshot/rollback_prefs.h"

#include "rollback/snapshot/rollback_value_reader.h"
#include "rollback/snapshot/rollback_value_writer.h"

#include "io/buffer/buffer.h"
#include "runtime/values/rvalue.h"

#include <cstring>

bool Rollback_EncodePrefs(const RValue* value, std::vector<uint8_t>* bytes) {
    Buffer_Standard buffer(64, buffer_grow, 1);
    RollbackByteWriter out(&buffer);
    RollbackWriteContext context;
    Rollback_WriteValue(context, out, value);
    if (out.Failed()) return false;
    bytes->assign(buffer.data, buffer.data + buffer.position);
    return true;
}

bool Rollback_SerializePrefs(const RValue* value, RollbackPlayerPrefs* prefs, int32_t* needed) {
    std::vector<uint8_t> bytes;
    if (!Rollback_EncodePrefs(value, &bytes)) {
        *needed = -1;
        return false;
    }
    *needed = static_cast<int32_t>(bytes.size());
    // *needed is already set here, so a caller refused for size learns how much the value takes.
    if (bytes.size() > RollbackPlayerPrefs::kCapacity) return false;
    *prefs = RollbackPlayerPrefs{};
    // The record was reset just before, so a shorter value leaves nothing of a longer earlier one
    // behind it.
    if (!bytes.empty()) std::memcpy(prefs->data, bytes.data(), bytes.size());
    prefs->size = static_cast<uint32_t>(bytes.size());
    prefs->set = true;
    return true;
}

bool Rollback_DeserializePrefs(const RollbackPlayerPrefs& prefs, RValue* out) {
    RValue_FreeAndSetUndefined(out);
    // A recorded size above the capacity is cut down to it (1000 reads as 800), which keeps the
    // reader inside the data.
    const uint32_t size = prefs.size < RollbackPlayerPrefs::kCapacity ? prefs.size : RollbackPlayerPrefs::kCapacity;
    RollbackReadContext context;
    RollbackByteReader in(prefs.data, size);
    if (Rollback_ReadValue(context, in, out, nullptr) && Rollback_ResolvePendingInstances(context)) return true;
    // A value read only in part is freed, so a false result comes with undefined.
    RValue_FreeAndSetUndefined(out);
    return false;
}
