// Sequence tracks drawn on the offscreen device through the layer drawing's sequence element hook: the
// frame a graphic key shows, invisible tracks and their evaluation nodes, nested sequences, and particle
// keys replacing their systems through the particle stand-in.
#include "gfx/draw/draw_state.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/draw/view_area.h"
#include "gfx/gfx_device.h"
#include "playback_world.h"
#include "room/layers/layer_draw.h"
#include "sequence/sequence_parameters.h"
#include "sequence/sequence_track_draw.h"
#include "sprite/sprite_world.h"

namespace {

using namespace seqplay;

// The device of the graphics tests, set up and torn down by the world around it.
class Device : public GfxDeviceTest {
  public:
    // The drawing tests already derive from PlaybackWorld, so the device's fixture is held as a
    // member instead. These functions open its protected steps to the class that holds it.
    void Up() { SetUp(); }
    void Down() { TearDown(); }
    // The framework's test class leaves TestBody pure virtual; without this empty body a Device
    // could not be a plain member.
    void TestBody() override {}
    Picture Read() { return ReadFrame(); }
};

// Frames of 4 x 4 pixels: red, green, blue, white.
constexpr uint32_t kColours[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};

Rgba ColourOf(uint32_t colour) {
    // Red sits in the lowest byte and alpha in the highest, so 0xFF0000FF becomes {255, 0, 0,
    // 255}.
    return {int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF), int(colour >> 24)};
}

SequenceTrackInfo Graphic(const char* name, std::vector<SequenceKeyframeInfo> keyframes,
                          std::vector<SequenceTrackInfo> subTracks = {}) {
    return Track("KVGraphicTrack", name, std::move(keyframes), std::move(subTracks));
}

SequenceKeyframeInfo SpriteKey(float frame, float length, int32_t sprite) {
    return Frame(frame, length, {Words(0, {static_cast<uint32_t>(sprite)})});
}

// Shared by the whole file, since the particle callbacks capture nothing. SetUp empties it for
// each test.
std::vector<std::string> s_particleCalls;

class SequenceTrackDrawTest : public PlaybackWorld {
  protected:
    void SetUp() override {
        // The world comes up first and the device inside it; TearDown takes them down in the
        // reverse order.
        PlaybackWorld::SetUp();
        device_.Up();
        SpriteWorld_Reset();
        Sequence_InstallTrackDrawing();
        GR_Draw_SetAlpha(1.0f);
        GR_View_SetCullRectExact(CullRect{0, 0, 64, 48}); // as the view drawing sets it
        // Image i is filled with kColours[i], so the colour of one pixel tells which frame was
        // drawn.
        sprite_ = SpriteWorldTest::RuntimeSprite(4, 4, {kColours[0], kColours[1], kColours[2], kColours[3]});
        s_particleCalls.clear();
        SequenceParticles& particles = Sequence_Particles();
        particles.createForTrack = [](int32_t asset) {
            s_particleCalls.push_back("create " + std::to_string(asset));
            // The system id is derived from the asset, which makes the log predictable: asset 3
            // becomes system 53.
            return 50 + asset;
        };
        particles.destroy = [](int32_t system) { s_particleCalls.push_back("destroy " + std::to_string(system)); };
        particles.draw = [](int32_t system, uint32_t, float) {
            s_particleCalls.push_back("draw " + std::to_string(system));
        };
    }
    void TearDown() override {
        // Batched drawing is sent out while the sprites and the device it needs are still there.
        GR_Batch_Flush();
        GR_View_SetCullRectExact({0, 0, 0, 0});
        SpriteWorld_Reset();
        device_.Down();
        PlaybackWorld::TearDown();
    }

    // Plays the element up to the head and draws it; answers the window.
    Picture DrawAt(CSequenceLayerElement* element, float head) {
        Update();
        CSequenceInstance* instance = InstanceOf(element);
        // The update has moved the head by its own step, so the wanted position is written over
        // it. The previous head gets the same value, so the instance shows no movement between the
        // two.
        instance->headPosition = instance->prevHeadPosition = head;
        element->changeMask = 1;
        // An opaque black window is the background, which is why a test reads {0, 0, 0, 255} where
        // nothing was drawn.
        GR_D3D_Clear(0xFF000000, 1.0f, 3);
        Layer_DrawSequenceElement(CullRect{0, 0, 64, 48}, PlayLayer(), element);
        return device_.Read();
    }

    Device device_;
    int32_t sprite_ = -1;
};

TEST_F(SequenceTrackDrawTest, GraphicKeysWrapTheirFrames) {
    ASSERT_TRUE(Load({Sequence(1, 60, {Graphic("g", {SpriteKey(0, 60, sprite_)})})}));
    CSprite* sprite = Sprite_Get(sprite_);
    sprite->playbackSpeedType = 1; // frames per game frame: one frame per sequence frame
    CSequenceLayerElement* element = Play(0);
    struct Case {
        float speed, head;
        int frame;
    };
    // The frame is head x speed, wrapped into 0 to 3. Head 4 forwards gives 4, which wraps to 0.
    // Backwards, head 1 gives -1 and shows frame 3, head 4 gives -4 and shows 0, and head 5 gives
    // -5 and shows 3. A bare % in C++ would answer -1 for both -1 and -5, so negative values are
    // the ones to watch.
    for (const Case& c : {Case{1, 2, 2}, Case{1, 4, 0}, Case{-1, 1, 3}, Case{-1, 4, 0}, Case{-1, 5, 3}}) {
        sprite->playbackSpeed = c.speed;
        const Picture picture = DrawAt(element, c.head);
        EXPECT_EQ(picture.At(1, 1), ColourOf(kColours[c.frame])) << "speed " << c.speed << " head " << c.head;
    }
}

TEST_F(SequenceTrackDrawTest, AnInvisibleTrackKeepsItsNodeFromItsSibling) {
    SequenceTrackInfo hidden = Graphic("hidden", {SpriteKey(0, 10, sprite_)});
    hidden.tags = {{TAG_INVISIBLE, 0}};
    SequenceTrackInfo moved =
        Graphic("moved", {SpriteKey(0, 10, sprite_)}, {RealTrack("position", PARAM_POSITION, {{0, {20, 8}}})});
    ASSERT_TRUE(Load({Sequence(1, 10, {hidden, moved})}));
    CSequenceLayerElement* element = Play(0);
    const Picture picture = DrawAt(element, 0);
    // The position track moves the 4 x 4 sprite to x 20 to 23 and y 8 to 11, so this pixel lies
    // inside it. Both tracks show the same red frame, so only the place tells them apart: the
    // hidden one would have appeared at the origin, where the next line looks.
    EXPECT_EQ(picture.At(21, 9), ColourOf(kColours[0])) << "the sibling at its own position";
    EXPECT_EQ(picture.At(1, 1), (Rgba{0, 0, 0, 255})) << "the invisible track draws nothing";
}

TEST_F(SequenceTrackDrawTest, NestedSequencesPlayAtTheirLocalHead) {
    // The nested sequence shows frame 0 (red) before its frame 18 and frame 1 (green) from it.
    SequenceInfo nested = Sequence(0, 40, {Graphic("inner", {SpriteKey(0, 18, sprite_)})});
    nested.playbackSpeed = 60; // twice the parent's: local head = relative head x 2
    // The key's word 1 is the index of the nested sequence, which stands second in the list given
    // to Load. The key covers the parent's frames 10 to 20.
    SequenceInfo parent = Sequence(1, 40, {Track("KVSequenceTrack", "child", {Frame(10, 10, {Words(0, {1})})})});
    nested.tracks[0].keyframes.push_back(SpriteKey(18, 10, sprite_));
    ASSERT_TRUE(Load({parent, nested}));
    CSprite* sprite = Sprite_Get(sprite_);
    sprite->playbackSpeedType = 1;
    sprite->playbackSpeed = 1;
    CSequenceLayerElement* element = Play(0);
    EXPECT_EQ(DrawAt(element, 5).At(1, 1), (Rgba{0, 0, 0, 255})) << "before the key";
    EXPECT_EQ(DrawAt(element, 19.7f).At(1, 1), ColourOf(kColours[0])) << "local head 18: the second key's frame 0";
    EXPECT_EQ(DrawAt(element, 14).At(1, 1), ColourOf(kColours[0])) << "local head 8: the first key's frame 8 % 4";
    // (14.6 - 10) x 2 = 9.2, and its whole part gives 9 % 4 = 1. The fraction of the parent's head
    // is doubled too: cut off beforehand, it would give 8 and frame 0.
    EXPECT_EQ(DrawAt(element, 14.6f).At(1, 1), ColourOf(kColours[1])) << "local head 9.2: frame 1";
    EXPECT_EQ(DrawAt(element, 15).At(1, 1), ColourOf(kColours[2])) << "local head 10: frame 2";
}

TEST_F(SequenceTrackDrawTest, ANewParticleKeyReplacesItsSystem) {
    ASSERT_TRUE(Load({Sequence(1, 20, {Track("KVParticleTrack", "p", {Frame(0, 10, {Words(0, {3})}),
                                                                      Frame(10, 10, {Words(0, {4})})})})}));
    CSequenceLayerElement* element = Play(0);
    DrawAt(element, 2);
    DrawAt(element, 3);
    // Heads 2 and 3 lie in the same key, so the system is created once and drawn twice.
    EXPECT_EQ(s_particleCalls, (std::vector<std::string>{"create 3", "draw 53", "draw 53"}));
    // Emptied so that the next comparison holds only what the change of key causes.
    s_particleCalls.clear();
    // Head 12 is in the second key, which starts at 10. The old system must go before the new one
    // is made, and only the new one, 50 + 4 = 54, is drawn.
    DrawAt(element, 12);
    EXPECT_EQ(s_particleCalls, (std::vector<std::string>{"destroy 53", "create 4", "draw 54"}));
}

} // namespace
