// Layer elements drawn on the offscreen device and read back: tile maps from a tiny tile set (four
// distinct 8 x 8 tiles) with their transform bits, culling, masks and frames, through batched quads
// and through a trimmed texture-page entry; backgrounds, legacy tiles and instances drawing their
// sprites.
#include "gfx/batch_capture.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/view_area.h"
#include "gfx/gfx_device.h"
#include "gfx/texture/texture_groups.h"
#include "gfx/vertex/retained_vertices.h"
#include "instance/instances/instance.h"
#include "room/background.h"
#include "room/builtins/layer_general_builtins.h"
#include "room/builtins/tilemap_builtins.h"
#include "room/layers/layer.h"
#include "room/layers/layer_draw.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "room/layers/tilemap.h"
#include "room/layers/tilemap_draw.h"
#include "room/layers/tilemap_draw_cache.h"
#include "room_world.h"
#include "sprite/bitmap32.h"
#include "sprite/sprite_world.h"
#include "support/builtin_by_name.h"
#include "support/heap_countdown.h"
#include "support/heap_failure.h"
#include "support/script_error.h"

#include <array>
#include <cmath>
#include <functional>
#include <memory>

using world::Object;

namespace {

constexpr int kTile = 8;
// The tile-set image: five 8 x 8 slots in a row; slot 0 is transparent (tile index 0 is never drawn),
// slots 1 to 4 are the four tiles. Each tile's quadrants (0 top-left, 1 top-right, 2 bottom-left,
// 3 bottom-right) have colours of their own, so a pixel tells the tile and the quadrant.
constexpr int kSlots = 5;
Rgba SlotColour(int slot, int quadrant) {
    return {40 * slot + 20, 60 * quadrant + 30, 200, 255};
}

std::vector<uint8_t> TileSetPixels() {
    std::vector<uint8_t> pixels(static_cast<size_t>(kSlots * kTile) * kTile * 4);
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kSlots * kTile; ++x) {
            const int slot = x / kTile,
                      quadrant = (y >= kTile / 2 ? 2 : 0) + (x % kTile >= kTile / 2 ? 1 : 0);
            const Rgba c = slot == 0 ? Rgba{0, 0, 0, 0} : SlotColour(slot, quadrant);
            for (int k = 0; k < 4; ++k)
                pixels[(static_cast<size_t>(y) * kSlots * kTile + x) * 4 + k] = static_cast<uint8_t>(c[k]);
        }
    return pixels;
}

// The tile at a pixel of the frame: slot * 10 + quadrant, or -1 for the cleared colour.
int TileAt(const Picture& picture, int x, int y) {
    const Rgba c = picture.At(x, y);
    for (int slot = 1; slot < kSlots; ++slot)
        for (int quadrant = 0; quadrant < 4; ++quadrant)
            if (c == SlotColour(slot, quadrant)) return slot * 10 + quadrant;
    return -1;
}

// What the 8 x 8 cell with its top-left at (left, top) shows: the tile of its four quadrants.
std::array<int, 4> CellAt(const Picture& picture, int left, int top) {
    return {TileAt(picture, left + 2, top + 2), TileAt(picture, left + 6, top + 2),
            TileAt(picture, left + 2, top + 6), TileAt(picture, left + 6, top + 6)};
}

class LayerDrawRenderTest : public GfxDeviceTest {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        g_GCEnabled = true;
        RoomWorld::Reset();
        SpriteWorld_Reset();
        Runner_RegisterChunkReaders();
        Tilemap_InitFunctions();
        LayerGeneral_InitFunctions();
        // Tile sets 0 (untrimmed entry) and 1 (trimmed entry, slot 0 cut away) of 8 x 8 tiles, and 2 of
        // 16 x 16 tiles; tile 1 animates over slots 1, 2, 3, 4.
        BackgroundInfo tileSet;
        tileSet.tileWidth = tileSet.tileHeight = kTile;
        tileSet.tileColumns = kSlots;
        tileSet.tileCount = kSlots;
        tileSet.frameCount = 4;
        tileSet.frames = {0, 0, 0, 0, 1, 2, 3, 4, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4};
        BackgroundInfo large = tileSet;
        large.tileWidth = large.tileHeight = 16;
        GameInfo game;
        game.header.roomOrder = {0};
        game.header.lastInstanceId = 100100;
        game.objects = {Object("plain")};
        RoomInfo room;
        room.version = 2;
        room.width = kWidth;
        room.height = kHeight;
        game.rooms = {room};
        game.backgrounds = {tileSet, tileSet, large};
        ASSERT_TRUE(RoomWorld::Load(game));
        Run_RoomStart(0, true);

        const std::vector<uint8_t> pixels = TileSetPixels();
        texture_ =
            GR_Texture_CreateFromRGBA(kSlots * kTile, kTile, pixels.data(), static_cast<int>(pixels.size()));
        ASSERT_GE(texture_, 0);
        const int16_t w = kSlots * kTile, t = static_cast<int16_t>(texture_);
        untrimmed_ = {0, 0, w, kTile, 0, 0, w, kTile, w, kTile, t};
        trimmed_ = {kTile, 0, w - kTile, kTile, kTile, 0, w - kTile, kTile, w, kTile, t};
        for (int i : {0, 1, 2}) {
            CBackground* background = Background_Data(i);
            background->pageEntry = i == 1 ? &trimmed_ : &untrimmed_;
            background->width = w;
            background->height = kTile;
        }
        GR_Draw_SetColour(0xFFFFFF);
        GR_Draw_SetAlpha(1);
        GR_View_SetCullRectExact(kWindow); // as the view drawing sets it
        GR_D3D_Clear(0xff000000, 1.0f, 3);
    }
    void TearDown() override {
        for (CTilemapLayerElement* map : maps_)
            Layer_ReturnElement(map);
        g_TilemapGlobalMask = kTileDefaultMask;
        GR_View_SetCullRectExact({0, 0, 0, 0});
        GR_Batch_Flush();
        RoomWorld::Reset();
        SpriteWorld_Reset();
        GfxDeviceTest::TearDown();
    }

    // A map of the tile set, width x height cells of the given words (row by row), on no layer.
    CTilemapLayerElement* Map(int32_t tileSet, int32_t width, int32_t height,
                              const std::vector<uint32_t>& words) {
        auto* map = static_cast<CTilemapLayerElement*>(Layer_TakeElement(LAYER_ELEMENT_TILEMAP));
        map->tileSetIndex = tileSet;
        map->SetSize(width, height);
        std::copy(words.begin(), words.end(), map->cells);
        maps_.push_back(map);
        return map;
    }

    // One frame's layers drawn into the cleared target and read back.
    Picture LayerFrame() {
        GR_D3D_Clear(0xff000000, 1.0f, 3);
        Layer_DrawElements(kWindow);
        return ReadFrame();
    }

    static constexpr CullRect kWindow{0, 0, kWidth, kHeight};
    int texture_ = -1;
    TexturePageEntry untrimmed_{}, trimmed_{};
    std::vector<CTilemapLayerElement*> maps_;
};

// The quadrants of tile 1 each screen quadrant of a cell shows, for every combination of the word's
// mirror, flip and rotate bits (rotate a quarter turn clockwise after mirror and flip).
struct CornerCase {
    uint32_t bits;
    std::array<int, 4> quadrants;
};
const CornerCase kCorners[] = {
    {0, {0, 1, 2, 3}},
    {kTileMirror, {1, 0, 3, 2}},
    {kTileFlip, {2, 3, 0, 1}},
    {kTileMirror | kTileFlip, {3, 2, 1, 0}},
    {kTileRotate, {2, 0, 3, 1}},
    {kTileRotate | kTileMirror, {3, 1, 2, 0}},
    {kTileRotate | kTileFlip, {0, 2, 1, 3}},
    {kTileRotate | kTileMirror | kTileFlip, {1, 3, 0, 2}},
};

std::vector<uint32_t> CornerWords() {
    std::vector<uint32_t> words;
    for (const CornerCase& c : kCorners)
        words.push_back(1 | c.bits);
    return words;
}

void ExpectCorners(const Picture& picture, int left, int top) {
    for (size_t i = 0; i < std::size(kCorners); ++i) {
        std::array<int, 4> expected;
        for (int q = 0; q < 4; ++q)
            expected[q] = 10 + kCorners[i].quadrants[q];
        EXPECT_EQ(CellAt(picture, left + static_cast<int>(i) * kTile, top), expected) << "case " << i;
    }
}

TEST_F(LayerDrawRenderTest, TheTransformBitsTurnTheTileInBothDrawingPaths) {
    // Batched: eight cells in a row at (0, 4), and the same through the trimmed entry on a layer whose
    // offset moves the map by 8 (drawn cell by cell, shifted once).
    Layer_DrawTilemapElement(kWindow, nullptr, Map(0, 8, 1, CornerWords()), 0, 4, 0);
    CLayer layer;
    layer.xOffset = 8;
    CTilemapLayerElement* trimmed = Map(1, 8, 1, CornerWords());
    trimmed->x = -8;
    trimmed->y = 20;
    Layer_DrawTilemapElement(kWindow, &layer, trimmed, 0, 0, 0);
    const Picture picture = ReadFrame();
    ExpectCorners(picture, 0, 4);
    ExpectCorners(picture, 0, 20);
    EXPECT_EQ(TileAt(picture, 0, 3), -1);
    EXPECT_EQ(TileAt(picture, 0, 12), -1);
    EXPECT_EQ(TileAt(picture, 0, 28), -1);
}

TEST_F(LayerDrawRenderTest, OnlyCellsInsideTheCullRectangleAreVisited) {
    // A 10 x 10 map of 16-pixel tiles at x 0.5 with the rectangle (0, 0, 32, 32): end column and row
    // (32 + 16) / 16 = 3, so 3 x 3 cells in one request.
    CTilemapLayerElement* map = Map(2, 10, 10, std::vector<uint32_t>(100, 2));
    BatchCapture capture;
    Layer_DrawTilemapElement({0, 0, 32, 32}, nullptr, map, 0.5f, 0, 0);
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].count, 9 * 6);
    EXPECT_EQ(batches[0].Textured(0).x, 0.5f);
    EXPECT_EQ(batches[0].Textured(9 * 6 - 1).x, 48.5f); // bottom-right of cell (2, 2)
    EXPECT_EQ(batches[0].Textured(9 * 6 - 1).y, 48.0f);
    // Empty cells take no vertices: the unused part of the request is given back.
    std::fill_n(map->cells, 100, 0u);
    map->cells[11] = 3;
    Layer_DrawTilemapElement({0, 0, 32, 32}, nullptr, map, 0.5f, 0, 0);
    const std::vector<CapturedBatch> one = capture.Take();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].count, 6);
}

TEST_F(LayerDrawRenderTest, MasksAndFramesPickTheTileAndStayInsideTheFrameTable) {
    // Index 0x10001 lies outside the tile set and is not drawn; under the global mask 0xFFFF it is tile 1.
    // Tile 1 animates: frame 2 shows slot 3.
    CTilemapLayerElement* map = Map(0, 2, 1, {0x10001, 0x40000 | 2});
    Layer_DrawTilemapElement(kWindow, nullptr, map, 0, 0, 0);
    Picture picture = ReadFrame();
    EXPECT_EQ(TileAt(picture, 2, 2), -1);
    EXPECT_EQ(TileAt(picture, 10, 2), -1);
    g_TilemapGlobalMask = 0xFFFF;
    map->frame = 2.9f;
    Layer_DrawTilemapElement(kWindow, nullptr, map, 0, 0, 0);
    picture = ReadFrame();
    EXPECT_EQ(TileAt(picture, 2, 2), 30);
    EXPECT_EQ(TileAt(picture, 10, 2), 20);
    // The element's own mask applies as well.
    map->mask = 0xFF;
    GR_D3D_Clear(0xff000000, 1.0f, 3);
    Layer_DrawTilemapElement(kWindow, nullptr, map, 0, 0, 0);
    EXPECT_EQ(TileAt(ReadFrame(), 2, 2), 30);
    EXPECT_EQ(TileAt(ReadFrame(), 10, 2), 20);

    // draw_tile: frame 5 of 4 shows frame 1, frame -1 the last; an index past the tile set draws nothing.
    g_TilemapGlobalMask = kTileDefaultMask;
    GR_D3D_Clear(0xff000000, 1.0f, 3);
    CallBuiltin("draw_tile", Reals({0, 1, 5, 0, 16}));
    CallBuiltin("draw_tile", Reals({0, 1, -1, 8, 16}));
    CallBuiltin("draw_tile", Reals({1, 1 | kTileMirror, 0, 16, 16})); // trimmed, mirrored
    CallBuiltin("draw_tile", Reals({0, 5, 0, 24, 16}));
    picture = ReadFrame();
    EXPECT_EQ(TileAt(picture, 2, 18), 20);
    EXPECT_EQ(TileAt(picture, 10, 18), 40);
    EXPECT_EQ(TileAt(picture, 18, 18), 11);
    EXPECT_EQ(TileAt(picture, 26, 18), -1);
}

TEST_F(LayerDrawRenderTest, DrawTilemapDrawsAnElementAtTheGivenPlace) {
    const double id = CallBuiltinNumber(
        "layer_tilemap_create",
        Reals({static_cast<double>(CLayerManager::AddLayer(Run_GetCurrentRoom(), 0, "L")->id), 100, 100, 0, 2,
               1}));
    CallBuiltin("tilemap_set", Reals({id, 3, 1, 0}));
    CallBuiltin("draw_tilemap", Reals({id, 16, 8}));
    EXPECT_EQ(TileAt(ReadFrame(), 26, 10), 30);
    CTilemapLayerElement* map = static_cast<CTilemapLayerElement*>(
        CLayerManager::GetElementFromID(Run_GetCurrentRoom(), static_cast<int32_t>(id)));
    map->FreeCells();
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  CallBuiltin("draw_tilemap", Reals({id, 0, 0}));
              }),
              "draw_tilemap() - tilemap element corrupted");
}

// The tile map's vertex builds so far (0 before its first batched draw).
int64_t Builds(const CTilemapLayerElement* map) {
    return map->drawCache ? map->drawCache->builds : 0;
}

TEST_F(LayerDrawRenderTest, ATileSetThroughABuiltInShowsInTheNextFrameAndAnUnchangedMapIsNotRebuilt) {
    CLayer* layer = CLayerManager::AddLayer(Run_GetCurrentRoom(), 0, "L");
    const double id = CallBuiltinNumber("layer_tilemap_create", Reals({double(layer->id), 0, 0, 0, 4, 2}));
    const auto* map = static_cast<const CTilemapLayerElement*>(
        CLayerManager::GetElementFromID(Run_GetCurrentRoom(), static_cast<int32_t>(id)));
    CallBuiltin("tilemap_set", Reals({id, 2, 1, 0}));
    Picture picture = LayerFrame();
    EXPECT_EQ(TileAt(picture, 10, 2), 20);
    EXPECT_EQ(TileAt(picture, 2, 2), -1);
    EXPECT_EQ(Builds(map), 1);
    EXPECT_EQ(LayerFrame().rgba, picture.rgba);
    EXPECT_EQ(Builds(map), 1);

    CallBuiltin("tilemap_set", Reals({id, 4, 0, 0}));
    CallBuiltin("tilemap_set_at_pixel", Reals({id, 0, 12, 2}));
    picture = LayerFrame();
    EXPECT_EQ(TileAt(picture, 2, 2), 40);
    EXPECT_EQ(TileAt(picture, 10, 2), -1);
    EXPECT_EQ(Builds(map), 2);

    // With the device buffers gone (the device lost) the kept copy is drawn again without a build.
    RetainedVertices_ReleaseDeviceBuffers();
    EXPECT_EQ(LayerFrame().rgba, picture.rgba);
    EXPECT_EQ(Builds(map), 2);
}

// Every input of the kept vertices, changed in turn on one map: whether it builds them again, and that
// what is drawn then equals what a map without kept vertices draws.
TEST_F(LayerDrawRenderTest, KeptTileVerticesAreBuiltAgainExactlyWhenAnInputChanges) {
    CLayer* layer = CLayerManager::AddLayer(Run_GetCurrentRoom(), 0, "L");
    const double id = CallBuiltinNumber("layer_tilemap_create", Reals({double(layer->id), 0, 0, 0, 12, 6}));
    auto* map = static_cast<CTilemapLayerElement*>(
        CLayerManager::GetElementFromID(Run_GetCurrentRoom(), static_cast<int32_t>(id)));
    for (int i = 0; i < 12 * 6; ++i)
        map->cells[i] = (1 + i % 4) | (i % 3 == 0 ? kTileMirror : 0);
    const double layerId = layer->id;
    CullRect rect{0, 0, 40, 30};
    struct Case {
        const char* name;
        std::function<void()> change;
        int builds;
    };
    const Case cases[] = {
        {"nothing", [] {}, 0},
        {"a cell through a built-in",
         [&] {
             CallBuiltin("tilemap_set", Reals({id, 2, 2, 1}));
         },
         1},
        {"a cell written outside the cull range", [&] { map->cells[11] = 2; }, 0},
        {"a cell written in place", [&] { map->cells[13] = 4; }, 1},
        {"the cull rectangle within the same cells",
         [&] {
             rect = {1, 1, 41, 31};
         },
         0},
        {"the cull rectangle over other cells",
         [&] {
             rect = {9, 0, 49, 30};
         },
         1},
        {"the layer hidden and shown",
         [&] {
             CallBuiltin("layer_set_visible", Reals({layerId, 0}));
             Layer_DrawElements(rect);
             CallBuiltin("layer_set_visible", Reals({layerId, 1}));
         },
         0},
        {"the layer's offset",
         [&] {
             CallBuiltin("layer_x", Reals({layerId, 3}));
         },
         1},
        {"the layer's depth",
         [&] {
             CallBuiltin("layer_depth", Reals({layerId, 50}));
         },
         1},
        {"the map's position",
         [&] {
             CallBuiltin("tilemap_y", Reals({id, 2}));
         },
         1},
        {"the map's mask",
         [&] {
             CallBuiltin("tilemap_set_mask", Reals({id, 0x7FFFFFFE}));
         },
         1},
        {"the global mask", [&] { CallBuiltin("tilemap_set_global_mask", Reals({0x7FFFFFFD})); }, 1},
        {"the animation frame", [&] { map->frame = 1.5f; }, 1},
        {"the frame by whole rounds of the frames", [&] { map->frame = 5.2f; }, 0},
        {"the tile set",
         [&] {
             CallBuiltin("tilemap_tileset", Reals({id, 2}));
         },
         1},
        {"the tile set's place on its page", [&] { untrimmed_.x = 8; }, 1},
    };
    Layer_DrawElements(rect);
    for (const Case& c : cases) {
        const int32_t before = Builds(map);
        c.change();
        BatchCapture capture;
        Layer_DrawElements(rect);
        const std::vector<CapturedBatch> kept = capture.Take();
        EXPECT_EQ(Builds(map) - before, c.builds) << c.name;
        map->drawCache.reset();
        Layer_DrawElements(rect);
        const std::vector<CapturedBatch> fresh = capture.Take();
        ASSERT_EQ(kept.size(), fresh.size()) << c.name;
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(kept[i].bytes, fresh[i].bytes) << c.name << ", batch " << i;
    }
}

TEST_F(LayerDrawRenderTest, ACullRangeTooLargeToKeepIsWrittenIntoTheBatcherAtEveryDraw) {
    // 300 x 300 cells in range: more than are kept, sent in requests of whole rows.
    CTilemapLayerElement* map = Map(0, 300, 300, std::vector<uint32_t>(300 * 300, 1));
    map->cells[300 * 299 + 299] = 0;
    BatchCapture capture;
    Layer_DrawTilemapElement({0, 0, 2400, 2400}, nullptr, map, 0, 0, 0);
    int vertices = 0;
    for (const CapturedBatch& batch : capture.Take())
        vertices += batch.count;
    EXPECT_EQ(vertices, (300 * 300 - 1) * 6);
    EXPECT_EQ(map->drawCache, nullptr);
}

// Tiles and the background fill drawn while the batch's vertex memory cannot grow write nothing; the
// draws after them are whole.
TEST_F(LayerDrawRenderTest, DrawsWhileTheBatchCannotGrowWriteNothing) {
    ASSERT_EQ(GR_Batch_State().capacity, 0) << "each test starts without vertex memory";
    CTilemapLayerElement* streamed = Map(0, 300, 300, std::vector<uint32_t>(300 * 300, 1));
    CLayer layer;
    CBackgroundLayerElement fill;
    fill.settings = std::make_unique<CBackgroundElementData>();
    fill.settings->blend = 0x123456;
    TextureGroup_Get(-1); // the group table is made at its first use, long past in a running game
    {
        testvalues::MutedErrors muted;
        ScopedHeapFailure failing;
        Tilemap_DrawTile(Background_Data(0), 1, 0, 0, 0, 0);
        Layer_DrawTilemapElement({0, 0, 2400, 2400}, nullptr, streamed, 0, 0, 0);
        Layer_DrawBackgroundElement(kWindow, &layer, &fill);
    }
    EXPECT_EQ(GR_Batch_State().pendingType, -1) << "nothing reserved";
    Layer_DrawTilemapElement(kWindow, nullptr, Map(0, 1, 1, {1}), 8, 8, 0);
    GR_Batch_Flush();
    EXPECT_EQ(CellAt(ReadFrame(), 8, 8), (std::array<int, 4>{10, 11, 12, 13}));
}

// A draw that cannot keep its vertices (memory refused at any request of the build) keeps nothing of the
// build: no cache made by the draw, or the slot it would build again in place as it was; otherwise the
// slot is whole as after the draw.
TEST_F(LayerDrawRenderTest, ARefusedBuildOfKeptTileVerticesLeavesThemAsBeforeOrAsAfter) {
    CTilemapLayerElement* map = Map(0, 4, 2, {1, 2, 3, 4, 4, 3, 2, 1});
    const auto draw = [&](const CullRect& rect) {
        Layer_DrawTilemapElement(rect, nullptr, map, 0, 0, 0);
        GR_Batch_Flush();
    };
    // The batch's vertex memory, which the draw streams into when it keeps nothing, and the device's
    // programs for both ways of drawing, made before the walk.
    draw(kWindow);
    for (int cell = 0; cell < 8; ++cell)
        Tilemap_DrawTile(Background_Data(0), 1, 0, static_cast<float>(cell * kTile), 0, 0);
    GR_Batch_Flush();
    // The device's own requests (its buffers, its shader compiler) keep blocks of their own: the walk
    // looks at the kept vertices alone.
    for (const bool full : {false, true})
        for (const heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
            SCOPED_TRACE(full ? "every slot kept, the least recently drawn one built again" : "no cache yet");
            int64_t before = 0;
            // Full: four slots of one cell each, the draw's eight cells built into the first.
            const auto prepare = [&] {
                map->drawCache.reset();
                for (int column = 0; full && column < kTilemapDrawSlots; ++column)
                    draw({column * kTile + 1.0f, 1, column * kTile + 2.0f, 2});
                before = map->drawCache ? map->drawCache->builds : 0;
            };
            prepare();
            const bool finished = heapcountdown::EachRefusalUncounted(
                [&] { draw(kWindow); },
                [&](bool) {
                    const CTilemapDrawCache* cache = map->drawCache.get();
                    if (full) {
                        EXPECT_NE(cache, nullptr) << "the kept slots went";
                    }
                    if (cache != nullptr) {
                        const int64_t built = cache->builds - before;
                        EXPECT_TRUE(built == 0 || built == 1) << built;
                        EXPECT_EQ(cache->slots.size(), full ? size_t{kTilemapDrawSlots} : size_t(built));
                        int64_t drawn = 0;
                        for (const auto& slot : cache->slots) {
                            const size_t cells = slot->cells.size();
                            drawn += cells == 8 ? 1 : 0;
                            EXPECT_TRUE(cells == 8 || cells == 1) << cells;
                            EXPECT_EQ(slot->vertices.Count(), static_cast<int>(cells) * 6);
                            EXPECT_EQ(slot->inputs.endColumn - slot->inputs.firstColumn, cells == 8 ? 4 : 1);
                        }
                        EXPECT_EQ(drawn, built);
                    }
                    prepare();
                },
                answer);
            EXPECT_TRUE(finished);
        }
}

// A sprite of one 4 x 4 frame: its top half red, its bottom half green.
constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlack{0, 0, 0, 255};

int32_t TwoColourSprite() {
    std::vector<uint8_t> pixels(4 * 4 * 4);
    for (int i = 0; i < 16; ++i) {
        const Rgba& c = i < 8 ? kRed : kGreen;
        for (int k = 0; k < 4; ++k)
            pixels[static_cast<size_t>(i) * 4 + k] = static_cast<uint8_t>(c[k]);
    }
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Get(index);
    EXPECT_TRUE(sprite->LoadFromFileData(pixels.data(), 4, 4, 1, false, false, false, 2, 2, true));
    sprite->name = Sprite_GetName(index);
    return index;
}

TEST_F(LayerDrawRenderTest, ABackgroundWithoutASpriteFillsTheTargetWithItsColourAndClampedAlpha) {
    CLayer layer;
    CBackgroundLayerElement element;
    element.settings = std::make_unique<CBackgroundElementData>();
    element.settings->blend = 0x123456;
    BatchCapture capture;
    for (const auto& [alpha, byte] : {std::pair{1.5f, 0xFFu}, {-0.2f, 0u}, {0.5f, 127u}}) {
        element.settings->alpha = alpha;
        Layer_DrawBackgroundElement(kWindow, &layer, &element);
        const std::vector<CapturedBatch> batches = capture.Take();
        ASSERT_EQ(batches.size(), 1u);
        EXPECT_EQ(batches[0].type, PR_TRIANGLESTRIP);
        ASSERT_EQ(batches[0].count, 4);
        EXPECT_EQ(batches[0].Colour(0).colour, (byte << 24) | 0x123456u) << alpha;
        EXPECT_EQ(batches[0].Colour(1).x, -1.0f);
        EXPECT_EQ(batches[0].Colour(1).y, 1.0f);
        EXPECT_EQ(batches[0].Colour(3).z, 1.0f);
    }
    element.settings->visible = 0;
    Layer_DrawBackgroundElement(kWindow, &layer, &element);
    EXPECT_TRUE(capture.Take().empty());
}

TEST_F(LayerDrawRenderTest, ABackgroundSpriteIsTiledFromTheLayerOffsetOrStretchedOverTheRoom) {
    CLayer layer;
    layer.xOffset = 1;
    CBackgroundLayerElement element;
    element.settings = std::make_unique<CBackgroundElementData>();
    element.settings->spriteIndex = TwoColourSprite();
    element.settings->htiled = 1;
    Layer_DrawBackgroundElement(kWindow, &layer, &element);
    Picture picture = ReadFrame();
    // The origin (2, 2) is ignored: copies every 4 pixels from x 1 (and one before it), rows 0 to 3.
    EXPECT_EQ(picture.At(0, 0), kRed);
    EXPECT_EQ(picture.At(40, 1), kRed);
    EXPECT_EQ(picture.At(63, 3), kGreen);
    EXPECT_EQ(picture.At(10, 5), kBlack);
    EXPECT_EQ(Sprite_Get(element.settings->spriteIndex)->xOrigin, 2);

    GR_D3D_Clear(0xff000000, 1.0f, 3);
    element.settings->htiled = 0;
    element.settings->stretch = 1;
    layer.xOffset = 0;
    Layer_DrawBackgroundElement(kWindow, &layer, &element);
    picture = ReadFrame();
    EXPECT_EQ(picture.At(63, 0), kRed);
    EXPECT_EQ(picture.At(63, kHeight / 2 - 1), kRed);
    EXPECT_EQ(picture.At(0, kHeight / 2), kGreen);
    EXPECT_EQ(picture.At(63, kHeight - 1), kGreen);
}

TEST_F(LayerDrawRenderTest, ABackgroundIndexOutsideTheIntegersShowsTheFirstFrame) {
    CLayer layer;
    CBackgroundLayerElement element;
    element.settings = std::make_unique<CBackgroundElementData>();
    element.settings->spriteIndex =
        SpriteWorldTest::RuntimeSprite(4, 4, {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u}); // red, green, blue
    const struct {
        float index;
        Rgba shown;
    } cases[] = {{2.7f, {0, 0, 255, 255}}, {std::nanf(""), kRed}, {1e30f, kRed}, {-1e30f, kRed}};
    for (const auto& c : cases) {
        element.settings->imageIndex = c.index;
        Layer_DrawBackgroundElement(kWindow, &layer, &element);
        EXPECT_EQ(ReadFrame().At(1, 1), c.shown) << c.index;
    }
}

TEST_F(LayerDrawRenderTest, TilesAreCulledAgainstTheRectangleAndInstancesDrawTheirSprites) {
    CRoom* room = Run_GetCurrentRoom();
    CLayer* layer = CLayerManager::AddLayer(room, 0, "L");
    layer->yOffset = 10;
    const int32_t sprite = TwoColourSprite();
    for (const float x : {0.0f, 70.0f}) { // the second lies outside the window
        auto* tile = static_cast<CTileLayerElement*>(Layer_TakeElement(LAYER_ELEMENT_TILE));
        tile->visible = 1;
        tile->spriteIndex = sprite;
        tile->x = x;
        tile->left = 0, tile->top = 2, tile->width = 4, tile->height = 2; // the green half
        tile->xscale = 2;
        CLayerManager::AddNewElement(room, layer, tile, true);
    }
    CInstance* instance = room->AddInstanceOnLayer(30, 30, layer, 0);
    instance->sprite_index = sprite;
    instance->image_xscale = 2;
    {
        BatchCapture capture;
        Layer_DrawElements(kWindow);
        int vertices = 0;
        for (const CapturedBatch& batch : capture.Take())
            vertices += batch.count;
        EXPECT_EQ(vertices, 2 * 6); // one tile, one instance
    }
    GR_D3D_Clear(0xff000000, 1.0f, 3);
    Layer_DrawElements(kWindow);
    const Picture picture = ReadFrame();
    EXPECT_EQ(picture.At(0, 10), kGreen); // the tile at y 0 + the layer's 10
    EXPECT_EQ(picture.At(7, 11), kGreen);
    EXPECT_EQ(picture.At(8, 10), kBlack);
    // The instance at (30, 30), origin (2, 2), twice as wide; the layer's offset does not apply.
    EXPECT_EQ(picture.At(26, 28), kRed);
    EXPECT_EQ(picture.At(33, 31), kGreen);
    EXPECT_EQ(picture.At(25, 28), kBlack);
    instance->flags &= ~INSTANCE_VISIBLE;
    GR_D3D_Clear(0xff000000, 1.0f, 3);
    Layer_DrawElements(kWindow);
    EXPECT_EQ(ReadFrame().At(26, 28), kBlack);
}

TEST_F(LayerDrawRenderTest, BackgroundsMadeFromBitmapsGetTheirTexturesAndEntriesWhenGraphicsStart) {
    // Tile set 2 as if made at run time: a 32 x 16 green bitmap, two 16 x 16 tiles. Tile set 0 keeps its
    // entry; a record without an entry or bitmap keeps none.
    CBackground* made = Background_Data(2);
    made->pageEntry = nullptr;
    made->bitmap = std::make_unique<CBitmap32>(32, 16, 0x00FF00);
    made->tileColumns = 2;
    Background_Data(1)->pageEntry = nullptr;
    Background_InitTextures();
    ASSERT_GE(made->textureId, 0);
    ASSERT_NE(made->pageEntry, nullptr);
    EXPECT_TRUE(made->ownsEntry);
    const TexturePageEntry& entry = *made->pageEntry;
    EXPECT_EQ(std::vector<int>({entry.x, entry.y, entry.width, entry.height, entry.xOffset, entry.yOffset,
                                entry.targetWidth, entry.targetHeight, entry.boundingWidth,
                                entry.boundingHeight, entry.texture}),
              std::vector<int>({0, 0, 32, 16, 0, 0, 32, 16, 32, 16, made->textureId}));
    EXPECT_EQ(made->GetWidth(), 32);
    EXPECT_EQ(TexturePageEntry_FromHandle(made->GetTexture()), made->pageEntry);
    EXPECT_EQ(Background_Data(0)->pageEntry, &untrimmed_);
    EXPECT_EQ(Background_Data(1)->GetTexture(), -1);

    Layer_DrawTilemapElement(kWindow, nullptr, Map(2, 1, 1, {1}), 4, 4, 0);
    EXPECT_EQ(ReadFrame().At(10, 10), kGreen);

    // Made again: the old texture goes, the entry is renewed on the new one, and the handle scripts had
    // of the old entry names nothing.
    const int first = made->textureId;
    const int64_t oldHandle = made->GetTexture();
    made->bitmap = std::make_unique<CBitmap32>(8, 8, 0x0000FF);
    Background_InitTextures();
    EXPECT_EQ(TexturePageEntry_FromHandle(oldHandle), nullptr);
    EXPECT_EQ(made->textureId, first); // unloaded first, so its slot is the one reused
    EXPECT_EQ(made->pageEntry->boundingWidth, 8);
    EXPECT_EQ(made->pageEntry->texture, made->textureId);
    const int texture = made->textureId;
    Background_FreeNames();
    EXPECT_EQ(GR_Texture_GetInfo(texture), nullptr);
    EXPECT_EQ(Background_Count(), 0);
    EXPECT_STREQ(Background_GetName(0), "<undefined>");
}

} // namespace
