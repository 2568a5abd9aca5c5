/*
 * Writes small game files in memory, loads them and checks the room records read back, or that a
 * malformed file is refused. Most tests describe a game as a GameInfo and pass it to Load. Those
 * that damage bytes or read a chunk by itself write the chunks with CDataWinWriter, note where the
 * room chunk starts and give the bytes to DataWin_RunLoader. Results are read from global state
 * such as Room_Data, Room_Number and g_GameData.image, so a test that loads several files calls
 * Reset and then Runner_RegisterChunkReaders before each one.
 */
#include "room_world.h"
#include "support/heap_countdown.h"

#include <cmath>
#include <cstring>

using world::Object;

namespace {

using RoomLoadTest = RoomWorld;

// The smallest game these tests load: object 0 is "thing", and room 0 is the only entry of the
// room order. A test that adds rooms or marks one absent must keep the order in step, since an
// entry that names no present room fails the load.
GameInfo OneRoom(const RoomInfo& room, uint8_t bytecodeVersion = 17) {
    GameInfo game;
    game.header.bytecodeVersion = bytecodeVersion;
    game.header.roomOrder = {0};
    game.objects = {Object("thing")};
    game.rooms = {room};
    return game;
}

TEST_F(RoomLoadTest, ARoomRecordRoundTripsWithItsSettingsAndLists) {
    RoomInfo info;
    info.name = "rm_main";
    info.caption = "The Main Room";
    info.width = 1920;
    info.height = 1080;
    info.speed = 60;
    info.persistent = true;
    info.colour = 0x112233;
    info.showColour = false;
    info.creationCode = 5;
    info.flags = 1 | 2 | 4;
    info.physics = true;
    info.gravityX = 9.8f;
    info.gravityY = -2.5f;
    info.pixelsToMetres = 0.05f;
    // Only the first slot of each list is written. The later checks on slot 1 (index -1, wview
    // 640) therefore show that slots without an entry in the file keep their defaults.
    RoomBackgroundInfo background;
    background.visible = true;
    background.index = 3;
    background.x = 7;
    background.hspeed = -2;
    info.backgrounds = {background};
    RoomViewInfo view;
    view.visible = true;
    view.xview = 10;
    view.wview = 1920;
    view.hview = 1080;
    view.wport = 960;
    view.followObject = 0;
    info.views = {view};
    RoomInstanceInfo placed = Placed(0, 100050, 12, 34);
    placed.xscale = 2;
    placed.imageIndex = 3;
    // The top byte is the alpha and the low 24 bits are the blend colour: 0x80FF0000 becomes blend
    // 0xFF0000 and alpha 128 / 255, about 0.502. The tile's 0xFF00FF00 splits the same way, into
    // blend 0x00FF00 and alpha 1.
    placed.colour = 0x80FF0000;
    placed.angle = 45;
    info.instances = {placed};
    RoomTileInfo tile;
    tile.x = 64;
    tile.depth = 1000;
    tile.id = 10000001;
    tile.colour = 0xFF00FF00;
    info.tiles = {tile};
    ASSERT_TRUE(Load(OneRoom(info)));

    const CRoom* room = Room_Data(0);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->name, "rm_main");
    EXPECT_EQ(room->caption, "The Main Room");
    EXPECT_EQ(room->width, 1920);
    EXPECT_EQ(room->speed, 60);
    EXPECT_TRUE(room->persistent);
    EXPECT_EQ(room->backgroundColour, 0x112233u);
    EXPECT_FALSE(room->showBackgroundColour);
    EXPECT_NE(room->creationCode, nullptr);
    EXPECT_TRUE(room->viewsEnabled);
    EXPECT_TRUE(room->clearToWindowColour);
    EXPECT_FALSE(room->clearDisplay);
    EXPECT_TRUE(room->physicsWorld);
    EXPECT_EQ(room->gravityX, 9); // whole numbers, toward zero
    EXPECT_EQ(room->gravityY, -2);
    EXPECT_FLOAT_EQ(room->pixelsToMetres, 0.05f);
    EXPECT_TRUE(room->backgrounds[0].visible);
    EXPECT_EQ(room->backgrounds[0].index, 3);
    EXPECT_EQ(room->backgrounds[0].x, 7);
    EXPECT_EQ(room->backgrounds[0].hspeed, -2);
    EXPECT_EQ(room->backgrounds[1].index, -1);
    EXPECT_EQ(room->views[0].xview, 10);
    EXPECT_EQ(room->views[0].wport, 960);
    EXPECT_EQ(room->views[0].followObject, 0);
    EXPECT_EQ(room->views[1].wview, 640);
    ASSERT_EQ(room->instanceDefinitions->size(), 1u);
    EXPECT_EQ((*room->instanceDefinitions)[0].id, 100050);
    EXPECT_EQ((*room->tileDefinitions)[0].depth, 1000);

    // Entering the room builds the placed instance and the legacy tile.
    Run_RoomStart(0, true);
    CInstance* instance = InstanceMap_Find(100050);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->x, 12);
    EXPECT_EQ(instance->image_xscale, 2);
    EXPECT_EQ(instance->image_index, 3);
    EXPECT_EQ(instance->image_blend, 0xFF0000u);
    EXPECT_NEAR(instance->image_alpha, 128 / 255.0f, 1e-6);
    EXPECT_EQ(instance->image_angle, 45);
    // The instance is scaled, turned and tinted, so it must not carry the simple-draw flag.
    EXPECT_FALSE(instance->flags & INSTANCE_SIMPLE_DRAW);
    const std::vector<RoomTile>& tiles = Run_GetCurrentRoom()->tiles;
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].x, 64);
    EXPECT_EQ(tiles[0].blend, 0x00FF00u);
    EXPECT_EQ(tiles[0].alpha, 1);
    EXPECT_EQ(tiles[0].visible, 1);
}

// A placed instance whose code the code table refuses a slot for (its growth refused, answered with
// null) fails the room chunk, rather than loading the room with an instance that has lost its code. The
// chunk is read again and again from a fresh image of a loaded game.
TEST_F(RoomLoadTest, AnInstanceCodeTheTableHasNoRoomForFailsTheLoad) {
    RoomInfo info;
    RoomInstanceInfo placed = Placed(0, 100050);
    placed.creationCode = 2;
    placed.preCreateCode = 3;
    // Two definitions with two codes each make four code references to resolve. They can share the
    // id 100050 because this test never starts the room.
    info.instances = {placed, placed};
    CDataWinWriter w;
    GeneralHeaderInfo header;
    header.roomOrder = {0};
    DataWin_WriteGeneralHeader(w, header);
    DataWin_WriteObjects(w, {Object("thing")}, 17);
    // Position of the chunk's header: the length word is at chunk + 4 and the body begins at chunk
    // + 8. The lambda below uses both to hand Room_Load the body alone.
    const uint32_t chunk = w.Pos();
    DataWin_WriteRooms(w, {info}, 17);
    const std::vector<uint8_t> bytes = w.Finish();
    world::UseCodeTable();
    // One complete load comes first, so that the repeated Room_Load calls run against a game that
    // already has its object.
    ASSERT_TRUE(DataWin_RunLoader(bytes.data(), bytes.size()));
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + chunk + 4, 4);
    std::unique_ptr<CDataImage> image;
    // An empty code table grows at every slot the chunk takes.
    const auto fresh = [&] {
        Code_FreeTable();
        auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(bytes.size(), __FILE__, __LINE__, false));
        std::memcpy(block, bytes.data(), bytes.size());
        image = std::make_unique<CDataImage>(block, static_cast<uint32_t>(bytes.size()));
    };
    // The first attempt needs a clean table and image too; later attempts get theirs at the end of
    // the check below.
    fresh();
    const bool finished = heapcountdown::EachSingleRefusal(
        [&] {
            CDataReader body = image->Range(chunk + 8, chunk + 8 + size);
            Room_Load(body);
        },
        [&](bool threw) {
            // An attempt may throw, mark the image as failed or succeed. Only success is examined,
            // and it must have kept both codes of every definition; a null code here would mean
            // that a refused slot went unnoticed.
            if (!threw && !image->Failed()) {
                ASSERT_NE(Room_Data(0), nullptr);
                for (const RoomInstanceDefinition& d : *Room_Data(0)->instanceDefinitions) {
                    EXPECT_NE(Code_GetByIndex(d.creationCode), nullptr);
                    EXPECT_NE(Code_GetByIndex(d.preCreateCode), nullptr);
                }
            }
            fresh();
        });
    EXPECT_TRUE(finished);
}

// Converting a float outside the int32_t range, or a NaN, is undefined in C++, so the limits have
// to be applied before the conversion. 3.3e9 is above 2147483647 and becomes INT32_MAX, -1e30
// becomes INT32_MIN, NaN becomes 0, and -7.9 is in range and just loses its fraction.
TEST_F(RoomLoadTest, GravityBeyondTheIntegerRangeIsHeldToIt) {
    struct Case {
        float gravity;
        int32_t whole;
    };
    for (Case c :
         {Case{3.3e9f, INT32_MAX}, Case{-1e30f, INT32_MIN}, Case{std::nanf(""), 0}, Case{-7.9f, -7}}) {
        Reset();
        Runner_RegisterChunkReaders();
        RoomInfo info;
        info.name = "rm_far";
        info.gravityX = c.gravity;
        ASSERT_TRUE(Load(OneRoom(info)));
        EXPECT_EQ(Room_Data(0)->gravityX, c.whole) << c.gravity;
    }
}

TEST_F(RoomLoadTest, OlderByteCodeHasNoPhysicsAndAnEmptyRoomCreatesNoInstances) {
    RoomInfo info;
    info.name = "rm_old";
    // The record asks for physics, so the false expected below comes from bytecode version 5; the
    // first test sets the same flag at version 17 and gets true.
    info.physics = true;
    ASSERT_TRUE(Load(OneRoom(info, 5)));
    const CRoom* room = Room_Data(0);
    ASSERT_NE(room, nullptr);
    EXPECT_FALSE(room->physicsWorld);
    EXPECT_TRUE(room->instanceDefinitions->empty());
    Run_RoomStart(0, true);
    EXPECT_EQ(Run_GetCurrentRoom()->active.count, 0);
}

TEST_F(RoomLoadTest, BackgroundAndViewListsLongerThanEightAreHeldToTheEightSlots) {
    RoomInfo info;
    info.name = "rm_many";
    // Entries 8 to 10 have no slot. Each entry carries its own position, so finding 7 in slot 7
    // also shows that the surplus did not overwrite the last slot.
    for (int i = 0; i < 11; ++i) {
        RoomBackgroundInfo background;
        background.index = i;
        info.backgrounds.push_back(background);
        RoomViewInfo view;
        view.xport = i;
        info.views.push_back(view);
    }
    ASSERT_TRUE(Load(OneRoom(info)));
    const CRoom* room = Room_Data(0);
    EXPECT_EQ(room->backgrounds[7].index, 7);
    EXPECT_EQ(room->views[7].xport, 7);
}

TEST_F(RoomLoadTest, EmptyEntriesLeaveAbsentRooms) {
    GameInfo game = OneRoom(RoomInfo{});
    // An absent room still takes up its index: "rm_b" stays room 1, Room_Number counts both slots,
    // and Room_CountResources counts only the room that is present.
    game.rooms[0].present = false;
    game.header.roomOrder = {1}; // the order names only rooms the file has
    RoomInfo second;
    second.name = "rm_b";
    game.rooms.push_back(second);
    ASSERT_TRUE(Load(game));
    EXPECT_EQ(Room_Number(), 2);
    EXPECT_EQ(Room_CountResources(), 1);
    EXPECT_FALSE(Room_Exists(0));
    EXPECT_STREQ(Room_GetName(0), "<undefined>");
    EXPECT_EQ(Room_Find("rm_b"), 1);
}

// Offsets that lead outside the ROOM chunk, each patched into an otherwise good file, are refused.
TEST_F(RoomLoadTest, RecordsAndListsOutsideTheChunkAreRefused) {
    RoomInfo info;
    info.name = "rm_bad";
    info.instances = {Placed(0, 100001)};
    info.views = {RoomViewInfo{}};
    CDataWinWriter w;
    GeneralHeaderInfo header;
    header.roomOrder = {0};
    DataWin_WriteGeneralHeader(w, header);
    DataWin_WriteObjects(w, {Object("thing")}, 17);
    const uint32_t chunk = w.Pos();
    DataWin_WriteRooms(w, {info}, 17);
    const std::vector<uint8_t> good = w.Finish();
    uint32_t record = 0;
    // The body starts with the room count at chunk + 8, followed by one file offset per room, so
    // chunk + 12 holds the position of room 0's record.
    std::memcpy(&record, good.data() + chunk + 12, 4);
    struct Patch {
        uint32_t at; // position of a word in the file
        uint32_t value;
    };
    // These are the places in the record that hold the offsets of the two lists. The words read
    // from them give the lists themselves, each a count followed by the offsets of its entries, so
    // listAt is the count and listAt + 4 the first entry.
    const uint32_t viewList = record + 44, instanceList = record + 48;
    uint32_t instanceListAt = 0, viewListAt = 0;
    std::memcpy(&instanceListAt, good.data() + instanceList, 4);
    std::memcpy(&viewListAt, good.data() + viewList, 4);
    // In order: a room record before the chunk, then one far past it; a view list before the
    // chunk; an instance list at the end of the file; an impossible instance count; an instance
    // record before the chunk; and a view record with only eight bytes left. The count 0x40000000
    // matters because, at 4 bytes an entry, it makes 2^32 bytes, which wraps to 0 in 32-bit
    // arithmetic.
    for (Patch patch :
         {Patch{chunk + 12, 4}, Patch{chunk + 12, 0x7FFFFFF0}, Patch{viewList, 8},
          Patch{instanceList, static_cast<uint32_t>(good.size())}, Patch{instanceListAt, 0x40000000},
          Patch{instanceListAt + 4, 12}, Patch{viewListAt + 4, static_cast<uint32_t>(good.size() - 8)}}) {
        // Each patch goes into a new copy, so a refusal is due to that one word.
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + patch.at, &patch.value, 4);
        Reset();
        Runner_RegisterChunkReaders();
        world::UseCodeTable();
        EXPECT_FALSE(DataWin_RunLoader(bad.data(), bad.size())) << "patch at " << patch.at;
        EXPECT_EQ(Room_Number(), 0);
    }
}

// Copies the word out because a position in the file need not be aligned for a uint32_t. There is
// no bounds check: at + 4 must not exceed the file's size.
uint32_t WordAt(const std::vector<uint8_t>& file, uint32_t at) {
    uint32_t value = 0;
    std::memcpy(&value, file.data() + at, 4);
    return value;
}

// Lists whose offsets all name one large record: the file is small, what it would make is not. The
// same file with its own record behind each offset loads; the aliased one overdraws the load's budget.
TEST_F(RoomLoadTest, ListsThatNameOneRecordManyTimesOverdrawTheLoadBudget) {
    // With every entry aliased, 200 rooms of 300 instances would make 60,000 definitions, and 200
    // layers of 64 by 64 tiles would make 819,200 cells, each from a single stored record.
    constexpr int kCopies = 200;
    struct Case {
        const char* name;
        std::vector<RoomInfo> rooms;
        // The position of the list whose entries 1 on are pointed at entry 0, in the written file.
        uint32_t (*listAt)(const std::vector<uint8_t>& file, uint32_t chunk);
    };
    RoomInfo crowded;
    for (int32_t i = 0; i < 300; ++i)
        crowded.instances.push_back(Placed(0, 100001 + i));
    std::vector<RoomInfo> manyRooms(kCopies);
    manyRooms[0] = crowded;
    RoomInfo layered;
    layered.version = 2;
    RoomLayerInfo tiles;
    tiles.type = ROOM_LAYER_TILES;
    tiles.tileSet = 0;
    tiles.tilesWide = tiles.tilesHigh = 64;
    tiles.tiles.assign(64 * 64, 1);
    layered.layers = {tiles};
    for (int32_t i = 1; i < kCopies; ++i) {
        RoomLayerInfo empty;
        empty.id = i;
        layered.layers.push_back(empty);
    }
    // Both functions return the position of a list's count word. The room list sits at the start
    // of the chunk's body, while the layer list is reached through room 0's record and the offset
    // stored there.
    const std::vector<Case> cases = {
        {"rooms of one crowded room", manyRooms, [](const std::vector<uint8_t>&, uint32_t chunk) { return chunk + 8; }},
        // The layer list's offset is at 88 in the record of the chunk's first room.
        {"layers of one tile map", {layered},
         [](const std::vector<uint8_t>& file, uint32_t chunk) { return WordAt(file, WordAt(file, chunk + 12) + 88); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDataWinWriter w;
        GeneralHeaderInfo header;
        header.roomOrder = {0};
        DataWin_WriteGeneralHeader(w, header);
        DataWin_WriteObjects(w, {Object("thing")}, 17);
        const uint32_t chunk = w.Pos();
        DataWin_WriteRooms(w, c.rooms, 17);
        const std::vector<uint8_t> good = w.Finish();
        Reset();
        Runner_RegisterChunkReaders();
        world::UseCodeTable();
        ASSERT_TRUE(DataWin_RunLoader(good.data(), good.size())) << g_GameData.image->Fault();

        std::vector<uint8_t> aliased = good;
        const uint32_t list = c.listAt(good, chunk);
        // Entry 0 follows the count, and entry i is at list + 4 + 4 * i. The loop overwrites
        // entries 1 on with entry 0's offset and leaves the count alone, so the file keeps its
        // size.
        const uint32_t first = WordAt(good, list + 4);
        for (uint32_t i = 1; i < WordAt(good, list); ++i)
            std::memcpy(aliased.data() + list + 4 + 4 * i, &first, 4);
        Reset();
        Runner_RegisterChunkReaders();
        world::UseCodeTable();
        EXPECT_FALSE(DataWin_RunLoader(aliased.data(), aliased.size()));
        // The wording is checked because any other fault would also make the loader return false.
        EXPECT_NE(std::string(g_GameData.image->Fault()).find("overdraws the load's budget"), std::string::npos)
            << g_GameData.image->Fault();
        EXPECT_EQ(Room_Number(), 0);
    }
}

// Every entry of the room order must name a room of the file, whichever chunk comes first.
TEST_F(RoomLoadTest, ARoomOrderEntryWithoutItsRoomIsRefused) {
    // With two room slots, 2 is the first index past the end, 0x7FFFFFFF is the largest int32_t,
    // 0xFFFFFFFF would be -1 if read as signed, and 1 is a slot with no room in it. The message
    // must give the unsigned number, 4294967295 rather than -1.
    for (uint32_t missing : {2u, 0x7FFFFFFFu, 0xFFFFFFFFu, 1u}) {
        SCOPED_TRACE(missing);
        GameInfo game = OneRoom(RoomInfo{});
        game.rooms.push_back(RoomInfo{});
        game.rooms[1].present = false; // room 1 is an empty slot
        game.header.roomOrder = {0, missing};
        Reset();
        Runner_RegisterChunkReaders();
        EXPECT_FALSE(Load(game));
        EXPECT_NE(std::string(g_GameData.image->Fault())
                      .find("entry 1 of the room order names room " + std::to_string(missing) +
                            ", which the game does not have"),
                  std::string::npos)
            << g_GameData.image->Fault();
        // Entry 0 was valid, yet nothing of a refused order is kept.
        EXPECT_EQ(Room_OrderCount(), 0);
    }
    GameInfo good = OneRoom(RoomInfo{});
    // Naming the same room twice is allowed, and both entries count.
    good.header.roomOrder = {0, 0};
    Reset();
    Runner_RegisterChunkReaders();
    EXPECT_TRUE(Load(good));
    EXPECT_EQ(Room_OrderCount(), 2);
}

} // namespace
