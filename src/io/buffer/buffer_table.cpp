#include "io/buffer/buffer_table.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/threads/mutex.h"
#include "base/threads/thread.h"
#include "io/buffer/buffer_copy.h"
#include "runtime/values/code_error.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

Mutex g_BufferMutex;

namespace {

Mutex s_allocMutex; // "Buffer_Alloc"

// One slot: its buffer, and that buffer's serial, readable without the buffer itself.
struct Slot {
    std::atomic<IBuffer*> buffer{nullptr};
    std::atomic<uint64_t> serial{0};
};

// The slots live in segments that never move once made, so that a lookup on one thread stays sound
// while another grows the table: segment 0 holds ids 0..31, segment k (k >= 1) the 32 << (k - 1) ids
// from 32 << (k - 1) on. The capacity (the ids of all segments made) thus starts at 32 and doubles.
constexpr int32_t kFirstSegment = 32;
constexpr int32_t kSegments = 26; // ids up to 2^30 - 1
std::atomic<Slot*> s_segments[kSegments];
std::atomic<int32_t> s_capacity{0};

// What a slot holds between Buffer_AllocSlot and its filling: taken, but no buffer.
alignas(IBuffer) unsigned char s_placeholderStorage[1];
IBuffer* const kPlaceholder = reinterpret_cast<IBuffer*>(s_placeholderStorage);

// Holds a mutex for its scope, also when an exception passes.
class Hold {
  public:
    explicit Hold(Mutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~Hold() { m_mutex.Unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

  private:
    Mutex& m_mutex;
};

int32_t SegmentOf(int32_t id) {
    return id < kFirstSegment ? 0 : std::bit_width(static_cast<uint32_t>(id)) - 5;
}

int32_t SegmentStart(int32_t segment) {
    return segment == 0 ? 0 : kFirstSegment << (segment - 1);
}

// The slot of an id inside the capacity.
Slot& SlotOf(int32_t id) {
    const int32_t segment = SegmentOf(id);
    return s_segments[segment].load(std::memory_order_acquire)[id - SegmentStart(segment)];
}

// The slot of the id, or null outside the table.
Slot* FindSlot(int32_t id) {
    if (id < 0 || id >= s_capacity.load(std::memory_order_acquire)) return nullptr;
    return &SlotOf(id);
}

void Fill(int32_t id, IBuffer* buffer) {
    Hold lock(s_allocMutex);
    Slot& slot = SlotOf(id);
    slot.serial.store(buffer != nullptr ? buffer->serial : 0, std::memory_order_relaxed);
    slot.buffer.store(buffer, std::memory_order_release);
}

// Adds the next segment; false when there is none left or its memory cannot be had. Under "Buffer_Alloc".
bool Grow() {
    const int32_t capacity = s_capacity.load(std::memory_order_relaxed);
    const int32_t segment = capacity == 0 ? 0 : SegmentOf(capacity);
    if (segment >= kSegments) return false;
    const int32_t count = segment == 0 ? kFirstSegment : capacity;
    Slot* slots = new (std::nothrow) Slot[static_cast<size_t>(count)];
    if (slots == nullptr) return false;
    s_segments[segment].store(slots, std::memory_order_release);
    s_capacity.store(capacity + count, std::memory_order_release);
    return true;
}

} // namespace

int32_t Buffer_AllocSlot() {
    Hold lock(s_allocMutex);
    const int32_t capacity = s_capacity.load(std::memory_order_relaxed);
    for (int32_t id = 0; id < capacity; ++id) {
        Slot& slot = SlotOf(id);
        if (slot.buffer.load(std::memory_order_relaxed) == nullptr) {
            slot.buffer.store(kPlaceholder, std::memory_order_relaxed);
            return id;
        }
    }
    if (!Grow()) return -1;
    SlotOf(capacity).buffer.store(kPlaceholder, std::memory_order_relaxed);
    return capacity;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
    if (kind < buffer_fixed || kind > buffer_vbuffer) {
        Code_RaiseErrorText("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, "
                            "buffer_fast, buffer_vbuffer");
        return -1;
    }
    IBuffer* buffer = nullptr;
    try {
        buffer = kind == buffer_fast ? static_cast<IBuffer*>(new Buffer_Fast(size, alignment))
                                     : new Buffer_Standard(size, kind, alignment);
    } catch (const std::bad_alloc&) {
        // The buffer record refused muted (a raised refusal leaves as the out-of-memory error).
        return -1;
    }
    if (buffer->data == nullptr) {
        delete buffer;
        return -1;
    }
    return Buffer_Add(buffer);
}

int32_t Buffer_ExtensionCreate(int32_t size, int32_t kind, int32_t alignment) {
    // A script error can only be raised on the thread that runs scripts.
    if ((kind < buffer_fixed || kind > buffer_vbuffer) && !Thread_IsMainThread()) return -1;
    return Buffer_Create(size, kind, alignment);
}

int32_t Buffer_CreateFromMemory(void* memory, int32_t size, bool owns, int32_t kind, int32_t alignment) {
    // Memory given to own is freed on every way out that leaves no buffer owning it, a refusal that
    // throws included.
    struct Given {
        void* block;
        ~Given() { MemoryManager_Free(block); }
    } given{owns ? memory : nullptr};
    std::unique_ptr<IBuffer> buffer;
    try {
        if (kind == buffer_fast) {
            buffer = std::make_unique<Buffer_Fast>(size, alignment);
            // Its own block refused (muted): no buffer rather than an empty one.
            if (buffer->data == nullptr) return -1;
            buffer->WriteBlock(buffer_u8, memory, size);
        } else {
            buffer = std::make_unique<Buffer_Standard>(memory, size, kind, alignment, owns);
            given.block = nullptr;
        }
    } catch (const std::bad_alloc&) {
        // The buffer record refused muted: the given memory goes with the guard.
        return -1;
    }
    buffer->usedSize = buffer->size;
    return Buffer_Add(buffer.release());
}

int32_t Buffer_Add(IBuffer* buffer) {
    const int32_t id = Buffer_AllocSlot();
    if (id < 0) {
        delete buffer;
        return -1;
    }
    Fill(id, buffer);
    return id;
}

IBuffer* Buffer_GetFromIndex(int32_t id) {
    const Slot* slot = FindSlot(id);
    IBuffer* buffer = slot != nullptr ? slot->buffer.load(std::memory_order_acquire) : nullptr;
    return buffer == kPlaceholder ? nullptr : buffer;
}

bool Buffer_SlotTaken(int32_t id) {
    const Slot* slot = FindSlot(id);
    return slot != nullptr && slot->buffer.load(std::memory_order_acquire) == kPlaceholder;
}

uint64_t Buffer_SerialAt(int32_t id) {
    const Slot* slot = FindSlot(id);
    return slot != nullptr ? slot->serial.load(std::memory_order_relaxed) : 0;
}

IBuffer* Buffer_GetWithSerial(int32_t id, uint64_t serial) {
    return serial != 0 && Buffer_SerialAt(id) == serial ? Buffer_GetFromIndex(id) : nullptr;
}

void Buffer_DestroyIndex(int32_t id) {
    IBuffer* buffer = Buffer_GetFromIndex(id);
    if (buffer == nullptr) return;
    Fill(id, nullptr);
    delete buffer;
}

void Buffer_DestroyWhenUnused(int32_t id, uint64_t serial) {
    IBuffer* buffer = Buffer_GetFromIndex(id);
    if (buffer == nullptr || buffer->serial != serial) return;
    if (Buffer_HoldCount(*buffer) > 0)
        buffer->destroyWhenUnused = id;
    else
        Buffer_DestroyIndex(id);
}

namespace {

// Lowers one of the buffer's hold counts, then destroys it when that was the last hold of a buffer
// whose destruction waited.
void EndHold(IBuffer* buffer, int32_t* count) {
    if (*count <= 0) {
        DebugConsole().Output("Decrementing buffer ref count to less than zero\n");
        *count = 0;
    } else {
        --*count;
    }
    const int32_t id = buffer->destroyWhenUnused;
    if (Buffer_HoldCount(*buffer) == 0 && id >= 0 && Buffer_GetFromIndex(id) == buffer) Buffer_DestroyIndex(id);
}

} // namespace

void Buffer_EndUse(IBuffer* buffer) {
    EndHold(buffer, &buffer->users);
}

void Buffer_EndLoad(IBuffer* buffer) {
    EndHold(buffer, &buffer->pendingLoads);
}

void Buffer_FreeAll() {
    const int32_t capacity = s_capacity.load(std::memory_order_acquire);
    for (int32_t id = 0; id < capacity; ++id)
        Buffer_DestroyIndex(id);
}

int32_t Buffer_Count(int32_t* highest, int32_t* capacity) {
    int32_t live = 0;
    *highest = -1;
    *capacity = s_capacity.load(std::memory_order_acquire);
    for (int32_t id = 0; id < *capacity; ++id) {
        if (Buffer_GetFromIndex(id) == nullptr) continue;
        ++live;
        *highest = id;
    }
    return live;
}

int32_t Buffer_WriteByIndex(int32_t id, int32_t type, const RValue* value) {
    IBuffer* buffer = Buffer_GetFromIndex(id);
    if (buffer == nullptr) {
        Code_RaiseError("Illegal Buffer Index %d", id);
        return -1;
    }
    return buffer->Write(type, value);
}

int32_t Buffer_WriteBlockByIndex(int32_t id, const void* bytes, int32_t count) {
    IBuffer* buffer = Buffer_GetFromIndex(id);
    if (buffer == nullptr) {
        Code_RaiseError("Illegal Buffer Index %d", id);
        return -1;
    }
    return buffer->WriteBlock(buffer_u8, bytes, count);
}

void Buffer_InitMutexes() {
    s_allocMutex.Init("Buffer_Alloc");
    g_BufferMutex.Init("g_pBufferMutex");
}

bool Buffer_ExtensionCopyOut(int32_t id, void** data, int32_t* size) {
    Hold lock(g_BufferMutex);
    *data = nullptr;
    *size = 0;
    const IBuffer* buffer = Buffer_GetFromIndex(id);
    if (buffer == nullptr) return false;
    const int32_t used = buffer->data != nullptr ? buffer->usedSize : 0;
    if (used == 0) return true;
    *data = MemoryManager_Alloc(static_cast<size_t>(used), __FILE__, __LINE__, false);
    // A copy the heap refused is a failure, not an empty buffer.
    if (*data == nullptr) return false;
    std::memcpy(*data, buffer->data, static_cast<size_t>(used));
    *size = used;
    return true;
}

int32_t Buffer_ExtensionWrite(int32_t id, int32_t offset, const void* bytes, int32_t size, bool grow,
                              bool wrap) {
    Hold lock(g_BufferMutex);
    IBuffer* buffer = Buffer_GetFromIndex(id);
    if (buffer == nullptr) return -1;
    return static_cast<int32_t>(IBuffer_CopyBlock(buffer, static_cast<const uint8_t*>(bytes), size, 0, size,
                                                  offset, grow, wrap, false));
}
