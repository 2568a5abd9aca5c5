#include "runtime/values/ref_array_integrity.h"

#include "base/integrity/integrity_check.h"
#include "runtime/gc/gc_integrity_view.h"
#include "runtime/values/ref_array.h"

#include <unordered_set>

namespace {

// Only the values of reachable objects hold an array with its count: an array that the walk enters
// straight from a root is held there without one (the element references that array_get hands out and
// the interpreter's references keep their arrays alive uncounted; a remembered or kept set may still
// name an array that nothing holds any more, until the next collection).
class CountedArrays : public GCReachableVisitor {
  public:
    explicit CountedArrays(IntegrityReport& report) : m_report(report) {}

    void Reached(QXObjectBase*, int32_t) override {}
    void Reference(QXObjectBase* holder, int32_t, QXObjectBase* target, int32_t slot) override {
        if (holder == nullptr || target->objectKind != OBJECT_KIND_ARRAY) return;
        const auto* array = static_cast<const RefDynamicArrayOfRValue*>(target);
        if (array->refCount <= 0 && m_reported.insert(array).second)
            m_report.Broken(slot, "array held by a reachable value with reference count %d", array->refCount);
    }
    void Lost(QXObjectBase*, int32_t, QXObjectBase*) override {} // the collector's family reports it

  private:
    IntegrityReport& m_report;
    std::unordered_set<const void*> m_reported;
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
    CountedArrays counted(report);
    view.WalkReachable(counted);
}
