#include "base/memory/size_class_pools.h"

#include "base/memory/asan_poison.h"
#include "base/memory/bucket.h"
#include "base/memory/memory_manager_lock.h"
#include "base/memory/region_table.h"
#include "platform/system/platform_thread.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <iterator>

namespace {

constinit CRegionTable s_regions;

// Every block of a size-class pool enters the region table, through which a free finds its pool.
bool AddRegion(const void* start, size_t size) {
    return s_regions.Insert(start, size);
}

constinit CBucket<8, 131072, AddRegion> s_class8;
constinit CBucket<16, 262144, AddRegion> s_class16;
constinit CBucket<32, 262144, AddRegion> s_class32;
constinit CBucket<64, 524288, AddRegion> s_class64;
constinit CBucket<128, 524288, AddRegion> s_class128;
constinit CBucket<256, 1048576, AddRegion> s_class256;
constinit CBucket<512, 2097152, AddRegion> s_class512;
constinit CBucket<16384, 262144, AddRegion> s_class16384;

CBucketBase* const s_classes[kSizeClassCount] = {&s_class8,   &s_class16,  &s_class32,  &s_class64,
                                                 &s_class128, &s_class256, &s_class512, &s_class16384};

std::atomic<bool> s_initialised{false}; // set under the lock

int ClassIndexOfElementSize(size_t elementSize) {
    return std::min(static_cast<int>(std::countr_zero(elementSize)) - 3, 7);
}

template <class F> void ForClass(int index, F&& f) {
    switch (index) {
    case 0:
        f(s_class8);
        break;
    case 1:
        f(s_class16);
        break;
    case 2:
        f(s_class32);
        break;
    case 3:
        f(s_class64);
        break;
    case 4:
        f(s_class128);
        break;
    case 5:
        f(s_class256);
        break;
    case 6:
        f(s_class512);
        break;
    default:
        f(s_class16384);
        break;
    }
}

using ThreadCache = SizeClassThreadCache;

ThreadCache* s_caches = nullptr;

void CachePush(ThreadCache& cache, int index, void* element) {
    Asan_PokePointer(element, cache.heads[index]);
    Asan_Poison(element, kSizeClassBytes[index]);
    cache.heads[index] = element;
    cache.counts[index].store(cache.counts[index].load(std::memory_order_relaxed) + 1,
                              std::memory_order_relaxed);
}

void* CachePop(ThreadCache& cache, int index) {
    void* element = cache.heads[index];
    if (!element) return nullptr;
    cache.heads[index] = Asan_PeekPointer(element);
    cache.counts[index].store(cache.counts[index].load(std::memory_order_relaxed) - 1,
                              std::memory_order_relaxed);
    Asan_Unpoison(element, kSizeClassBytes[index]);
    return element;
}

// Moves up to count elements of the cache back to the pool. Lock held.
void CacheDrain(ThreadCache& cache, int index, uint32_t count) {
    for (; count > 0; --count) {
        void* element = CachePop(cache, index);
        if (!element) return;
        s_classes[index]->Free(element);
    }
}

// Hands a finished thread's elements back to the pools; later frees on the thread go to the pools
// directly (exit handlers that run after this one still free memory). Run through the thread-local
// slot, whose value is set as the thread registers: unlike a C++ thread-local with a destructor, that
// takes no lock of the dynamic loader, so a thread may register under the manager's lock while another
// holds the loader's lock (running the constructors of a library it opens) and waits for the manager's.
void RetireCache(void* raw) {
    MemoryManagerLockGuard guard;
    ThreadCache& cache = *static_cast<ThreadCache*>(raw);
    for (int index = 0; index < kSizeClassCount; ++index)
        CacheDrain(cache, index, UINT32_MAX);
    for (ThreadCache** link = &s_caches; *link; link = &(*link)->next) {
        if (*link == &cache) {
            *link = cache.next;
            break;
        }
    }
    cache.state = ThreadCache::kRetired;
    std::fill(std::begin(cache.hints), std::end(cache.hints), SizeClassBlockHint{});
    cache.lastElement = nullptr;
}

int s_retireSlot = -1; // made with the pools

// Lock held.
bool Initialise() {
    if (s_initialised.load(std::memory_order_relaxed)) return true;
    if (!s_regions.Create(16)) return false;
    for (CBucketBase* pool : s_classes)
        pool->Init();
    s_retireSlot = PlatformTls_Alloc(RetireCache);
    s_initialised.store(true, std::memory_order_release);
    return true;
}

// Lock held. Without a slot to retire it by, the thread uses the pools directly.
void Register(ThreadCache& cache) {
    if (cache.state != ThreadCache::kUnregistered) return;
    if (s_retireSlot < 0) {
        cache.state = ThreadCache::kRetired;
        return;
    }
    PlatformTls_Set(s_retireSlot, &cache);
    cache.next = s_caches;
    s_caches = &cache;
    cache.state = ThreadCache::kActive;
}

// The class whose pool owns block, from the region table, or -1; remembered in the thread's hints.
int OwnerClass(ThreadCache& cache, const void* block) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    SizeClassBlockHint& hint = cache.hints[(address >> kSizeClassHintShift) % kSizeClassHintSlots];
    if (address - hint.first < hint.length) return static_cast<int>(hint.index);
    if (!s_initialised.load(std::memory_order_acquire)) return -1;
    CRegion region;
    if (!s_regions.FindBlock(block, &region)) return -1;
    const int index = ClassIndexOfElementSize(region.owner->ElementBytes());
    if (cache.state == ThreadCache::kActive)
        hint = {region.first, static_cast<uint32_t>(region.last - region.first + 1),
                static_cast<uint32_t>(index)};
    return index;
}

} // namespace

constinit thread_local SizeClassThreadCache t_sizeClassCache{};

void* SizeClass_Alloc(size_t size) {
    if (void* element = SizeClass_AllocCached(size)) return element;
    const int index = SizeClass_Index(size);
    ThreadCache& cache = t_sizeClassCache;
    MemoryManagerLockGuard guard;
    if (!Initialise()) return nullptr;
    Register(cache);
    void* element = nullptr;
    ForClass(index, [&](auto& pool) {
        element = pool.Alloc();
        if (!element || cache.state != ThreadCache::kActive) return;
        const uint32_t batch = SizeClass_CacheLimit(cache, static_cast<uint32_t>(index)) / 2;
        for (uint32_t taken = 1; taken < batch; ++taken) {
            void* extra = pool.Alloc();
            if (!extra) break;
            CachePush(cache, index, extra);
        }
        // The list ran dry: the thread keeps more blocks of this class live than it held, so it may hold
        // more when they come back.
        if (cache.growth[index] < kSizeClassCacheMaxGrowth[index]) ++cache.growth[index];
    });
    return element;
}

bool SizeClass_Free(void* block) {
    if (SizeClass_FreeCached(block)) return true;
    ThreadCache& cache = t_sizeClassCache;
    const int index = OwnerClass(cache, block);
    if (index < 0) return false;
#ifdef HC_ASAN
    if (__asan_address_is_poisoned(block)) Bucket_Fatal("pool element freed twice", block);
#endif
    const auto limit = SizeClass_CacheLimit(cache, static_cast<uint32_t>(index));
    if (cache.state == ThreadCache::kActive && cache.counts[index].load(std::memory_order_relaxed) < limit) {
        CachePush(cache, index, block);
        return true;
    }
    MemoryManagerLockGuard guard;
    Register(cache);
    if (cache.state == ThreadCache::kActive) {
        CacheDrain(cache, index, limit / 2);
        CachePush(cache, index, block);
    } else {
        s_classes[index]->Free(block);
    }
    return true;
}

size_t SizeClass_ElementSizeOf(const void* block) {
    const int index = OwnerClass(t_sizeClassCache, block);
    return index < 0 ? 0 : kSizeClassBytes[index];
}

uint64_t SizeClass_HeldBytes() {
    uint64_t bytes = 0;
    for (int index = 0; index < kSizeClassCount; ++index) {
        ForClass(index, [&](const auto& pool) {
            bytes += static_cast<uint64_t>(pool.UsedCount() + pool.FreeCount()) * pool.GetElementSize();
        });
    }
    return bytes;
}

uint64_t SizeClass_FreeBytes() {
    uint64_t bytes = 0;
    for (int index = 0; index < kSizeClassCount; ++index) {
        ForClass(index, [&](const auto& pool) {
            bytes += static_cast<uint64_t>(pool.FreeCount()) * pool.GetElementSize();
        });
    }
    for (const ThreadCache* cache = s_caches; cache; cache = cache->next) {
        for (int index = 0; index < kSizeClassCount; ++index)
            bytes += cache->counts[index].load(std::memory_order_relaxed) * kSizeClassBytes[index];
    }
    return bytes;
}
