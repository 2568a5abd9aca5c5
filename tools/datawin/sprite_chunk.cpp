/*
 * Writes sprite records in several layouts, chosen by the versioned flag, the kind and
 * newerLayout. WriteRecord emits the common header, WriteBody adds the part that depends on the
 * kind, and the optional sequence and nine-slice blocks come last, reached through slots reserved
 * in the header. The record offsets are also returned to the caller.
 */
#include "datawin/sprite_chunk.h"

namespace {

void WriteEntryList(CDataWinWriter& w, const std::vector<uint32_t>& frames) {
    w.U32(static_cast<uint32_t>(frames.size()));
    for (uint32_t offset : frames)
        w.U32(offset);
}

// The body of the record's kind; the bitmap body's count is left to the caller.
void WriteBody(CDataWinWriter& w, const SpriteRecordInfo& info) {
    if (info.versioned && info.kind == 1) {
        w.U32(info.vectorVersion);
        // Below version 8 the frames are not written at all, and the body bytes follow the version
        // directly.
        if (info.vectorVersion >= 8) WriteEntryList(w, info.frames);
        w.Bytes(info.bodyData.data(), info.bodyData.size());
        return;
    }
    if (info.versioned && info.kind == 2) {
        WriteEntryList(w, info.frames);
        w.U32(info.skeletonVersion);
        w.U32(0);
        w.U32(info.skeletonTextLength);
        // The body holds both texts end to end, so the second length is the remainder: 500 bytes
        // with a text length of 300 leave 200. The text length must not exceed the body size.
        w.U32(static_cast<uint32_t>(info.bodyData.size()) - info.skeletonTextLength);
        for (uint32_t word : info.skeletonWords)
            w.U32(word);
        w.Bytes(info.bodyData.data(), info.bodyData.size());
        w.Bytes(info.skeletonPages.data(), info.skeletonPages.size());
        return;
    }
    // No count precedes the offsets here, as WriteRecord has just written it; the two have to stay
    // adjacent.
    for (uint32_t offset : info.frames)
        w.U32(offset);
    w.U32(static_cast<uint32_t>(info.masks.size()));
    for (const std::vector<uint8_t>& mask : info.masks)
        w.Bytes(mask.data(), mask.size());
}

void WriteRecord(CDataWinWriter& w, const SpriteRecordInfo& info, bool newerLayout) {
    w.String(info.name);
    for (int32_t value :
         {info.width, info.height, info.bboxLeft, info.bboxRight, info.bboxBottom, info.bboxTop})
        w.I32(value);
    w.U32(info.transparent);
    w.U32(info.smooth);
    w.U32(info.preload);
    for (int32_t value : {info.bboxMode, info.collisionKind, info.xOrigin, info.yOrigin})
        w.I32(value);
    // 0 means that no slot was reserved, which the tests after the body rely on.
    uint32_t sequenceSlot = 0, nineSliceSlot = 0;
    if (!info.versioned) {
        const bool atBody = info.countAtBody && newerLayout;
        // With the count at the body, three frames give the words 0 and 3; otherwise the single
        // word 3.
        w.U32(atBody ? 0 : static_cast<uint32_t>(info.frames.size()));
        if (atBody) w.U32(static_cast<uint32_t>(info.frames.size()));
    } else {
        // The -1 stands where an unversioned record has its frame count, which tells the two forms
        // apart.
        w.I32(-1);
        w.U32(info.version);
        w.I32(info.kind);
        if (newerLayout) {
            w.F32(info.speed);
            w.I32(info.speedType);
            // The slots exist only in the newer layout, so in the older one a sequence or
            // nine-slice block is dropped whatever the version.
            if (info.version >= 2) sequenceSlot = w.Slot();
            if (info.version >= 3) nineSliceSlot = w.Slot();
        }
        // The other kinds bring their own counts, if they have one, in WriteBody.
        if (info.kind == 0) w.U32(static_cast<uint32_t>(info.frames.size()));
    }
    WriteBody(w, info);
    if (sequenceSlot != 0 && (!info.sequence.empty() || info.writeSequence)) {
        w.PatchHere(sequenceSlot);
        w.U32(0);
        // The callback wins when both it and the raw bytes are set.
        if (info.writeSequence)
            info.writeSequence(w);
        else
            w.Bytes(info.sequence.data(), info.sequence.size());
    }
    if (nineSliceSlot != 0 && info.nineSlice) {
        w.PatchHere(nineSliceSlot);
        for (int32_t value : *info.nineSlice)
            w.I32(value);
    }
}

} // namespace

std::vector<uint32_t> DataWin_WriteSprites(CDataWinWriter& w, const std::vector<SpriteRecordInfo>& sprites,
                                           bool newerLayout) {
    std::vector<uint32_t> offsets;
    w.BeginChunk("SPRT");
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(sprites.size()));
    for (uint32_t i = 0; i < sprites.size(); ++i) {
        if (sprites[i].absent) {
            // A 0 keeps the result parallel to the input, one offset per sprite.
            offsets.push_back(0);
            continue;
        }
        offsets.push_back(w.Pos());
        w.SetEntry(list, i, w.Pos());
        WriteRecord(w, sprites[i], newerLayout);
    }
    w.EndChunk();
    return offsets;
}

SpriteRecordInfo DataWin_SquareSprite(const char* name, int32_t size, uint32_t entryOffset) {
    SpriteRecordInfo info;
    info.name = name;
    info.width = info.height = size;
    // The edges are inclusive: size 16 gives 15.
    info.bboxRight = info.bboxBottom = size - 1;
    info.frames = {entryOffset};
    // A single mask with every pixel set, so the whole square is solid.
    info.masks = {DataWin_Mask(size, size, [](int32_t, int32_t) { return true; })};
    return info;
}
