// The ROOM chunk reader: a list of room records, each with lists of background slots, views, placed
// instances and legacy tiles. Every record and list must lie inside the chunk; lists of more than 8
// background slots or views are held to the 8 slots a room has.
#include "base/data/data_image.h"
#include "base/numbers/math_util.h"
#include "room/background.h"
#include "room/camera/camera.h"
#include "room/camera/camera_manager.h"
#include "room/layers/layer_manager.h"
#include "room/room.h"
#include "room/room_records.h"
#include "room/room_table.h"
#include "runtime/state/loaded_game.h"
#include "script/code/code.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

// Each size is the number of four-byte fields its reader takes: a background reads ten (40 bytes),
// a view fourteen (56), an instance and a tile twelve each (48). A field added to a reader needs
// its size raised too.
constexpr uint32_t kBackgroundRecordSize = 40;
constexpr uint32_t kViewRecordSize = 56;
constexpr uint32_t kInstanceRecordSize = 48;
constexpr uint32_t kTileRecordSize = 48;
// Byte position of the layer list's offset within a room record: 56 bytes of fixed part and 32 of
// physics fields come before it.
constexpr uint32_t kLayerListField = 88;

// While this is null, LoadResource skips the sequence lists altogether.
RoomSequenceListHook s_sequenceListHook = nullptr;

// The list at offset: a count, then that many sequence indices, all inside the chunk.
void ReadSequenceList(CRoom* room, CDataReader& chunk, uint32_t offset) {
    CDataReader list = RoomRecordFrom(chunk, offset, "a room's sequence list");
    const uint32_t count = list.Count(4);
    // The hook gets the count in front of the indices, so a list of 3 is passed as 4 words. The
    // words live only until this function returns.
    std::vector<int32_t> words{static_cast<int32_t>(count)};
    for (uint32_t i = 0; i < count && !chunk.Failed(); ++i)
        words.push_back(list.I32());
    if (!chunk.Failed()) s_sequenceListHook(room, words.data());
}

bool Flag(CDataReader& record) {
    return record.U32() != 0;
}

void ReadBackgrounds(CRoom* room, CDataReader& chunk, uint32_t listOffset) {
    // Slots that no entry reaches keep the values the room was constructed with.
    const std::vector<uint32_t> entries = RoomListIn(chunk, listOffset, "a background list");
    for (size_t i = 0; i < entries.size() && i < 8 && !chunk.Failed(); ++i) {
        CDataReader record = RoomRecordIn(chunk, entries[i], kBackgroundRecordSize, "a background record");
        RoomBackground& slot = room->backgrounds[i];
        slot.visible = Flag(record);
        slot.foreground = Flag(record);
        slot.index = record.I32();
        slot.x = static_cast<float>(record.I32());
        slot.y = static_cast<float>(record.I32());
        slot.tileHorizontally = Flag(record);
        slot.tileVertically = Flag(record);
        slot.hspeed = static_cast<float>(record.I32());
        slot.vspeed = static_cast<float>(record.I32());
        // The stretch flag is not stored in the slot; it only decides whether the scales below are
        // worked out.
        const bool stretch = Flag(record);
        slot.blend = 0xFFFFFF;
        slot.alpha = 1;
        // Stretching makes the background fill the room: a room 640 wide with a background 320
        // wide gives xscale 2. It relies on the room's width and height having been read already.
        // When no background is found, or a side is not positive, the scale concerned stays as it
        // was.
        if (const CBackground* background = stretch ? Background_Data(slot.index) : nullptr) {
            if (background->GetWidth() > 0)
                slot.xscale = static_cast<float>(room->width) / static_cast<float>(background->GetWidth());
            if (background->GetHeight() > 0)
                slot.yscale = static_cast<float>(room->height) / static_cast<float>(background->GetHeight());
        }
    }
}

void ReadViews(CRoom* room, CDataReader& chunk, uint32_t listOffset) {
    const std::vector<uint32_t> entries = RoomListIn(chunk, listOffset, "a view list");
    for (size_t i = 0; i < entries.size() && i < 8 && !chunk.Failed(); ++i) {
        CDataReader record = RoomRecordIn(chunk, entries[i], kViewRecordSize, "a view record");
        RoomView& view = room->views[i];
        view.visible = Flag(record);
        view.xview = static_cast<float>(record.I32());
        view.yview = static_cast<float>(record.I32());
        view.wview = static_cast<float>(record.I32());
        view.hview = static_cast<float>(record.I32());
        view.xport = record.I32();
        view.yport = record.I32();
        view.wport = record.I32();
        view.hport = record.I32();
        view.hborder = record.I32();
        view.vborder = record.I32();
        view.hspeed = record.I32();
        view.vspeed = record.I32();
        view.followObject = record.I32();
        view.angle = 0;
        // The camera copies no half-read view: it is made after all the fields are set, and not at
        // all once a fault has turned the reads into zeros.
        if (g_LoadedGame.newerLayout && !chunk.Failed())
            view.cameraId = CCameraManager::CreateFromView(view)->GetID();
    }
}

// The records of a list, each read by read(record) into a T.
template <typename T, typename Read>
std::shared_ptr<std::vector<T>> ReadRecords(CDataReader& chunk, uint32_t listOffset, uint32_t size,
                                            const char* what, Read read) {
    // After a fault the result holds just the records read before it; Room_Load then discards the
    // room, so the short list never reaches the table.
    auto records = std::make_shared<std::vector<T>>();
    const std::vector<uint32_t> entries = RoomListIn(chunk, listOffset, what);
    records->reserve(entries.size());
    for (uint32_t offset : entries) {
        CDataReader record = RoomRecordIn(chunk, offset, size, what);
        // Tested before read runs, because reading an instance also adds entries to the code
        // table, which a record of zeros must not do.
        if (chunk.Failed()) break;
        records->push_back(read(record));
    }
    return records;
}

// A slot of the code table for the instance's code; the table refused its growth (-1) fails the load,
// rather than leaving the instance without its code.
int32_t AddInstanceCode(CDataReader& record, int32_t codeIndex, const RoomInstanceDefinition& d) {
    const int32_t slot = Code_Add(codeIndex, 0);
    if (slot < 0) record.Image().SetFault("no memory for the code of the instance %d placed in a room", d.id);
    return slot;
}

RoomInstanceDefinition ReadInstance(CDataReader& record) {
    RoomInstanceDefinition d;
    d.x = record.I32();
    d.y = record.I32();
    d.objectIndex = record.I32();
    d.id = record.I32();
    // The id has to be read before this call, since the fault message for a refused slot prints
    // it.
    d.creationCode = AddInstanceCode(record, record.I32(), d);
    d.xscale = record.F32();
    d.yscale = record.F32();
    d.imageSpeed = record.F32();
    d.imageIndex = record.I32();
    d.colour = record.U32();
    d.angle = record.F32();
    d.preCreateCode = AddInstanceCode(record, record.I32(), d);
    return d;
}

RoomTileDefinition ReadTile(CDataReader& record) {
    // The assignments follow the order of the fields in the record, so they cannot be rearranged:
    // each read moves the cursor on by four bytes.
    RoomTileDefinition d;
    d.x = record.I32();
    d.y = record.I32();
    d.background = record.I32();
    d.left = record.I32();
    d.top = record.I32();
    d.width = record.I32();
    d.height = record.I32();
    d.depth = record.I32();
    d.id = record.I32();
    d.xscale = record.F32();
    d.yscale = record.F32();
    d.colour = record.U32();
    return d;
}

// The record's size: the fixed part, the physics fields (byte-code version 6 on, or when the layer
// list follows them), the layer list (record version 2 on) and the sequence list (version 3 on).
uint32_t RecordSize(int16_t version) {
    // The sizes build up as 40 bytes of head plus four list offsets (56), plus 32 of physics
    // fields (88), plus four for the layer list (92), plus four for the sequence list (96).
    if (version >= 3) return 96;
    if (version >= 2) return 92;
    return g_LoadedGame.bytecodeVersion >= 6 ? 88 : 56;
}

// Fills a template from the record at offset.
void LoadResource(CRoom* room, CDataReader& chunk, uint32_t offset) {
    // The record is opened twice because its length depends on its version, which sits at bytes 38
    // and 39. The first cursor covers just the 40 bytes needed to reach it; the second covers the
    // full length. One test afterwards catches a fault from either.
    CDataReader head = RoomRecordIn(chunk, offset, 40, "a room record");
    head.Seek(head.Begin() + 38);
    const int16_t version = static_cast<int16_t>(head.U16());
    CDataReader record = RoomRecordIn(chunk, offset, RecordSize(version), "a room record");
    if (chunk.Failed()) return;

    // Attached to the room in the last step, so a room abandoned at one of the early returns has
    // no definition.
    auto definition = std::make_shared<RoomDefinitionRecord>();
    definition->offset = offset;
    definition->version = version;
    const char* name = record.String();
    const char* caption = record.String();
    room->name = name ? name : "";
    room->caption = caption ? caption : "";
    room->width = record.I32();
    room->height = record.I32();
    room->speed = record.I32();
    definition->speed = room->speed;
    room->persistent = Flag(record);
    room->backgroundColour = record.U32();
    room->showBackgroundColour = Flag(record);
    const int32_t creationCode = record.I32();
    room->creationCodeName.clear();
    // An index of -1 means the room has no creation code, and the pointer is left alone.
    if (creationCode != -1) room->creationCode = std::make_shared<CCode>(creationCode);
    const uint16_t flags = record.U16();
    // The third bit is inverted: flags of 5 turn views on and clearDisplay off, while flags of 0
    // leave clearDisplay on.
    room->viewsEnabled = (flags & 1) != 0;
    room->clearToWindowColour = (flags & 2) != 0;
    room->clearDisplay = (flags & 4) == 0;
    record.U16(); // the version, read above
    // The four offsets are only collected here; the lists are followed once the whole record has
    // been read without a fault.
    const uint32_t backgroundList = record.U32();
    const uint32_t viewList = record.U32();
    const uint32_t instanceList = record.U32();
    const uint32_t tileList = record.U32();
    if (g_LoadedGame.bytecodeVersion >= 6) {
        room->physicsWorld = Flag(record);
        // Four fields are passed over unread, so that the cursor stands at the gravity values.
        record.Skip(16);
        room->gravityX = Math_DoubleToInt32(record.F32());
        room->gravityY = Math_DoubleToInt32(record.F32());
        room->pixelsToMetres = record.F32();
    }
    uint32_t layerList = 0, sequenceList = 0;
    if (version >= 2) {
        // An absolute seek, because the cursor's position varies: with byte-code below version 6
        // the physics fields were not read and it still stands at byte 56, not 88.
        record.Seek(offset + kLayerListField);
        layerList = record.U32();
        if (version >= 3) sequenceList = record.U32();
    }
    if (chunk.Failed()) return;
    // Has to come after the width and height are set, which stretched backgrounds divide by their
    // own size.
    ReadBackgrounds(room, chunk, backgroundList);
    ReadViews(room, chunk, viewList);
    room->instanceDefinitions = ReadRecords<RoomInstanceDefinition>(chunk, instanceList, kInstanceRecordSize,
                                                                    "an instance record", ReadInstance);
    room->tileDefinitions =
        ReadRecords<RoomTileDefinition>(chunk, tileList, kTileRecordSize, "a tile record", ReadTile);
    if (version >= 2) CLayerManager::LoadRoomLayers(room, chunk, layerList);
    // An offset of zero means the room has no sequence list, whereas the layer list's offset is
    // passed on whatever its value.
    if (sequenceList != 0 && s_sequenceListHook != nullptr) ReadSequenceList(room, chunk, sequenceList);
    room->definition = std::move(definition);
}

} // namespace

void Room_SetSequenceListHook(RoomSequenceListHook hook) {
    // Takes effect for rooms loaded afterwards, so it must be set before Room_Load; a later call
    // replaces the hook.
    s_sequenceListHook = hook;
}

// Replaces the whole template table or leaves it empty: rooms are built aside and handed over
// together only when none of them raised a fault.
void Room_Load(CDataReader& body) {
    CDataImage& image = body.Image();
    // The old templates go before anything is read, so a failed load does not bring them back.
    Room_SetTemplates({}, {});
    const uint32_t count = body.Count(4);
    std::vector<uint32_t> offsets(count);
    for (uint32_t i = 0; i < count; ++i)
        offsets[i] = body.U32();
    std::vector<CRoom*> rooms(count, nullptr);
    std::vector<std::string> names(count);
    // The rooms read go with a fault, or with a refusal of memory that ends the read, until the table
    // takes them.
    struct ReadRooms {
        // Declared after the vector it refers to, so it is destroyed first and still finds the
        // rooms there.
        std::vector<CRoom*>& rooms;
        ~ReadRooms() {
            for (CRoom* room : rooms)
                delete room;
        }
    } read{rooms};
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
        // A zero offset is a gap that keeps its index: with offsets for entries 0 and 2 only,
        // entry 1 stays a null room with an empty name.
        if (offsets[i] == 0) continue;
        // Stored in the vector before it is filled, so the guard already owns the room if loading
        // it ends early.
        rooms[i] = new CRoom();
        LoadResource(rooms[i], body, offsets[i]);
        names[i] = rooms[i]->name;
    }
    CCameraManager::SetFirstSearchFromLast();
    if (image.Failed()) return;
    // The exchange leaves the local vector empty, so the guard deletes nothing that the table now
    // holds.
    Room_SetTemplates(std::exchange(rooms, {}), std::move(names));
    Room_CheckOrder(image);
}
