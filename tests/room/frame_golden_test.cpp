// A whole frame of a writer-made room drawn on the offscreen device and read back against a golden
// picture: two views into a letterboxed application surface, a tiled and a stretched background, a tile
// map with the mirror, flip and rotate bits, a sprite element, an instance drawn by its sprite and a GUI
// rectangle. Each pixel is named by the nearest colour of a small palette; a few pixels may differ.
#include "frame_world.h"

#include "datawin/png_image.h"
#include "datawin/sprite_chunk.h"
#include "datawin/texture_chunks.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/primitives.h"
#include "instance/instances/event_dispatch.h"
#include "room/frame/render_frame.h"

#include <array>
#include <cstdlib>
#include <string>

using world::Event;
using world::Object;

namespace {

struct Named {
    char name;
    std::array<int, 3> rgb;
};

constexpr Named kPalette[] = {{'.', {0, 0, 0}},     {'d', {64, 64, 64}},  {'l', {160, 160, 160}},
                              {'y', {255, 255, 0}}, {'G', {0, 255, 0}},   {'W', {255, 255, 255}},
                              {'M', {255, 0, 255}}, {'C', {0, 255, 255}}, {'R', {255, 0, 0}},
                              {'B', {0, 0, 255}}};

using Pixel = std::array<uint8_t, 4>;
constexpr Pixel kClear{0, 0, 0, 0};

Pixel Of(char name) {
    for (const Named& named : kPalette)
        if (named.name == name)
            return {static_cast<uint8_t>(named.rgb[0]), static_cast<uint8_t>(named.rgb[1]),
                    static_cast<uint8_t>(named.rgb[2]), 255};
    return kClear;
}

// The texture page, 32 x 16: the block sprite (red over blue) at (0, 0), the checker at (8, 0), the
// corner sprite (one yellow pixel, the rest clear) at (12, 0), and the tile set (4 tiles of 8 x 8: white;
// green with a white top-left quarter; magenta; cyan) along (0, 8).
std::vector<uint8_t> Page() {
    std::vector<uint8_t> pixels(32 * 16 * 4, 0);
    auto put = [&](int x, int y, Pixel p) {
        for (int k = 0; k < 4; ++k)
            pixels[(static_cast<size_t>(y) * 32 + x) * 4 + k] = p[k];
    };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            put(x, y, Of(y < 4 ? 'R' : 'B'));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            put(8 + x, y, Of((x < 2) != (y < 2) ? 'l' : 'd'));
    put(12, 0, Of('y'));
    const char tiles[4] = {'W', 'G', 'M', 'C'};
    for (int t = 0; t < 4; ++t)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                put(t * 8 + x, 8 + y, Of(t == 1 && x < 4 && y < 4 ? 'W' : tiles[t]));
    return DataWin_EncodePngRgba(32, 16, pixels.data());
}

RoomLayerInfo Layer(int32_t id, int32_t type, int32_t depth) {
    RoomLayerInfo layer;
    layer.id = id;
    layer.type = type;
    layer.depth = depth;
    return layer;
}

class FrameGoldenTest : public FrameWorld {
  protected:
    // Writes the game (header, page entries, sprites, the tile set, objects, the room, the page) and
    // loads it as the start-up does.
    static bool LoadGame() {
        CDataWinWriter w;
        GeneralHeaderInfo header;
        header.roomOrder = {0};
        header.lastInstanceId = 100100;
        DataWin_WriteGeneralHeader(w, header);
        const std::vector<uint32_t> entries =
            DataWin_WriteTexturePageEntries(w, {{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0},
                                                {8, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0},
                                                {12, 0, 2, 2, 0, 0, 2, 2, 2, 2, 0},
                                                {0, 8, 32, 8, 0, 0, 32, 8, 32, 8, 0}});
        DataWin_WriteSprites(w,
                             {DataWin_SquareSprite("block", 8, entries[0]),
                              DataWin_SquareSprite("checker", 4, entries[1]),
                              DataWin_SquareSprite("corner", 2, entries[2])},
                             true);
        BackgroundInfo tiles;
        tiles.name = "tiles";
        tiles.pageEntry = entries[3];
        tiles.tileWidth = tiles.tileHeight = 8;
        tiles.tileColumns = 4;
        tiles.tileCount = 4;
        tiles.frames = {0, 1, 2, 3};
        DataWin_WriteBackgrounds(w, {tiles});
        ObjectInfo player = Object("player");
        player.sprite = 0;
        GameInfo game;
        game.objects = {player, Object("hud", -1, {Event(EVENT_DRAW, 64, 7)})};
        DataWin_WriteObjects(w, game.objects, header.bytecodeVersion);
        DataWin_WriteRooms(w, {Room()}, header.bytecodeVersion);
        TexturePageInfo page;
        page.data = Page();
        DataWin_WriteTexturePages(w, {page});
        const std::vector<uint8_t> bytes = w.Finish();
        world::UseCodeTable();
        return DataWin_RunLoader(bytes.data(), bytes.size(), Room_PrepareGameData);
    }

    // 72 x 48, clearing the display; view 0 shows (0, 0, 24, 48) in port (0, 0, 24, 48), view 1 shows
    // (24, 0, 48, 48) at half size in port (24, 0, 24, 48).
    static RoomInfo Room() {
        RoomInfo room;
        room.version = 2;
        room.width = 72;
        room.height = 48;
        room.showColour = false;
        room.flags = 1;
        RoomViewInfo left, right;
        left.visible = right.visible = true;
        left.wview = 24, left.hview = 48, left.wport = 24, left.hport = 48;
        right.xview = 24, right.wview = 48, right.hview = 48;
        right.xport = 24, right.wport = 24, right.hport = 48;
        room.views = {left, right};
        room.instances = {Placed(0, 100001, 40, 36), Placed(1, 100002, 0, 0)};
        RoomLayerInfo tiled = Layer(1, ROOM_LAYER_BACKGROUND, 400);
        tiled.background.sprite = 1;
        tiled.background.htiled = tiled.background.vtiled = true;
        RoomLayerInfo stretched = Layer(2, ROOM_LAYER_BACKGROUND, 300);
        stretched.background.sprite = 2;
        stretched.background.stretch = true;
        RoomLayerInfo map = Layer(3, ROOM_LAYER_TILES, 200);
        map.tileSet = 0;
        map.tilesWide = 9;
        map.tilesHigh = 6;
        map.tiles.assign(9 * 6, 0);
        const uint32_t row3[5] = {1, 1 | 0x10000000, 1 | 0x20000000, 1 | 0x40000000, 1 | 0x70000000};
        for (int x = 0; x < 5; ++x)
            map.tiles[3 * 9 + x] = row3[x];
        map.tiles[5 * 9 + 0] = 2;
        map.tiles[5 * 9 + 8] = 3;
        RoomLayerInfo assets = Layer(4, ROOM_LAYER_ASSETS, 100);
        RoomAssetInfo block;
        block.name = "block";
        block.index = 0;
        block.x = 56, block.y = 4;
        assets.sprites = {block};
        RoomLayerInfo instances = Layer(5, ROOM_LAYER_INSTANCES, 0);
        instances.instances = {100001, 100002};
        room.layers = {tiled, stretched, map, assets, instances};
        return room;
    }

    // The frame target, each pixel named by the nearest palette colour ('?' when none is near).
    static std::vector<std::string> Names() {
        const Picture picture = Frame();
        std::vector<std::string> rows;
        for (int y = 0; y < picture.height; ++y) {
            std::string row;
            for (int x = 0; x < picture.width; ++x) {
                const Rgba got = picture.At(x, y);
                char name = '?';
                for (const Named& named : kPalette) {
                    int distance = 0;
                    for (int k = 0; k < 3; ++k)
                        distance += std::abs(got[k] - named.rgb[k]);
                    if (distance <= 24) name = named.name;
                }
                row += name;
            }
            rows.push_back(row);
        }
        return rows;
    }
};

TEST_F(FrameGoldenTest, TwoViewsLayersAndTheGuiInALetterboxedWindow) {
    ASSERT_TRUE(LoadGame());
    fake_frame_window::Install(0xFF000000u);
    GR_AppSurface().keepAspect = true;
    Run_RoomStart(0, true);
    GR_D3D_SetBackBufferSize(64, 48); // the window is wider than the 48 x 48 of the ports
    world::Hooks()[7] = [](CInstance*, CInstance*) {
        GR_Draw_SetColour(0xFFFFFF);
        GR_Draw_Rectangle(0, 0, 3, 3, false);
    };
    Render_Frame();
    // Black bars left and right of the 48 x 48 surface; view 0 at full size in x 8..32, view 1 at half
    // width in x 32..56. The tile row at y 24 shows the white quarter of tile 1 plain, mirrored, flipped,
    // turned and with all three bits; the GUI rectangle sits at the surface's corner.
    const std::vector<std::string> golden = {
        "........WWWWyyyyyyyyyyyyyyyyyyyyyyyyyydldldldldldldldldl........",
        "........WWWWyyyyyyyyyyyyyyyyyyyyyyyyyydldldldldldldldldl........",
        "........WWWWyyyyyyyyyyyyyyyyyyyyyyyyyyldldldldldldldldld........",
        "........WWWWyyyyyyyyyyyyyyyyyyyyyyyyyyldldldldldldldldld........",
        "........yyyyyyyyyyyyyyyyyyyyyyyyyyyyyydldldldldlRRRRdldl........",
        "........yyyyyyyyyyyyyyyyyyyyyyyyyyyyyydldldldldlRRRRdldl........",
        "........yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyldldldldldRRRRldld........",
        "........yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyldldldldldRRRRldld........",
        "........yyyyyyyyyyyyyyyyyyyyyyyyyyyyyydldldldldlBBBBdldl........",
        "........yyyyyyyyyyyyyyyyyyyyyyyyyyyyyydldldldldlBBBBdldl........",
        "........yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyldldldldldBBBBldld........",
        "........yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyldldldldldBBBBldld........",
        "........yyyyyyyyyyyyyyyyyyyyyyyyyyyyyydldldldldldldldldl........",
        "........yyyyyyyyyyyyyyyyyyyyyyyyyyyyyydldldldldldldldldl........",
        "........yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyldldldldldldldldld........",
        "........yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyldldldldldldldldld........",
        "........yyyyyyyyyyyyyyyyyyyyyyyyyyyyyydldldldldldldldldl........",
        "........yyyyyyyyyyyyyyyyyyyyyyyyyyyyyydldldldldldldldldl........",
        "........yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyldldldldldldldldld........",
        "........yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyldldldldldldldldld........",
        "........yyyyyyyyyyyyyyyyyyyyyyyyyyyyyydldldldldldldldldl........",
        "........yyyyyyyyyyyyyyyyyyyyyyyyyyyyyydldldldldldldldldl........",
        "........yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyldldldldldldldldld........",
        "........yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyldldldldldldldldld........",
        "........WWWWGGGGGGGGWWWWGGGGGGGGGGWWGGGGdldldldldldldldl........",
        "........WWWWGGGGGGGGWWWWGGGGGGGGGGWWGGGGdldldldldldldldl........",
        "........WWWWGGGGGGGGWWWWGGGGGGGGGGWWGGGGldldldldldldldld........",
        "........WWWWGGGGGGGGWWWWGGGGGGGGGGWWGGGGldldldldldldldld........",
        "........GGGGGGGGGGGGGGGGWWWWGGGGGGGGWWGGdldldldldldldldl........",
        "........GGGGGGGGGGGGGGGGWWWWGGGGGGGGWWGGdldldldldldldldl........",
        "........GGGGGGGGGGGGGGGGWWWWGGGGGGGGWWGGldldldldldldldld........",
        "........GGGGGGGGGGGGGGGGWWWWGGGGGGGGWWGGldldldldldldldld........",
        "........ddllddllddllddllddllddlldldldldldldldldldldldldl........",
        "........ddllddllddllddllddllddlldldldldldldldldldldldldl........",
        "........llddllddllddllddllddllddldldldldldldldldldldldld........",
        "........llddllddllddllddllddllddldldldldldldldldldldldld........",
        "........ddllddllddllddllddllddlldldldldlRRRRdldldldldldl........",
        "........ddllddllddllddllddllddlldldldldlRRRRdldldldldldl........",
        "........llddllddllddllddllddllddldldldldRRRRldldldldldld........",
        "........llddllddllddllddllddllddldldldldRRRRldldldldldld........",
        "........MMMMMMMMddllddllddllddlldldldldlBBBBdldldldlCCCC........",
        "........MMMMMMMMddllddllddllddlldldldldlBBBBdldldldlCCCC........",
        "........MMMMMMMMllddllddllddllddldldldldBBBBldldldldCCCC........",
        "........MMMMMMMMllddllddllddllddldldldldBBBBldldldldCCCC........",
        "........MMMMMMMMddllddllddllddlldldldldldldldldldldlCCCC........",
        "........MMMMMMMMddllddllddllddlldldldldldldldldldldlCCCC........",
        "........MMMMMMMMllddllddllddllddldldldldldldldldldldCCCC........",
        "........MMMMMMMMllddllddllddllddldldldldldldldldldldCCCC........",
    };
    const std::vector<std::string> names = Names();
    std::string picture;
    for (const std::string& row : names)
        picture += "\"" + row + "\",\n";
    ASSERT_EQ(names.size(), golden.size()) << picture;
    int differences = 0;
    for (size_t y = 0; y < golden.size(); ++y)
        for (size_t x = 0; x < golden[y].size(); ++x)
            differences += names[y][x] != golden[y][x];
    EXPECT_LE(differences, 8) << picture;
}

} // namespace
