#include "runtime/values/ref_array_integrity.h"

#include "base/integrity/integrity_check.h"
#include "runtime/gc/gc_integrity_view.h"
#include "runtime/values/ref_array.h"

namespace {

class ReachableArrays : public GCReachableVisitor {
  public:
    explicit ReachableArrays(IntegrityReport& report) : m_report(report) {}

    void Reached(QXObjectBase* object, int32_t slot) override {
        if (object->objectKind != OBJECT_KIND_ARRAY) return;
        const auto* array = static_cast<const RefDynamicArrayOfRValue*>(object);
        if (array->refCount <= 0)
            m_report.Broken(slot, "reachable array with reference count %d", array->refCount);
    }
    void Reference(QXObjectBase*, int32_t, QXObjectBase*, int32_t) override {}
    void Lost(QXObjectBase*, int32_t, QXObjectBase*) override {} // the collector's family reports it

  private:
    IntegrityReport& m_report;
};

} // namespace

void RefArray_CheckIntegrity(IntegrityReport& report) {
    const GCIntegrityView view;
    for (int32_t slot = 0; slot < view.Capacity(); ++slot) {
        const QXObjectBase* object = view.ObjectAt(slot);
        if (object == nullptr || object->objectKind != OBJECT_KIND_ARRAY) continue;
        const auto* array = static_cast<const RefDynamicArrayOfRValue*>(object);
        if (array->length < 0 || array->length >= REFARRAY_INDEX_LIMIT)
            report.Broken(slot, "array of length %d", array->length);
        else if (array->length > 0 && array->items == nullptr)
            report.Broken(slot, "array of length %d without its element block", array->length);
        if ((array->arrayFlags & ~REFARRAY_IMMUTABLE) != 0)
            report.Broken(slot, "array flags 0x%x beyond the immutable bit", array->arrayFlags);
    }
    ReachableArrays reachable(report);
    view.WalkReachable(reachable);
}
