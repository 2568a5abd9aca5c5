#include "runtime/size_class_pools.h"

#include "runtime/asan_poison.h"
#include "runtime/bucket.h"
#include "runtime/memory_manager_lock.h"
#include "runtime/region_table.h"

#include <algorithm>
#include <atomic>
#include <bit>

namespace {

constinit CBucket<8, 131072, 1> s_class8;
constinit CBucket<16, 262144, 1> s_class16;
constinit CBucket<32, 262144, 1> s_class32;
constinit CBucket<64, 524288, 1> s_class64;
constinit CBucket<128, 524288, 1> s_class128;
constinit CBucket<256, 1048576, 1> s_class256;
constinit CBucket<512, 2097152, 1> s_class512;
constinit CBucket<16384, 262144, 1> s_class16384;

constexpr int kClassCount = 8;
CBucketBase* const s_classes[kClassCount] = {&s_class8,   &s_class16,  &s_class32,  &s_class64,
                                             &s_class128, &s_class256, &s_class512, &s_class16384};

// How many free elements a thread keeps per class, and how many move between it and the pool at once.
constexpr uint32_t kCacheLimit[kClassCount] = {64, 64, 64, 64, 64, 64, 64, 8};

std::atomic<bool> s_initialised{false}; // set under the lock
constinit CRegionTable s_regions;

// 0 for 1 to 8 bytes, 1 for 9 to 16, ..., 6 for 257 to 512, 7 for 16384.
int ClassIndex(size_t size) {
    return std::clamp(static_cast<int>(std::bit_width(size - 1)) - 3, 0, 7);
}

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

// A thread's free elements, linked through their first word and poisoned like pool elements. The counts
// are written by the owning thread only and read under the lock for the totals.
struct ThreadCache {
    enum State : uint8_t { kUnregistered, kActive, kRetired };
    void* heads[kClassCount];
    std::atomic<uint32_t> counts[kClassCount];
    ThreadCache* next; // the registry of live threads' caches, under the lock
    State state;
};

constinit thread_local ThreadCache t_cache{};
ThreadCache* s_caches = nullptr;

void CachePush(ThreadCache& cache, int index, void* element) {
    Asan_PokePointer(element, cache.heads[index]);
    Asan_Poison(element, s_classes[index]->ElementBytes());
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
    Asan_Unpoison(element, s_classes[index]->ElementBytes());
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
// directly (thread-local destructors and exit handlers that run after this one still free memory).
struct CacheRetirer {
    ~CacheRetirer() {
        MemoryManagerLockGuard guard;
        ThreadCache& cache = t_cache;
        for (int index = 0; index < kClassCount; ++index)
            CacheDrain(cache, index, UINT32_MAX);
        for (ThreadCache** link = &s_caches; *link; link = &(*link)->next) {
            if (*link == &cache) {
                *link = cache.next;
                break;
            }
        }
        cache.state = ThreadCache::kRetired;
    }
};
thread_local CacheRetirer t_retirer;

// Lock held.
bool Initialise() {
    if (s_initialised.load(std::memory_order_relaxed)) return true;
    if (!s_regions.Create(16)) return false;
    for (CBucketBase* pool : s_classes)
        pool->Init();
    s_initialised.store(true, std::memory_order_release);
    return true;
}

// Lock held.
void Register(ThreadCache& cache) {
    if (cache.state != ThreadCache::kUnregistered) return;
    static_cast<void>(&t_retirer); // constructs it, so that it runs when the thread ends
    cache.next = s_caches;
    s_caches = &cache;
    cache.state = ThreadCache::kActive;
}

void* AllocSlow(ThreadCache& cache, int index) {
    MemoryManagerLockGuard guard;
    if (!Initialise()) return nullptr;
    Register(cache);
    void* element = nullptr;
    ForClass(index, [&](auto& pool) {
        element = pool.Alloc();
        if (!element || cache.state != ThreadCache::kActive) return;
        for (uint32_t taken = 1; taken < kCacheLimit[index] / 2; ++taken) {
            void* extra = pool.Alloc();
            if (!extra) break;
            CachePush(cache, index, extra);
        }
    });
    return element;
}

void FreeSlow(ThreadCache& cache, int index, void* element) {
    MemoryManagerLockGuard guard;
    Register(cache);
    if (cache.state == ThreadCache::kActive) {
        CacheDrain(cache, index, kCacheLimit[index] / 2);
        CachePush(cache, index, element);
    } else {
        s_classes[index]->Free(element);
    }
}

} // namespace

bool MemoryManager_AddPoolRegion(const void* start, size_t size) {
    return s_regions.Insert(start, size);
}

void* SizeClass_Alloc(size_t size) {
    const int index = ClassIndex(size);
    ThreadCache& cache = t_cache;
    if (cache.state == ThreadCache::kActive) {
        if (void* element = CachePop(cache, index)) return element;
    }
    return AllocSlow(cache, index);
}

size_t SizeClass_ElementSizeOf(const void* block) {
    if (!s_initialised.load(std::memory_order_acquire)) return 0;
    const CBucketBase* pool = s_regions.FindOwner(block);
    return pool ? pool->ElementBytes() : 0;
}

bool SizeClass_Free(void* block) {
    if (!s_initialised.load(std::memory_order_acquire)) return false;
    const CBucketBase* pool = s_regions.FindOwner(block);
    if (!pool) return false;
    const int index = ClassIndexOfElementSize(pool->ElementBytes());
#ifdef HC_ASAN
    if (__asan_address_is_poisoned(block)) Bucket_Fatal("pool element freed twice", block);
#endif
    ThreadCache& cache = t_cache;
    if (cache.state == ThreadCache::kActive &&
        cache.counts[index].load(std::memory_order_relaxed) < kCacheLimit[index]) {
        CachePush(cache, index, block);
    } else {
        FreeSlow(cache, index, block);
    }
    return true;
}

bool SizeClass_Initialised() {
    return s_initialised.load(std::memory_order_acquire);
}

uint64_t SizeClass_FreeBytes() {
    uint64_t bytes = 0;
    for (int index = 0; index < kClassCount; ++index) {
        ForClass(index, [&](const auto& pool) {
            bytes += static_cast<uint64_t>(pool.FreeCount()) * pool.GetElementSize();
        });
    }
    for (const ThreadCache* cache = s_caches; cache; cache = cache->next) {
        for (int index = 0; index < kClassCount; ++index)
            bytes += cache->counts[index].load(std::memory_order_relaxed) * s_classes[index]->ElementBytes();
    }
    return bytes;
}
