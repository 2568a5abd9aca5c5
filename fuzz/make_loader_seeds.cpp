// Writes the seed files of the loader's fuzz target into the folder given as the argument: game data
// files made by the writer, covering every chunk the loader and the executable's chunk readers read,
// in both byte-code formats; and a bomb, the first of them with a "2zoq" texture page of 2 x 2 pixels
// whose bzip2 stream unpacks to 64 MB.
#include "datawin/asset_chunks.h"
#include "datawin/background_chunk.h"
#include "datawin/effect_chunk.h"
#include "datawin/font_chunk.h"
#include "datawin/header_chunks.h"
#include "datawin/list_chunks.h"
#include "datawin/name_chunks.h"
#include "datawin/object_chunk.h"
#include "datawin/particle_chunks.h"
#include "datawin/path_chunk.h"
#include "datawin/room_chunk.h"
#include "datawin/skeleton_block.h"
#include "datawin/sprite_chunk.h"
#include "datawin/texture_chunks.h"
#include "datawin/texture_page_image.h"
#include "datawin/writer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Returns where each of the count entries begins. The entries are two words long, so the positions
// lie 8 bytes apart, and Seed hands them to the variable and function writers as the places that
// use a name.
std::vector<uint32_t> Code(CDataWinWriter& w, int count) {
    std::vector<uint32_t> positions;
    w.BeginChunk("CODE");
    w.U32(0);
    for (int i = 0; i < count; ++i) {
        positions.push_back(w.Pos());
        w.U32(0xA0000000);
        w.U32(0xA0000000);
    }
    w.EndChunk();
    return positions;
}

// A layer of every kind the room records hold, with an effect whose properties repeat a name apart.
std::vector<RoomLayerInfo> Layers() {
    RoomLayerInfo background;
    background.name = "sky";
    background.id = 1;
    background.type = ROOM_LAYER_BACKGROUND;
    background.depth = 100;
    background.background.sprite = 0;
    RoomLayerInfo instances;
    instances.id = 2;
    // The first id is that of the instance Seed places in the room; no instance there has the
    // second, so the loader also meets a layer entry without a match.
    instances.instances = {100001, 100002};
    instances.effectType = "_filter_tint";
    // The two g_Colour entries have g_Amount between them and differ in length, six hex digits and
    // eight. g_None holds nullopt, which is a missing value and not an empty text.
    instances.properties = {{1, "g_Colour", "#FF8040"},   {0, "g_Amount", "0.5"},
                            {1, "g_Colour", "#00FF00FF"}, {2, "g_Text", "glow"},
                            {0, "g_Image", "sky.png"},    {0, "g_None", std::nullopt}};
    RoomLayerInfo assets;
    assets.id = 3;
    assets.type = ROOM_LAYER_ASSETS;
    assets.legacyTiles = {RoomTileInfo{}};
    RoomAssetInfo asset;
    asset.name = "a";
    assets.sprites = {asset};
    assets.sequences = {asset};
    assets.particles = {asset};
    RoomLayerInfo tiles;
    tiles.id = 4;
    tiles.type = ROOM_LAYER_TILES;
    tiles.tileSet = 0;
    tiles.tilesWide = 2;
    tiles.tilesHigh = 2;
    // One value for each cell, 2 x 2 = 4, so the list has to change with tilesWide and tilesHigh.
    // The third cell is index 1 with bit 28 set above it.
    tiles.tiles = {0, 1, 0x10000001, 0};
    RoomLayerInfo effect;
    effect.id = 5;
    effect.type = ROOM_LAYER_EFFECT;
    effect.effectType = "_effect_blur";
    effect.properties = {{0, "g_Radius", "4"}};
    return {background, instances, assets, tiles, effect};
}

// A tile set of two animated tiles and an empty index.
std::vector<BackgroundInfo> Backgrounds(uint32_t entry) {
    BackgroundInfo tiles;
    tiles.name = "ts_a";
    tiles.pageEntry = entry;
    tiles.tileCount = 2;
    tiles.frameCount = 2;
    tiles.frameLength = 100000;
    // Holds tileCount x frameCount = 4 indices, so the three fields have to be changed together.
    tiles.frames = {0, 1, 1, 0};
    BackgroundInfo missing;
    missing.present = false;
    return {tiles, missing};
}

// A plain sprite with one mask for its two frames, an empty slot, and a versioned one with a nine-slice
// record and a mask per frame.
std::vector<SpriteRecordInfo> Sprites(const std::vector<uint32_t>& entries) {
    SpriteRecordInfo plain;
    plain.name = "spr_plain";
    plain.width = 2, plain.height = 2;
    // Both frames share one page entry. Sprites therefore needs at least two entries in the list
    // it is given.
    plain.frames = {entries[1], entries[1]};
    plain.masks = {DataWin_Mask(2, 2, [](int x, int y) { return x == y; })};
    SpriteRecordInfo absent;
    absent.absent = true;
    // The copy brings along the size, the frames and the single mask of plain. The frames are
    // replaced below and one mask is added, which makes two masks for two frames.
    SpriteRecordInfo versioned = plain;
    versioned.name = "spr_nine";
    versioned.versioned = true;
    versioned.version = 3;
    versioned.collisionKind = 2;
    // The second frame's 0 is not the position of an entry, so this is a frame without a picture.
    versioned.frames = {entries[0], 0};
    versioned.masks.push_back(DataWin_Mask(2, 2, [](int x, int) { return x == 0; }));
    versioned.nineSlice = std::array<int32_t, 10>{1, 1, 1, 1, 1, 0, 1, 2, 3, 4};
    // A skeleton sprite of two atlas pages over one page record.
    SpriteRecordInfo skeleton;
    skeleton.name = "spr_bones";
    skeleton.version = 3;
    skeleton.frames = {entries[0]};
    // The names have to agree across the texts: slot s hangs on bone arm and shows attachment a,
    // which the default skin defines and the first atlas page places. The wave animation turns
    // that same bone from 0 to 90 degrees.
    DataWin_SetSkeletonBlock(
        skeleton, 3,
        R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "rotation": 30}],
            "slots": [{"name": "s", "bone": "arm", "attachment": "a"}],
            "skins": [{"name": "default", "attachments": {"s": {"a": {"width": 2, "height": 2}}}}],
            "animations": {"wave": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}}}}})",
        "page.png\nsize: 2,2\na\n  xy: 0, 0\n  size: 2, 2\n\nmore.png\nsize: 2,2\nb\n  xy: 0, 0\n  size: 1, 1\n",
        {{2, 2, 0}});
    return {plain, absent, versioned, skeleton};
}

// A smooth closed path, an empty slot and a straight open one.
std::vector<PathInfo> Paths() {
    PathInfo smooth{true, "pth_loop", 1, true, 3, {{0, 0, 100}, {64, 0, 50}, {64, 64, 100}}};
    PathInfo absent;
    absent.present = false;
    PathInfo straight{true, "pth_line", 0, false, 4, {{0, 0, 100}, {10, 20, 100}}};
    return {smooth, absent, straight};
}

// A "2zoq" page of 2 x 2 pixels whose stream unpacks to its "fioq" image and 64 MB of zeros after it,
// the size it states being the image's own.
std::vector<uint8_t> Bz2PageBomb(const uint8_t* pixels) {
    std::vector<uint8_t> inner = DataWin_EncodeQoiPage(2, 2, pixels);
    // The size is taken before the zeros are added, as it is the one the page must state.
    const auto imageSize = static_cast<uint32_t>(inner.size());
    inner.resize(inner.size() + (64u << 20));
    std::vector<uint8_t> page = DataWin_WrapBz2Page(2, 2, inner);
    // Bytes 8 to 11 of the page hold the unpacked size, low byte first. Writing the image's own
    // size there hides the zeros from a reader that trusts the header.
    for (int i = 0; i < 4; ++i)
        page[8 + i] = static_cast<uint8_t>(imageSize >> (8 * i));
    return page;
}

// Builds one whole file in memory. Order matters in two places: the texture page entries are
// written before the sprites, fonts, embedded images and tile sets that refer to their positions,
// and the code before the variables and functions that use it. From version 15 on the file also
// gets tile sets, room layers and particles.
std::vector<uint8_t> Seed(uint8_t version, bool olderOptions, bool pageBomb = false) {
    CDataWinWriter w;
    GeneralHeaderInfo header;
    header.bytecodeVersion = version;
    // The rooms are written as rm_a, rm_b and ordered the other way round, so an index into the
    // order differs from the room's own index.
    header.roomOrder = {1, 0};
    DataWin_WriteGeneralHeader(w, header);
    OptionsInfo options;
    options.bits = 0x24;
    options.constants = {{"@@SleepMargin", "3"}, {"@@DrawColour", "0xFF"}, {"VersionMajor", "2"}};
    if (olderOptions)
        DataWin_WriteOptionsOlderLayout(w, options);
    else
        DataWin_WriteOptions(w, options);
    DataWin_WriteLanguages(w, {"greeting", "bye"},
                           {{"English", "GB", {"Hi", "Bye"}}, {"Deutsch", "DE", {"Hallo", ""}}});
    DataWin_WriteTags(w, {"enemy", "boss"}, {{1, {"enemy"}}, {(1 << 24) | 3, {"enemy", "boss"}}});
    DataWin_WriteScripts(w, {{"kvl_Script_start", 0}, {"", 0}, {"finish", 1}});
    // The code ids here and in the scripts, object events, time lines and room are 0 or 1, within
    // the four entries that Code writes further down.
    DataWin_WriteCodeIds(w, "GLOB", {0, 1});
    DataWin_WriteCodeIds(w, "KVEN", {1});
    DataWin_WriteFeatures(w, {"Particles", ""});
    const std::vector<uint32_t> entries = DataWin_WriteTexturePageEntries(
        w, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}, {0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 0}});
    DataWin_WriteSprites(w, Sprites(entries), version >= 15);
    FontRecordInfo font;
    font.entry = entries[1];
    font.spread = 4;
    // The glyphs are stored with B before A, out of character order, and only A has a kerning
    // pair, which moves a following B by -1.
    font.glyphs = {{'B', 0, 0, 2, 2, 3, 0, {}}, {'A', 0, 0, 2, 2, 3, 0, {{'B', -1}}}};
    FontRecordInfo absentFont;
    absentFont.absent = true;
    DataWin_WriteFonts(w, {font, absentFont}, version >= 17);
    DataWin_WriteEmbeddedImages(w, {{"fallbacktexture", entries[0]}});
    DataWin_WriteTextureGroups(
        w, {{"Default", "", "", 0, {0}, {0}, {}, {}}, {"levels", "art", ".png", 1, {1}, {}, {0}, {}}});
    const uint8_t page[16] = {0xff, 0, 0, 0xff, 0, 0xff, 0, 0xff, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    TexturePageInfo inFile, inGroupFile;
    inFile.data = pageBomb ? Bz2PageBomb(page) : DataWin_EncodeQoiPage(2, 2, page);
    // This page has a size but no data. It is page 1, which the texture group "levels" lists along
    // with a folder and a file extension.
    inGroupFile.width = 2, inGroupFile.height = 2;
    DataWin_WriteTexturePages(w, {inFile, inGroupFile});
    if (version >= 15) DataWin_WriteBackgrounds(w, Backgrounds(entries[0]));
    ObjectInfo object;
    object.name = "obj_a";
    object.events = {{0, 0, 0}, {4, 0, 1}};
    DataWin_WriteObjects(w, {object}, version);
    DataWin_WriteTimeLines(w, {{true, "tl_a", {{0, 0}, {5, 1}}}, {false, "", {}}});
    DataWin_WritePaths(w, Paths());
    RoomInfo room;
    room.name = "rm_a";
    room.caption = "Room";
    room.creationCode = 1;
    // Layers are added only to a version 2 room, so files below version 15 rely on the room's own
    // backgrounds, instances and tiles.
    room.version = version >= 15 ? 2 : 1;
    room.backgrounds = {RoomBackgroundInfo{}};
    room.views = {RoomViewInfo{}, RoomViewInfo{}};
    RoomInstanceInfo placed;
    placed.id = 100001;
    placed.creationCode = 0;
    room.instances = {placed};
    room.tiles = {RoomTileInfo{}};
    if (room.version >= 2) room.layers = Layers();
    RoomInfo empty;
    empty.name = "rm_b";
    DataWin_WriteRooms(w, {room, empty}, version);
    if (version >= 15) {
        ParticleEmitterInfo stream, burst;
        stream.number = 2;
        stream.colour1 = 0x80FF0000;
        burst.mode = 1;
        burst.deathType = 1;
        burst.deathNumber = 3;
        ParticleEmitterInfo absent;
        absent.present = false;
        DataWin_WriteParticleEmitters(w, {stream, burst});
        ParticleSystemInfo fire, unnamed;
        fire.name = "ps_fire";
        // The emitters are indices into the two written just before, and the second is used twice.
        // The other system keeps its defaults and has no name.
        fire.emitters = {0, 1, 1};
        DataWin_WriteParticleSystems(w, {fire, unnamed});
    }
    // Entries 0 and 2 become uses of "score" and entry 3 the use of a function in either format;
    // entry 1 is used by "lives" in the newer one and by no name in the older.
    const std::vector<uint32_t> code = Code(w, 4);
    if (version >= 15) {
        DataWin_WriteVariables(w, 1, 2, 3,
                               {{"score", 1, -1, {code[0], code[2]}}, {"lives", 1, -1, {code[1]}}});
        DataWin_WriteFunctions(w, {{"show_message", {code[3]}}}, {{"kvl_Script_start", {"i"}}});
    } else {
        DataWin_WriteVariablesOlder(
            w, {{"score", -1, -1, {code[0], code[2]}}, {"a", -1, -1, {}}, {"b", -1, -1, {}}});
        DataWin_WriteFunctionsOlder(w, {{"point_direction", {code[3]}}});
    }
    // The texts test the JSON reader as well: the parameters contain a bare 7 between two objects,
    // g_Tint has four elements but two defaults, and the last effect's text is not JSON at all.
    DataWin_WriteEffects(
        w, {{"_filter_wave",
             R"({"name":"_filter_wave","type":"filter","parameters":[{"name":"g_Tint","type":"float","elements":4,)"
             R"("defaults":[1,0.5]},7,{"name":"g_Map","type":"sampler","default":"spr_a","options":"repeat|filter"}]})"},
            {"effect_glow", R"({"name":"effect_glow","type":"effect"})"},
            {"broken", "{not json"}});
    w.RawChunk("DAFL", {0, 0, 0, 0});
    return w.Finish();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_loader_seeds <folder>\n");
        return 2;
    }
    // Versions 14 and 4 take the same branches in Seed, so their files differ only through the
    // version given to the header, object and room writers. The last seed is the first one with
    // its page replaced.
    const std::vector<std::vector<uint8_t>> seeds = {Seed(17, false), Seed(14, true), Seed(4, true),
                                                     Seed(17, false, true)};
    for (size_t i = 0; i < seeds.size(); ++i) {
        // The name depends on the position: the last seed is called page_bomb and the others
        // seed_0, seed_1 and so on. A new ordinary seed has to go before the last.
        const std::string name = i + 1 < seeds.size() ? "seed_" + std::to_string(i) : "page_bomb";
        const std::string path = std::string(argv[1]) + "/" + name + ".win";
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) return 1;
        std::fwrite(seeds[i].data(), 1, seeds[i].size(), file);
        std::fclose(file);
    }
    return 0;
}
