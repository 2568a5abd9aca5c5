/*
 * Builds the game's complete data file in memory. Tables here say how each object looks and where
 * instances stand, while the compiled game's code entries supply the events and scripts.
 * GameData_Build gathers sprites, sounds, objects and rooms first, because the header needs the
 * instance count, then passes one writer through the chunk writers in turn. Two things tie the
 * chunks together: the index of a code entry, shared by events, scripts and the code list, and the
 * texture atlas, which WriteSprites fills and whose pages are written last. The bytes are returned
 * even when a check fails, so the caller must read check.problems.
 */
#include "gamedata/game_data_build.h"

#include "datawin/audio_chunks.h"
#include "datawin/background_chunk.h"
#include "datawin/code_chunk.h"
#include "datawin/extension_chunk.h"
#include "datawin/header_chunks.h"
#include "datawin/list_chunks.h"
#include "datawin/name_chunks.h"
#include "datawin/object_chunk.h"
#include "datawin/room_chunk.h"
#include "datawin/sdf_shader.h"
#include "datawin/sequence_chunks.h"
#include "datawin/sprite_chunk.h"
#include "datawin/texture_chunks.h"
#include "datawin/writer.h"
#include "game/compat/compat_scripts.h"
#include "game/game_constants.h"
#include "game/game_functions.h"
#include "game/game_objects.h"
#include "gamedata/game_data_checks.h"
#include "gamedata/game_sounds.h"
#include "gamedata/game_sprites.h"
#include "gamedata/texture_atlas.h"
#include "loader/game_options.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

constexpr int32_t kRoomWidth = 1920, kRoomHeight = 1080;

// An object's sprite, its mask (-1: the sprite's own) and whether it is drawn.
struct ObjectLook {
    int32_t sprite = -1;
    int32_t mask = -1;
    bool visible = true;
};

// The two ranges of consecutive objects are tried before the table, whose rows follow the field
// order of ObjectLook. Object 4, for instance, has sprite 25 but takes its mask from
// SPR_LASER_MASK, and object 5 has a sprite that is not drawn.
ObjectLook LookOf(int32_t object) {
    static const std::map<int32_t, ObjectLook> looks = {
        {2, {19}},
        {3, {17}},
        {4, {25, SPR_LASER_MASK}},
        {5, {SPR_BOOM_MASK, -1, false}},
        {OBJ_RAM, {1, SPR_RAM_MASK}},
        {7, {3}},
        {8, {SPR_KICK_TRAIL}},
        {9, {SPR_DUST}},
        {OBJ_ZONE, {4}},
        {11, {28}},
        {12, {28}},
        {13, {12}},
        {14, {9}},
        {15, {11}},
        {16, {18}},
        {17, {7}},
        {18, {13}},
        {19, {16}},
        {20, {SPR_ROBOT_SMOKE}},
        {21, {SPR_EXPLOSION}},
        {22, {24, SPR_BULLET_MASK}},
        {23, {21}},
        {24, {20}},
        {25, {23}},
        {26, {22}},
        {OBJ_NAME, {SPR_BANNER}},
        {OBJ_END, {29}},
    };
    if (object >= OBJ_ACH_1 && object < OBJ_ACH_1 + 22) return {SPR_TOKEN};
    // The button sprites must stand in the same order as the menu objects: OBJ_MENU_RESTART + 1
    // gets SPR_BUTTON_RESTART + 1. Reordering one list without the other mixes up the pictures.
    if (object >= OBJ_MENU_RESTART && object <= OBJ_MENU_EXIT)
        return {SPR_BUTTON_RESTART + object - OBJ_MENU_RESTART};
    // An object that the table does not list has no sprite, no separate mask, and is visible.
    const auto found = looks.find(object);
    return found != looks.end() ? found->second : ObjectLook{};
}

// The default depth of an object, as the depth table gives it (0 for objects it does not list).
int32_t DepthOf(int32_t object) {
    // Row p of the name constants belongs to row p of the depth table, so the match is by name,
    // not by object index. The first matching row wins.
    for (int32_t p = 0; p < kDepthTableRows; ++p)
        if (std::strcmp(RValue_StringOrEmpty(Game_Constant(GC_OBJECT_NAMES + p)), Game_ObjectName(object)) ==
            0)
            return Compat_TableDepth(p);
    return 0;
}

// Works in two passes: the first fills in each object's own fields, the second walks the code
// entries and adds each event to its object. The vector has its full size from the start, so
// entry.object can index it directly.
std::vector<ObjectInfo> Objects() {
    std::vector<ObjectInfo> objects(kGameObjectCount);
    for (int32_t i = 0; i < kGameObjectCount; ++i) {
        const ObjectLook look = LookOf(i);
        objects[static_cast<size_t>(i)].name = Game_ObjectName(i);
        objects[static_cast<size_t>(i)].sprite =
            look.sprite < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(look.sprite);
        objects[static_cast<size_t>(i)].mask = look.mask;
        objects[static_cast<size_t>(i)].visible = look.visible;
        objects[static_cast<size_t>(i)].depth = DepthOf(i);
    }
    for (int32_t n = 0; n < kGameFunctionCount; ++n) {
        const GameCodeEntry& entry = Game_CodeEntry(n);
        // A negative object marks an entry that is no object's event. For the others n becomes the
        // event's code index, so GameData_Build must write the code entries in this same order.
        if (entry.object >= 0)
            objects[static_cast<size_t>(entry.object)].events.push_back(
                {entry.eventType, entry.eventSubtype, n});
    }
    return objects;
}

// The store's functions take the built-in signature (result, self, other, count, values): they read
// their arguments as values, so their declarations give no argument kinds (a plain declaration of
// EpicGames_Auth_Login's five arguments with texts among them would be refused).
const std::vector<ExtensionFunctionInfo>& StoreFunctions() {
    static const std::vector<ExtensionFunctionInfo> functions = [] {
        const char* const declared[] = {
            "EpicGames_Platform_Tick",
            "EpicGames_Auth_Login",
            "EpicGames_Auth_CopyUserAuthToken",
            "EpicGames_Auth_LinkAccount",
            "EpicGames_Connect_Login",
            "EpicGames_Connect_CreateUser",
            "EpicGames_Auth_AddNotifyLoginStatusChanged",
            "EpicGames_Connect_AddNotifyAuthExpiration",
            "EpicGames_Connect_AddNotifyLoginStatusChanged",
            "EpicGames_Friends_AddNotifyFriendsUpdate",
            "EpicGames_Achievements_AddNotifyAchievementsUnlockedV2",
            "EpicGames_UI_AddNotifyDisplaySettingsUpdated",
            "EpicGames_Auth_RemoveNotifyLoginStatusChanged",
            "EpicGames_Connect_RemoveNotifyAuthExpiration",
            "EpicGames_Connect_RemoveNotifyLoginStatusChanged",
            "EpicGames_Friends_RemoveNotifyFriendsUpdate",
            "EpicGames_Achievements_RemoveNotifyAchievementsUnlocked",
            "EpicGames_UI_RemoveNotifyDisplaySettingsUpdated",
            "EpicGames_Achievements_QueryDefinitions",
            "EpicGames_Achievements_QueryPlayerAchievements",
            "EpicGames_Achievements_GetAchievementDefinitionCount",
            "EpicGames_Achievements_CopyAchievementDefinitionV2ByIndex",
            "EpicGames_Achievements_GetPlayerAchievementCount",
            "EpicGames_Achievements_CopyPlayerAchievementByIndex",
            "EpicGames_Achievements_UnlockAchievement",
        };
        constexpr int32_t kNumber = 2;
        std::vector<ExtensionFunctionInfo> list;
        // The size is read before the new element goes in, so the numbers run from 0 to 24 in the
        // order above. Moving a name renumbers it and its neighbours.
        for (const char* name : declared)
            list.push_back({name, static_cast<int32_t>(list.size()), 12, kNumber, name, {}});
        return list;
    }();
    return functions;
}

void WriteExtension(CDataWinWriter& w) {
    ExtensionFileInfo file;
    file.fileName = "libepicgames.so";
    file.functions = StoreFunctions();
    ExtensionPackageInfo package;
    package.owner = "Hornclash";
    package.name = "EpicGames";
    package.files = {file};
    DataWin_WriteExtensions(w, {package});
}

// The bits of a frame's mask: set where the frame is not transparent.
std::vector<uint8_t> MaskOf(const Canvas& frame) {
    return DataWin_Mask(frame.Width(), frame.Height(),
                        [&](int32_t x, int32_t y) { return frame.Alpha(x, y) != 0; });
}

struct Box {
    int32_t left, top, right, bottom;
};

// Finds the box, edges included, around the set bits of all masks together. It starts inside out,
// from (w, h) to (-1, -1), so the first set pixel replaces all four edges. Each mask must hold h
// rows of the padded width.
Box BoxOf(int32_t w, int32_t h, const std::vector<std::vector<uint8_t>>& masks) {
    Box box{w, h, -1, -1};
    // Rows are padded to whole bytes, with the leftmost pixel in the highest bit. For w = 10 the
    // stride is 17 / 8 = 2 bytes, and pixel x = 9 is bit 0x80 >> 1 = 0x40 of the row's second
    // byte.
    const int32_t stride = (w + 7) / 8;
    for (const std::vector<uint8_t>& mask : masks)
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (mask[static_cast<size_t>(y * stride + x / 8)] & (0x80 >> (x % 8)))
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                           std::max(box.bottom, y)};
    // No bit was set in any mask, so the inside-out start values must not get out. The result
    // equals that of a single pixel at (0, 0).
    if (box.right < 0) box = {0, 0, 0, 0};
    return box;
}

// Writes the sprites, then the sequenced sprite when asked; answers the texture-page entry of each game
// sprite's first frame.
// The extras' sequenced sprite, one frame at the page entry: frames 0 and 0 again over two keyframes, and
// two messages at frame 1.
SpriteRecordInfo SequencedSprite(uint32_t pageEntry, const SpriteRecordInfo& like) {
    SpriteRecordInfo info = like;
    info.name = "spr_sequenced";
    info.version = 2;
    info.frames = {pageEntry};
    // One mask is kept to match the single frame, however many the copied sprite has.
    info.masks.resize(1);
    SequenceInfo own;
    SequenceTrackInfo frames;
    frames.typeName = "KVSpriteFramesTrack";
    frames.name = "frames";
    for (float frame : {0.0f, 1.0f})
        frames.keyframes.push_back({frame, 1, 0, 0, {{0, {0}, "", {}, {}, 1}}});
    own.tracks = {frames};
    own.messageKeyframes = {{1, 1, 0, 0, {{0, {}, "", {}, {"sweep", ""}, 1}}}};
    // The sequence is captured by value, because the locals of this function are gone by the time
    // the sprite writer calls it.
    info.writeSequence = [own](CDataWinWriter& writer) { DataWin_WriteSequenceRecord(writer, own); };
    return info;
}

// Goes over the sprites twice, because page entries are known only once the atlas has written
// them: first every frame goes into the atlas and its number is kept, then the records look up
// their entries by those numbers. Records keep the order of sprites, which the sprite numbers in
// LookOf rely on.
std::vector<uint32_t> WriteSprites(CDataWinWriter& w, const std::vector<GameSprite>& sprites, TextureAtlas& atlas,
                                   bool sequenced) {
    std::vector<std::vector<int32_t>> frameNumbers;
    for (const GameSprite& sprite : sprites) {
        std::vector<int32_t> numbers;
        // A sprite without pictures still gets one blank frame of its size, so it has a page entry
        // and info.frames.front() below is valid.
        if (sprite.frames.empty()) numbers.push_back(atlas.AddBlank(sprite.width, sprite.height));
        for (const Canvas& frame : sprite.frames)
            numbers.push_back(atlas.AddFrame(&frame));
        frameNumbers.push_back(numbers);
    }
    const std::vector<uint32_t> entries = atlas.WriteEntries(w);
    std::vector<SpriteRecordInfo> records;
    std::vector<uint32_t> firstFrames;
    for (size_t i = 0; i < sprites.size(); ++i) {
        const GameSprite& sprite = sprites[i];
        SpriteRecordInfo info;
        info.name = sprite.name;
        info.width = sprite.width, info.height = sprite.height;
        info.xOrigin = sprite.xOrigin, info.yOrigin = sprite.yOrigin;
        info.versioned = true;
        info.version = 1;
        info.speed = 1.0f, info.speedType = 1; // one frame per step at image_speed 1
        for (int32_t number : frameNumbers[i])
            info.frames.push_back(entries[static_cast<size_t>(number)]);
        firstFrames.push_back(info.frames.front());
        // Without pictures there is nothing to derive a mask from, so the sprite brings its own.
        // Otherwise each frame gets one mask, in frame order.
        if (sprite.frames.empty()) {
            info.masks.push_back(sprite.maskOnly);
        } else {
            for (const Canvas& frame : sprite.frames)
                info.masks.push_back(MaskOf(frame));
        }
        // One box covers all frames, so it does not change while the sprite animates.
        const Box box = BoxOf(sprite.width, sprite.height, info.masks);
        info.bboxLeft = box.left, info.bboxTop = box.top, info.bboxRight = box.right,
        info.bboxBottom = box.bottom;
        records.push_back(std::move(info));
    }
    // Added last, so the game's own sprites keep their indexes. It copies the first record, so
    // there must be at least one sprite.
    if (sequenced) records.push_back(SequencedSprite(firstFrames.front(), records.front()));
    DataWin_WriteSprites(w, records, true);
    return firstFrames;
}

// The extras' tile set over the page entry: tile 3 animated over 3, 1 and nothing.
void WriteTileSet(CDataWinWriter& w, uint32_t pageEntry) {
    BackgroundInfo tiles;
    tiles.name = "ts_extra";
    tiles.pageEntry = pageEntry;
    tiles.tileColumns = 4;
    tiles.tileCount = 4;
    tiles.frameCount = 3;
    tiles.frameLength = 250000;
    // Three entries for each of the four tiles: tile t at frame f is entry t * 3 + f, so tile 3
    // has entries 9 to 11. The length must stay tileCount * frameCount, here 12.
    tiles.frames = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 1, 0};
    DataWin_WriteBackgrounds(w, {tiles});
}

void WriteSounds(CDataWinWriter& w, const std::vector<GameSound>& sounds) {
    std::vector<SoundInfo> records;
    std::vector<std::vector<uint8_t>> data;
    // A sound's record and its bytes are added in the same pass, so audioIndex i points at data
    // entry i.
    for (size_t i = 0; i < sounds.size(); ++i) {
        SoundInfo info;
        info.name = sounds[i].name;
        info.kind = 101;
        info.fileName = sounds[i].name + ".wav";
        info.volume = sounds[i].volume;
        info.audioIndex = static_cast<int32_t>(i);
        records.push_back(info);
        data.push_back(sounds[i].wav);
    }
    DataWin_WriteSounds(w, records);
    DataWin_WriteAudioData(w, data);
}

// The one room; the store's login controller is placed only when the file declares the store.
RoomInfo Room(bool withStore) {
    RoomInfo room;
    room.name = "rm_game";
    room.width = kRoomWidth, room.height = kRoomHeight;
    room.speed = 60;
    room.colour = 0x302820;
    room.flags = 1; // views enabled
    room.version = 2;
    RoomViewInfo view;
    view.visible = true;
    view.wview = kRoomWidth, view.hview = kRoomHeight;
    view.wport = kRoomWidth, view.hport = kRoomHeight;
    room.views = {view};
    const std::vector<std::tuple<int32_t, int32_t, int32_t>> placed = {
        {OBJ_ZONE, 960, 540},         {OBJ_LEVEL, 0, 0},
        {OBJ_STORE_CONTROLLER, 0, 0}, {OBJ_NAME, 960, 300},
        {OBJ_MENU_PLAY, 960, 560},    {OBJ_MENU_RESTART, 960, 680},
        {OBJ_MENU_SOUND, 690, 800},   {OBJ_MENU_FULLSCREEN, 1230, 800},
        {OBJ_MENU_EXIT, 960, 920},
    };
    RoomLayerInfo layer;
    layer.name = "Instances";
    layer.id = 1;
    for (const auto& [object, x, y] : placed) {
        // The controller is skipped before an id is given out, so the ids have no gap: OBJ_NAME
        // gets 100004 with the store and 100003 without it.
        if (object == OBJ_STORE_CONTROLLER && !withStore) continue;
        RoomInstanceInfo instance;
        instance.objectIndex = object;
        instance.x = x, instance.y = y;
        instance.id = 100001 + static_cast<int32_t>(room.instances.size());
        // The layer refers to instances by id while the room holds their records, so both lists
        // must be filled together.
        layer.instances.push_back(instance.id);
        room.instances.push_back(instance);
    }
    room.layers = {layer};
    return room;
}

// The extras' second room: a small room with one layer and one instance placed on it, whose id follows
// the game room's.
RoomInfo SecondRoom(int32_t instanceId) {
    RoomInfo room;
    room.name = "rm_second";
    room.width = 256, room.height = 256;
    room.speed = 60;
    room.version = 2;
    RoomInstanceInfo instance;
    instance.objectIndex = 0;
    instance.x = 64, instance.y = 64;
    instance.id = instanceId;
    room.instances = {instance};
    RoomLayerInfo layer;
    layer.name = "Second";
    layer.id = 1;
    layer.instances = {instanceId};
    room.layers = {layer};
    return room;
}

} // namespace

const std::vector<std::string>& GameData_StoreFunctionNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const ExtensionFunctionInfo& f : StoreFunctions())
            list.push_back(f.name);
        return list;
    }();
    return names;
}

std::vector<uint8_t> GameData_Build(GameDataCheck& check, bool withStore, const GameDataExtras& extras) {
    const std::vector<GameSprite> sprites = GameData_Sprites();
    const std::vector<GameSound> sounds = GameData_Sounds();
    const std::vector<ObjectInfo> objects = Objects();
    const RoomInfo room = Room(withStore);

    CDataWinWriter w;
    GeneralHeaderInfo header;
    header.gameName = header.displayName = "Hornclash";
    header.width = kRoomWidth, header.height = kRoomHeight;
    header.gameSpeed = 60;
    std::vector<RoomInfo> rooms = {room};
    // Instance ids continue across rooms. With the store the game room has nine instances, 100001
    // to 100009, so the second room's instance gets 100010, and lastInstanceId below becomes
    // 100010 too.
    if (extras.secondRoom) rooms.push_back(SecondRoom(100001 + static_cast<int32_t>(room.instances.size())));
    uint32_t placed = 0;
    for (const RoomInfo& each : rooms)
        placed += static_cast<uint32_t>(each.instances.size());
    header.lastInstanceId = 100000 + placed;
    for (uint32_t index = 0; index < rooms.size(); ++index)
        header.roomOrder.push_back(index);
    DataWin_WriteGeneralHeader(w, header);
    OptionsInfo options;
    options.bits = OPTION_AUDIO | OPTION_SHOW_CURSOR | OPTION_ALT_ENTER_FULLSCREEN;
    options.windowColour = 0x000000; // the window shows black around and before the game's frames
    DataWin_WriteOptions(w, options);
    if (withStore) WriteExtension(w);
    WriteSounds(w, sounds);
    // Used from here until the pages are written at the end. The atlas is given the frames by
    // address, and sprites outlives it.
    TextureAtlas atlas;
    const std::vector<uint32_t> firstFrames = WriteSprites(w, sprites, atlas, extras.sequencedSprite);
    if (extras.tileSet) WriteTileSet(w, firstFrames.front());
    if (extras.textureGroup) {
        // The group may name tile set 0 only when WriteTileSet has written it.
        const std::vector<uint32_t> tileSets = extras.tileSet ? std::vector<uint32_t>{0} : std::vector<uint32_t>{};
        DataWin_WriteTextureGroups(w, {{"sweep", "", "", 0, {0}, {0}, {}, tileSets}});
    }
    DataWin_WriteShaders(w, {DataWin_SdfShader()});

    std::vector<ScriptInfo> scripts;
    std::vector<int32_t> globalInits;
    std::vector<CodeEntryInfo> code;
    // Each entry becomes code at index n, the index that the object events already hold. Entries
    // with one of the two prefixes are also listed as a script or a global initialiser; the
    // prefixes differ at the fifth character, so no entry lands in both lists.
    for (int32_t n = 0; n < kGameFunctionCount; ++n) {
        const GameCodeEntry& entry = Game_CodeEntry(n);
        code.push_back({entry.name, {}});
        if (std::strncmp(entry.name, "kvl_Script_", 11) == 0) scripts.push_back({entry.name, n});
        if (std::strncmp(entry.name, "kvl_GlobalScript_", 17) == 0) globalInits.push_back(n);
    }
    // The low bits hold kGameFunctionCount, one past the last index in code, and the top bit makes
    // the stored value negative.
    if (extras.constructorScript)
        scripts.push_back({"kvl_Script_extra_constructor", static_cast<int32_t>(0x80000000u | kGameFunctionCount)});
    DataWin_WriteScripts(w, scripts);
    DataWin_WriteCodeIds(w, "GLOB", globalInits);
    DataWin_WriteObjects(w, objects, header.bytecodeVersion);
    DataWin_WriteRooms(w, rooms, header.bytecodeVersion);
    DataWin_WriteCode(w, code, header.bytecodeVersion);
    DataWin_WriteVariables(w, 60, 60, 0, {});
    DataWin_WriteFunctions(w, {}, {});
    atlas.WritePages(w);

    // Only the game's own content is checked: the extras' sprite, tile set, room and script are
    // not passed on.
    GameData_Check(check, objects, sprites, sounds, options.bits, room, withStore);
    return w.Finish();
}
