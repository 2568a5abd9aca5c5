// Sprites whose frames are timed by their own sequence, shown by an instance and by a sprite layer
// element: the frame comes from the sequence's frames track at a play-head that the frame's animation
// step moves, and the sequence's message keys crossed become "sprite event" broadcasts.
#include "sequence/playback/sprite_sequence.h"

#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "room/layers/layer_element_hooks.h"
#include "room/layers/layer_pool.h"
#include "runner/run/image_advance.h"
#include "runtime/state/event_data.h"
#include "sequence/playback/sequence_events.h"
#include "sequence/event_data_text.h"
#include "sequence/playback_world.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace seqplay;
using world::Event;

namespace {

constexpr int kSpriteSequenceBroadcastCode = 1;
constexpr int kAnimationEndCode = 2;

// "<event_type>/<element_id>/<message>@<receiver>" for each sprite event a listener received.
std::vector<std::string>& Heard() {
    static std::vector<std::string> heard;
    return heard;
}

class SpriteSequenceTest : public PlaybackWorld {
  protected:
    void SetUp() override {
        PlaybackWorld::SetUp();
        Heard().clear();
        world::Hooks()[kSpriteSequenceBroadcastCode] = [](CInstance* self, CInstance*) {
            Heard().push_back(DataText("event_type") + "/" + DataText("element_id") + "/" + DataText("message") +
                              "@" + std::to_string(self->id));
        };
        // Object 0 shows the sprite; it hears broadcasts and logs its Animation End.
        ASSERT_TRUE(Load({}, {world::Object("shown", -1, {Event(7, 76, kSpriteSequenceBroadcastCode), Event(7, 7, kAnimationEndCode)})}));
        m_sprite = MakeSprite();
    }
    void TearDown() override {
        if (CSprite* sprite = Sprite_Get(m_sprite)) sprite->sequence = nullptr;
        PlaybackWorld::TearDown();
    }

    // A four-image sprite (speed 1 per game frame) whose own sequence (length 8, looping, 1 frame per game
    // frame) shows image i from frame 2i, interpolating towards the next key, and sends "half" at 4.
    int32_t MakeSprite() {
        const int32_t index = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Get(index);
        sprite->frameCount = 4;
        sprite->playbackSpeed = 1;
        sprite->playbackSpeedType = 1;
        auto* own = Keep(new CSequence());
        own->length = 8;
        own->loopMode = 1;
        own->playbackSpeed = 1;
        own->playbackSpeedType = 1;
        KeyChannelMap* messages = KeyChannelMap_New();
        auto* message = static_cast<CMessageEventKey*>(Key_New(KEY_MESSAGE_EVENT));
        const char* text = "half";
        message->SetEvents(1, &text);
        EXPECT_TRUE(messages->Insert(0, message));
        EXPECT_TRUE(own->messageEventStore->AddKeyframe(4, 0, false, messages));
        CSequenceBaseTrack* frames = Track_New(TRACK_SPRITE_FRAMES);
        for (int32_t image = 0; image < 4; ++image) {
            KeyChannelMap* map = KeyChannelMap_New();
            auto* key = static_cast<CSpriteFramesTrackKey*>(Key_New(TRACK_SPRITE_FRAMES));
            key->imageIndex = image;
            EXPECT_TRUE(map->Insert(0, key));
            EXPECT_TRUE(frames->store->AddKeyframe(static_cast<float>(2 * image), 2, false, map));
        }
        own->tracks.Add(own, frames);
        sprite->sequence = own;
        return index;
    }

    // As the frame does after the Step event.
    static void BroadcastAndClear() {
        Sequence_BroadcastSpriteEvents();
        Sequence_ClearSpriteEvents();
    }

    int32_t m_sprite = -1;
};

TEST_F(SpriteSequenceTest, AnInstanceMovesItsHeadThroughTheSpritesSequenceAndBroadcastsItsMessages) {
    CInstance* instance = m_room->CreateInstance(0, 0, 0);
    instance->SetSpriteIndex(m_sprite);
    instance->image_speed = 1;
    instance->sequenceSpeedScale = 0.5f; // half a sequence frame per game frame
    std::vector<float> heads, images;
    std::vector<size_t> heardAt;
    for (int frame = 1; frame <= 18; ++frame) {
        Run_AdvanceImageIndex(instance);
        heads.push_back(instance->sequencePosition);
        images.push_back(instance->image_index);
        BroadcastAndClear();
        heardAt.push_back(Heard().size());
    }
    // Frame 8 reaches 4 (the message); frame 16 reaches 8 and wraps to 0 (Animation End).
    EXPECT_FLOAT_EQ(heads[0], 0.5f);
    EXPECT_FLOAT_EQ(images[0], 0.25f); // interpolated between images 0 and 1
    EXPECT_FLOAT_EQ(heads[6], 3.5f);
    EXPECT_FLOAT_EQ(images[6], 1.75f);
    EXPECT_FLOAT_EQ(heads[15], 0);
    EXPECT_FLOAT_EQ(images[15], 0);
    const std::string id = std::to_string(instance->id);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"sprite event/" + id + "/half@" + id}));
    EXPECT_EQ(heardAt[6], 0u);
    EXPECT_EQ(heardAt[8], 1u);
    EXPECT_EQ(world::Log(), (std::vector<std::string>{"1:" + id, world::Entry(kAnimationEndCode, instance->id)}));
    EXPECT_EQ(Sequence_PendingSpriteEventCount(), 0);
}

TEST_F(SpriteSequenceTest, AnImageIndexSetByTheGameMovesTheHeadQuietly) {
    CInstance* instance = m_room->CreateInstance(0, 0, 0);
    instance->SetSpriteIndex(m_sprite);
    instance->image_speed = 1;
    instance->image_index = 2.5f; // half-way through the third key: frame 5
    Run_AdvanceImageIndex(instance);
    EXPECT_FLOAT_EQ(instance->sequencePositionPrevious, 5);
    EXPECT_FLOAT_EQ(instance->sequencePosition, 6);
    EXPECT_FLOAT_EQ(instance->image_index, 3);
    // The jump over the message at 4 sent nothing.
    EXPECT_EQ(Sequence_PendingSpriteEventCount(), 0);
    // An infinite image_index has no place among the keys: the head goes to the first key.
    instance->image_index = HUGE_VALF;
    Run_AdvanceImageIndex(instance);
    EXPECT_FLOAT_EQ(instance->sequencePositionPrevious, 0);
}

TEST_F(SpriteSequenceTest, ASpriteElementTakesItsImageFromTheTrackAndBroadcastsItsMessages) {
    m_room->CreateInstance(0, 0, 0); // the listener
    auto* element = static_cast<CSpriteLayerElement*>(Layer_TakeElement(LAYER_ELEMENT_SPRITE));
    element->spriteIndex = m_sprite;
    element->imageSpeed = 2.5f;
    CLayerManager::AddNewElement(m_room.get(), PlayLayer(), element, true);
    CLayerManager::UpdateLayers(m_room.get());
    EXPECT_FLOAT_EQ(element->framePosition, 2.5f);
    EXPECT_FLOAT_EQ(element->imageIndex, 1.25f);
    CLayerManager::UpdateLayers(m_room.get());
    BroadcastAndClear();
    EXPECT_FLOAT_EQ(element->framePosition, 5);
    EXPECT_FLOAT_EQ(element->imageIndex, 2.5f);
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].rfind("sprite event/" + std::to_string(element->id) + "/half@", 0), 0u) << Heard()[0];
    // Backwards: over the message again, then past 0 the loop brings the position round to 7.
    element->playDirection = -1;
    element->imageSpeed = 3;
    CLayerManager::UpdateLayers(m_room.get());
    CLayerManager::UpdateLayers(m_room.get());
    BroadcastAndClear();
    EXPECT_FLOAT_EQ(element->framePosition, 7);
    EXPECT_FLOAT_EQ(element->imageIndex, 3.5f);
    EXPECT_EQ(Heard().size(), 2u);
}

} // namespace
