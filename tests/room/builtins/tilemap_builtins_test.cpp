// The tile-word, tile-map and tile-set built-ins over a writer-made room and tile sets.
#include "room/background.h"
#include "room/builtins/tilemap_builtins.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "room/layers/tilemap.h"
#include "room/room_world.h"
#include "runtime/values/ref_array.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/converting_struct.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <cmath>

using testvalues::ErrorOf;
using testvalues::Held;
using world::Object;

namespace {

// Tile set 0: 7 x 7 tiles, 4 tiles of one frame. Tile set 1: 16 x 16 tiles, tile 3 animated over
// 3, 4, then nothing; tile 2 showing only itself.
std::vector<BackgroundInfo> TileSets() {
    // The frame table holds one row per tile and one column per frame. Tile set 0 has 4 tiles in 4
    // entries, hence one frame each. Tile set 1 has 4 tiles of 3 frames in 12 entries, so tile 3
    // starts at entry 3 x 3 = 9 and reads 3, 4, 0. Its 16 x 16 tile size is not set here: it is
    // the default.
    BackgroundInfo sevens;
    sevens.name = "ts_sevens";
    sevens.tileWidth = sevens.tileHeight = 7;
    sevens.tileColumns = 2;
    sevens.tileCount = 4;
    sevens.frames = {0, 1, 2, 3};
    BackgroundInfo animated;
    animated.name = "ts_animated";
    animated.tileColumns = 4;
    animated.tileCount = 4;
    animated.frameCount = 3;
    // In microseconds: tileset_get_info reports this value as 250 milliseconds.
    animated.frameLength = 250000;
    animated.frames = {0, 0, 0, 1, 1, 1, 2, 2, 0, 3, 4, 0};
    return {sevens, animated};
}

// Runs a game of one room for each test and adds one empty layer, "Ground", at depth 0. Tests make
// their maps on it through Create and look behind the built-ins through Map.
class TilemapBuiltinsTest : public RoomWorld {
  protected:
    void SetUp() override {
        RoomWorld::SetUp();
        Tilemap_InitFunctions();
        GameInfo game;
        game.header.roomOrder = {0};
        game.objects = {Object("thing")};
        RoomInfo room;
        room.version = 2;
        game.rooms = {room};
        game.backgrounds = TileSets();
        // The game must be loaded and the room started before the current room can be read, and
        // the layer is added to that running room rather than to the loaded description.
        ASSERT_TRUE(Load(game));
        Run_RoomStart(0, true);
        m_room = Run_GetCurrentRoom();
        m_layer = CLayerManager::AddLayer(m_room, 0, "Ground");
    }
    void TearDown() override {
        // The mask is a global that tilemap_set_global_mask writes, so it is set back here for
        // whichever test comes next.
        g_TilemapGlobalMask = kTileDefaultMask;
        RoomWorld::TearDown();
    }

    // A map on the layer "Ground" made by layer_tilemap_create.
    double Create(double x, double y, double tileSet, double width, double height) {
        // The layer's name is a text, while Reals makes only numbers, so the leading 0 merely
        // holds its place until the name is put in. The holder of the text stays alive until the
        // call is over.
        Held layer = Held::Text("ground"); // names compare without case
        std::vector<RValue> args = Reals({0, x, y, tileSet, width, height});
        args[0] = *layer;
        return CallBuiltinNumber("layer_tilemap_create", args);
    }
    // Answers null once the element is gone. The cast does not check the element's type, so pass
    // only ids that came from a tile map.
    CTilemapLayerElement* Map(double id) {
        return static_cast<CTilemapLayerElement*>(
            CLayerManager::GetElementFromID(m_room, static_cast<int32_t>(id)));
    }

    CRoom* m_room = nullptr;
    CLayer* m_layer = nullptr;
};

// The setters answer a boolean: 1 or 0.
double CallSetter(const char* name, std::vector<RValue> args) {
    Held result = CallBuiltin(name, std::move(args));
    // Checks the kind before the value is read, because a plain number 1 would compare equal to a
    // true answer and hide a wrong kind.
    EXPECT_EQ(RValue_GetKind(result.get()), RVK_BOOL) << name;
    return result->val;
}

TEST_F(TilemapBuiltinsTest, TileWordsKeepTheBitsTheyDoNotInterpret) {
    // The low 19 bits (0x7FFFF) are the tile index, 0x10000000 is mirror, 0x20000000 flip and
    // 0x40000000 rotate. Setting the index 7 in 0x70012345 clears only the low 19 bits and gives
    // 0x70000007. A word counts as empty when its index is 0, so 0x70080000 is empty despite its
    // other bits. A switch argument is true only above 0.5: 0.5 clears the rotate bit and 0.51
    // sets it.
    const struct {
        const char* name;
        std::vector<double> args;
        double expected;
    } cases[] = {
        {"tile_set_index", {0, 0x80000}, 0x80000}, // bit 19 set, ORed in unmasked
        {"tile_get_index", {0x80000}, 0},
        {"tile_set_index", {0x70012345, 7}, 0x70000007},
        {"tile_set_rotate", {0x40000000, 0.5}, 0},
        {"tile_set_rotate", {0, 0.51}, 0x40000000},
        {"tile_set_mirror", {5, 1}, 0x10000005},
        {"tile_set_flip", {0x20000005, 0}, 5},
        {"tile_get_mirror", {0x10000000}, 1},
        {"tile_get_flip", {0x20000000}, 1},
        {"tile_get_rotate", {0x3FFFFFFF}, 0},
        {"tile_get_empty", {0x70080000}, 1},
        {"tile_get_empty", {1}, 0},
        {"tile_set_empty", {0x1007FFFF}, 0x10000000},
        {"tilemap_get_global_mask", {}, kTileDefaultMask},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CallBuiltinNumber(c.name, Reals(c.args)), c.expected) << c.name;
    EXPECT_EQ(ErrorOf([] { CallBuiltin("tile_get_index"); }), "tile_get_index() - wrong number of arguments");
    EXPECT_EQ(ErrorOf([] { CallBuiltin("tile_set_flip", Reals({1})); }),
              "tile_set_flip() - wrong number of arguments");
    // The default mask was read in the table above, before this call changes it. TearDown puts it
    // back.
    CallBuiltin("tilemap_set_global_mask", Reals({0xFFFF}));
    EXPECT_EQ(g_TilemapGlobalMask, 0xFFFFu);
}

TEST_F(TilemapBuiltinsTest, CellsAreReadAndWrittenInsideTheMapAndTheTileSet) {
    // Three columns by two rows over tile set 0, whose valid tile indices are 0 to 3.
    const double id = Create(0, 0, 0, 3, 2);
    ASSERT_GE(id, 0);
    CTilemapLayerElement* map = Map(id);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->width, 3);
    EXPECT_EQ(map->mask, kTileDefaultMask);
    // A cell just left of, right of or below the map is an ordinary answer of -1 and prints
    // nothing. Only a missing map, further down, is reported.
    const std::string silent = DebugConsoleOutput([&] {
        EXPECT_EQ(CallBuiltinNumber("tilemap_get", Reals({id, -1, 0})), -1);
        EXPECT_EQ(CallBuiltinNumber("tilemap_get", Reals({id, 3, 0})), -1);
        EXPECT_EQ(CallBuiltinNumber("tilemap_get", Reals({id, 0, 2})), -1);
    });
    EXPECT_EQ(silent, "");

    // A word whose index the masks keep inside the tile set is stored as it stands.
    EXPECT_EQ(CallSetter("tilemap_set", Reals({id, 0x30000002, 2, 1})), 1);
    EXPECT_EQ(CallBuiltinNumber("tilemap_get", Reals({id, 2, 1})), 0x30000002);
    std::string printed = DebugConsoleOutput([&] {
        // Index 4 is the first one past the four tiles: the setter answers false, and the reason
        // goes to the console without raising an error.
        EXPECT_EQ(CallSetter("tilemap_set", Reals({id, 4, 0, 0})), 0);
    });
    EXPECT_EQ(printed, "tilemap_set() - tile index outside tile set size\n");
    // With the mask 3 the index 4 is checked as 4 & 3 = 0, which is inside the tile set, so the
    // write refused a moment ago now succeeds. The mask serves the check only: the cell receives
    // the full 4.
    CallBuiltin("tilemap_set_mask", Reals({id, 3}));
    EXPECT_EQ(CallBuiltinNumber("tilemap_get_mask", Reals({id})), 3);
    EXPECT_EQ(CallSetter("tilemap_set", Reals({id, 4, 0, 0})), 1);
    EXPECT_EQ(map->cells[0], 4u); // stored unmasked
    // Column 3 lies outside a map three cells wide, so the answer is false although the tile index
    // is valid.
    EXPECT_EQ(CallSetter("tilemap_set", Reals({id, 1, 3, 0})), 0);

    CallBuiltin("tilemap_clear", Reals({id, 0x10000001}));
    // All 3 x 2 = 6 cells must hold the word, flag bit included.
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(map->cells[i], 0x10000001u);

    printed = DebugConsoleOutput([&] {
        EXPECT_EQ(CallBuiltinNumber("tilemap_get", Reals({id + 100, 0, 0})), -1);
    });
    EXPECT_EQ(printed, "tilemap_get() - couldn't find specified tilemap\n");
    EXPECT_EQ(ErrorOf([&] {
                  CallBuiltin("tilemap_set", Reals({id, 1, 0}));
              }),
              "tilemap_set() - wrong number of arguments\n");
    // tilemap_set_at_pixel's line feed ends only its element errors, not its count error.
    EXPECT_EQ(ErrorOf([&] {
                  CallBuiltin("tilemap_set_at_pixel", Reals({id, 1, 0, 0, 0}));
              }),
              "tilemap_set_at_pixel() - wrong number of arguments");
}

TEST_F(TilemapBuiltinsTest, APositionFindsItsCellThroughTheFloatReciprocalOfTheTileSize) {
    // One column and two rows of 7 x 7 tiles starting at y 20: the map covers x from 0 up to 7 and
    // y from 20 up to 34.
    const double id = Create(0, 20, 0, 1, 2);
    CallBuiltin("tilemap_set", Reals({id, 2, 0, 0}));
    CallBuiltin("tilemap_set", Reals({id, 3, 0, 1}));
    // The largest 32-bit number below 7, hence a position that still lies inside the only column.
    const float largestBelowSeven = std::nextafter(7.0f, 0.0f);
    ASSERT_EQ(largestBelowSeven, 6.9999995f);
    // 6.9999995 x (1 / 7) is 1.0 in 32-bit arithmetic: the column says 1, the read is held to column 0.
    EXPECT_EQ(CallBuiltinNumber("tilemap_get_cell_x_at_pixel", Reals({id, largestBelowSeven, 20})), 1);
    EXPECT_EQ(CallBuiltinNumber("tilemap_get_at_pixel", Reals({id, largestBelowSeven, 20})), 2);

    // The layer's offsets move the map.
    CallBuiltin("tilemap_x", Reals({id, 10}));
    m_layer->xOffset = 5; // the map starts at x 15
    // The row is (27 - 20) / 7 = 1, which holds tile 3.
    EXPECT_EQ(CallBuiltinNumber("tilemap_get_cell_y_at_pixel", Reals({id, 15, 27})), 1);
    EXPECT_EQ(CallBuiltinNumber("tilemap_get_at_pixel", Reals({id, 15, 27})), 3);
    // The pixel (21, 33) lies 6 right of and 13 below the map's corner: 6 / 7 gives column 0 and
    // 13 / 7 gives row 1.
    EXPECT_EQ(CallSetter("tilemap_set_at_pixel", Reals({id, 1, 21, 33})), 1);
    EXPECT_EQ(CallBuiltinNumber("tilemap_get", Reals({id, 0, 1})), 1);
    // One position past each edge: left of 15, at the right end 15 + 7 = 22, at the bottom end 20
    // + 14 = 34, and above 20. The first shows why the edges are tested on the position itself:
    // (14.9 - 15) / 7 is about -0.014, which would be cut to column 0.
    for (const auto& [px, py] : {std::pair{14.9, 20.0}, {22.0, 20.0}, {15.0, 34.0}, {15.0, 19.5}}) {
        EXPECT_EQ(CallBuiltinNumber("tilemap_get_at_pixel", Reals({id, px, py})), -1);
        EXPECT_EQ(CallBuiltinNumber("tilemap_get_cell_x_at_pixel", Reals({id, px, py})), -1);
        EXPECT_EQ(CallSetter("tilemap_set_at_pixel", Reals({id, 1, px, py})), 0);
    }
    const std::string printed = DebugConsoleOutput([&] {
        EXPECT_EQ(CallSetter("tilemap_set_at_pixel", Reals({id, 9, 15, 20})), 0);
    });
    EXPECT_EQ(printed, "tilemap_set_at_pixel() - tile index outside tile set count\n");

    // A map whose tile set is gone.
    CallBuiltin("tilemap_tileset", Reals({id, 7}));
    EXPECT_EQ(ErrorOf([&] {
                  CallBuiltin("tilemap_get_at_pixel", Reals({id, 15, 20}));
              }),
              "tilemap_get_at_pixel() - could not find tileset for this map");
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("tilemap_get_tile_width", Reals({id})); }),
              "tilemap_get_tile_width() - could not find tileset for this map");
}

TEST_F(TilemapBuiltinsTest, ElementFieldsReadAndWrite) {
    // Every value differs from its neighbour's (x 4, y 6, width 2, height 3), so a getter that
    // read the wrong field of a pair would show. The tile size of 16 comes from tile set 1, not
    // from the map.
    const double id = Create(4, 6, 1, 2, 3);
    const struct {
        const char* name;
        double expected;
    } reads[] = {{"tilemap_get_x", 4},
                 {"tilemap_get_y", 6},
                 {"tilemap_get_width", 2},
                 {"tilemap_get_height", 3},
                 {"tilemap_get_tileset", 1},
                 {"tilemap_get_tile_width", 16},
                 {"tilemap_get_tile_height", 16},
                 {"tilemap_get_frame", 0}};
    for (const auto& r : reads)
        EXPECT_EQ(CallBuiltinNumber(r.name, Reals({id})), r.expected) << r.name;
    CallBuiltin("tilemap_x", Reals({id, 8.5}));
    CallBuiltin("tilemap_y", Reals({id, -2}));
    CallBuiltin("tilemap_tileset", Reals({id, 0}));
    EXPECT_EQ(Map(id)->x, 8.5f);
    EXPECT_EQ(Map(id)->y, -2.0f);
    EXPECT_EQ(Map(id)->tileSetIndex, 0);
    // Written before the resize to show that a cell which fits both the old and the new width
    // keeps its tile.
    CallBuiltin("tilemap_set", Reals({id, 2, 1, 0}));
    CallBuiltin("tilemap_set_width", Reals({id, 4}));
    EXPECT_EQ(Map(id)->width, 4);
    EXPECT_EQ(CallBuiltinNumber("tilemap_get", Reals({id, 1, 0})), 2);
    CallBuiltin("tilemap_set_height", Reals({id, 1}));
    EXPECT_EQ(Map(id)->height, 1);
    // A size past the limit leaves the map as it is.
    CallBuiltin("tilemap_set_width", Reals({id, 70000}));
    CallBuiltin("tilemap_set_height", Reals({id, 1e9}));
    EXPECT_EQ(Map(id)->width, 4);
    EXPECT_EQ(Map(id)->height, 1);
    // This getter stays silent when the map is missing, whereas tilemap_get prints a message for
    // the same case.
    EXPECT_EQ(DebugConsoleOutput([] { CallBuiltin("tilemap_get_width", Reals({12345})); }), "");
}

// A setter that converted its value after finding the map would write into an element that the value's
// valueOf has destroyed: the value is converted first, and a destroyed map is then not found.
TEST_F(TilemapBuiltinsTest, ASetterWhoseValueDestroysTheMapWritesNothing) {
    for (const char* name : {"tilemap_set_mask", "tilemap_tileset", "tilemap_x", "tilemap_y"}) {
        SCOPED_TRACE(name);
        const double id = Create(0, 0, 0, 4, 4);
        bool ran = false;
        const RValue value = testvalues::ConvertingStruct([&] {
            ran = true;
            // Removes the map in the middle of the setter's call, while the value is being
            // converted.
            CLayerManager::RemoveElement(m_room, static_cast<int32_t>(id), false, false);
        });
        // The map is then simply not found, and that must not raise a script error.
        EXPECT_EQ(ErrorOf([&] { CallBuiltin(name, {testvalues::Real(id), value}); }), "");
        testvalues::ConvertingStructCode() = nullptr;
        // Makes sure the value really was converted. Otherwise the map would still be there and
        // the case would not have been met.
        EXPECT_TRUE(ran);
        EXPECT_EQ(Map(id), nullptr);
    }
}

TEST_F(TilemapBuiltinsTest, LayerTilemapsAreMadeFoundAndDestroyed) {
    EXPECT_EQ(ErrorOf([&] {
                  CallBuiltin("layer_tilemap_create", Reals({999, 0, 0, 0, 1, 1}));
              }),
              "layer_tilemap_create() - could not find specified layer in current room\n");
    // Sizes below 1 or past the limit are refused.
    for (const auto& [w, h] : {std::pair{0.0, 4.0}, {4.0, -1.0}, {70000.0, 1.0}, {4097.0, 4097.0}}) {
        const std::string printed = DebugConsoleOutput([&] { EXPECT_EQ(Create(0, 0, 0, w, h), -1); });
        EXPECT_NE(printed.find("layer_tilemap_create() - a tilemap must be 1 to 65535 cells a side"),
                  std::string::npos);
    }
    // A refused size must not leave an element behind on the layer.
    EXPECT_EQ(m_layer->elementCount, 0);

    const double id = Create(0, 0, 0, 4, 4);
    Map(id)->name = "GROUND";
    EXPECT_EQ(CallBuiltinNumber("layer_tilemap_get_id", Reals({static_cast<double>(m_layer->id)})), id);
    EXPECT_EQ(CallBuiltinNumber("layer_tilemap_exists", Reals({static_cast<double>(m_layer->id), id})), 1);
    std::string printed = DebugConsoleOutput([&] {
        // Here the layer is what is missing, not the map, but the message still speaks of the
        // tilemap.
        EXPECT_EQ(CallBuiltinNumber("layer_tilemap_exists", Reals({12345, id})), 0);
        EXPECT_EQ(CallBuiltinNumber("layer_tilemap_get_id", Reals({12345})), -1);
    });
    EXPECT_EQ(printed, "layer_tilemap_exists() - specified tilemap not found\n"
                       "layer_tilemap_get_id() - specified tilemap not found\n");
    CallBuiltin("layer_tilemap_destroy", Reals({id}));
    // After the destroy the layer still exists but has no map, so both lookups fall back to their
    // not-found answers.
    EXPECT_EQ(CallBuiltinNumber("layer_tilemap_exists", Reals({static_cast<double>(m_layer->id), id})), 0);
    EXPECT_EQ(CallBuiltinNumber("layer_tilemap_get_id", Reals({static_cast<double>(m_layer->id)})), -1);
}

// A tile map made while the heap refuses, at any request and answered either way, is made whole or not
// at all: the element taken for it goes back to its pool.
TEST_F(TilemapBuiltinsTest, ATilemapRefusedItsCellsGoesBackToItsPool) {
    // Taken before any map exists. Each refused run must bring the pool back to exactly this
    // count.
    const int32_t free = Layer_Pools().tilemaps.FreeCount();
    double made = -1;
    // The heap can turn a request down in two ways, by answering null or by raising a script
    // error, which leaves the built-in along another path. The element has to be given back in
    // both.
    for (auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        const auto check = [&](const heapcountdown::Run& run) {
            if (run.refused) {
                EXPECT_EQ(Layer_Pools().tilemaps.FreeCount(), free) << run.allowed;
                EXPECT_EQ(m_layer->elementCount, 0) << run.allowed;
                return;
            }
            ASSERT_GE(made, 0);
            // A run without a refusal did make a map. It is destroyed so that the pool and the
            // layer are as before when the second kind of answer is tried.
            CallBuiltin("layer_tilemap_destroy", Reals({made}));
        };
        // The id is reset to -1 inside the measured call, so a run cut short cannot show the id of
        // an earlier map. The map asks for 300 x 200 = 60000 cells.
        EXPECT_GT(heapcountdown::EachRefusal([&] { made = -1, made = Create(0, 0, 0, 300, 200); }, check, answer), 1);
    }
}

TEST_F(TilemapBuiltinsTest, TileSetInfoListsOnlyTheAnimatedTiles) {
    // Tile set 1 is the one with three frames per tile, so it can have both still and animated
    // entries.
    Held info = CallBuiltin("tileset_get_info", Reals({1}));
    ASSERT_EQ(RValue_GetKind(info.get()), RVK_OBJECT);
    const struct {
        const char* name;
        double expected;
    } members[] = {{"tile_width", 16},
                   {"tile_columns", 4},
                   {"tile_count", 4},
                   {"frame_count", 3},
                   {"frame_length_ms", 250}};
    for (const auto& m : members) {
        // A missing member gives null, hence the ASSERT before the value is read.
        const RValue* value = info->obj->FindVariable(m.name);
        ASSERT_NE(value, nullptr) << m.name;
        EXPECT_EQ(value->val, m.expected) << m.name;
    }
    // A struct whose members are named by tile number, as text. Tiles that never change have no
    // member in it.
    RValue* frames = info->obj->FindVariable("frames");
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->obj->FindVariable("1"), nullptr); // 1, 1, 1
    EXPECT_EQ(frames->obj->FindVariable("2"), nullptr); // 2, 2, then nothing
    RValue* three = frames->obj->FindVariable("3");
    ASSERT_NE(three, nullptr);
    // The table row of tile 3 is 3, 4, 0. The closing 0 means nothing to show and is left out, so
    // the list has two frames.
    ASSERT_EQ(RefArray_GetLength(three->arr), 2);
    EXPECT_EQ(RefArray_GetItem(three->arr, 0)->val, 3);
    EXPECT_EQ(RefArray_GetItem(three->arr, 1)->val, 4);

    // Counts that claim more tiles than the frame table holds list only the tiles it holds.
    Background_Data(1)->tileCount = 1000;
    Held claimed = CallBuiltin("tileset_get_info", Reals({1}));
    EXPECT_NE(claimed->obj->FindVariable("frames")->obj->FindVariable("3"), nullptr);
    Background_Data(1)->tileCount = 4;

    // There is no tile set 5. The info call then leaves its result undefined, while the name call
    // answers a text that says so.
    Held untouched = CallBuiltin("tileset_get_info", Reals({5}));
    EXPECT_EQ(RValue_GetKind(untouched.get()), RVK_UNDEFINED);
    EXPECT_EQ(testvalues::TextOf(*CallBuiltin("tileset_get_name", Reals({0}))), "ts_sevens");
    EXPECT_EQ(testvalues::TextOf(*CallBuiltin("tileset_get_name", Reals({5}))), "<undefined>");
}

} // namespace
