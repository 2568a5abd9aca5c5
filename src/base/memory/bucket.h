// Fixed-size element pools.
//
// A pool carves blocks of BlockSize + ElementSize + 16 bytes, plain blocks of the memory manager. A block's
// first word links to the pool's previous block, its second word holds the owning pool (registered pools);
// the rest is filled with 0x78 so that stale pool memory is recognisable. The elements start at
// block + 16 + ElementSize lowered to a multiple of ElementSize, so each is aligned to its own size, and a
// block holds BlockSize / ElementSize - 1 of them. A free element's first word links to the next free one.
//
// Registered pools (the memory manager's size classes) name the function that enters every new block in
// the manager's region table, and must be used under the manager's lock; their Free trusts that the caller
// found the element through that table. Unregistered pools are private to their users, who serialise them
// themselves; their Free takes only elements that lie in one of the pool's blocks. Blocks are never given
// back. The used and free counts are written by whoever serialises the pool and may be read on any
// thread (the heap totals of an out-of-memory report): each is one atomic word.
//
// Under AddressSanitizer free elements are poisoned, so a use after free is reported, and freeing an
// element twice stops the process.
#pragma once

#include "base/memory/asan_poison.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

class CBucketBase {
  public:
    // Empties the pool: no blocks, no free elements, counters 0. Blocks held before are forgotten.
    virtual void Init() = 0;
    // Verifies that every free element lies in one of the pool's blocks; stops the process when not.
    virtual void CheckFreeAll() = 0;
    virtual size_t GetElementSize() const = 0;
    // Returns an element to the pool; answers whether the pool took it.
    virtual bool Free(void* element) = 0;

    // The element size without a virtual call, for the allocator's fast paths.
    size_t ElementBytes() const { return m_elementSize; }

  protected:
    constexpr explicit CBucketBase(size_t elementSize) : m_elementSize(elementSize) {}
    ~CBucketBase() = default;

  private:
    size_t m_elementSize;
};

// What a registered pool calls for each new block (under the memory manager's lock): false when the block
// could not be entered, and the pool gives it back. Null for private pools.
using PoolBlockHook = bool (*)(const void* start, size_t size);

// A pool's block: a plain block of the memory manager, so that its bytes count as held (and the peak
// covers pool memory). A block that cannot be had answers null without the out-of-memory report: the
// request that needed it reports. Safe under the manager's lock.
[[nodiscard]] void* MemoryManager_AllocPoolBlock(size_t size);
// Gives back a block that a pool could not use.
void MemoryManager_FreePoolBlock(void* block);

// Reports a broken pool and stops the process.
[[noreturn]] void Bucket_Fatal(const char* what, const void* element);

template <size_t ElementSize, size_t BlockSize, PoolBlockHook OnNewBlock>
class CBucket final : public CBucketBase {
    static constexpr bool Registered = OnNewBlock != nullptr;

    static_assert(ElementSize >= sizeof(void*) && (ElementSize & (ElementSize - 1)) == 0,
                  "elements hold a link and are aligned to their size");
    static_assert(BlockSize % ElementSize == 0 && BlockSize / ElementSize >= 2, "a block holds elements");

  public:
    static constexpr size_t kBlockBytes = BlockSize + ElementSize + 16;
    static constexpr size_t kElementsPerBlock = BlockSize / ElementSize - 1;

    constexpr CBucket() : CBucketBase(ElementSize) {}

    void Init() override {
        m_blocks = nullptr;
        m_freeList = nullptr;
        m_used.store(0, std::memory_order_relaxed);
        m_free.store(0, std::memory_order_relaxed);
    }

    void CheckFreeAll() override {
        for (void* element = m_freeList; element; element = Asan_PeekPointer(element)) {
            if (!Holds(element)) Bucket_Fatal("free element outside every block of its pool", element);
        }
    }

    size_t GetElementSize() const override { return ElementSize; }

    bool Free(void* element) override {
        if (!Registered && !Holds(element)) return false;
#ifdef HC_ASAN
        if (__asan_address_is_poisoned(element)) Bucket_Fatal("pool element freed twice", element);
#endif
        Asan_PokePointer(element, m_freeList);
        Asan_Poison(element, ElementSize);
        m_freeList = element;
        Count(m_used, -1);
        Count(m_free, 1);
        return true;
    }

    // Pops a free element (the highest address of a fresh block first), carving a new block when none is
    // left; null when no block could be had. The element's contents are whatever it held before.
    [[nodiscard]] void* Alloc() {
        if (!m_freeList && !Refill()) return nullptr;
        void* element = m_freeList;
        m_freeList = Asan_PeekPointer(element);
        Count(m_used, 1);
        Count(m_free, -1);
        Asan_Unpoison(element, ElementSize);
        return element;
    }

    int32_t UsedCount() const { return m_used.load(std::memory_order_relaxed); }
    int32_t FreeCount() const { return m_free.load(std::memory_order_relaxed); }

    // Whether element lies in one of the pool's blocks.
    bool Holds(const void* element) const {
        const auto* address = static_cast<const uint8_t*>(element);
        for (uint8_t* block = m_blocks; block; block = static_cast<uint8_t*>(Asan_PeekPointer(block))) {
            if (address >= block + 16 && address < block + 16 + BlockSize) return true;
        }
        return false;
    }

  private:
    [[nodiscard]] bool Refill() {
        auto* block = static_cast<uint8_t*>(MemoryManager_AllocPoolBlock(kBlockBytes));
        if (!block) return false;
        CBucketBase* owner = Registered ? this : nullptr;
        std::memcpy(block, &m_blocks, sizeof m_blocks);
        std::memcpy(block + 8, &owner, sizeof owner);
        std::memset(block + 16, 0x78, kBlockBytes - 16);
        if constexpr (Registered) {
            if (!OnNewBlock(block, kBlockBytes)) {
                MemoryManager_FreePoolBlock(block);
                return false;
            }
        }
        m_blocks = block;
        uint8_t* element = FirstElement(block);
        for (size_t i = 0; i < kElementsPerBlock; ++i, element += ElementSize) {
            std::memcpy(element, &m_freeList, sizeof m_freeList);
            m_freeList = element;
        }
        Count(m_free, static_cast<int32_t>(kElementsPerBlock));
        Asan_Poison(block + 16, kBlockBytes - 16);
        return true;
    }

    // The pool's user is the only writer: no read-modify-write is needed, only a whole word for readers.
    static void Count(std::atomic<int32_t>& counter, int32_t change) {
        counter.store(counter.load(std::memory_order_relaxed) + change, std::memory_order_relaxed);
    }

    static uint8_t* FirstElement(uint8_t* block) {
        return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + 16 + ElementSize) &
                                          ~static_cast<uintptr_t>(ElementSize - 1));
    }

    uint8_t* m_blocks = nullptr; // the newest block
    void* m_freeList = nullptr;
    std::atomic<int32_t> m_used{0};
    std::atomic<int32_t> m_free{0};
};

// The interpreter's 32 KB stacks: a private pool of the byte-code interpreter.
extern CBucket<32768, 1048576, nullptr> g_InterpreterStackPool;
