/*
 * Exercises CRoom objects built directly instead of read from a game file: their default settings,
 * their reuse after Clear when memory is refused, and the upkeep of their id lists and background
 * positions.
 */
#include "room_world.h"
#include "support/heap_countdown.h"

namespace {

using RoomRecordTest = RoomWorld;

TEST_F(RoomRecordTest, ANewRoomHasTheDefaultSettings) {
    CRoom room;
    EXPECT_EQ(room.width, 640);
    EXPECT_EQ(room.height, 480);
    EXPECT_EQ(room.speed, 30);
    EXPECT_EQ(room.backgroundColour, 0xC0C0C0u);
    EXPECT_TRUE(room.showBackgroundColour);
    EXPECT_FALSE(room.viewsEnabled);
    EXPECT_EQ(room.lastTileIndex, -1);
    for (const RoomView& view : room.views) {
        EXPECT_EQ(view.wview, 640);
        EXPECT_EQ(view.hport, 480);
        EXPECT_EQ(view.hborder, 32);
        EXPECT_EQ(view.vspeed, -1);
        EXPECT_EQ(view.cameraId, -1);
    }
    for (const RoomBackground& slot : room.backgrounds) {
        EXPECT_EQ(slot.index, -1);
        EXPECT_EQ(slot.blend, 0xFFFFFFu);
    }
}

// Clearing a room asks for no memory it cannot do without: whatever request is refused, the cleared
// room's maps take layers, elements and instances again.
TEST_F(RoomRecordTest, AClearedRoomTakesLayersAndElementsWhateverRequestIsRefused) {
    CRoom room;
    // The same room serves every round, so after the first one Clear has the layers and elements
    // of the previous round to remove.
    EXPECT_TRUE(heapcountdown::EachSingleRefusal([&] { room.Clear(); },
                                                 [&](bool) {
                                                     EXPECT_EQ(room.layers.count, 0);
                                                     ExpectTakesLayersAndElements(&room, 100500);
                                                 }));
}

TEST_F(RoomRecordTest, IdListsAndBackgroundScrolling) {
    CRoom room;
    for (int32_t id : {4, 7, 4, 9})
        room.AddSequenceElementId(id);
    // Only the first match goes, and the last id moves into its place: {4, 7, 4, 9} becomes {9, 7,
    // 4}. Neither the order nor the absence of duplicates can be relied on in this list.
    room.RemoveSequenceElementId(4);
    EXPECT_EQ(room.sequenceElementIds, (std::vector<int32_t>{9, 7, 4}));
    // AddUniqueId ignores an id already listed, so the second 3 adds nothing.
    for (int32_t id : {3, 5, 3})
        room.AddUniqueId(id);
    EXPECT_EQ(room.effectLayerIds, (std::vector<int32_t>{3, 5}));
    room.RemoveEffectLayerId(3);
    EXPECT_EQ(room.effectLayerIds, (std::vector<int32_t>{5}));
    room.ClearEffectLayerIds();
    EXPECT_TRUE(room.effectLayerIds.empty());

    room.backgrounds[2].hspeed = 1.5f;
    room.backgrounds[2].vspeed = -2;
    // Two steps of 1.5 must reach 3, so the position keeps its fraction between steps; cutting it
    // off each time would give 2.
    room.ScrollBackgrounds();
    room.ScrollBackgrounds();
    EXPECT_EQ(room.backgrounds[2].x, 3);
    EXPECT_EQ(room.backgrounds[2].y, -4);
}

} // namespace
