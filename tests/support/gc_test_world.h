// A small script world for collector tests: a global object (generation 4, as the loader makes it)
// holding the root container, helpers that store references through the write barrier as script code
// does, and a tear-down that frees every object the test made.
#pragma once

#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/object_container.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/weak_ref.h"

#include <gtest/gtest.h>

#include <vector>

namespace gctest {

constexpr int32_t kContainerSlot = 0;

inline RValue ObjectValue(QXObjectBase* object) {
    RValue value{};
    value.obj = object;
    value.kind = object->objectKind == OBJECT_KIND_ARRAY ? RVK_ARRAY : RVK_OBJECT;
    return value;
}

inline RValue Undefined() {
    RValue value{};
    value.kind = RVK_UNDEFINED;
    return value;
}

// holder.slot[id] := value, as script code stores it: with the holder on the owner stack.
void StoreValue(QXObjectBase* holder, int32_t id, const RValue& value);

inline void Store(QXObjectBase* holder, int32_t id, QXObjectBase* target) {
    StoreValue(holder, id, target != nullptr ? ObjectValue(target) : Undefined());
}

QXObjectBase* NewStruct();

// An array of length undefined elements.
RefDynamicArrayOfRValue* NewArray(int32_t length);

void StoreElement(RefDynamicArrayOfRValue* array, int32_t index, QXObjectBase* target);

// A weak reference kept by the root container: its target is cleared the moment the object is swept,
// and reading it never touches the freed object.
CWeakRef* Watch(QXObjectBase* object);

inline bool Alive(const CWeakRef* watch) {
    return watch->target != nullptr;
}

// The nodes of a test's object graph that the roots reach through their edges (-1: none); a weak
// reference node not yet freed counts as reached with its target, as the collector keeps a target's
// weak references alive with it. A node has edges, freed, weakTarget and a kind compared with weakKind.
template <typename Node, typename Kind>
std::vector<bool> ReachableNodes(const std::vector<Node>& nodes, std::vector<int> stack, Kind weakKind) {
    std::vector<bool> seen(nodes.size(), false);
    std::vector<std::vector<int>> weakOf(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].kind == weakKind && !nodes[i].freed) weakOf[nodes[i].weakTarget].push_back(int(i));
    }
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        if (seen[i]) continue;
        seen[i] = true;
        for (int edge : nodes[i].edges) {
            if (edge >= 0) stack.push_back(edge);
        }
        for (int weak : weakOf[i])
            stack.push_back(weak);
    }
    return seen;
}

// Runs collection steps until the scheduled pass completes (at most limit steps).
void FinishPass(int limit = 100000);

class World : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    QXObjectBase* global = nullptr;
    GCObjectContainer* container = nullptr;
    int32_t baseLive = 0;
};

} // namespace gctest
