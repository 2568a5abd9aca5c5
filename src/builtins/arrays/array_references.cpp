/*
 * Keeps a fixed ring of records that tie a pointer value to an array and an index, so the pointer
 * itself is never dereferenced. Resolving matches the address, then takes the element from the
 * array's current items.
 */
#include "builtins/arrays/array_references.h"

#include "runtime/gc/gc_generation.h"
#include "runtime/gc/gc_roots.h"

namespace arrays {

namespace {

struct Reference {
    const void* address = nullptr; // the pointer the reference value holds
    RefDynamicArrayOfRValue* array = nullptr;
    int32_t index = 0;
};

Reference s_references[kReferences];
int32_t s_next = 0;

void CollectRoots(GCGeneration& record) {
    for (const Reference& reference : s_references)
        if (reference.array != nullptr) record.AddRoot(reference.array);
}

} // namespace

void References_Reset() {
    GC_AddRootSource(CollectRoots);
    for (Reference& reference : s_references)
        reference = Reference{};
    s_next = 0;
}

void References_Note(const RValue* reference, RefDynamicArrayOfRValue* array, int32_t index) {
    // Resolving stops at the first match, so a stale record of a reused address could otherwise
    // hide the new one.
    for (Reference& older : s_references)
        if (older.address == reference->ptr) older = Reference{};
    s_references[s_next] = {reference->ptr, array, index};
    s_next = (s_next + 1) % kReferences;
}

RValue* References_Resolve(const RValue* reference) {
    if (RValue_GetKind(reference) != RVK_PTR || reference->ptr == nullptr) return nullptr;
    for (const Reference& recorded : s_references) {
        if (recorded.array == nullptr || recorded.address != reference->ptr) continue;
        // If an array of 8 is cut to 5, a reference to index 5 resolves to null.
        return recorded.index < recorded.array->length ? &recorded.array->items[recorded.index] : nullptr;
    }
    return nullptr;
}

} // namespace arrays
