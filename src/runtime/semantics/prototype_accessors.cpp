// The shared prototypes of engine proxies: one struct per class, holding a property accessor per
// member. A cached prototype lives in the root container; when that container is replaced (a new
// game data file, a new test world) every cache is forgotten, so no cache outlives the container
// that kept its prototype alive.
#include "base/memory/memory_manager.h"
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/script_property.h"
#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"

#include <new>

namespace {

// The caches filled so far, so that a new root container can empty them.
QXObjectBase*** s_caches = nullptr;
int32_t s_cacheCount = 0;
int32_t s_cacheCapacity = 0;

// False when the list cannot grow to take the cache.
bool Remember(QXObjectBase** cache) {
    for (int32_t i = 0; i < s_cacheCount; ++i)
        if (s_caches[i] == cache) return true;
    if (s_cacheCount == s_cacheCapacity) {
        const int32_t capacity = s_cacheCapacity == 0 ? 16 : s_cacheCapacity * 2;
        void* grown = MemoryManager_Realloc(s_caches, sizeof(QXObjectBase**) * capacity, __FILE__, __LINE__);
        if (grown == nullptr) return false;
        s_caches = static_cast<QXObjectBase***>(grown);
        s_cacheCapacity = capacity;
    }
    s_caches[s_cacheCount++] = cache;
    return true;
}

QXObjectBase* BuildPrototype(const char* prototypeName, const PrototypeAccessorRow* rows, int32_t count) {
    QXObjectBase* prototype = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    prototype->flags |= OBJECT_EXTENSIBLE;
    prototype->className = prototypeName;
    prototype->getHook = JS_DefaultGet;
    for (int32_t i = 0; i < count; ++i) {
        QXObjectBase* accessor = RValue_NewPropertyAccessor(nullptr, rows[i].getter, rows[i].setter);
        prototype->AddObject(rows[i].name, accessor, 0);
    }
    return prototype;
}

} // namespace

void QXObjectBase::InitPrototypeAccessors(QXObjectBase** cache, const char* name, const char* prototypeName,
                                          const PrototypeAccessorRow* rows, int32_t count) {
    flags |= OBJECT_EXTENSIBLE;
    JS_InstallDefaultHooks(this);
    className = name;
    QXObjectBase* shared = cache != nullptr ? *cache : nullptr;
    if (shared == nullptr) {
        shared = BuildPrototype(prototypeName, rows, count);
        if (cache != nullptr && GC_GetRootContainer() != nullptr) {
            // Cached only while kept, and only where a new root container will clear it: a refusal
            // fails this use, and the next one tries again.
            if (!Remember(cache) || !GC_AddToRootContainer(shared)) throw std::bad_alloc();
            *cache = shared;
        }
    }
    prototype = shared;
    GC_WriteBarrier(this, shared);
}

void PrototypeAccessors_ForgetCaches() {
    for (int32_t i = 0; i < s_cacheCount; ++i)
        *s_caches[i] = nullptr;
}
