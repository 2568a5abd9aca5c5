// RefCountedString: shared, counted text of string values.
//
// A record's text never changes once shared; string routines build new records. The count is one
// atomic word: the main thread raises it without a lock while another thread (an extension clearing its
// map) lowers it for a value it held. It is lowered under the string lock, which also covers freeing
// the record and its text. Records and texts come from the memory manager.
#pragma once

#include <atomic>
#include <cstdint>

struct RefCountedString {
    char* text;                    // NUL-terminated, or null
    std::atomic<int32_t> refCount; // values and engine fields sharing the record
    uint32_t length;               // byte length without the NUL; RCS_CONSTANT_TEXT marks text not owned
    uint64_t hashCache; // 0 until a hash of the text is kept here (RCS_HASH_KNOWN | the 32-bit hash)
};

// Set in the length of a record over constant text (string literals): that text is never freed.
constexpr uint32_t RCS_CONSTANT_TEXT = 0x80000000u;
// Set in hashCache once it holds a hash. The text of a shared record never changes, so a hash computed
// once (the map key's CRC-32) holds for the record's life; it is read and written with relaxed atomics.
constexpr uint64_t RCS_HASH_KNOWN = uint64_t{1} << 32;

inline uint32_t RefCountedString_Length(const RefCountedString* record) {
    return record->length & ~RCS_CONSTANT_TEXT;
}

// One more holder shares the record (not null).
inline void RefCountedString_Share(RefCountedString* record) {
    record->refCount.fetch_add(1, std::memory_order_relaxed);
}

// Fills a record with a new copy of text (length + 1 bytes), its length, count 1 and no hash. Null
// text gives a null text pointer and length 0.
void RefCountedString_Create(RefCountedString* record, const char* text);

// Lowers the count under the string lock; at count 0 frees the text (unless constant) and the record.
// A null record is ignored.
void RefCountedString_Release(RefCountedString* record);

// Frees the record and its text (unless constant) whatever its count: for records that nothing
// shares.
void RefCountedString_Delete(RefCountedString* record);

// The string lock, "MemoryManagerMutex" (distinct from the memory manager's own). Created at process
// start by RefCountedString_CreateMutex, or on first use when a release comes earlier.
void RefCountedString_CreateMutex();
void RefCountedString_Lock();
void RefCountedString_Unlock();
