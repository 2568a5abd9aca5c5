// A stand-in for the instance layer's `with` collection (script/vm/vm_hooks.h): while a FakeWithCollector
// lives, a `with` over any target collects the objects of Collected(), visiting the last one first and
// then the others in order, and the target asked for is kept in TargetAsked().
#pragma once

#include "base/memory/memory_manager.h"
#include "script/vm/vm_hooks.h"

#include <cstdint>
#include <vector>

class FakeWithCollector {
  public:
    FakeWithCollector() {
        Collected().clear();
        TargetAsked() = 0;
        VMInstanceHooks hooks{};
        hooks.collectWith = Collect;
        VM_SetInstanceHooks(hooks);
    }
    ~FakeWithCollector() { VM_SetInstanceHooks({}); }
    FakeWithCollector(const FakeWithCollector&) = delete;
    FakeWithCollector& operator=(const FakeWithCollector&) = delete;

    static std::vector<QXObjectBase*>& Collected() {
        static std::vector<QXObjectBase*> objects;
        return objects;
    }
    static int32_t& TargetAsked() {
        static int32_t target = 0;
        return target;
    }

  private:
    static int32_t Collect(int32_t target, QXObjectBase*, QXObjectBase*, QXObjectBase** first,
                           QXObjectBase*** rest) {
        TargetAsked() = target;
        const std::vector<QXObjectBase*>& objects = Collected();
        const int32_t count = static_cast<int32_t>(objects.size());
        auto** list = static_cast<QXObjectBase**>(
            MemoryManager_Alloc(sizeof(QXObjectBase*) * (count + 1), __FILE__, __LINE__, true));
        for (int32_t i = 0; i + 1 < count; ++i)
            list[i + 1] = objects[i];
        *first = count > 0 ? objects.back() : nullptr;
        *rest = list;
        return count;
    }
};
