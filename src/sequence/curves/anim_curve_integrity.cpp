/*
 * Checks the curve data in two passes and changes none of it: first the curve table against its
 * own count and indices, then each curve and channel found in the collector's slots, which also
 * reaches curves the table does not hold. Each broken rule goes to the report with an id: the
 * table slot, the curve's index or the channel's collector slot.
 */
#include "sequence/curves/anim_curve_integrity.h"

#include "base/integrity/integrity_check.h"
#include "runtime/gc/gc.h"
#include "sequence/curves/anim_curve.h"

namespace {

void CheckTable(IntegrityReport& report) {
    int32_t filled = 0;
    for (int32_t i = 0; i < AnimCurve_Capacity(); ++i) {
        const CAnimCurve* curve = AnimCurve_Get(i);
        if (curve == nullptr) continue;
        ++filled;
        // The kind is tested before the index, because the index means something only when the
        // object really is a curve.
        if (curve->objectKind != OBJECT_KIND_ANIMCURVE)
            report.Broken(i, "the curve table's slot holds an object of kind %d", curve->objectKind);
        else if (curve->index != i)
            report.Broken(i, "the curve in this slot of the curve table has the index %d", curve->index);
    }
    // The table keeps its count apart from the slots, so the two can drift; no single slot is to
    // blame, hence the id -1.
    if (filled != AnimCurve_Count())
        report.Broken(-1, "the curve table counts %d entries but %d of its %d slots are filled", AnimCurve_Count(),
                      filled, AnimCurve_Capacity());
}

// A list of count entries of the kind (or empty) in its array; the id names the holder.
template <typename T>
void CheckEntries(IntegrityReport& report, int64_t id, const char* what, int32_t count, T* const* entries,
                  int32_t kind) {
    // An array must exist exactly when the count is above 0: 3 entries with no array and 0 entries
    // with one are both broken. Returning here keeps the loop from walking a bad list.
    if (count < 0 || (count > 0) != (entries != nullptr)) {
        report.Broken(id, "%d %s without an array for them", count, what);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        if (entries[i] != nullptr && entries[i]->objectKind != kind)
            report.Broken(id, "entry %d of the %s is an object of kind %d", i, what, entries[i]->objectKind);
}

void CheckChannel(IntegrityReport& report, int64_t id, const CAnimCurveChannel& channel) {
    CheckEntries(report, id, "points", channel.pointCount, channel.points, OBJECT_KIND_ANIMCURVE_POINT);
    if (channel.sampleCount < 0 || channel.sampleCount > channel.sampleCapacity ||
        (channel.sampleCapacity > 0) != (channel.samples != nullptr)) {
        report.Broken(id, "the channel's polyline holds %d samples in room for %d", channel.sampleCount,
                      channel.sampleCapacity);
        return;
    }
    // An empty polyline is only waiting to be built. The other tests keep PolylineLength from
    // walking points that CheckEntries has already found broken.
    if (channel.sampleCount == 0 || channel.pointCount < 0 || (channel.pointCount > 0 && channel.points == nullptr))
        return;
    // Four points of type 1 with 16 iterations must have made 3 x 16 + 1 = 49 samples.
    const int32_t whole = channel.PolylineLength();
    if (channel.sampleCount != whole)
        report.Broken(id, "the channel's polyline holds %d samples where its points make %d", channel.sampleCount,
                      whole);
}

} // namespace

void AnimCurve_CheckIntegrity(IntegrityReport& report) {
    CheckTable(report);
    // Curves outside the table (those keys carry) and every channel are found through the collector.
    for (int32_t slot = 0; slot < GC_GetSlotCapacity(); ++slot) {
        const QXObjectBase* object = GC_GetSlotObject(slot);
        if (object == nullptr) continue;
        if (object->objectKind == OBJECT_KIND_ANIMCURVE) {
            const auto* curve = static_cast<const CAnimCurve*>(object);
            CheckEntries(report, curve->index, "channels", curve->channelCount, curve->channels,
                         OBJECT_KIND_ANIMCURVE_CHANNEL);
        } else if (object->objectKind == OBJECT_KIND_ANIMCURVE_CHANNEL) {
            CheckChannel(report, slot, *static_cast<const CAnimCurveChannel*>(object));
        }
    }
}
