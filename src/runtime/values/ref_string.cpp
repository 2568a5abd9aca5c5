/*
 * Fills counted text records and frees them, either when the last count goes or at once. Both ways
 * of freeing take the string lock first and then run the same helper, which expects it held.
 * Filling takes no lock, so the record must not be shared yet.
 */
#include "runtime/values/ref_string.h"

#include <cstring>

#include "base/memory/memory_manager.h"
#include "base/threads/mutex.h"

namespace {

// Never destroyed: strings released by at-exit handlers still find their lock.
union StringLock {
    Mutex mutex;
    constexpr StringLock() : mutex() {}
    ~StringLock() {}
};
// Initialized at compile time, so a static constructor in another file that releases a string
// finds the lock object already in place.
constinit StringLock s_stringLock;

// The caller holds the string lock. The constant-text bit sits in the length, so it is tested
// before the length is cleared.
void FreeRecordLocked(RefCountedString* record) {
    if ((record->length & RCS_CONSTANT_TEXT) == 0) MemoryManager_Free(record->text);
    record->text = nullptr;
    record->length = 0;
    MemoryManager_Free(record);
}

} // namespace

void RefCountedString_CreateMutex() {
    s_stringLock.mutex.Init("MemoryManagerMutex");
}

void RefCountedString_Lock() {
    s_stringLock.mutex.Lock();
}

void RefCountedString_Unlock() {
    s_stringLock.mutex.Unlock();
}

// Old contents of the record are overwritten, not freed. The fields are set before the allocation,
// so a refused copy leaves a complete record without text. "abc" takes 4 bytes and gets length 3.
void RefCountedString_Create(RefCountedString* record, const char* text) {
    record->refCount = 1;
    record->text = nullptr;
    record->length = 0;
    record->hashCache = 0;
    if (text == nullptr) return;
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    if (copy == nullptr) return;
    std::memcpy(copy, text, length + 1);
    record->text = copy;
    record->length = static_cast<uint32_t>(length);
}

void RefCountedString_Release(RefCountedString* record) {
    if (record == nullptr) return;
    RefCountedString_Lock();
    // fetch_sub answers the count before the drop: of two releases from count 2, the first sees 2
    // and the second sees 1 and frees.
    if (record->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) FreeRecordLocked(record);
    RefCountedString_Unlock();
}

void RefCountedString_Delete(RefCountedString* record) {
    if (record == nullptr) return;
    RefCountedString_Lock();
    FreeRecordLocked(record);
    RefCountedString_Unlock();
}
