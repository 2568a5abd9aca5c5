/*
 * Builds curves from the data image: a chunk's curves go into the curve table, while an embedded
 * curve is read at the caller's cursor and may stay outside it. Both routes end in
 * AnimCurve_ReadChannels, which reads the channels and their points in stored order. Each array is
 * made with null entries first and the loops stop once the reader has failed, so a broken record
 * leaves null entries behind.
 */
#include "sequence/curves/anim_curve.h"
#include "sequence/objects/sequence_data.h"
#include "sequence/objects/sequence_values.h"

#include "runtime/gc/gc.h"

namespace {

constexpr uint32_t kChannelHeaderSize = 16;
// Six 4-byte floats: position, value and the two handle offsets, in the order ReadChannel takes
// them.
constexpr uint32_t kPointSize = 24;

CAnimCurveChannel* ReadChannel(CDataReader& cursor) {
    auto* channel = new CAnimCurveChannel();
    channel->name = Sequence_CopyText(cursor.String());
    channel->type = cursor.I32();
    channel->iterations = cursor.I32();
    const uint32_t count = cursor.Count(kPointSize);
    if (!channel->SetPoints(nullptr, static_cast<int32_t>(count))) {
        cursor.Image().SetFault("no memory for a curve channel's %u points", count);
        return channel;
    }
    channel->MarkChanged();
    for (uint32_t i = 0; i < count && !cursor.Failed(); ++i) {
        auto* point = new CCurvePoint();
        channel->points[i] = point;
        point->posx = cursor.F32();
        point->value = cursor.F32();
        point->inHandleX = cursor.F32();
        point->inHandleY = cursor.F32();
        point->outHandleX = cursor.F32();
        point->outHandleY = cursor.F32();
        point->MarkChanged();
        GC_WriteBarrier(channel, point);
    }
    return channel;
}

} // namespace

CDataReader SequenceData_InChunk(const CDataReader& chunk, uint32_t offset, uint32_t length,
                                 const char* what) {
    CDataImage& image = chunk.Image();
    // The two bounds are tested first so that the unsigned subtraction cannot wrap. In a chunk
    // 100..200, offset 190 with length 12 is refused, as only 10 bytes remain.
    if (offset < chunk.Begin() || offset > chunk.End() || chunk.End() - offset < length) {
        image.SetFault("%s at %u lies outside the chunk (%u..%u)", what, offset, chunk.Begin(), chunk.End());
        return CDataReader(image, chunk.End(), chunk.End());
    }
    // The length is only the least that must fit: the reader runs on to the chunk's end, since a
    // curve's channels follow its fixed part.
    return image.Range(offset, chunk.End());
}

void AnimCurve_ReadChannels(CDataReader& cursor, CAnimCurve* curve) {
    const uint32_t count = cursor.Count(kChannelHeaderSize);
    if (!curve->SetChannels(nullptr, static_cast<int32_t>(count))) {
        cursor.Image().SetFault("no memory for a curve's %u channels", count);
        return;
    }
    curve->MarkChanged();
    for (uint32_t i = 0; i < count && !cursor.Failed(); ++i) {
        curve->channels[i] = ReadChannel(cursor);
        GC_WriteBarrier(curve, curve->channels[i]);
    }
}

// An owned curve takes a table slot; any other is handed to the caller without one. Null means
// that no curve could be made or that the read failed.
CAnimCurve* Sequence_ReadEmbeddedCurve(CDataReader& cursor, bool owned) {
    CAnimCurve* curve = owned ? AnimCurve_Create() : new CAnimCurve();
    if (curve == nullptr) return nullptr;
    cursor.Skip(4);
    AnimCurve_ReadChannels(cursor, curve);
    return cursor.Failed() ? nullptr : curve;
}

void AnimCurve_LoadChunk(CDataReader& body) {
    body.Skip(4);
    const uint32_t count = body.Count(4);
    for (uint32_t i = 0; i < count && !body.Failed(); ++i) {
        const uint32_t offset = body.U32();
        CAnimCurve* curve = AnimCurve_Create();
        if (curve == nullptr) {
            body.Image().SetFault("no memory for curve %u", i);
            return;
        }
        // An offset of 0 leaves an empty curve that still takes a slot. The 12 bytes are the name,
        // the 4 skipped and the channel count.
        if (offset != 0) {
            CDataReader record = SequenceData_InChunk(body, offset, 12, "a curve record");
            curve->name = Sequence_CopyText(record.String());
            record.Skip(4);
            AnimCurve_ReadChannels(record, curve);
        }
        // The curve keeps the slot it was given (its index): curves that tracks read before this chunk
        // own may have taken the first slots.
        curve->loadedFromFile = 1;
    }
}
