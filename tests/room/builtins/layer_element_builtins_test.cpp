// The background, sprite, sequence and tile element built-ins over the layer test game.
#include "layer_builtin_world.h"
#include "sequence/layers/sequence_layer_hooks.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/playback/sequence_instance.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence.h"
#include "sequence/tracks/sequence_track.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "runtime/conversions/value_convert.h"
#include "support/converting_struct.h"

namespace {

// Runs the element built-ins by name, mostly as a setter followed by its getter, and reads the
// element or the playback instance directly where the getters do not show enough. Elements go on
// "Ground" of the running room unless a test picks another layer or target room. The sequence
// hooks are installed once the world is loaded, and the sequences are freed before the world is
// torn down. Sprite and SequenceSprite make the smallest sprites that the index rules need.
class LayerElementBuiltinsTest : public LayerBuiltinWorld {
  protected:
    void SetUp() override {
        LayerBuiltinWorld::SetUp();
        Sequence_InstallLayerHooks();
    }
    void TearDown() override {
        // The tests leave the sequences they create to the manager, so they are released here for
        // all tests at once.
        CSequenceManager::FreeAll();
        LayerBuiltinWorld::TearDown();
    }

    // Sets nothing but the frame count, which is the value that index wrapping depends on.
    static int32_t Sprite(int32_t frames) {
        const int32_t index = Sprite_AddEmpty();
        Sprite_Get(index)->frameCount = frames;
        return index;
    }
    // A sprite whose frames its own sequence drives: keys of length 2 at 0, 2, 4 and 6.
    static int32_t SequenceSprite() {
        const int32_t index = Sprite(4);
        CSequence* sequence = CSequenceManager::NewSequence();
        sequence->length = 8;
        CSequenceBaseTrack* track = Track_New(TRACK_SPRITE_FRAMES);
        // Key k starts at 2k and lasts 2, so the four keys fill the sequence's length of 8 without
        // gaps, and frame 1 covers positions 2 to 4.
        for (int32_t key = 0; key < 4; ++key)
            EXPECT_TRUE(track->store->AddKeyframe(static_cast<float>(key * 2), 2, false, KeyChannelMap_New()));
        sequence->tracks.Add(sequence, track);
        Sprite_Get(index)->sequence = sequence;
        return index;
    }
};

TEST_F(LayerElementBuiltinsTest, BackgroundsBlendOpaqueWhiteAndWrapTheirIndexToTheFrames) {
    const double id = Number("layer_background_create", {"Ground", static_cast<double>(Sprite(4))});
    ASSERT_GE(id, 0);
    EXPECT_EQ(Number("layer_background_get_blend", {id}), 4294967295.0);
    // Colours keep the low 32 bits of the number: what the getter answers goes back in unchanged.
    const struct {
        // -1 has all 32 low bits set and reads back as 4294967295, while 4294967296 + 255 loses
        // its upper part and leaves 255.
        double given, stored;
    } colours[] = {{4294967295.0, 4294967295.0}, {-1, 4294967295.0}, {4294967296.0 + 255, 255}, {255.0, 255}};
    for (const auto& c : colours) {
        Call("layer_background_blend", {id, c.given});
        EXPECT_EQ(Number("layer_background_get_blend", {id}), c.stored) << c.given;
    }
    const struct {
        // With 4 frames, 7.5 wraps to 7.5 - 4 = 3.5 with its fraction kept, and -1 wraps from the
        // end to 3.
        double given, stored;
    } cases[] = {{7.5, 3.5}, {-1, 3}, {2, 2}};
    for (const auto& c : cases) {
        Call("layer_background_index", {id, c.given});
        EXPECT_EQ(Number("layer_background_get_index", {id}), c.stored) << c.given;
    }
    Call("layer_background_change", {id, 777.0}); // a sprite that does not exist
    // Without an existing sprite there is no frame count to wrap by, so 7.5 is stored as given.
    // The missing sprite's index is kept too.
    Call("layer_background_index", {id, 7.5});
    EXPECT_EQ(Number("layer_background_get_index", {id}), 7.5);
    EXPECT_EQ(Number("layer_background_get_sprite", {id}), 777);
    // A fraction below one hides a background, whereas layer_tile_visible takes the same 0.25 as
    // shown.
    Call("layer_background_visible", {id, 0.25});
    EXPECT_EQ(Number("layer_background_get_visible", {id}), 0);
    EXPECT_EQ(Number("layer_background_get_id", {"Ground"}), -1); // the element has no name
    EXPECT_EQ(Number("layer_background_exists", {"Ground", id}), 1);
    EXPECT_EQ(Error("layer_background_create", {"nowhere", 0.0}),
              "layer_background_create() - could not find specified layer in current room");
}

TEST_F(LayerElementBuiltinsTest, TheDestroyBuiltinsRemoveElementsOfAnyKind) {
    const char* destroyers[] = {"layer_background_destroy", "layer_sprite_destroy", "layer_tile_destroy",
                                "layer_sequence_destroy"};
    // Each round makes a fresh pair, because the destroyer under test removes both whatever its
    // own name says.
    for (const char* destroy : destroyers) {
        const double sprite = Number("layer_sprite_create", {"Ground", 0.0, 0.0, 0.0});
        const double tile = Number("layer_tile_create", {"Ground", 0.0, 0.0, 0.0, 0.0, 0.0, 8.0, 8.0});
        // -1 is the answer even when the element was removed, so the proof lies in the existence
        // checks below. With a lone id, layer_tile_exists finds sprites as well as tiles.
        EXPECT_EQ(Number(destroy, {sprite}), -1);
        EXPECT_EQ(Number(destroy, {tile}), -1);
        EXPECT_EQ(Number("layer_tile_exists", {sprite}), 0) << destroy;
        EXPECT_EQ(Number("layer_tile_exists", {tile}), 0) << destroy;
    }
}

TEST_F(LayerElementBuiltinsTest, SpriteIndicesFollowTheSpritesOwnSequenceWhenItHasOne) {
    const double plain = Number("layer_sprite_create", {"Ground", 1.0, 2.0, static_cast<double>(Sprite(4))});
    // The setter does not wrap for a sprite without a sequence: 9 is read back as 9 although the
    // sprite has 4 frames. Its answer of 0 says nothing about success.
    EXPECT_EQ(Number("layer_sprite_index", {plain, 9.0}), 0);
    EXPECT_EQ(Number("layer_sprite_get_index", {plain}), 9);
    EXPECT_EQ(Number("layer_sprite_index", {4321.0, 9.0}), 0); // 0 whether or not the element exists
    EXPECT_EQ(Number("layer_sprite_get_blend", {plain}), 4294967295.0);
    EXPECT_EQ(Number("layer_sprite_get_y", {plain}), 2);

    const double driven = Number("layer_sprite_create", {"Ground", 0.0, 0.0, static_cast<double>(SequenceSprite())});
    // The cast is unchecked and holds because the id comes from layer_sprite_create; the lookup
    // has to use the room in which the element was placed.
    const auto* element =
        static_cast<const CSpriteLayerElement*>(CLayerManager::GetElementFromID(m_room, static_cast<int32_t>(driven)));
    // With a driving sequence the index does wrap: 9 modulo 4 is 1.
    Call("layer_sprite_index", {driven, 9.0});
    EXPECT_EQ(Number("layer_sprite_get_index", {driven}), 1);
    EXPECT_EQ(element->framePosition, 2); // the start of the second key
    // 9.5 wraps to 1.5, that is key 1, which starts at 2, plus half of its length 2, giving
    // position 3.
    Call("layer_sprite_index", {driven, 9.5});
    EXPECT_EQ(Number("layer_sprite_get_index", {driven}), 1.5);
    EXPECT_EQ(element->framePosition, 3); // half the second key's length past its start
}

TEST_F(LayerElementBuiltinsTest, SequencePlaybackIsHeldToTheSequenceAndRestartsByDirection) {
    CSequence* sequence = CSequenceManager::NewSequence();
    sequence->length = 60;
    const double id = Number("layer_sequence_create", {"Ground", 5.0, 6.0, static_cast<double>(sequence->index)});
    ASSERT_GE(id, 0);
    auto* element =
        static_cast<CSequenceLayerElement*>(CLayerManager::GetElementFromID(m_room, static_cast<int32_t>(id)));
    // The element stores an index, not a pointer, so the playback is fetched from the manager. The
    // lines below write through the pointer, hence the hard stop on null.
    CSequenceInstance* instance = CSequenceManager::GetInstance(element->instanceIndex);
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(Number("sequence_instance_exists", {static_cast<double>(sequence->index)}));

    const struct {
        // The head is held between 0 and the length of 60, so -5 becomes 0 and 75 becomes 60,
        // while 12.5 passes unchanged.
        double given, stored;
    } positions[] = {{-5, 0}, {75, 60}, {12.5, 12.5}};
    for (const auto& p : positions) {
        Call("layer_sequence_headpos", {id, p.given});
        EXPECT_EQ(Number("layer_sequence_get_headpos", {id}), p.stored) << p.given;
        // Setting the head moves the previous position along with it, so the two agree after a
        // jump.
        EXPECT_EQ(instance->prevHeadPosition, p.stored);
    }
    // The loop above left bits in the mask. Cleared here, it shows what the next two calls add:
    // nothing for the 12.5 already stored, one bit for 13.
    element->changeMask = 0;
    Call("layer_sequence_headpos", {id, 12.5}); // unchanged: no bit
    EXPECT_EQ(element->changeMask, 0u);
    Call("layer_sequence_headpos", {id, 13.0});
    EXPECT_EQ(element->changeMask, 0x4000000u);

    // The direction is reduced to its sign and zero counts as forward. A value as small as -0.001
    // turns it backward, which the restart position further down shows.
    Call("layer_sequence_headdir", {id, 0.0});
    EXPECT_EQ(Number("layer_sequence_get_headdir", {id}), 1);
    Call("layer_sequence_headdir", {id, -0.001});
    // Nothing advances the playback in this test, so its finished state is set by hand.
    instance->finished = 1;
    Call("layer_sequence_pause", {id});
    EXPECT_EQ(Number("layer_sequence_is_paused", {id}), 1);
    // Play clears both the pause and the finished state. A finished sequence running backward
    // restarts at its length less one, 60 - 1 = 59.
    Call("layer_sequence_play", {id});
    EXPECT_EQ(Number("layer_sequence_is_paused", {id}), 0);
    EXPECT_EQ(Number("layer_sequence_is_finished", {id}), 0);
    EXPECT_EQ(Number("layer_sequence_get_headpos", {id}), 59);
    // The same restart with a forward direction begins at 0.
    Call("layer_sequence_headdir", {id, 1.0});
    instance->finished = 1;
    Call("layer_sequence_play", {id});
    EXPECT_EQ(Number("layer_sequence_get_headpos", {id}), 0);
    EXPECT_EQ(Number("layer_sequence_get_length", {id}), 60);

    Call("layer_sequence_x", {id, 40.0});
    EXPECT_EQ(Number("layer_sequence_get_x", {id}), 40);
    // One bit is tested instead of the whole mask, because earlier calls have left other bits set.
    EXPECT_TRUE(element->changeMask & 0x4000);
    // The sprite's id names a real element of the wrong kind. The setter reports this on the
    // console and raises no script error, unlike creation with an unknown sequence below.
    const double sprite = Number("layer_sprite_create", {"Ground", 0.0, 0.0, 0.0});
    EXPECT_EQ(DebugConsoleOutput([&] { Call("layer_sequence_x", {sprite, 1.0}); }),
              "layer_sequence_x() - invalid sequence element specified");
    EXPECT_EQ(Error("layer_sequence_create", {"Ground", 0.0, 0.0, 999.0}),
              "layer_sequence_create() - couldn't find specified sequence\n");
}

TEST_F(LayerElementBuiltinsTest, SequencesPlacedInAnotherTargetRoomHaveNoPlayback) {
    CSequence* sequence = CSequenceManager::NewSequence();
    sequence->length = 10;
    // Layer names are now looked up in room 1, which is not running. The world's TearDown restores
    // the target.
    Call("layer_set_target_room", {1.0});
    const double id = Number("layer_sequence_create", {"Far", 0.0, 0.0, static_cast<double>(sequence->index)});
    ASSERT_GE(id, 0);
    Call("layer_sequence_headpos", {id, 5.0});
    // No playback instance exists to take the position, so the getter answers -1 even after a set,
    // and the direction reads as 1.
    EXPECT_EQ(Number("layer_sequence_get_headpos", {id}), -1);
    EXPECT_EQ(Number("layer_sequence_get_headdir", {id}), 1);
    // The position belongs to the element and not to its playback, so it can be set and read here.
    Call("layer_sequence_y", {id, 7.0});
    EXPECT_EQ(Number("layer_sequence_get_y", {id}), 7);
}

TEST_F(LayerElementBuiltinsTest, TilesExistByIdOrOnALayerAndShowForAnyValueButZero) {
    const double tile = Number("layer_tile_create", {"Ground", 3.0, 4.0, 0.0, 16.0, 32.0, 8.0, 9.0});
    const double sprite = Number("layer_sprite_create", {"Ground", 0.0, 0.0, 0.0});
    // An id alone matches an element of another kind too; naming the layer narrows the check to
    // tiles, so the same sprite then gives 0.
    EXPECT_EQ(Number("layer_tile_exists", {sprite}), 1);
    EXPECT_EQ(Number("layer_tile_exists", {"Ground", sprite}), 0);
    EXPECT_EQ(Number("layer_tile_exists", {"Ground", tile}), 1);
    EXPECT_EQ(Numbers("layer_tile_get_region", {tile}), (std::vector<double>{16, 32, 8, 9}));
    Call("layer_tile_visible", {tile, 0.0});
    EXPECT_EQ(Number("layer_tile_get_visible", {tile}), 0);
    Call("layer_tile_visible", {tile, 0.25});
    EXPECT_EQ(Number("layer_tile_get_visible", {tile}), 1);
    Call("layer_tile_region", {tile, 1.0, 2.0, 3.0, 4.0});
    EXPECT_EQ(Numbers("layer_tile_get_region", {tile}), (std::vector<double>{1, 2, 3, 4}));
    // Changing the region leaves the tile where it was created, at x 3.
    EXPECT_EQ(Number("layer_tile_get_x", {tile}), 3);
    // An unknown layer prints a message and answers -1 here, while layer_background_create raises
    // an error for it.
    std::string printed = DebugConsoleOutput([] {
        EXPECT_EQ(Number("layer_tile_create", {"nowhere", 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0}), -1);
    });
    EXPECT_EQ(printed, "layer_tile_create() - could not find specified layer in current room\n");
}

// A struct argument whose conversion destroys the layer (and with it the element) that the built-in was
// given: the built-in reads the argument before it takes the layer or element, or finds it again after,
// and leaves the record alone once it is back in its pool (where the address sanitizer reports any use).
TEST_F(LayerElementBuiltinsTest, AStructArgumentThatDestroysTheLayerLeavesItsRecordsAlone) {
    CSequence* sequence = CSequenceManager::NewSequence();
    sequence->length = 60;
    const double sequenceIndex = sequence->index;
    const struct {
        const char* builtin;
        bool onLayer; // given (layer, struct); else (element, struct)
        // The answer once the target is gone: -1 from the setters and from layer_sprite_get_id, 0
        // from the existence checks.
        double answer;
    } rows[] = {
        {"layer_sequence_x", false, -1},        {"layer_sequence_y", false, -1},
        {"layer_sequence_angle", false, -1},    {"layer_sequence_xscale", false, -1},
        {"layer_sequence_yscale", false, -1},   {"layer_sequence_headpos", false, -1},
        {"layer_sequence_headdir", false, -1},  {"layer_sequence_speedscale", false, -1},
        {"layer_sequence_exists", true, 0},     {"layer_background_exists", true, 0},
        {"layer_sprite_exists", true, 0},       {"layer_tile_exists", true, 0},
        {"layer_sprite_get_id", true, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.builtin);
        // The conversion destroys this layer, so each row needs a new one with a new element; the
        // sequence itself is shared by all rows.
        const double layer = Number("layer_create", {50.0, "doomed"});
        const double element = Number("layer_sequence_create", {layer, 0.0, 0.0, sequenceIndex});
        ASSERT_GE(element, 0);
        // The code runs when the built-in asks the struct for a number, which is in the middle of
        // the call. The layer's id is captured by value.
        RValue destroyer = testvalues::ConvertingStruct([layer] { Call("layer_destroy", {layer}); });
        testvalues::Held answer =
            CallBuiltin(row.builtin, {testvalues::Real(row.onLayer ? layer : element), destroyer});
        EXPECT_EQ(RValue_ToReal(answer.get()), row.answer);
        // Shows that the conversion really ran; without it the answer above would not prove much.
        EXPECT_EQ(Number("layer_exists", {layer}), 0);
        // The next element from the pool starts from its defaults.
        const double next = Number("layer_sequence_create", {"Ground", 0.0, 0.0, sequenceIndex});
        // A late write to the destroyed element could show up here as a changed angle, scale or
        // speed in the record taken next.
        EXPECT_EQ(Number("layer_sequence_get_angle", {next}), 0);
        EXPECT_EQ(Number("layer_sequence_get_xscale", {next}), 1);
        EXPECT_EQ(Number("layer_sequence_get_speedscale", {next}), 1);
        // Removes the extra element, so "Ground" does not gather one for each row.
        Call("layer_sequence_destroy", {next});
    }
    // The conversion code is kept outside the test, so it is cleared before the test ends.
    testvalues::ConvertingStructCode() = nullptr;
}

} // namespace
