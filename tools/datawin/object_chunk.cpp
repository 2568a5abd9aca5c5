/*
 * Writes the objects as records of varying length, reached through nested lists of offsets:
 * object, event type, event, action. DataWin_WriteObjects puts each present object into the slot
 * of its index, and WriteRecord lays down the settings and then the events grouped by type. Each
 * event ends in the list from DataWin_WriteActionList, which carries its code index.
 */
#include "datawin/object_chunk.h"

#include <algorithm>

namespace {

void WriteRecord(CDataWinWriter& w, const ObjectInfo& object, uint8_t version) {
    w.String(object.name);
    w.U32(object.sprite);
    w.U32(object.visible);
    w.U32(object.managed);
    w.U32(object.solid);
    w.I32(object.depth);
    w.U32(object.persistent);
    w.I32(object.parent);
    w.I32(object.mask);
    if (version >= 6) {
        w.U32(object.physics);
        w.U32(object.sensor);
        w.I32(object.shape);
        w.F32(object.density);
        w.F32(object.restitution);
        w.I32(object.group);
        w.F32(object.linearDamping);
        w.F32(object.angularDamping);
        // The count stands before the version 9 fields, but the points themselves come after them.
        w.U32(static_cast<uint32_t>(object.points.size()));
        if (version >= 9) {
            w.F32(object.friction);
            w.U32(object.awake);
            w.U32(object.kinematic);
        }
        for (const auto& [x, y] : object.points) {
            w.F32(x);
            w.F32(y);
        }
    }

    // A type's place in the list is its number, so gaps need empty lists: events of types 0 and 3
    // give four lists, of which 1 and 2 have a count of 0. Without events the outer list is empty.
    int32_t typeCount = 0;
    for (const ObjectEventInfo& event : object.events)
        typeCount = std::max(typeCount, event.type + 1);
    CDataWinWriter::List types = w.BeginList(static_cast<uint32_t>(typeCount));
    for (int32_t type = 0; type < typeCount; ++type) {
        // Events of one type keep the order they were given in; they are not sorted by subtype.
        std::vector<const ObjectEventInfo*> ofType;
        for (const ObjectEventInfo& event : object.events)
            if (event.type == type) ofType.push_back(&event);
        w.EntryHere(types);
        CDataWinWriter::List entries = w.BeginList(static_cast<uint32_t>(ofType.size()));
        for (const ObjectEventInfo* event : ofType) {
            w.EntryHere(entries);
            w.I32(event->subtype);
            DataWin_WriteActionList(w, event->codeIndex);
        }
    }
}

} // namespace

void DataWin_WriteActionList(CDataWinWriter& w, int32_t codeIndex) {
    CDataWinWriter::List actions = w.BeginList(1);
    w.EntryHere(actions);
    // These zeros put the code index at +32, which makes the record 36 bytes long.
    w.Zeros(32);
    w.I32(codeIndex);
}

void DataWin_WriteObjects(CDataWinWriter& w, const std::vector<ObjectInfo>& objects,
                          uint8_t bytecodeVersion) {
    w.BeginChunk("OBJT");
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(objects.size()));
    for (size_t i = 0; i < objects.size(); ++i) {
        if (!objects[i].present) continue;
        w.SetEntry(list, static_cast<uint32_t>(i), w.Pos());
        WriteRecord(w, objects[i], bytecodeVersion);
    }
    w.EndChunk();
}
