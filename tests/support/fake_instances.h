// A stand-in for the instance layer as the runtime below it sees instances: collector objects marked as
// instances, and, while a FakeInstanceIds lives, the id reader that answers kId for each of them.
#pragma once

#include "runtime/semantics/js_number.h"
#include "runtime/gc/gc.h"
#include "runtime/values/qx_object.h"

#include <cstdint>

struct FakeInstanceIds {
    static constexpr int32_t kId = 100123;

    FakeInstanceIds() {
        JS_SetInstanceIdReader([](const QXObjectBase*) { return kId; });
    }
    ~FakeInstanceIds() { JS_SetInstanceIdReader(nullptr); }
    FakeInstanceIds(const FakeInstanceIds&) = delete;
    FakeInstanceIds& operator=(const FakeInstanceIds&) = delete;

    // A collector object of the instance kind (left to the collector).
    static QXObjectBase* NewInstance() {
        QXObjectBase* instance = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
        instance->objectKind = OBJECT_KIND_INSTANCE;
        return instance;
    }
};
