/*
 * Holds the state that compiled functions share, the current self and the trace head, and makes
 * new strings and method values for them. Both text helpers return a separate block from the
 * memory manager, or null when there is no text or no memory.
 */
#include "runtime/values/compiled_code.h"

#include "base/memory/memory_manager.h"
#include "runtime/errors/stack_trace.h"
#include "runtime/registries/code_variable.h"
#include "runtime/semantics/method_prototype.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_ref.h"

#include <cstring>

QXObjectBase* g_pCurrentSelf = nullptr;
ArrayOwnerToken g_ArrayOwnerToken;

char* VM_StrDup(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

char* VM_ConcatText(const char* a, const char* b) {
    if (a == nullptr) return VM_StrDup(b);
    if (b == nullptr) return VM_StrDup(a);
    const size_t lengthA = std::strlen(a);
    const size_t lengthB = std::strlen(b);
    char* joined = static_cast<char*>(MemoryManager_Alloc(lengthA + lengthB + 1, __FILE__, __LINE__, false));
    if (joined == nullptr) return nullptr;
    std::memcpy(joined, a, lengthA);
    // Copying one byte more than lengthB brings the terminator along: "ab" and "cde" fill 2 + 3 +
    // 1 = 6 bytes.
    std::memcpy(joined + lengthA, b, lengthB + 1);
    return joined;
}

// Overwrites result without releasing its old contents, so it must not own anything on entry.
void VM_CreateScriptRef(RValue* result) {
    auto* method = new CScriptRef();
    // As many slots as the game has instance variable names, all unset until written.
    method->denseCount = method->denseCapacity = g_InstanceVariableSlotCount;
    Method_InitObject(method);
    result->obj = method;
    result->flags = 0;
    result->kind = RVK_OBJECT;
}

StackTraceFrame* g_pStackTraceHead = nullptr;
StackTraceFrame** g_ppStackTraceHead = &g_pStackTraceHead;
