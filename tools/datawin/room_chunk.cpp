/*
 * Serialises rooms and time lines into their chunks as fixed sequences of words, with offsets
 * linking each record to its lists. Because a list's position is known only once the data before
 * it is written, the code reserves a slot first and patches it when the list begins. WriteRoom
 * lays down the fixed fields and slots, then runs the lists through WriteList, which calls one
 * small writer per item; layers nest further lists in the same way. Nothing in the output names a
 * field, so the order of the calls is the format.
 */
#include "datawin/room_chunk.h"

#include "datawin/object_chunk.h"

namespace {

// Writes the list head, then each record by write(item), filling the slots.
template <typename T, typename Write>
void WriteList(CDataWinWriter& w, const std::vector<T>& items, Write write) {
    // Slots are filled in item order and there is no way to skip one, so this suits only lists
    // without absent entries. An empty vector still writes a list head, with a count of 0.
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(items.size()));
    for (const T& item : items) {
        w.EntryHere(list);
        write(item);
    }
}

void WriteBackground(CDataWinWriter& w, const RoomBackgroundInfo& b) {
    // Flags take a whole word, 1 or 0, so the record is ten words long.
    w.U32(b.visible);
    w.U32(b.foreground);
    w.I32(b.index);
    w.I32(b.x);
    w.I32(b.y);
    w.U32(b.tileHorizontally);
    w.U32(b.tileVertically);
    w.I32(b.hspeed);
    w.I32(b.vspeed);
    w.U32(b.stretch);
}

void WriteView(CDataWinWriter& w, const RoomViewInfo& v) {
    w.U32(v.visible);
    // The braces fix the order on disk: these 13 words follow the visible flag, and reordering
    // them changes the format even though it compiles.
    for (int32_t field : {v.xview, v.yview, v.wview, v.hview, v.xport, v.yport, v.wport, v.hport, v.hborder,
                          v.vborder, v.hspeed, v.vspeed, v.followObject})
        w.I32(field);
}

void WriteInstance(CDataWinWriter& w, const RoomInstanceInfo& i) {
    // Twelve words without a size or tag; the -1 defaults of the two code fields are written as
    // they stand.
    w.I32(i.x);
    w.I32(i.y);
    w.I32(i.objectIndex);
    w.I32(i.id);
    w.I32(i.creationCode);
    w.F32(i.xscale);
    w.F32(i.yscale);
    w.F32(i.imageSpeed);
    w.I32(i.imageIndex);
    w.U32(i.colour);
    w.F32(i.angle);
    w.I32(i.preCreateCode);
}

void WriteTile(CDataWinWriter& w, const RoomTileInfo& t) {
    // Nine integers, then two scales and the colour. Both a room's own tiles and the legacy tiles
    // of an asset layer use this record, so a change here affects both.
    for (int32_t field : {t.x, t.y, t.background, t.left, t.top, t.width, t.height, t.depth, t.id})
        w.I32(field);
    w.F32(t.xscale);
    w.F32(t.yscale);
    w.U32(t.colour);
}

// Blend colour in the low 24 bits, alpha times 255 in the top byte.
void WriteAsset(CDataWinWriter& w, const RoomAssetInfo& a, bool particle) {
    w.String(a.name.empty() ? nullptr : a.name.c_str());
    w.I32(a.index);
    w.I32(a.x);
    w.I32(a.y);
    w.F32(a.xscale);
    w.F32(a.yscale);
    w.U32(a.colour);
    // Particle records leave these three words out, which makes them 8 words long against 11 for
    // sprites and sequences. The flag passed must therefore match the list being written.
    if (!particle) {
        w.F32(a.speed);
        w.I32(a.speedType);
        w.F32(a.position);
    }
    w.F32(a.angle);
}

void WriteLayer(CDataWinWriter& w, const RoomLayerInfo& layer) {
    w.String(layer.name.empty() ? nullptr : layer.name.c_str());
    w.I32(layer.id);
    w.I32(layer.type);
    w.I32(layer.depth);
    w.F32(layer.x);
    w.F32(layer.y);
    w.F32(layer.hspeed);
    w.F32(layer.vspeed);
    w.U32(layer.visible);
    w.U32(layer.effectEnabled);
    w.String(layer.effectType.empty() ? nullptr : layer.effectType.c_str());
    // The effect settings belong to the part common to every layer type, so a layer without
    // properties still writes the count 0.
    w.U32(static_cast<uint32_t>(layer.properties.size()));
    for (const RoomEffectPropertyInfo& property : layer.properties) {
        w.I32(property.type);
        w.String(property.name);
        // An empty value is still passed as text here, unlike the empty names above; only a
        // missing one passes null.
        w.String(property.value ? property.value->c_str() : nullptr);
    }
    // The type alone picks the body. Data held for another type is ignored: tiles set on an
    // instance layer are not written. An effect layer ends here, its settings being in the common
    // part.
    switch (layer.type) {
    case ROOM_LAYER_BACKGROUND: {
        const RoomLayerBackgroundInfo& b = layer.background;
        w.U32(b.visible);
        w.U32(b.foreground);
        w.I32(b.sprite);
        w.U32(b.htiled);
        w.U32(b.vtiled);
        w.U32(b.stretch);
        w.U32(b.colour);
        w.F32(b.imageIndex);
        w.F32(b.imageSpeed);
        w.I32(b.speedType);
        break;
    }
    case ROOM_LAYER_INSTANCES:
        w.U32(static_cast<uint32_t>(layer.instances.size()));
        for (int32_t id : layer.instances)
            w.I32(id);
        break;
    case ROOM_LAYER_ASSETS: {
        // All four slots are reserved before the first list, so that they lie next to each other
        // ahead of data of varying length.
        uint32_t lists[4];
        for (uint32_t& slot : lists)
            slot = w.Slot();
        auto list = [&](uint32_t slot, const auto& items, auto write) {
            // Returning before PatchHere leaves the slot as reserved. The room's own lists differ:
            // they are patched even when empty.
            if (items.empty()) return;
            w.PatchHere(slot);
            WriteList(w, items, write);
        };
        list(lists[0], layer.legacyTiles, [&](const RoomTileInfo& t) { WriteTile(w, t); });
        list(lists[1], layer.sprites, [&](const RoomAssetInfo& a) { WriteAsset(w, a, false); });
        list(lists[2], layer.sequences, [&](const RoomAssetInfo& a) { WriteAsset(w, a, false); });
        list(lists[3], layer.particles, [&](const RoomAssetInfo& a) { WriteAsset(w, a, true); });
        break;
    }
    case ROOM_LAYER_TILES:
        w.I32(layer.tileSet);
        w.I32(layer.tilesWide);
        w.I32(layer.tilesHigh);
        // No tile count is written, so the number of tiles has to agree with the two sizes above:
        // 3 wide and 2 high calls for 6 words.
        for (uint32_t tile : layer.tiles)
            w.U32(tile);
        break;
    default:
        break;
    }
}

void WriteRoom(CDataWinWriter& w, const RoomInfo& room, uint8_t bytecodeVersion) {
    w.String(room.name);
    w.String(room.caption.empty() ? nullptr : room.caption.c_str());
    w.I32(room.width);
    w.I32(room.height);
    w.I32(room.speed);
    w.U32(room.persistent);
    w.U32(room.colour);
    w.U32(room.showColour);
    w.I32(room.creationCode);
    w.U16(room.flags);
    // The version shares a word with the flags, 16 bits each.
    w.U16(static_cast<uint16_t>(room.version));
    uint32_t lists[4];
    for (uint32_t& slot : lists)
        slot = w.Slot();
    // The block is 32 bytes: the flag, 16 zero bytes and three floats. Byte-code version 5 with
    // record version 2 writes all of it as zeros, so the layer slot keeps its distance; with
    // record version 1 it is left out.
    if (bytecodeVersion >= 6 || room.version >= 2) {
        const bool physics = bytecodeVersion >= 6;
        w.U32(physics && room.physics);
        w.Zeros(16);
        w.F32(physics ? room.gravityX : 0);
        w.F32(physics ? room.gravityY : 0);
        w.F32(physics ? room.pixelsToMetres : 0);
    }
    // Both slots come after the physics block and before any list data. The 0 is only a
    // placeholder for versions without the slot; the returns below keep it from reaching
    // PatchHere.
    const uint32_t layerList = room.version >= 2 ? w.Slot() : 0;
    const uint32_t sequenceList = room.version >= 3 ? w.Slot() : 0;
    // These four lists are written for every room, in slot order; an empty one becomes a list with
    // a count of 0.
    w.PatchHere(lists[0]);
    WriteList(w, room.backgrounds, [&](const RoomBackgroundInfo& b) { WriteBackground(w, b); });
    w.PatchHere(lists[1]);
    WriteList(w, room.views, [&](const RoomViewInfo& v) { WriteView(w, v); });
    w.PatchHere(lists[2]);
    WriteList(w, room.instances, [&](const RoomInstanceInfo& i) { WriteInstance(w, i); });
    w.PatchHere(lists[3]);
    WriteList(w, room.tiles, [&](const RoomTileInfo& t) { WriteTile(w, t); });
    if (room.version < 2) return;
    w.PatchHere(layerList);
    WriteList(w, room.layers, [&](const RoomLayerInfo& layer) { WriteLayer(w, layer); });
    // Sequences are plain indices, so a count and the values follow directly, without the offset
    // table that WriteList makes.
    if (room.version < 3 || room.sequences.empty()) return;
    w.PatchHere(sequenceList);
    w.U32(static_cast<uint32_t>(room.sequences.size()));
    for (int32_t index : room.sequences)
        w.I32(index);
}

} // namespace

void DataWin_WriteRooms(CDataWinWriter& w, const std::vector<RoomInfo>& rooms, uint8_t bytecodeVersion) {
    w.BeginChunk("ROOM");
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(rooms.size()));
    for (size_t i = 0; i < rooms.size(); ++i) {
        // The entry is set by index, so skipping a room does not shift later ones: with room 1
        // absent, room 2 still fills entry 2.
        if (!rooms[i].present) continue;
        w.SetEntry(list, static_cast<uint32_t>(i), w.Pos());
        WriteRoom(w, rooms[i], bytecodeVersion);
    }
    w.EndChunk();
}

void DataWin_WriteTimeLines(CDataWinWriter& w, const std::vector<TimeLineInfo>& lines) {
    w.BeginChunk("TMLN");
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        const TimeLineInfo& line = lines[i];
        if (!line.present) continue;
        w.SetEntry(list, static_cast<uint32_t>(i), w.Pos());
        w.String(line.name);
        w.U32(static_cast<uint32_t>(line.moments.size()));
        // One slot per moment, in moment order. The time and offset pairs form an unbroken table,
        // so the action lists have to wait for the second loop.
        std::vector<uint32_t> slots;
        for (const TimeLineMomentInfo& moment : line.moments) {
            w.I32(moment.time);
            slots.push_back(w.Slot());
        }
        for (size_t m = 0; m < line.moments.size(); ++m) {
            // Index m pairs the slot with its moment, which holds because the first loop pushes
            // exactly one slot for each.
            w.PatchHere(slots[m]);
            DataWin_WriteActionList(w, line.moments[m].codeIndex);
        }
    }
    w.EndChunk();
}
