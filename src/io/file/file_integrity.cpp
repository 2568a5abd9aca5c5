/*
 * Walks both slot tables and reports what breaks the rules at rest, changing nothing. Each index
 * is checked as a binary slot, then as a text slot. Those checks first settle whether the slot is
 * open and complete, and only then pass its handle to CheckHandle, which both kinds share.
 */
#include "io/file/file_integrity.h"

#include "base/integrity/integrity_check.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_integrity.h"
#include "io/file/file_slots.h"
#include "io/file/load_save_file.h"

#include <cstdint>

namespace {

// Text files' report ids lie apart from binary files'.
constexpr int32_t kTextIds = 100;

// The caller must have ruled out a null handle and derives writes from the slot's mode. A missing
// buffer does not end the check: the write flag and the name are still compared.
void CheckHandle(IntegrityReport& report, int32_t id, const char* what, const LoadSaveFile& file, bool writes) {
    if (file.buffer == nullptr) {
        report.Broken(id, "%s's handle has no buffer", what);
    } else {
        if (file.buffer->kind != buffer_grow || file.buffer->alignment != 1)
            report.Broken(id, "%s's buffer is of kind %d with alignment %d", what, file.buffer->kind,
                          file.buffer->alignment);
        Buffer_CheckShape(report, id, what, *file.buffer);
    }
    if (file.write != (writes ? 1 : 0))
        report.Broken(id, "%s %s but its handle's write flag is %d", what, writes ? "writes" : "only reads", file.write);
    // Measured against the handle's own flag, not the slot's mode: a handle with write 1 and a
    // name in a reading slot gives one report, not two.
    if ((file.fileName != nullptr) != (file.write == 1))
        report.Broken(id, "%s's handle %s a name to save to", what, file.fileName != nullptr ? "keeps" : "lacks");
}

void CheckBinary(IntegrityReport& report, int32_t handle, const BinaryFileSlot& slot) {
    // Slot 0 takes this branch even when marked in use, so opening it is itself reported.
    if (!slot.inUse || handle == 0) {
        if (slot.inUse || slot.name != nullptr || slot.handle != nullptr)
            report.Broken(handle, "binary file slot that is not open holds a name or a handle");
        return;
    }
    // An unknown mode does not stop the check; below, any mode but 0 counts as writing.
    if (slot.mode < 0 || slot.mode > 2) report.Broken(handle, "binary file is open in the unknown mode %d", slot.mode);
    if (slot.name == nullptr || slot.handle == nullptr) {
        report.Broken(handle, "open binary file has no %s", slot.name == nullptr ? "name" : "handle");
        return;
    }
    CheckHandle(report, handle, "binary file", *slot.handle, slot.mode != 0);
}

void CheckText(IntegrityReport& report, int32_t handle, const TextFileSlot& slot) {
    // Text handle 5 reports as 105; binary ids end at 31, so the two never meet.
    const int32_t id = kTextIds + handle;
    if (slot.state == kTextFileClosed || handle == 0) {
        if (slot.state != kTextFileClosed || slot.name != nullptr || slot.handle != nullptr)
            report.Broken(id, "text file slot that is not open holds a name or a handle");
        return;
    }
    // An unknown state ends the check, as it does not tell whether the handle should write.
    if (slot.state != kTextFileReading && slot.state != kTextFileWriting) {
        report.Broken(id, "text file is in the unknown state %d", slot.state);
        return;
    }
    if (slot.name == nullptr || slot.handle == nullptr) {
        report.Broken(id, "open text file has no %s", slot.name == nullptr ? "name" : "handle");
        return;
    }
    CheckHandle(report, id, "text file", *slot.handle, slot.state == kTextFileWriting);
}

} // namespace

void File_CheckIntegrity(IntegrityReport& report) {
    for (int32_t handle = 0; handle < kFileSlots; ++handle) {
        CheckBinary(report, handle, g_BinaryFileSlots[handle]);
        CheckText(report, handle, g_TextFileSlots[handle]);
    }
}
