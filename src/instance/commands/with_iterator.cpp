#include "instance/commands/with_iterator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/memory/memory_manager.h"
#include "instance/commands/target_iterator.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "instance/instances/room_instances.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

namespace {

// A cleared list of n entries: entry 0 stays null, the end mark.
QXObjectBase** NewList(size_t n) {
    return static_cast<QXObjectBase**>(
        MemoryManager_Alloc(sizeof(QXObjectBase*) * n, __FILE__, __LINE__, true));
}

void FreeList(WithIterator* iterator) {
    MemoryManager_Free(iterator->list);
    iterator->list = nullptr;
    iterator->cursor = nullptr;
}

// Visits one: the list is only the end mark.
int32_t VisitOne(WithIterator* iterator, QXObjectBase** self, QXObjectBase** other, QXObjectBase* first) {
    iterator->list = NewList(1);
    if (iterator->list == nullptr) return 0;
    iterator->cursor = iterator->list + 1;
    *self = first;
    *other = iterator->savedSelf;
    return 1;
}

// Visits the instances in the reverse of their order: the last becomes self, the others go into the
// list behind the end mark.
int32_t VisitAll(WithIterator* iterator, QXObjectBase** self, QXObjectBase** other,
                 const std::vector<QXObjectBase*>& instances) {
    if (instances.empty()) return 0;
    const size_t count = instances.size();
    iterator->list = NewList(count);
    if (iterator->list == nullptr) return 0;
    for (size_t i = 0; i + 1 < count; ++i)
        iterator->list[i + 1] = instances[i];
    iterator->cursor = iterator->list + count;
    *self = instances.back();
    *other = iterator->savedSelf;
    return static_cast<int32_t>(count);
}

std::vector<QXObjectBase*> LiveRoomInstances() {
    std::vector<QXObjectBase*> instances;
    if (Room_Current == nullptr) return instances;
    for (CInstance* instance = Room_Current->active.head; instance != nullptr; instance = instance->roomNext)
        if (instance->IsLive()) instances.push_back(instance);
    return instances;
}

// A set of instance pointers for one collection: open addressing over a power-of-two table at most
// half full, with a multiplicative hash of the whole address. Instances sit a fixed stride apart, so
// a hash of the address's middle bits alone crowds them into a few chains; this one spreads them.
class SeenInstances {
  public:
    explicit SeenInstances(size_t count) {
        size_t size = 16;
        while (size < count * 2)
            size <<= 1;
        m_table.assign(size, nullptr);
        m_mask = size - 1;
    }
    // Adds the instance; false when it was there already.
    bool Add(QXObjectBase* instance) {
        size_t at =
            static_cast<size_t>((reinterpret_cast<uintptr_t>(instance) * 0x9E3779B97F4A7C15ull) >> 32) &
            m_mask;
        for (; m_table[at] != nullptr; at = (at + 1) & m_mask)
            if (m_table[at] == instance) return false;
        m_table[at] = instance;
        return true;
    }

  private:
    std::vector<QXObjectBase*> m_table;
    size_t m_mask = 0;
};

// The object's live instances and those of its descendants, then those changed into it and those
// activated during the step; an instance met twice keeps the place of its last meeting.
std::vector<QXObjectBase*> CollectObject(int32_t index, QXObjectBase* self, QXObjectBase* other) {
    std::vector<QXObjectBase*> met;
    if (const CObject* object = Object_Get(index))
        met.reserve(static_cast<size_t>(object->allInstances.count));
    TargetIterator targets;
    targets.Init(index, self, other, false);
    for (QXObjectBase* found = targets.Get(); found != nullptr; targets.Advance(), found = targets.Get())
        if (found->objectKind == OBJECT_KIND_INSTANCE && static_cast<CInstance*>(found)->IsLive())
            met.push_back(found);
    // Kept from the back, so the last meeting wins; the kept ones close up towards the back in order.
    SeenInstances seen(met.size());
    size_t kept = met.size();
    for (size_t at = met.size(); at-- > 0;)
        if (seen.Add(met[at])) met[--kept] = met[at];
    met.erase(met.begin(), met.begin() + static_cast<std::ptrdiff_t>(kept));
    return met;
}

} // namespace

WithIterator::~WithIterator() {
    MemoryManager_Free(list);
}

int32_t VM_WithBegin(WithIterator* iterator, QXObjectBase** self, QXObjectBase** other,
                     const RValue* target) {
    iterator->savedSelf = *self;
    iterator->savedOther = *other;
    FreeList(iterator);
    switch (RValue_GetKind(target)) {
    case RVK_NUMBER:
    case RVK_STRING:
    case RVK_INT32:
    case RVK_INT64:
    case RVK_BOOL:
    case RVK_REF: {
        const bool seenBefore = g_CodeErrorSeen;
        g_CodeErrorSeen = false;
        const int32_t t = RValue_ToInt32(target);
        const bool failed = g_CodeErrorSeen;
        g_CodeErrorSeen = seenBefore || failed;
        if (failed) return 0; // a muted conversion error names no target
        if (t == -1 || t == -6) return VisitOne(iterator, self, other, *self);
        if (t == -2) return VisitOne(iterator, self, other, iterator->savedOther);
        if (t == -3) return VisitAll(iterator, self, other, LiveRoomInstances());
        if (t == -4 || t == -5 || t == -7) return -1;
        if (t < 0) return 0;
        if (t < 100000) {
            if (Object_Get(t) == nullptr) return 0;
            return VisitAll(iterator, self, other,
                            CollectObject(t, iterator->savedSelf, iterator->savedOther));
        }
        CInstance* instance = CInstance::Find(t);
        if (instance == nullptr || !instance->IsLive()) return 0;
        return VisitOne(iterator, self, other, instance);
    }
    case RVK_OBJECT:
        if (target->obj == nullptr) return 0;
        return VisitOne(iterator, self, other, target->obj);
    case RVK_UNDEFINED:
        return -1;
    default:
        Code_RaiseErrorText("invalid with reference");
        return 0; // errors muted: the body is not entered
    }
}

bool VM_WithNext(WithIterator* iterator, QXObjectBase** self) {
    if (iterator->list == nullptr || iterator->cursor == iterator->list) return false;
    QXObjectBase* next = *--iterator->cursor;
    if (next == nullptr) return false;
    *self = next;
    return true;
}

void VM_WithEnd(WithIterator* iterator, QXObjectBase** self, QXObjectBase** other) {
    FreeList(iterator);
    *self = iterator->savedSelf;
    *other = iterator->savedOther;
}
