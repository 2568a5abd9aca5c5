// Rooms of the newer data format built from writer-made room data: layers, their elements, instances on
// layers, and the refusal of bad layer records.
#include "instance/instances/run_pending.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room_world.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"

#include <cstring>
#include <memory>

using world::Event;
using world::Object;

namespace {

// Sets what the tests vary most; everything else keeps the record's defaults until the test fills
// it in. The depth decides where the layer lands in the room's list, whatever its place in the
// data.
RoomLayerInfo LayerLoadLayer(int32_t id, int32_t type, int32_t depth, const char* name = "") {
    RoomLayerInfo layer;
    layer.id = id;
    layer.type = type;
    layer.depth = depth;
    layer.name = name;
    return layer;
}

// Sprites, sequences and particle systems share this record. The list of the layer it is put into
// decides which kind of element comes out.
RoomAssetInfo Asset(const char* name, int32_t index, int32_t x = 0) {
    RoomAssetInfo asset;
    asset.name = name;
    asset.index = index;
    asset.x = x;
    return asset;
}

// The colour carries the alpha in its top byte: 0x80102030 becomes blend 0x102030 and alpha 128 /
// 255.
RoomTileInfo LegacyTile(int32_t x) {
    RoomTileInfo tile;
    tile.x = x;
    tile.colour = 0x80102030;
    return tile;
}

// One room of record version 2 with the given layers; objects: 0 "thing" (Destroy logs code 1).
GameInfo LayeredGame(std::vector<RoomLayerInfo> layers, std::vector<RoomInstanceInfo> instances = {}) {
    GameInfo game;
    game.header.roomOrder = {0};
    // Higher than the ids the tests place (100001 to 100003), so that an instance created at run
    // time does not meet one of theirs.
    game.header.lastInstanceId = 100010;
    // The one event makes the destruction of an instance visible in the log as the code number and
    // the instance id, for example 1:100001.
    game.objects = {Object("thing", -1, {Event(1, 0, 1)})};
    RoomInfo room;
    room.name = "rm_layers";
    room.version = 2;
    room.layers = std::move(layers);
    room.instances = std::move(instances);
    game.rooms = {room};
    return game;
}

// The game's file, with the offsets of the first room's record, its layer list and its first layer record.
struct Written {
    std::vector<uint8_t> bytes;
    uint32_t room = 0;
    uint32_t layerList = 0;
    uint32_t firstLayer = 0;

    // Copies the four bytes instead of casting the pointer, since an offset into the file need not
    // be aligned for a 32-bit read. The offset plus 4 must not pass the end of the bytes.
    uint32_t Word(uint32_t at) const {
        uint32_t value;
        std::memcpy(&value, &bytes[at], 4);
        return value;
    }
    // Overwrites a word in place, so the file keeps its size and no other offset moves.
    void Put(uint32_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }
};

// Writes the game and then finds its way to the first layer by following the offsets in the
// finished bytes. The game must have a room with at least one layer, or the last steps follow
// words that are not offsets.
Written Write(const GameInfo& game) {
    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, game.header);
    DataWin_WriteObjects(w, game.objects, game.header.bytecodeVersion);
    // Taken before the rooms are written, so it points at the start of their chunk.
    const uint32_t chunk = w.Pos();
    DataWin_WriteRooms(w, game.rooms, game.header.bytecodeVersion);
    Written written{w.Finish()};
    // The chunk starts with its 4-byte tag, its 4-byte size and the 4-byte room count, so the
    // first room's offset stands at 12. It counts from the start of the file and can be used as a
    // position directly.
    written.room = written.Word(chunk + 12);
    // The room record holds the offset of its layer list at byte 88. The list is a count followed
    // by one offset for each layer, so the first layer's offset is 4 bytes in.
    written.layerList = written.Word(written.room + 88);
    written.firstLayer = written.Word(written.layerList + 4);
    return written;
}

// Runs the real loader over bytes a test may have altered, which loading from a GameInfo does not
// allow. The result is false when the loader refuses the data.
bool LoadWritten(const Written& written) {
    world::UseCodeTable();
    return DataWin_RunLoader(written.bytes.data(), written.bytes.size(), Room_PrepareGameData);
}

// Gives an empty text when there is no image or no fault, so callers can search it without
// checking for null first.
std::string Fault() {
    const char* fault = g_GameData.image ? g_GameData.image->Fault() : nullptr;
    return fault ? fault : "";
}

// Lists the element kinds from head to tail, so one comparison checks both the contents and the
// order of a layer.
std::vector<int32_t> Kinds(const CLayer* layer) {
    std::vector<int32_t> kinds;
    for (const CLayerElement* e = layer->elementHead; e; e = e->next)
        kinds.push_back(e->kind);
    return kinds;
}

// Collects positions in list order from the two kinds compared here, tiles and sprites; other
// kinds are passed over and leave no gap.
std::vector<float> Xs(const CLayer* layer) {
    std::vector<float> xs;
    for (const CLayerElement* e = layer->elementHead; e; e = e->next) {
        if (e->kind == LAYER_ELEMENT_TILE) xs.push_back(static_cast<const CTileLayerElement*>(e)->x);
        if (e->kind == LAYER_ELEMENT_SPRITE) xs.push_back(static_cast<const CSpriteLayerElement*>(e)->x);
    }
    return xs;
}

// Goes by the list and not by the ids, so the result shows the order in which the room keeps its
// layers.
std::vector<int32_t> Depths(CRoom* room) {
    std::vector<int32_t> depths;
    for (const CLayer* layer = room->layers.head; layer; layer = layer->next)
        depths.push_back(layer->depth);
    return depths;
}

using LayerLoadTest = RoomWorld;

TEST_F(LayerLoadTest, AssetLayersHoldTheirElementsReversedInTheTemplateAndInOrderWhenEntered) {
    RoomLayerInfo assets = LayerLoadLayer(7, ROOM_LAYER_ASSETS, 100, "Assets");
    assets.x = 3;
    assets.hspeed = 0.5f;
    // The loader takes tiles, sprites, sequences and particles in this order and puts each element
    // at the head. Copying the template into the entered room does the same again, which restores
    // the order of the data.
    assets.legacyTiles = {LegacyTile(1), LegacyTile(2)};
    assets.sprites = {Asset("spr", 4, 10)};
    // A fractional position shows that the value is not rounded on its way to imageIndex and
    // framePosition.
    assets.sprites[0].position = 2.5f;
    assets.sprites[0].colour = 0x40FF0000;
    assets.sequences = {Asset("seq", 2)};
    assets.particles = {Asset("part", 5)};
    ASSERT_TRUE(Load(LayeredGame({assets})));

    CRoom* source = Room_Data(0);
    CLayer* layer = CLayerManager::GetLayerFromID(source, 7);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(*layer->name, "Assets");
    EXPECT_EQ(layer->xOffset, 3);
    EXPECT_EQ(layer->hspeed, 0.5f);
    // Particle system (6), sequence (8), sprite (4) and the two tiles (7): the order of the data
    // read backwards.
    EXPECT_EQ(Kinds(layer), (std::vector<int32_t>{6, 8, 4, 7, 7}));
    // The sprite at 10 comes first, then the tiles with the later one, at 2, ahead of the one at
    // 1.
    EXPECT_EQ(Xs(layer), (std::vector<float>{10, 2, 1}));

    Run_RoomStart(0, true);
    CRoom* room = Run_GetCurrentRoom();
    CLayer* copy = CLayerManager::GetLayerFromID(room, 7);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Kinds(copy), (std::vector<int32_t>{7, 7, 4, 8, 6}));
    EXPECT_EQ(Xs(copy), (std::vector<float>{1, 2, 10}));
    // The copies keep the template's element ids.
    for (const CLayerElement *a = layer->elementHead, *b = copy->elementTail; a; a = a->next, b = b->previous)
        EXPECT_EQ(a->id, b->id);
    auto* tile = static_cast<const CTileLayerElement*>(copy->elementHead);
    EXPECT_EQ(tile->visible, 1);
    EXPECT_EQ(tile->blend, 0x102030u);
    EXPECT_NEAR(tile->alpha, 128 / 255.0f, 1e-6);
    // The two tiles lead the entered layer, so the sprite is the third element.
    auto* spriteElement = static_cast<const CSpriteLayerElement*>(tile->next->next);
    EXPECT_EQ(spriteElement->name, "spr");
    EXPECT_EQ(spriteElement->spriteIndex, 4);
    EXPECT_EQ(spriteElement->imageIndex, 2.5f);
    EXPECT_EQ(spriteElement->framePosition, 2.5f);
    EXPECT_EQ(spriteElement->blend, 0xFF0000u);
}

// A template whose layers or elements the room's maps refuse (their growth answered with null) fails the
// room chunk: a layer or element listed but not found by its id would outlive what it names. Eighty
// layers of one sprite each pass the maps' first size; the chunk is read again from a fresh image each
// time.
TEST_F(LayerLoadTest, ALayerOrElementTheMapsRefuseFailsTheLoad) {
    // One sprite per layer makes the layer map and the element map grow together, each up to 80
    // entries.
    std::vector<RoomLayerInfo> layers;
    for (int32_t i = 0; i < 80; ++i) {
        RoomLayerInfo layer = LayerLoadLayer(i + 1, ROOM_LAYER_ASSETS, i);
        layer.sprites = {Asset("tree", 0, i)};
        layers.push_back(layer);
    }
    const GameInfo game = LayeredGame(layers);
    // Written out here and not through Write because the chunk's own position is needed later, to
    // read that chunk by itself.
    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, game.header);
    DataWin_WriteObjects(w, game.objects, game.header.bytecodeVersion);
    const uint32_t chunk = w.Pos();
    DataWin_WriteRooms(w, game.rooms, game.header.bytecodeVersion);
    const Written written{w.Finish()};
    // An undisturbed load first: it shows that the data is good, so a failure in the rounds below
    // comes from the refused allocation.
    ASSERT_TRUE(LoadWritten(written));
    // The size word follows the 4-byte tag and does not count the 8 bytes of tag and size. The
    // body therefore runs from chunk + 8 to chunk + 8 + size.
    const uint32_t size = written.Word(chunk + 4);
    std::unique_ptr<CDataImage> image;
    // The image records a fault and would still report it in the next round, so each round reads
    // from a new copy of the file.
    const auto fresh = [&] {
        auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(written.bytes.size(), __FILE__, __LINE__, false));
        std::memcpy(block, written.bytes.data(), written.bytes.size());
        image = std::make_unique<CDataImage>(block, static_cast<uint32_t>(written.bytes.size()));
    };
    fresh();
    // The first function is repeated with one allocation refused at a time, and the second judges
    // the outcome of each run. The result tells whether the rounds came to their end.
    const bool finished = heapcountdown::EachSingleRefusal(
        [&] {
            CDataReader body = image->Range(chunk + 8, chunk + 8 + size);
            Room_Load(body);
        },
        [&](bool threw) {
            // A round may throw, mark the image as failed or succeed. Success is allowed when the
            // load could do without the refused memory, but then the room must be complete, with
            // each listed layer and element found by its id.
            if (!threw && !image->Failed()) {
                CRoom* room = Room_Data(0);
                ASSERT_NE(room, nullptr);
                EXPECT_EQ(room->layers.count, 80);
                for (CLayer* layer = room->layers.head; layer; layer = layer->next) {
                    EXPECT_EQ(CLayerManager::GetLayerFromID(room, layer->id), layer);
                    for (CLayerElement* element = layer->elementHead; element; element = element->next)
                        EXPECT_EQ(CLayerManager::GetElementFromID(room, element->id), element);
                }
            }
            // Done after the checks, since they still ask the current image whether it failed.
            fresh();
        });
    EXPECT_TRUE(finished);
}

TEST_F(LayerLoadTest, BackgroundTileAndEffectLayersTakeTheirRecords) {
    RoomLayerInfo background = LayerLoadLayer(1, ROOM_LAYER_BACKGROUND, 500, "Back");
    background.background.sprite = 3;
    background.background.htiled = true;
    // Splits into blend 0x00FF00 and, from the top byte 0xFF, an alpha of 1.
    background.background.colour = 0xFF00FF00;
    background.background.imageSpeed = 2;
    background.background.speedType = 1;
    RoomLayerInfo tiles = LayerLoadLayer(2, ROOM_LAYER_TILES, 400, "Tiles");
    tiles.tileSet = 0;
    tiles.tilesWide = 3;
    tiles.tilesHigh = 2;
    // Six cells for 3 x 2. The last has a high bit set besides its low value, to show that cells
    // are stored whole.
    tiles.tiles = {1, 2, 3, 4, 5, 0x10000006};
    // This tile layer is given no tile set, and it must come back as a layer without a tile map
    // element.
    RoomLayerInfo noTileSet = LayerLoadLayer(3, ROOM_LAYER_TILES, 300);
    RoomLayerInfo effect = LayerLoadLayer(4, ROOM_LAYER_EFFECT, 200);
    effect.effectType = "_filter_tintfilter";
    effect.effectEnabled = false;
    ASSERT_TRUE(Load(LayeredGame({background, tiles, noTileSet, effect})));
    Run_RoomStart(0, true);
    CRoom* room = Run_GetCurrentRoom();
    // The data lists the depths from 500 down to 200, while the room keeps its layers in ascending
    // order.
    EXPECT_EQ(Depths(room), (std::vector<int32_t>{200, 300, 400, 500}));

    // Written in capitals although the layer is called Back: the lookup by name ignores case.
    const CLayer* back = CLayerManager::GetLayerFromName(room, "BACK");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(Kinds(back), (std::vector<int32_t>{LAYER_ELEMENT_BACKGROUND}));
    auto* data = static_cast<const CBackgroundLayerElement*>(back->elementHead)->settings.get();
    // The background element has no name in its record and takes that of its layer.
    EXPECT_EQ(back->elementHead->name, "Back");
    EXPECT_EQ(data->spriteIndex, 3);
    EXPECT_TRUE(data->htiled);
    EXPECT_FALSE(data->vtiled);
    EXPECT_EQ(data->blend, 0x00FF00u);
    EXPECT_EQ(data->alpha, 1);
    EXPECT_EQ(data->xscale, 1);
    EXPECT_EQ(data->speedType, 1);

    const CLayer* map = CLayerManager::GetLayerFromID(room, 2);
    auto* element = static_cast<const CTilemapLayerElement*>(map->elementHead);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->width, 3);
    EXPECT_EQ(element->height, 2);
    EXPECT_EQ(element->cells[5], 0x10000006u);
    // A map from the room data gets this mask, which covers the high bit used in the last cell.
    EXPECT_EQ(element->mask, 0x7FFFFFFFu);
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, 3)->elementCount, 0);

    const CLayer* effectLayer = CLayerManager::GetLayerFromID(room, 4);
    ASSERT_NE(effectLayer->effectSettings, nullptr);
    EXPECT_EQ(effectLayer->effectSettings->typeName, "_filter_tintfilter");
    // An effect on a layer of the effect type is not confined to one layer; the next test shows
    // the value 1 for background and instance layers.
    EXPECT_EQ(effectLayer->effectSettings->affectsSingleLayer, 0);
    EXPECT_FALSE(effectLayer->effectEnabled);
    EXPECT_FALSE(effectLayer->effectHooks);
}

// A layer of a type the reader does not know is kept, without elements, and the layers after it load.
TEST_F(LayerLoadTest, LayersOfUnknownTypesComeWithoutElements) {
    // Type 9 lies above the known types and -3 below them, so both ends of the range are tried.
    RoomLayerInfo unknown = LayerLoadLayer(1, 9, 20, "Future");
    // The offset is part of what every layer record has in common, and it must survive although
    // the type means nothing to the reader.
    unknown.x = 4;
    RoomLayerInfo negative = LayerLoadLayer(2, -3, 30);
    // Its sprite proves that the reader finds the next record correctly after two layers whose
    // contents it could not interpret.
    RoomLayerInfo assets = LayerLoadLayer(3, ROOM_LAYER_ASSETS, 40);
    assets.sprites = {Asset("s", 0)};
    ASSERT_TRUE(Load(LayeredGame({unknown, negative, assets}))) << Fault();
    Run_RoomStart(0, true);
    CRoom* room = Run_GetCurrentRoom();
    EXPECT_EQ(Depths(room), (std::vector<int32_t>{20, 30, 40}));
    const CLayer* future = CLayerManager::GetLayerFromName(room, "Future");
    ASSERT_NE(future, nullptr);
    EXPECT_EQ(future->id, 1);
    EXPECT_EQ(future->xOffset, 4);
    EXPECT_EQ(future->elementCount, 0);
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, 2)->elementCount, 0);
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, 3)->elementCount, 1);
}

TEST_F(LayerLoadTest, EffectPropertiesBecomeParameters) {
    RoomLayerInfo layer = LayerLoadLayer(1, ROOM_LAYER_BACKGROUND, 0, "Back");
    layer.effectType = "_filter_colourise";
    // Two numbers of one name in a row, a colour, a dropped image, a text, and the first name again
    // after others: it starts a parameter of its own instead of overflowing the first.
    layer.properties = {{0, "g_Intensity", "0.5"}, {0, "g_Intensity", "-2"},    {1, "g_Colour", "#FF0000FF"},
                        {2, "g_Image", "pic.png"}, {2, "g_Mode", "soft"},       {0, "g_Intensity", "3"},
                        {1, "g_Other", "plain"},   {0, "g_Unset", std::nullopt}};
    RoomLayerInfo instances = LayerLoadLayer(2, ROOM_LAYER_INSTANCES, 10);
    instances.effectType = "_filter_colourise";
    ASSERT_TRUE(Load(LayeredGame({layer, instances})));
    const CLayer* loaded = CLayerManager::GetLayerFromID(Room_Data(0), 1);
    const CLayerEffectSettings& settings = *loaded->effectSettings;
    EXPECT_EQ(settings.affectsSingleLayer, 1);
    // Eight properties leave five parameters: the two leading numbers share one, and the image and
    // the property without a value are dropped.
    ASSERT_EQ(settings.params.size(), 5u);
    EXPECT_EQ(settings.params[0].name, "g_Intensity");
    EXPECT_EQ(settings.params[0].floats, (std::vector<float>{0.5f, -2}));
    // The digits stand for alpha, blue, green and red, while the floats are stored as red, green,
    // blue, alpha. #FF0000FF is thus opaque red: 1, 0, 0, 1.
    EXPECT_EQ(settings.params[1].floats, (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(settings.params[2].type, LAYER_EFFECT_TEXT);
    EXPECT_EQ(settings.params[2].texts, (std::vector<std::string>{"soft"}));
    EXPECT_EQ(settings.params[3].name, "g_Intensity");
    EXPECT_EQ(settings.params[3].floats, (std::vector<float>{3}));
    // A colour text without the leading # yields four zeros and still keeps its place among the
    // parameters.
    EXPECT_EQ(settings.params[4].floats, (std::vector<float>{0, 0, 0, 0}));
    // The same effect on an instance layer affects that layer alone.
    EXPECT_EQ(CLayerManager::GetLayerFromID(Room_Data(0), 2)->effectSettings->affectsSingleLayer, 1);
}

TEST_F(LayerLoadTest, AnEffectNumberThatIsNotOneIsReportedAndTheLoadGoesOnWithZero) {
    RoomLayerInfo layer = LayerLoadLayer(1, ROOM_LAYER_EFFECT, 0);
    layer.effectType = "fx";
    // A number has to start with a digit, after a minus sign if there is one. So .5 is refused
    // just like abc and -x, and only -1.5 is read.
    layer.properties = {{0, "n", "abc"}, {0, "n", ".5"}, {0, "n", "-x"}, {0, "n", "-1.5"}};
    bool loaded = false;
    // The load runs inside the capture so that its messages can be compared; its result is carried
    // out through the variable.
    const std::string printed = DebugConsoleOutput([&] { loaded = Load(LayeredGame({layer})); });
    EXPECT_NE(printed.find("unable to convert string \"abc\" to float\nunable to convert string \".5\" to "
                           "float\nunable to convert string \"-x\" to float\n"),
              std::string::npos)
        << printed;
    ASSERT_TRUE(loaded);
    const CLayerEffectSettings& settings = *CLayerManager::GetLayerFromID(Room_Data(0), 1)->effectSettings;
    ASSERT_EQ(settings.params.size(), 1u);
    // Each refused text leaves a 0 in its place, so the fourth value stays the fourth value of the
    // one parameter.
    EXPECT_EQ(settings.params[0].floats, (std::vector<float>{0, 0, 0, -1.5f}));
}

TEST_F(LayerLoadTest, ColourTextsOfAnyLengthAreReadWithinBounds) {
    RoomLayerInfo layer = LayerLoadLayer(1, ROOM_LAYER_EFFECT, 0);
    layer.effectType = "fx";
    // The first text has far more digits than a colour needs and the second has none. Neither may
    // make the reader run past its text or its result.
    layer.properties = {{1, "a", "#00000000000000000000000000000000000000000000000080FF4020"}, {1, "b", "#"}};
    ASSERT_TRUE(Load(LayeredGame({layer})));
    const CLayerEffectSettings& settings = *CLayerManager::GetLayerFromID(Room_Data(0), 1)->effectSettings;
    ASSERT_EQ(settings.params.size(), 2u);
    // Only the last eight digits count: 80FF4020 gives red 0x20, green 0x40, blue 0xFF and alpha
    // 0x80.
    EXPECT_EQ(settings.params[0].floats,
              (std::vector<float>{0x20 / 255.0f, 0x40 / 255.0f, 1.0f, 0x80 / 255.0f}));
    EXPECT_EQ(settings.params[1].floats, (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(LayerLoadTest, InstancesTakeTheLayersThatListThemAndAutomaticLayersByDepth) {
    RoomLayerInfo instances = LayerLoadLayer(10, ROOM_LAYER_INSTANCES, 50, "Instances");
    // Listed in the opposite order to their placement in the room, so the check of the head shows
    // that the layer's own list decides.
    instances.instances = {100002, 100001};
    ASSERT_TRUE(Load(LayeredGame({instances, LayerLoadLayer(11, ROOM_LAYER_ASSETS, 150)},
                                 {Placed(0, 100001), Placed(0, 100002), Placed(0, 100003)})));
    Run_RoomStart(0, true);
    CRoom* room = Run_GetCurrentRoom();
    const CLayer* layer = CLayerManager::GetLayerFromID(room, 10);
    ASSERT_EQ(layer->elementCount, 2);
    EXPECT_EQ(static_cast<const CInstanceLayerElement*>(layer->elementHead)->instanceId, 100002);
    for (int32_t id : {100001, 100002}) {
        CInstance* instance = InstanceMap_Find(id);
        EXPECT_TRUE(instance->flags & INSTANCE_ON_LAYER);
        EXPECT_EQ(instance->layerId, 10);
        EXPECT_EQ(instance->depth, 50);
    }
    // Not listed: the automatic layer of its depth (0).
    CInstance* unlisted = InstanceMap_Find(100003);
    const CLayer* automatic = CLayerManager::GetLayerFromID(room, unlisted->layerId);
    ASSERT_NE(automatic, nullptr);
    EXPECT_TRUE(automatic->automatic);
    EXPECT_EQ(automatic->depth, 0);
    EXPECT_EQ(automatic->id, 12); // one above the highest id of the data

    // Created at depth 150.7: the automatic layer of depth 150, made after the user layer of that depth;
    // depth -0.5 joins the automatic layer of depth 0.
    CInstance* deep = room->AddInstanceAtDepth(0, 0, 0, 0);
    ASSERT_TRUE(deep->flags & INSTANCE_ON_LAYER);
    // Taken off its layer first, because AddInstance then chooses a layer from the depth alone.
    // Setting the depth by hand in between avoids the path for a pending depth change.
    CLayerManager::RemoveInstance(room, deep);
    ASSERT_FALSE(deep->flags & INSTANCE_ON_LAYER);
    deep->depth = 150.7f;
    CLayerManager::AddInstance(room, deep);
    // The fraction is cut off and the instance's own depth is corrected too, so instance and layer
    // agree on 150.
    EXPECT_EQ(deep->depth, 150);
    const CLayer* deepLayer = CLayerManager::GetLayerFromID(room, deep->layerId);
    EXPECT_TRUE(deepLayer->automatic);
    // A new automatic layer goes behind a layer that already has the same depth, here the asset
    // layer 11.
    EXPECT_EQ(deepLayer->previous->id, 11);
    CInstance* shallow = room->CreateInstance(0, 0, 0);
    CLayerManager::RemoveInstance(room, shallow);
    shallow->depth = -0.5f;
    CLayerManager::AddInstance(room, shallow);
    // Cutting -0.5 towards zero gives 0; rounding down would have given -1 and another layer.
    EXPECT_EQ(shallow->layerId, automatic->id);
}

// A template's instance elements are found by their instances' ids, as a layer built-in aimed at the
// room (layer_set_target_room) looks them up.
TEST_F(LayerLoadTest, ATemplatesInstanceElementsAreFoundByTheirInstanceIds) {
    RoomLayerInfo instances = LayerLoadLayer(10, ROOM_LAYER_INSTANCES, 50, "Instances");
    instances.instances = {100002, 100001};
    ASSERT_TRUE(Load(LayeredGame({instances}, {Placed(0, 100001), Placed(0, 100002)})));
    // Room_Data gives the template itself; the room is not entered in this test, so no running
    // instance could supply these answers.
    CRoom* room = Room_Data(0);
    const CLayer* layer = CLayerManager::GetLayerFromID(room, 10);
    ASSERT_NE(layer, nullptr);
    for (int32_t id : {100001, 100002}) {
        const CInstanceLayerElement* element = CLayerManager::FindInstanceEntry(room, id);
        ASSERT_NE(element, nullptr) << id;
        EXPECT_EQ(element->instanceId, id);
        EXPECT_EQ(element->layer, layer);
        EXPECT_EQ(CLayerManager::GetInstanceLayerID(room, id), 10);
    }
    // Exactly the two listed instances are in the map, without extra entries from building the
    // template.
    EXPECT_EQ(room->layers.instanceMap.Count(), 2);
    // An id that no element has gives null instead of an element, so callers have to check.
    EXPECT_EQ(CLayerManager::FindInstanceEntry(room, -1), nullptr);
}

TEST_F(LayerLoadTest, DepthChangesMoveInstancesBetweenAutomaticLayers) {
    ASSERT_TRUE(Load(LayeredGame({LayerLoadLayer(5, ROOM_LAYER_ASSETS, 110)}, {})));
    Run_RoomStart(0, true);
    CRoom* room = Run_GetCurrentRoom();
    CInstance* mover = room->AddInstanceAtDepth(0, 0, 100, 0);
    CLayer* own = CLayerManager::GetLayerFromID(room, mover->layerId);
    ASSERT_TRUE(own->automatic);
    // Kept as a number because the layer is destroyed further down, after which own must not be
    // used.
    const int32_t ownId = own->id;

    // Below 20: the single-instance layer itself moves.
    mover->SetDepth(110);
    // SetDepth alone does not move the instance to its new place; the pending changes are applied
    // here. The step from 100 to 110 is 10 and keeps the layer.
    Run_ApplyPendingChanges();
    EXPECT_EQ(mover->layerId, ownId);
    EXPECT_EQ(own->depth, 110);
    EXPECT_EQ(own->previous->id, 5); // after the user layer of the depth it reached

    // 20 or more: the instance moves to a new automatic layer; the empty one is destroyed.
    mover->SetDepth(130);
    // From 110 to 130 is exactly 20, the first distance at which the layer no longer travels with
    // its instance.
    Run_ApplyPendingChanges();
    EXPECT_NE(mover->layerId, ownId);
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, ownId), nullptr);
    EXPECT_EQ(mover->depth, 130);

    // Moving onto the depth of another automatic layer merges into it.
    CInstance* other = room->AddInstanceAtDepth(0, 0, 140, 0);
    const int32_t target = other->layerId;
    const int32_t from = mover->layerId;
    mover->SetDepth(140);
    // The step from 130 to 140 is only 10, yet the layer does not simply move: depth 140 already
    // has an automatic layer, and that one takes the instance.
    Run_ApplyPendingChanges();
    EXPECT_EQ(mover->layerId, target);
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, from), nullptr);
    const CLayer* merged = CLayerManager::GetLayerFromID(room, target);
    EXPECT_EQ(merged->elementCount, 2);
    // The instance that arrives is put at the head, in front of the one that was already there.
    EXPECT_EQ(LayerElement_BoundInstance(merged->elementHead), mover);
    // What remains is the user layer at 110, which was never emptied by these moves, and the
    // merged layer at 140.
    EXPECT_EQ(Depths(room), (std::vector<int32_t>{110, 140}));
}

TEST_F(LayerLoadTest, DestroyingALayerDestroysItsInstancesAndReleasesEveryElement) {
    RoomLayerInfo instances = LayerLoadLayer(1, ROOM_LAYER_INSTANCES, 0, "Both");
    instances.instances = {100001, 100002, 100003};
    ASSERT_TRUE(Load(LayeredGame({instances}, {Placed(0, 100001), Placed(0, 100002), Placed(0, 100003)})));
    Run_RoomStart(0, true);
    CRoom* room = Run_GetCurrentRoom();
    CLayer* layer = CLayerManager::GetLayerFromID(room, 1);
    // An element that is not an instance joins the three on the layer, so the destruction has to
    // deal with both sorts.
    CLayerElement* sprite = Layer_TakeElement(LAYER_ELEMENT_SPRITE);
    CLayerManager::AddNewElement(room, layer, sprite, true);
    // The id is saved because the element's record goes back to its pool with the layer and may
    // not be read afterwards.
    const int32_t spriteId = sprite->id;
    // A Destroy event that destroys the layer again does nothing.
    world::Hooks()[1] = [room](CInstance*, CInstance*) { CLayerManager::DestroyLayer(room, 1); };
    CLayerManager::DestroyLayer(room, 1);
    // One Destroy event for each instance, in the order of the layer's list. Each event tries to
    // destroy the layer again, and a nested pass that did anything would show up here as repeated
    // or reordered entries.
    EXPECT_EQ(Log(), (std::vector<std::string>{"1:100001", "1:100002", "1:100003"}));
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, 1), nullptr);
    EXPECT_EQ(CLayerManager::GetElementFromID(room, spriteId), nullptr);
    // The instances can still be found by id below, but the room no longer maps them to elements
    // and their layer flag is cleared.
    EXPECT_EQ(room->layers.instanceMap.Count(), 0);
    for (int32_t id : {100001, 100002, 100003})
        EXPECT_FALSE(InstanceMap_Find(id)->flags & INSTANCE_ON_LAYER);
}

TEST_F(LayerLoadTest, ZeroOffsetsInLayerAndAssetListsAreSkipped) {
    RoomLayerInfo assets = LayerLoadLayer(1, ROOM_LAYER_ASSETS, 0);
    assets.sprites = {Asset("a", 0), Asset("b", 1)};
    Written written = Write(LayeredGame({assets, LayerLoadLayer(2, ROOM_LAYER_ASSETS, 5)}));
    ASSERT_EQ(written.Word(written.layerList), 2u);
    // The count stands at 0 and the first offset at 4, so this clears the offset of the second
    // layer while the count stays 2.
    written.Put(written.layerList + 8, 0);
    // The part of the record that depends on the layer type begins at byte 48. For an asset layer
    // its first word leads to the legacy tiles and its second to the sprites.
    const uint32_t sprites = written.Word(written.firstLayer + 48 + 4);
    // In the sprite list, too, the second offset stands 8 bytes in; sprite b is the one that drops
    // out.
    written.Put(sprites + 8, 0);
    ASSERT_TRUE(LoadWritten(written));
    const CRoom* source = Room_Data(0);
    // The room counts the layers it really holds, 1, and not the 2 that the list claims.
    ASSERT_EQ(source->layers.count, 1);
    EXPECT_EQ(source->layers.head->elementCount, 1);
    EXPECT_EQ(source->layers.head->elementHead->name, "a");
}

TEST_F(LayerLoadTest, OffsetsAndCountsPastTheChunkAreLoadFaults) {
    RoomLayerInfo instances = LayerLoadLayer(1, ROOM_LAYER_INSTANCES, 0);
    instances.instances = {100001};
    // One sound file serves as the source for every case; each spoils a single word in a copy of
    // it.
    const Written good = Write(LayeredGame({instances}));
    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
        const char* fault;
    };
    const uint32_t end = static_cast<uint32_t>(good.bytes.size());
    // The words hit are two offsets that lead past the end of the file, an instance count of
    // 0xFFFF that the chunk cannot hold, and a name offset at twice the file's size. Each has its
    // own message, so the fault also tells which check caught it.
    for (const Case& c : {Case{"layer record offset", good.layerList + 4, end + 64, "a layer record"},
                          Case{"layer list offset", good.room + 88, end + 8, "a layer list"},
                          Case{"instance count", good.firstLayer + 48, 0xFFFF, "count of 65535"},
                          Case{"layer name", good.firstLayer, end * 2, "a string field"}}) {
        SCOPED_TRACE(c.what);
        Reset();
        Runner_RegisterChunkReaders();
        Written bad = good;
        bad.Put(c.at, c.value);
        EXPECT_FALSE(LoadWritten(bad));
        EXPECT_NE(Fault().find(c.fault), std::string::npos) << Fault();
        // A failed room chunk leaves no rooms behind, not even those parts that were read before
        // the fault.
        EXPECT_EQ(Room_Number(), 0);
    }
}

// Bad layer data: the load fails with a fault naming it, and nothing crashes.
TEST_F(LayerLoadTest, BadLayerRecordsAreLoadFaults) {
    struct Case {
        const char* what;
        // Changes the layer in the game data before it is written, so the bad sizes pass through
        // the writer into an otherwise regular file.
        std::function<void(GameInfo&)> spoil;
        const char* fault;
    };
    const std::vector<Case> cases = {
        {"tile map past the chunk",
         [](GameInfo& g) {
             RoomLayerInfo& layer = g.rooms[0].layers[0];
             layer.type = ROOM_LAYER_TILES;
             // A tile set has to be present, as a tile layer without one gets no tile map.
             layer.tileSet = 0;
             // The sizes claim 1000 * 1000 = 1000000 cells, but no cells are added to the layer,
             // so the claim goes far beyond the chunk.
             layer.tilesWide = 1000;
             layer.tilesHigh = 1000;
         },
         "tile map of 1000 x 1000 cells"},
        {"negative tile map",
         [](GameInfo& g) {
             RoomLayerInfo& layer = g.rooms[0].layers[0];
             layer.type = ROOM_LAYER_TILES;
             layer.tileSet = 0;
             // A negative width makes the cell count -4. It has to be refused as such and not
             // taken as a huge unsigned number or as an empty map.
             layer.tilesWide = -1;
             layer.tilesHigh = 4;
         },
         "tile map of -1 x 4 cells"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        Runner_RegisterChunkReaders();
        GameInfo game = LayeredGame({LayerLoadLayer(1, ROOM_LAYER_ASSETS, 0)});
        c.spoil(game);
        EXPECT_FALSE(Load(game));
        // The message must contain the two sizes as they were read, sign included, so that the bad
        // record can be recognised.
        EXPECT_NE(Fault().find(c.fault), std::string::npos) << Fault();
        EXPECT_EQ(Room_Number(), 0);
    }
}

} // namespace
