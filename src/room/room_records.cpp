/*
 * Turns offsets found in the chunk into cursors confined to it, with one bounds check in RecordIn
 * behind both kinds of cursor and the lists.
 */
#include "room/room_records.h"

namespace {

CDataReader RecordIn(CDataReader& chunk, uint32_t offset, uint32_t size, const char* what) {
    CDataImage& image = chunk.Image();
    // The size is compared with the bytes left, as offset + size could wrap around: in a chunk
    // 100..200, offset 190 leaves 10, so a size of 20 is refused.
    if (offset < chunk.Begin() || offset > chunk.End() || size > chunk.End() - offset) {
        image.SetFault("%s at %u does not lie inside the chunk %u..%u", what, offset, chunk.Begin(),
                       chunk.End());
        return image.Range(image.Size(), image.Size());
    }
    return image.Range(offset, offset + size);
}

} // namespace

CDataReader RoomRecordIn(CDataReader& chunk, uint32_t offset, uint32_t size, const char* what) {
    CDataReader record = RecordIn(chunk, offset, size, what);
    chunk.Image().Draw(size, what); // after a fault every read of the record answers zero
    return record;
}

CDataReader RoomRecordFrom(CDataReader& chunk, uint32_t offset, const char* what) {
    // Tested first because End() - offset would wrap for an offset past the end; RecordIn then
    // raises the fault.
    if (offset < chunk.Begin() || offset > chunk.End()) return RecordIn(chunk, offset, 0, what);
    return RecordIn(chunk, offset, chunk.End() - offset, what);
}

std::vector<uint32_t> RoomListIn(CDataReader& chunk, uint32_t offset, const char* what) {
    std::vector<uint32_t> entries;
    CDataReader list = RoomRecordFrom(chunk, offset, what);
    const uint32_t count = list.Count(4);
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        entries.push_back(list.U32());
    return entries;
}
