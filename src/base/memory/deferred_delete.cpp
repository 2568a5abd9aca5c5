#include "base/memory/deferred_delete.h"

DeferredDeleteObject* g_DeferredDeleteLists[DEFERRED_DELETE_LIST_COUNT] = {};

void DeferredDelete_Add(int32_t list, DeferredDeleteObject* object) {
    if (list < 0 || list >= DEFERRED_DELETE_LIST_COUNT || object == nullptr) return;
    DeferredDeleteObject*& head = g_DeferredDeleteLists[list];
    object->deferredPrevious = nullptr;
    object->deferredNext = head;
    if (head != nullptr) head->deferredPrevious = object;
    head = object;
}
