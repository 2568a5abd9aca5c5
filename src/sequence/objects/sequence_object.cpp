/*
 * Keeps the global change counter and the stack of objects being evaluated. Objects are stamped
 * from the counter when they are made or marked changed, and a query compares those stamps,
 * rebuilding the object's cache first if the counter has moved on. The stack is one array shared
 * by all callers, so pushes and pops have to nest.
 */
#include "sequence/objects/sequence_object.h"

#include "base/memory/memory_manager.h"
#include "runtime/gc/gc.h"
#include "runtime/values/rvalue.h"

namespace {

CWrapCounter g_changeCounter(1);

struct EvalStack {
    int32_t count = 0;
    int32_t capacity = 0;
    QXObjectBase** objects = nullptr;
    ~EvalStack() { MemoryManager_Free(objects); }
};

EvalStack g_evalStack;

} // namespace

int32_t Sequence_GetChangeCounter() {
    return g_changeCounter.Now();
}

void Sequence_SetChangeCounter(int32_t value) {
    g_changeCounter.Set(value);
}

CSequenceBaseClass::CSequenceBaseClass() : QXObjectBase(0, RVK_UNSET) {
    GC_RegisterObject(this);
    // At counter 5 both stamps become 5 and the counter 6, so the first IsChangedSince call finds
    // the counter ahead and rebuilds.
    changeStamp = cacheStamp = g_changeCounter.Take();
}

bool CSequenceBaseClass::IsChangedSince(int32_t stamp) {
    if (Stamp32_IsAfter(g_changeCounter.Now(), cacheStamp)) {
        RebuildCache();
        // Read again after the rebuild, so that stamps taken during it do not cause another one.
        cacheStamp = g_changeCounter.Now();
    }
    // A change stamp equal to the caller's stamp counts as unchanged.
    return Stamp32_IsAfter(changeStamp, stamp);
}

void CSequenceBaseClass::MarkChanged() {
    changeStamp = g_changeCounter.Take();
}

CSequenceBaseClass* Sequence_ObjectOfKind(const RValue* value, int32_t kind) {
    if (value == nullptr || RValue_GetKind(value) != RVK_OBJECT || value->obj == nullptr) return nullptr;
    return value->obj->objectKind == kind ? static_cast<CSequenceBaseClass*>(value->obj) : nullptr;
}

void Sequence_EvalStackPush(QXObjectBase* object) {
    EvalStack& stack = g_evalStack;
    if (stack.count == stack.capacity) {
        const int32_t capacity = stack.capacity == 0 ? 1 : stack.capacity * 2;
        void* grown =
            MemoryManager_Realloc(stack.objects, sizeof(QXObjectBase*) * capacity, __FILE__, __LINE__);
        if (grown == nullptr) return;
        stack.objects = static_cast<QXObjectBase**>(grown);
        stack.capacity = capacity;
    }
    stack.objects[stack.count++] = object;
}

void Sequence_EvalStackPop() {
    if (g_evalStack.count > 0) --g_evalStack.count;
}

int32_t Sequence_EvalStackCount() {
    return g_evalStack.count;
}

QXObjectBase* Sequence_EvalStackAt(int32_t index) {
    return index >= 0 && index < g_evalStack.count ? g_evalStack.objects[index] : nullptr;
}

QXObjectBase** Sequence_EvalStackData() {
    return g_evalStack.objects;
}

bool Sequence_OnEvalStack(const QXObjectBase* object) {
    for (int32_t i = 0; i < g_evalStack.count; ++i)
        if (g_evalStack.objects[i] == object) return true;
    return false;
}

SequenceEvalScope::SequenceEvalScope(QXObjectBase* object) : m_count(g_evalStack.count) {
    Sequence_EvalStackPush(object);
}

SequenceEvalScope::~SequenceEvalScope() {
    // With 3 entries before the scope and 2 left over from inside it, the count drops from 6 to 3;
    // after a failed push it is still 3 and nothing is removed.
    if (g_evalStack.count > m_count) g_evalStack.count = m_count;
}
