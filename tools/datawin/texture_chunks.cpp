/*
 * Lays out three chunks of the data file through CDataWinWriter. Each writer function opens its
 * own chunk and closes it, so none can be called while another chunk is open. Offsets of data that
 * comes later are first reserved as zero words, then patched once the writer has reached the
 * target.
 */
#include "datawin/texture_chunks.h"

namespace {

void WriteIds(CDataWinWriter& w, const std::vector<uint32_t>& ids) {
    w.U32(static_cast<uint32_t>(ids.size()));
    for (uint32_t id : ids)
        w.U32(id);
}

// An empty text is passed as null, so the field holds 0 and no empty entry is added to the string
// table.
void OptionalString(CDataWinWriter& w, const std::string& text) {
    w.String(text.empty() ? nullptr : text.c_str());
}

} // namespace

void DataWin_WriteTexturePages(CDataWinWriter& w, const std::vector<TexturePageInfo>& pages) {
    w.BeginChunk("TXTR");
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(pages.size()));
    // Runs parallel to pages; the entry of an absent page stays 0 and is not used, since the
    // second loop skips that page.
    std::vector<uint32_t> dataSlots(pages.size(), 0);
    for (size_t i = 0; i < pages.size(); ++i) {
        const TexturePageInfo& page = pages[i];
        if (page.absent) {
            // BeginList has already zeroed the slot; stepping past it keeps the later pages at
            // their own indices.
            ++list.next;
            continue;
        }
        w.EntryHere(list);
        w.U32(page.flags);
        w.U32(page.mipLevels);
        w.U32(static_cast<uint32_t>(page.data.size()));
        // Going through uint16_t keeps the upper half of the word zero: -1 is written as
        // 0x0000FFFF, not 0xFFFFFFFF.
        w.U32(static_cast<uint16_t>(page.width));
        w.U32(static_cast<uint16_t>(page.height));
        w.U32(page.numberInGroup);
        dataSlots[i] = w.Slot();
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].absent || pages[i].data.empty()) continue;
        // The padding has to come before the patch, or the offset would point at the padding
        // instead of the blob.
        w.Align(8);
        w.PatchHere(dataSlots[i]);
        w.Bytes(pages[i].data.data(), pages[i].data.size());
    }
    w.EndChunk();
}

void DataWin_WriteEmbeddedImages(CDataWinWriter& w, const std::vector<EmbeddedImageInfo>& images,
                                 uint32_t version) {
    w.BeginChunk("EMBI");
    w.U32(version);
    w.U32(static_cast<uint32_t>(images.size()));
    for (const EmbeddedImageInfo& image : images) {
        w.String(image.name);
        w.U32(image.entryOffset);
    }
    w.EndChunk();
}

void DataWin_WriteTextureGroups(CDataWinWriter& w, const std::vector<TextureGroupInfo>& groups,
                                uint32_t version) {
    w.BeginChunk("TGIN");
    w.U32(version);
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(groups.size()));
    for (const TextureGroupInfo& group : groups) {
        w.EntryHere(list);
        w.String(group.name);
        OptionalString(w, group.directory);
        OptionalString(w, group.extension);
        w.I32(group.loadType);
        uint32_t slots[4];
        // All four offset words belong to the record, so they are reserved together before the
        // first list is written behind them.
        for (uint32_t& slot : slots)
            slot = w.Slot();
        const std::vector<uint32_t>* lists[4] = {&group.textures, &group.sprites, &group.fonts,
                                                 &group.tileSets};
        for (int i = 0; i < 4; ++i) {
            w.PatchHere(slots[i]);
            WriteIds(w, *lists[i]);
        }
    }
    w.EndChunk();
}
