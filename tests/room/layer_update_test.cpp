// The layer animation step and the backgrounds and tile sets it reads.
#include "base/time/game_clock.h"
#include "room/background.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "room_world.h"
#include "sprite/skeleton/skeleton_source.h"
#include "sprite/sprite_table.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

using world::Object;

namespace {

// Runs the layer step on elements with known positions and speeds, and loads made-up games to see
// what their backgrounds, tile sets and stretched room backgrounds become. The step tests first
// call Enter, which loads and starts a one-room game and adds m_layer; they then put elements on
// that layer, call CLayerManager::UpdateLayers and compare the new positions. The loading tests
// skip Enter, build their own GameInfo and look at what Load left behind. The frame rate is shared
// state: it divides the per-second speeds, so expected values depend on the rate set last.
class LayerUpdateTest : public RoomWorld {
  protected:
    // The clock's frame rate is global and would outlast the test, so it goes back to 0 before the
    // base class tears the room world down.
    void TearDown() override {
        GameClock_SetFps(0);
        RoomWorld::TearDown();
    }

    // A game whose room (entered) has no layers of its own, with the given backgrounds.
    void Enter(std::vector<BackgroundInfo> backgrounds = {}) {
        GameInfo game;
        game.header.roomOrder = {0};
        game.header.lastInstanceId = 100100;
        game.objects = {Object("thing")};
        RoomInfo room;
        room.version = 2;
        game.rooms = {room};
        game.backgrounds = std::move(backgrounds);
        // ASSERT_TRUE returns from Enter alone, not from the calling test. After a failed load the
        // test goes on with m_room and m_layer still null.
        ASSERT_TRUE(Load(game));
        Run_RoomStart(0, true);
        m_room = Run_GetCurrentRoom();
        m_layer = CLayerManager::AddLayer(m_room, 0, "L");
        // At 60 frames per second, a speed of 30 per second moves an element by half a frame each
        // step.
        GameClock_SetFps(60);
    }

    // A sprite of frames frames at speed frames per game frame (perFrame) or per second.
    static int32_t Sprite(int32_t frames, float speed, bool perFrame) {
        const int32_t index = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Get(index);
        sprite->frameCount = frames;
        sprite->playbackSpeed = speed;
        sprite->playbackSpeedType = perFrame ? 1 : 0;
        return index;
    }

    // Fills in the element before it joins the layer. The cast is valid because the element type
    // requested matches the class. A negative imageSpeed plays backwards.
    CSpriteLayerElement* AddSprite(int32_t sprite, float index, float imageSpeed = 1) {
        auto* element = static_cast<CSpriteLayerElement*>(Layer_TakeElement(LAYER_ELEMENT_SPRITE));
        element->spriteIndex = sprite;
        element->imageIndex = index;
        element->imageSpeed = imageSpeed;
        CLayerManager::AddNewElement(m_room, m_layer, element, true);
        return element;
    }

    // Both pointers stay null until Enter sets them, so tests that load their own game must not
    // use them.
    CRoom* m_room = nullptr;
    CLayer* m_layer = nullptr;
};

// With four frames, 4.5 + 1 = 5.5 wraps to 1.5, and 0.5 - 1 = -0.5 wraps to 3.5. The timed sprite
// gains 30 / 60 = 0.5.
TEST_F(LayerUpdateTest, SpriteAndBackgroundElementsAdvanceAndWrapOnce) {
    Enter();
    const int32_t perFrame = Sprite(4, 1, true);
    const int32_t perSecond = Sprite(4, 30, false);
    CSpriteLayerElement* forward = AddSprite(perFrame, 4.5f);
    CSpriteLayerElement* backward = AddSprite(perFrame, 0.5f, -1);
    CSpriteLayerElement* timed = AddSprite(perSecond, 0);
    auto* background = static_cast<CBackgroundLayerElement*>(Layer_TakeElement(LAYER_ELEMENT_BACKGROUND));
    background->settings = std::make_unique<CBackgroundElementData>();
    background->settings->spriteIndex = perFrame;
    // A background's speed counts per second even though this sprite's own speed is per game
    // frame: 3.75 + 30 / 60 = 4.25, which wraps to 0.25.
    background->settings->imageSpeed = 30;
    background->settings->imageIndex = 3.75f;
    CLayerManager::AddNewElement(m_room, m_layer, background, true);
    m_layer->hspeed = 2;
    m_layer->vspeed = -1;

    CLayerManager::UpdateLayers(m_room);
    EXPECT_FLOAT_EQ(forward->imageIndex, 1.5f);
    EXPECT_FLOAT_EQ(backward->imageIndex, 3.5f);
    EXPECT_FLOAT_EQ(timed->imageIndex, 0.5f);
    EXPECT_FLOAT_EQ(background->settings->imageIndex, 0.25f); // 30 per second at 60 frames per second
    EXPECT_EQ(m_layer->xOffset, 2);
    EXPECT_EQ(m_layer->yOffset, -1);
}

TEST_F(LayerUpdateTest, ADeactivatedInstanceEndsTheLayersStep) {
    Enter();
    CSpriteLayerElement* sprite = AddSprite(Sprite(4, 1, true), 0);
    CInstance* sleeper = m_room->AddInstanceOnLayer(0, 0, m_layer, 0);
    CSpriteLayerElement* before = AddSprite(Sprite(4, 1, true), 0);
    sleeper->flags |= INSTANCE_DEACTIVATED;
    // Order: the instance, then the newer sprite, then the older one. Deactivated at the head, it
    // stops the walk before both.
    CLayerManager::UpdateLayers(m_room);
    EXPECT_EQ(sprite->imageIndex, 0);
    EXPECT_EQ(before->imageIndex, 0);
    // With the flag cleared the walk gets past the instance. The older sprite, last in order,
    // reaches exactly 1, which also shows that the blocked step added nothing to it.
    sleeper->flags &= ~INSTANCE_DEACTIVATED;
    CLayerManager::UpdateLayers(m_room);
    EXPECT_EQ(sprite->imageIndex, 1);
}

TEST_F(LayerUpdateTest, TileMapsAnimateByTheirTileSetsFrameLength) {
    BackgroundInfo animated;
    animated.name = "ts_water";
    animated.frameCount = 4;
    animated.tileCount = 2;
    animated.frameLength = 100000; // ten frames a second
    // The table holds frameCount times tileCount entries, here 4 x 2 = 8.
    animated.frames = {1, 2, 3, 4, 5, 6, 7, 8};
    BackgroundInfo still = animated;
    still.name = "ts_still";
    still.frameLength = 0;
    Enter({animated, still});
    auto map = [&](int32_t tileSet, float frame) {
        auto* element = static_cast<CTilemapLayerElement*>(Layer_TakeElement(LAYER_ELEMENT_TILEMAP));
        element->tileSetIndex = tileSet;
        element->frame = frame;
        CLayerManager::AddNewElement(m_room, m_layer, element, true);
        return element;
    };
    CTilemapLayerElement* water = map(0, 3.95f);
    CTilemapLayerElement* stillMap = map(1, 1);
    CLayerManager::UpdateLayers(m_room);
    // One step adds 10 / 60, about 0.167, so 3.95 becomes 4.117 and wraps to about 0.117. The
    // tolerance covers float rounding.
    EXPECT_NEAR(water->frame, std::fmod(3.95 + 10.0 / 60.0, 4.0), 1e-5);
    // A frame length of 0 would divide by zero: the map keeps its frame.
    EXPECT_EQ(stillMap->frame, 1);
}

TEST_F(LayerUpdateTest, BackgroundsAndTileSetsLoadFromTheChunk) {
    BackgroundInfo plain;
    plain.name = "bg_sky";
    plain.transparent = true;
    plain.preload = true;
    plain.version = 1;
    BackgroundInfo tileSet;
    tileSet.name = "ts_ground";
    tileSet.tileWidth = 8;
    tileSet.tileHeight = 12;
    tileSet.tileHSeparator = 1;
    tileSet.tileColumns = 5;
    tileSet.frameCount = 2;
    tileSet.tileCount = 3;
    tileSet.frameLength = 250000;
    tileSet.frames = {0, 1, 2, 3, 4, 5};
    BackgroundInfo absent;
    // An absent record still takes up its index: the count is 3 and the tile set after it stays at
    // index 2.
    absent.present = false;
    GameInfo game;
    game.header.roomOrder = {};
    game.pageEntries = {{0, 0, 32, 16, 0, 0, 32, 16, 40, 20, 0}};
    game.backgrounds = {plain, absent, tileSet};
    // One entry per background, as an index into pageEntries; -1 means the background has no page
    // entry.
    game.backgroundEntries = {-1, -1, 0};
    ASSERT_TRUE(Load(game));

    EXPECT_EQ(Background_Count(), 3);
    const CBackground* sky = Background_Data(0);
    ASSERT_NE(sky, nullptr);
    EXPECT_TRUE(sky->transparent);
    EXPECT_FALSE(sky->smooth);
    EXPECT_TRUE(sky->preload);
    EXPECT_EQ(sky->GetWidth(), 0); // no page entry: no size, and the texture id -1
    EXPECT_EQ(sky->textureId, -1);
    EXPECT_EQ(sky->pageEntry, nullptr);
    EXPECT_EQ(sky->tileCount, 0);
    EXPECT_FALSE(Background_Exists(1));
    EXPECT_STREQ(Background_GetName(1), "<undefined>");
    const CBackground* ground = Background_Data(2);
    EXPECT_EQ(ground->GetWidth(), 40); // the entry's bounding size
    EXPECT_EQ(ground->GetHeight(), 20);
    EXPECT_NE(ground->pageEntry, nullptr);
    EXPECT_EQ(ground->tileWidth, 8);
    EXPECT_EQ(ground->tileHeight, 12);
    EXPECT_EQ(ground->tileHSeparator, 1);
    EXPECT_EQ(ground->tileColumns, 5);
    EXPECT_EQ(ground->frameLength, 250000);
    EXPECT_EQ(ground->frames, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Background_FindByName("ts_ground"), 2);
    // Lookup by name is case-sensitive, and a name not found gives -1.
    EXPECT_EQ(Background_FindByName("TS_GROUND"), -1);
    EXPECT_EQ(Background_FindByName("missing"), -1);
}

TEST_F(LayerUpdateTest, OlderGamesReadNoTileSets) {
    BackgroundInfo tileSet;
    tileSet.name = "ts";
    tileSet.frames = {9};
    GameInfo game;
    // With major version 1 the tile set fields are not read, so tileWidth stays 0 and the frames
    // stay empty although the record was given one.
    game.header.majorVersion = 1;
    game.backgrounds = {tileSet};
    ASSERT_TRUE(Load(game));
    EXPECT_EQ(Background_Data(0)->tileWidth, 0);
    EXPECT_TRUE(Background_Data(0)->frames.empty());
}

// A frame table that runs past the chunk, or negative counts, fail the load.
TEST_F(LayerUpdateTest, FrameTablesOutsideTheChunkAreLoadFaults) {
    struct Case {
        int32_t tiles, frames;
    };
    // The first case claims 1,000,000 entries where two are supplied. In the last, 0x40000000 x 4
    // is 2^32, which wraps to 0 in 32 bits, so a size check done in that width would let it pass.
    for (Case c : {Case{1000, 1000}, Case{-1, 1}, Case{1, -1}, Case{0x40000000, 4}}) {
        SCOPED_TRACE(std::to_string(c.tiles) + " x " + std::to_string(c.frames));
        // Every case loads a game within the same test, so the state is reset and the chunk
        // readers registered again before each load.
        Reset();
        Runner_RegisterChunkReaders();
        BackgroundInfo tileSet;
        tileSet.name = "ts";
        tileSet.tileCount = c.tiles;
        tileSet.frameCount = c.frames;
        tileSet.frames = {1, 2};
        GameInfo game;
        game.backgrounds = {tileSet};
        EXPECT_FALSE(Load(game));
        EXPECT_NE(std::string(g_GameData.image->Fault()).find("frame table"), std::string::npos);
        EXPECT_EQ(Background_Count(), 0);
    }
}

TEST_F(LayerUpdateTest, StretchedRoomBackgroundsScaleToTheRoom) {
    BackgroundInfo sky;
    sky.name = "bg";
    GameInfo game;
    game.header.roomOrder = {0};
    game.pageEntries = {{0, 0, 32, 16, 0, 0, 32, 16, 64, 48, 0}};
    game.backgrounds = {sky};
    game.backgroundEntries = {0};
    RoomInfo room;
    room.width = 320;
    room.height = 96;
    RoomBackgroundInfo stretched;
    stretched.index = 0;
    stretched.stretch = true;
    RoomBackgroundInfo missing = stretched;
    // Only one background exists, so index 5 names none. There is no size to divide by and the
    // scale stays 1.
    missing.index = 5;
    room.backgrounds = {stretched, missing};
    game.rooms = {room};
    ASSERT_TRUE(Load(game)) << g_GameData.image->Fault();
    // The scale is the room size over the background's bounding size: 320 / 64 = 5 and 96 / 48 =
    // 2.
    EXPECT_EQ(Room_Data(0)->backgrounds[0].xscale, 5);
    EXPECT_EQ(Room_Data(0)->backgrounds[0].yscale, 2);
    EXPECT_EQ(Room_Data(0)->backgrounds[1].xscale, 1);
}

TEST_F(LayerUpdateTest, ASkeletonSpriteElementPlaysItsFirstAnimationFrameByFrame) {
    Enter();
    // The kit skeleton's first animation lasts one second: 30 frames at the sprite's 30 per second.
    const int32_t skeleton = Sprite(1, 30, false);
    CSprite* sprite = Sprite_Get(skeleton);
    sprite->kind = SPRITE_SKELETON;
    sprite->skeleton = KitSkeletonSprite(nullptr);
    ASSERT_NE(sprite->skeleton, nullptr);
    // The count comes from the animation's length times the playback speed, 1 x 30, and not from
    // the stored frameCount of 1, which is the answer only without skeleton data.
    EXPECT_EQ(Sprite_GetFrameCount(skeleton), 30);
    const int32_t bare = Sprite(1, 30, false);
    Sprite_Get(bare)->kind = SPRITE_SKELETON;
    EXPECT_EQ(Sprite_GetFrameCount(bare), 1) << "without skeleton data";
    // Any speed a script set gives a count from 0 to the int32 range.
    for (auto [speed, count] : std::vector<std::pair<float, int32_t>>{
             {-30, 0}, {std::nanf(""), 0}, {1e30f, INT32_MAX}, {INFINITY, INT32_MAX}}) {
        sprite->playbackSpeed = speed;
        EXPECT_EQ(Sprite_GetFrameCount(skeleton), count) << speed;
    }
    // Puts back the speed that the steps below rely on, after the extreme values above.
    sprite->playbackSpeed = 30;

    GameClock_SetFps(10); // three animation frames per game frame
    CSpriteLayerElement* element = AddSprite(skeleton, 0);
    std::vector<float> images;
    for (int step = 0; step < 11; ++step) {
        CLayerManager::UpdateLayers(m_room);
        images.push_back(element->imageIndex);
    }
    // The position stays within the animation, so that its steps are never lost to the float's precision.
    EXPECT_FLOAT_EQ(element->framePosition, 3);
    // The tenth step reaches 30, the animation's end, and wraps to 0; the eleventh gives 3, where
    // an unwrapped position would be 33.
    EXPECT_EQ(images, (std::vector<float>{3, 6, 9, 12, 15, 18, 21, 24, 27, 0, 3}));
    // Backwards at half speed.
    element->playDirection = -1;
    // Each step now moves by 3 x 0.5 x -1 = -1.5, so the position goes from 3 to 1.5, and the
    // image index drops the fraction to give 1.
    element->imageSpeed = 0.5f;
    CLayerManager::UpdateLayers(m_room);
    EXPECT_FLOAT_EQ(element->framePosition, 1.5f);
    EXPECT_FLOAT_EQ(element->imageIndex, 1);
    // These two steps go from 1.5 to 0 and then to -1.5, which wraps to 28.5 and shows image 28.
    CLayerManager::UpdateLayers(m_room);
    CLayerManager::UpdateLayers(m_room);
    EXPECT_FLOAT_EQ(element->framePosition, 30 - 1.5f);
    EXPECT_FLOAT_EQ(element->imageIndex, 28);
}

} // namespace
