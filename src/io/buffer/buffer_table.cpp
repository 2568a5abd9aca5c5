#include "io/buffer/buffer_table.h"

#include "base/memory/memory_manager.h"
#include "base/threads/mutex.h"
#include "io/buffer/buffer_copy.h"
#include "runtime/values/code_error.h"

#include <cstring>

Mutex g_BufferMutex;

namespace {

Mutex s_allocMutex; // "Buffer_Alloc"

IBuffer** s_slots = nullptr;
int32_t s_capacity = 0;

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

void Fill(int32_t id, IBuffer* buffer) {
    Hold lock(s_allocMutex);
    s_slots[id] = buffer;
}

// The buffer of the id looked up under "Buffer_Alloc", for threads other than the main one.
IBuffer* LockedLookup(int32_t id) {
    Hold lock(s_allocMutex);
    return Buffer_GetFromIndex(id);
}

} // namespace

int32_t Buffer_AllocSlot() {
    Hold lock(s_allocMutex);
    for (int32_t id = 0; id < s_capacity; ++id) {
        if (s_slots[id] == nullptr) {
            s_slots[id] = kPlaceholder;
            return id;
        }
    }
    const int32_t grown = s_capacity == 0 ? 32 : s_capacity * 2;
    if (MemoryManager_ReallocInPlace(reinterpret_cast<void**>(&s_slots),
                                     sizeof(IBuffer*) * static_cast<size_t>(grown), __FILE__,
                                     __LINE__) == nullptr)
        return -1;
    std::memset(s_slots + s_capacity, 0, sizeof(IBuffer*) * static_cast<size_t>(grown - s_capacity));
    const int32_t id = s_capacity;
    s_capacity = grown;
    s_slots[id] = kPlaceholder;
    return id;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
    if (kind < buffer_fixed || kind > buffer_vbuffer) {
        Code_RaiseErrorText("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, "
                            "buffer_fast, buffer_vbuffer");
        return -1;
    }
    IBuffer* buffer = kind == buffer_fast ? static_cast<IBuffer*>(new Buffer_Fast(size, alignment))
                                          : new Buffer_Standard(size, kind, alignment);
    if (buffer->data == nullptr) {
        delete buffer;
        return -1;
    }
    return Buffer_Add(buffer);
}

int32_t Buffer_CreateFromMemory(void* memory, int32_t size, bool owns, int32_t kind, int32_t alignment) {
    IBuffer* buffer = nullptr;
    if (kind == buffer_fast) {
        buffer = new Buffer_Fast(size, alignment);
        buffer->WriteBlock(buffer_u8, memory, size);
        if (owns) MemoryManager_Free(memory);
    } else {
        buffer = new Buffer_Standard(memory, size, kind, alignment, owns);
    }
    buffer->usedSize = buffer->size;
    return Buffer_Add(buffer);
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
    if (id < 0 || id >= s_capacity) return nullptr;
    IBuffer* buffer = s_slots[id];
    return buffer == kPlaceholder ? nullptr : buffer;
}

void Buffer_DestroyIndex(int32_t id) {
    IBuffer* buffer = Buffer_GetFromIndex(id);
    if (buffer == nullptr) return;
    Fill(id, nullptr);
    delete buffer;
}

void Buffer_FreeAll() {
    for (int32_t id = 0; id < s_capacity; ++id)
        Buffer_DestroyIndex(id);
}

int32_t Buffer_Count(int32_t* highest, int32_t* capacity) {
    int32_t live = 0;
    *highest = -1;
    *capacity = s_capacity;
    for (int32_t id = 0; id < s_capacity; ++id) {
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

uint64_t Buffer_SerialOf(int32_t id) {
    Hold lock(s_allocMutex);
    const IBuffer* buffer = Buffer_GetFromIndex(id);
    return buffer != nullptr ? buffer->serial : 0;
}

bool Buffer_ExtensionCopyOut(int32_t id, void** data, int32_t* size) {
    Hold lock(g_BufferMutex);
    *data = nullptr;
    *size = 0;
    const IBuffer* buffer = LockedLookup(id);
    if (buffer == nullptr) return false;
    const int32_t used = buffer->data != nullptr ? buffer->usedSize : 0;
    *data = MemoryManager_Alloc(static_cast<size_t>(used), __FILE__, __LINE__, false);
    if (used > 0 && *data != nullptr) std::memcpy(*data, buffer->data, static_cast<size_t>(used));
    *size = *data != nullptr ? used : 0;
    return true;
}

int32_t Buffer_ExtensionWrite(int32_t id, int32_t offset, const void* bytes, int32_t size, bool grow,
                              bool wrap) {
    Hold lock(g_BufferMutex);
    IBuffer* buffer = LockedLookup(id);
    if (buffer == nullptr) return -1;
    return static_cast<int32_t>(IBuffer_CopyBlock(buffer, static_cast<const uint8_t*>(bytes), size, 0, size,
                                                  offset, grow, wrap, false));
}
