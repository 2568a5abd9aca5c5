// Sequence tracks drawn on the offscreen device through the layer drawing's sequence element hook: the
// frame a graphic key shows (wrapped, overridden by image tracks, timed by a sprite's own sequence),
// scaled nine-slice sprites, the instances an instance track made, invisible tracks and their evaluation
// nodes, nested sequences, clip masks and clipped text through the stencil, and particle keys replacing
// their systems through the particle stand-in.
#include "gfx/draw/draw_state.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/draw/view_area.h"
#include "gfx/gfx_device.h"
#include "gfx/matrix_state.h"
#include "room/layers/layer_draw.h"
#include "sequence/playback/sequence_track_draw.h"
#include "sequence/playback_world.h"
#include "sequence/tracks/sequence_parameters.h"
#include "sprite/font/font_world.h"
#include "sprite/nine_slice.h"
#include "sprite/sprite_world.h"
#include "support/heap_countdown.h"

#include <cstring>
#include <functional>

namespace {

using namespace seqplay;

// The device of the graphics tests, set up and torn down by the world around it.
class Device : public GfxDeviceTest {
  public:
    void Up() { SetUp(); }
    void Down() { TearDown(); }
    void TestBody() override {}
    Picture Read() { return ReadFrame(); }
    void Rect(float left, float top, float right, float bottom, uint32_t colour) {
        ColourRect(left, top, right, bottom, colour);
    }
};

// Render states in the render-state manager's numbering.
enum : int { kColourWrite = 24, kStencil = 25, kStencilPass = 28, kStencilFunc = 29, kStencilRef = 30 };

// Frames of 4 x 4 pixels: red, green, blue, white.
constexpr uint32_t kColours[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};

Rgba ColourOf(uint32_t colour) {
    return {int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF), int(colour >> 24)};
}

SequenceTrackInfo Graphic(const char* name, std::vector<SequenceKeyframeInfo> keyframes,
                          std::vector<SequenceTrackInfo> subTracks = {}) {
    return Track("KVGraphicTrack", name, std::move(keyframes), std::move(subTracks));
}

SequenceKeyframeInfo SpriteKey(float frame, float length, int32_t sprite) {
    return Frame(frame, length, {Words(0, {static_cast<uint32_t>(sprite)})});
}

// A run-time sprite of one frame whose pixels (0xAABBGGRR) the function gives; its index.
int32_t PixelSprite(int32_t w, int32_t h, const std::function<uint32_t(int, int)>& colourAt, int32_t xOrigin = 0,
                    int32_t yOrigin = 0) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t colour = colourAt(x, y);
            for (int shift : {0, 8, 16, 24})
                pixels.push_back(static_cast<uint8_t>(colour >> shift));
        }
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Get(index);
    EXPECT_TRUE(sprite->LoadFromFileData(pixels.data(), w, h, 1, true, false, false, xOrigin, yOrigin, true));
    sprite->index = index;
    sprite->name = Sprite_GetName(index);
    return index;
}

SequenceKeyInfo TextKey(const char* text, bool wrap, int32_t font) {
    SequenceKeyInfo key = Words(0, {wrap ? 1u : 0u, 0, static_cast<uint32_t>(font)});
    key.text = text;
    return key;
}

std::vector<std::string> s_particleCalls;

class SequenceTrackDrawTest : public PlaybackWorld {
  protected:
    void SetUp() override {
        PlaybackWorld::SetUp();
        device_.Up();
        SpriteWorld_Reset();
        Sequence_InstallTrackDrawing();
        GR_Draw_SetAlpha(1.0f);
        GR_View_SetCullRectExact(CullRect{0, 0, 64, 48}); // as the view drawing sets it
        sprite_ = SpriteWorldTest::RuntimeSprite(4, 4, {kColours[0], kColours[1], kColours[2], kColours[3]});
        s_particleCalls.clear();
        SequenceParticles& particles = Sequence_Particles();
        particles.createForTrack = [](int32_t asset) {
            s_particleCalls.push_back("create " + std::to_string(asset));
            return 50 + asset;
        };
        particles.destroy = [](int32_t system) { s_particleCalls.push_back("destroy " + std::to_string(system)); };
        particles.draw = [](int32_t system, uint32_t, float) {
            s_particleCalls.push_back("draw " + std::to_string(system));
        };
    }
    void TearDown() override {
        GR_Batch_Flush();
        GR_View_SetCullRectExact({0, 0, 0, 0});
        FontWorld_Reset();
        SpriteWorld_Reset();
        device_.Down();
        PlaybackWorld::TearDown();
    }

    // Plays the element up to the head and draws it; answers the window.
    Picture DrawAt(CSequenceLayerElement* element, float head) {
        Update();
        CSequenceInstance* instance = InstanceOf(element);
        instance->headPosition = instance->prevHeadPosition = head;
        element->changeMask = 1;
        GR_D3D_Clear(0xFF000000, 1.0f, 3);
        Layer_DrawSequenceElement(CullRect{0, 0, 64, 48}, PlayLayer(), element);
        return device_.Read();
    }

    // True when the stencil is 0 everywhere: a rectangle over the window drawn where it equals 0 covers
    // every pixel. The render states are as they were afterwards.
    bool StencilClear() {
        RenderStateManager::PushStates();
        for (const auto& [state, value] :
             {std::pair{kStencil, 1u}, std::pair{kStencilFunc, 3u}, std::pair{kStencilRef, 0u},
              std::pair{kStencilPass, 1u}, std::pair{kColourWrite, 15u}})
            RenderStateManager::SetRenderState(state, value);
        device_.Rect(0, 0, 64, 48, 0xFFFF00FF);
        GR_Batch_Flush();
        RenderStateManager::PopStates();
        const Picture picture = device_.Read();
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                if (picture.At(x, y) != Rgba{255, 0, 255, 255}) return false;
        return true;
    }

    // The states a stencil technique must leave as it found them.
    static void ExpectStatesRestored(int stackDepth) {
        EXPECT_EQ(RenderStateManager::StackDepth(), stackDepth);
        EXPECT_EQ(RenderStateManager::GetRenderState(kStencil), 0u);
        EXPECT_EQ(RenderStateManager::GetRenderState(kColourWrite), 15u);
    }

    Device device_;
    int32_t sprite_ = -1;
};

constexpr Rgba kBlack{0, 0, 0, 255};

TEST_F(SequenceTrackDrawTest, GraphicKeysWrapTheirFrames) {
    ASSERT_TRUE(Load({Sequence(1, 60, {Graphic("g", {SpriteKey(0, 60, sprite_)})})}));
    CSprite* sprite = Sprite_Get(sprite_);
    sprite->playbackSpeedType = 1; // frames per game frame: one frame per sequence frame
    CSequenceLayerElement* element = Play(0);
    struct Case {
        float speed, head;
        int frame;
    };
    for (const Case& c : {Case{1, 2, 2}, Case{1, 4, 0}, Case{-1, 1, 3}, Case{-1, 4, 0}, Case{-1, 5, 3}}) {
        sprite->playbackSpeed = c.speed;
        const Picture picture = DrawAt(element, c.head);
        EXPECT_EQ(picture.At(1, 1), ColourOf(kColours[c.frame])) << "speed " << c.speed << " head " << c.head;
    }
}

TEST_F(SequenceTrackDrawTest, ImageTracksOverrideTheKeysFrame) {
    CSprite* sprite = Sprite_Get(sprite_);
    sprite->playbackSpeedType = 1;
    sprite->playbackSpeed = 1;
    struct Case {
        const char* what;
        std::vector<SequenceTrackInfo> parameters;
        int frame;
    };
    const Case cases[] = {
        {"no override: the head", {}, 3},
        {"image speed 2: six frames by the head", {RealTrack("speed", PARAM_IMAGE_SPEED, {{0, {2}}})}, 2},
        {"image speed 0.5: one and a half", {RealTrack("speed", PARAM_IMAGE_SPEED, {{0, {0.5f}}})}, 1},
        {"image index", {RealTrack("index", PARAM_IMAGE_INDEX, {{0, {1.7f}}})}, 1},
        {"image index past the end", {RealTrack("index", PARAM_IMAGE_INDEX, {{0, {7}}})}, 3},
    };
    std::vector<SequenceInfo> sequences;
    for (const Case& c : cases)
        sequences.push_back(Sequence(1, 20, {Graphic("g", {SpriteKey(0, 20, sprite_)}, c.parameters)}));
    ASSERT_TRUE(Load(sequences));
    for (size_t i = 0; i < std::size(cases); ++i) {
        CSequenceLayerElement* element = Play(static_cast<int32_t>(i));
        EXPECT_EQ(DrawAt(element, 3).At(1, 1), ColourOf(kColours[cases[i].frame])) << cases[i].what;
    }
}

TEST_F(SequenceTrackDrawTest, ASpritesOwnSequenceTimesItsFrames) {
    // The sprite's sequence shows image i over its frame i; the drawn sequence plays 30 frames a second.
    std::vector<SequenceKeyframeInfo> frames;
    for (uint32_t i = 0; i < 4; ++i)
        frames.push_back(Frame(static_cast<float>(i), 1, {Words(0, {i})}));
    SequenceInfo own = Sequence(1, 4, {Track("KVSpriteFramesTrack", "frames", frames)});
    ASSERT_TRUE(Load({Sequence(1, 20, {Graphic("g", {SpriteKey(0, 20, sprite_)})}), own}));
    CSequence* ownSequence = CSequenceManager::GetSequence(1);
    CSprite* sprite = Sprite_Get(sprite_);
    sprite->sequence = ownSequence;
    CSequenceLayerElement* element = Play(0);
    struct Case {
        int32_t speedType;
        float speed, head;
        int frame;
    };
    // Frames per game frame: 1 x 30 fps / 30; frames per second: 60 / 30, wrapping by its loop.
    for (const Case& c : {Case{1, 1, 2, 2}, Case{0, 60, 1, 2}, Case{0, 60, 3, 2}}) {
        ownSequence->playbackSpeedType = c.speedType;
        ownSequence->playbackSpeed = c.speed;
        EXPECT_EQ(DrawAt(element, c.head).At(1, 1), ColourOf(kColours[c.frame]))
            << "speed type " << c.speedType << " head " << c.head;
    }
    sprite->sequence = nullptr;
}

TEST_F(SequenceTrackDrawTest, ScaledNineSliceSpritesStretchTheirSlices) {
    // 8 x 8 with its origin in the middle: a red border of 2 pixels round green, drawn at (20, 20) x 3.
    const int32_t index = PixelSprite(
        8, 8, [](int x, int y) { return x < 2 || y < 2 || x >= 6 || y >= 6 ? kColours[0] : kColours[1]; }, 4, 4);
    auto* slices = new CNineSliceData();
    slices->left = slices->top = slices->right = slices->bottom = 2;
    Sprite_Get(index)->SetNineSlice(slices);
    ASSERT_TRUE(Load({Sequence(1, 10,
                               {Graphic("g", {SpriteKey(0, 10, index)},
                                        {RealTrack("position", PARAM_POSITION, {{0, {20, 20}}}),
                                         RealTrack("scale", PARAM_SCALE, {{0, {3, 3}}})})})}));
    CSequenceLayerElement* element = Play(0);
    const Rgba red = ColourOf(kColours[0]), green = ColourOf(kColours[1]);
    struct Case {
        bool nineSlice;
        int x;
        Rgba colour;
    };
    // Both cover 8..31 around the origin; only the plain sprite scales its border to 6 pixels.
    for (const Case& c : {Case{true, 7, kBlack}, Case{true, 9, red}, Case{true, 11, green}, Case{true, 28, green},
                          Case{true, 30, red}, Case{true, 32, kBlack}, Case{false, 7, kBlack}, Case{false, 11, red},
                          Case{false, 15, green}, Case{false, 31, red}, Case{false, 32, kBlack}}) {
        slices->enabled = c.nineSlice;
        const Picture picture = DrawAt(element, 0);
        EXPECT_EQ(picture.At(c.x, 20), c.colour) << "nine-slice " << c.nineSlice << " x " << c.x;
        EXPECT_EQ(picture.At(20, c.x), c.colour) << "nine-slice " << c.nineSlice << " y " << c.x;
    }
}

TEST_F(SequenceTrackDrawTest, AClipMaskShowsItsSubjectInsideTheMaskOnly) {
    // The mask is a white disc of radius 8 in 16 x 16 pixels (clear outside); the subject a blue square.
    const int32_t disc = PixelSprite(16, 16, [](int x, int y) {
        const float dx = static_cast<float>(x) + 0.5f - 8, dy = static_cast<float>(y) + 0.5f - 8;
        return dx * dx + dy * dy < 64 ? 0xFFFFFFFFu : 0x00FFFFFFu;
    });
    const int32_t square = SpriteWorldTest::RuntimeSprite(16, 16, {kColours[2]});
    SequenceTrackInfo clip =
        Track("KVClipMaskTrack", "clip", {},
              {Track("KVClipMask_Mask", "mask", {}, {Graphic("disc", {SpriteKey(0, 10, disc)})}),
               Track("KVClipMask_Subject", "subject", {}, {Graphic("square", {SpriteKey(0, 10, square)})})});
    ASSERT_TRUE(Load({Sequence(1, 10, {clip})}));
    CSequenceLayerElement* element = Play(0);
    const int depth = RenderStateManager::StackDepth();
    const Picture picture = DrawAt(element, 0);
    const Rgba blue = ColourOf(kColours[2]);
    EXPECT_EQ(picture.At(8, 8), blue) << "inside the disc";
    EXPECT_EQ(picture.At(15, 8), blue);
    EXPECT_EQ(picture.At(1, 1), kBlack) << "the subject's corner lies outside the disc";
    EXPECT_EQ(picture.At(14, 14), kBlack);
    EXPECT_EQ(picture.At(20, 8), kBlack) << "outside the subject";
    ExpectStatesRestored(depth);
    EXPECT_TRUE(StencilClear()) << "the mask lowered the stencil back";
}

TEST_F(SequenceTrackDrawTest, WrappedTextOverflowingItsFrameIsClipped) {
    // Glyphs of 10 x 15 in white on the line's second 15 pixels: "aa" is 20 wide, a word that cannot wrap.
    const int32_t glyphs = SpriteWorldTest::RuntimeSprite(10, 15, std::vector<uint32_t>(6, 0xFFFFFFFF));
    const int32_t font = Font_AddSpriteExt(glyphs, "abcd ", false, 0);
    struct Case {
        float frameWidth;
        bool clipped;
    };
    std::vector<SequenceInfo> sequences;
    const Case cases[] = {{17, true}, {18, false}, {1e20f, false}};
    for (const Case& c : cases)
        sequences.push_back(Sequence(1, 10,
                                     {Track("KVTextTrack", "t", {Frame(0, 10, {TextKey("aa", true, font)})},
                                            {RealTrack("frame", PARAM_FRAME_SIZE, {{0, {c.frameWidth, 30}}})})}));
    ASSERT_TRUE(Load(sequences));
    const int depth = RenderStateManager::StackDepth();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Picture picture = DrawAt(Play(static_cast<int32_t>(i)), 0);
        const Rgba white{255, 255, 255, 255};
        EXPECT_EQ(picture.At(5, 20), white) << "frame " << c.frameWidth;
        EXPECT_EQ(picture.At(17, 20), white) << "the frame's last column, frame " << c.frameWidth;
        EXPECT_EQ(picture.At(19, 20), c.clipped ? kBlack : white) << "frame " << c.frameWidth;
        ExpectStatesRestored(depth);
        EXPECT_TRUE(StencilClear()) << "frame " << c.frameWidth;
    }
}

TEST_F(SequenceTrackDrawTest, InstanceTracksDrawTheInstancesTheyMade) {
    ObjectInfo actor = world::Object("actor");
    actor.sprite = static_cast<uint32_t>(sprite_);
    ASSERT_TRUE(Load({Sequence(1, 10, {Track("KVInstanceTrack", "actors", {Frame(0, 10, {Words(0, {0})})},
                                             {RealTrack("position", PARAM_POSITION, {{0, {20, 8}}})})})},
                     {actor}));
    CSequenceLayerElement* element = Play(0);
    EXPECT_EQ(DrawAt(element, 0).At(21, 9), ColourOf(kColours[0])) << "its sprite at its own position";
    CInstance* made = nullptr;
    InstanceOf(element)->instanceMap.ForEach(
        [&made](auto& entry) { made = CInstance::Find(entry.value.instanceId); });
    ASSERT_NE(made, nullptr);
    made->flags &= ~INSTANCE_DRAWN_BY_SEQUENCE;
    EXPECT_EQ(DrawAt(element, 0).At(21, 9), kBlack) << "left to its layer";
}

// A sequence made and moved in one step is first updated at its draw: the Create event of the instance
// its instance track makes takes the element away (the element itself, or its layer), and nothing is
// drawn of it.
TEST_F(SequenceTrackDrawTest, ACreateEventAtTheFirstDrawThatTakesTheElementAwayEndsItsDraw) {
    ObjectInfo actor = world::Object("actor", -1, {world::Event(0, 0, 1)});
    actor.sprite = static_cast<uint32_t>(sprite_);
    ASSERT_TRUE(Load({Sequence(1, 10, {Track("KVInstanceTrack", "actors", {Frame(0, 10, {Words(0, {0})})})})},
                     {actor}));
    for (const bool wholeLayer : {false, true}) {
        SCOPED_TRACE(wholeLayer ? "its layer destroyed" : "the element destroyed");
        CSequenceLayerElement* element = Play(0);
        const int32_t elementId = element->id, layerId = PlayLayer()->id;
        world::Hooks()[1] = [this, elementId, layerId, wholeLayer](CInstance*, CInstance*) {
            if (wholeLayer) {
                CLayerManager::DestroyLayer(m_room.get(), layerId);
                m_layer = nullptr;
            } else {
                CLayerManager::RemoveElement(m_room.get(), elementId, false, false);
            }
        };
        element->changeMask = 1; // as a layer_sequence_x sets it
        GR_D3D_Clear(0xFF000000, 1.0f, 3);
        Layer_DrawSequenceElement(CullRect{0, 0, 64, 48}, nullptr, element);
        GR_Batch_Flush();
        EXPECT_EQ(CLayerManager::GetElementFromID(m_room.get(), elementId), nullptr);
        EXPECT_EQ(device_.Read().At(1, 1), kBlack);
        EXPECT_EQ(Sequence_EvalStackCount(), 0);
        world::Hooks()[1] = nullptr;
    }
}

// The Draw event of an instance the sequence draws destroys the sequence's element: the tracks after
// the instance track are not drawn, and nothing of the element is read once it went.
TEST_F(SequenceTrackDrawTest, ADrawEventThatDestroysItsElementEndsTheWalk) {
    ObjectInfo actor = world::Object("actor", -1, {world::Event(8, 0, 2)});
    // The list holds the tracks in the reverse of their file order: the instance track is drawn first.
    ASSERT_TRUE(Load({Sequence(1, 10,
                               {Graphic("after", {SpriteKey(0, 10, sprite_)}),
                                Track("KVInstanceTrack", "actors", {Frame(0, 10, {Words(0, {0})})})})},
                     {actor}));
    CSequenceLayerElement* element = Play(0);
    EXPECT_EQ(DrawAt(element, 0).At(1, 1), ColourOf(kColours[0]))
        << "drawn while the Draw event does nothing";
    const int32_t elementId = element->id;
    int32_t draws = 0;
    world::Hooks()[2] = [this, elementId, &draws](CInstance*, CInstance*) {
        ++draws;
        CLayerManager::RemoveElement(m_room.get(), elementId, false, false);
    };
    EXPECT_EQ(DrawAt(element, 0).At(1, 1), kBlack);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(CLayerManager::GetElementFromID(m_room.get(), elementId), nullptr);
    EXPECT_EQ(Sequence_EvalStackCount(), 0);
}

TEST_F(SequenceTrackDrawTest, ATrackInsideItsOwnTreeIsSetUpEvaluatedAndDrawnOnce) {
    ObjectInfo actor = world::Object("actor");
    ASSERT_TRUE(Load({Sequence(1, 10,
                               {Graphic("loop", {SpriteKey(0, 10, sprite_)},
                                        {Track("KVInstanceTrack", "actors", {Frame(0, 10, {Words(0, {0})})})})})},
                     {actor}));
    // The instance track holds the graphic track above it, as sub-track lists shared between tracks can
    // leave them.
    CSequenceBaseTrack* track = CSequenceManager::GetSequence(0)->tracks.first;
    CSequenceBaseTrack* actors = track->subTracks.first;
    actors->subTracks.Add(actors, track);
    CSequenceLayerElement* element = Play(0);
    EXPECT_EQ(DrawAt(element, 0).At(1, 1), ColourOf(kColours[0]));
    const TrackEvalNode* node = InstanceOf(element)->activeTracks;
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->firstChild, nullptr) << "the instance track";
    EXPECT_EQ(node->firstChild->firstChild, nullptr) << "no node for the track inside itself";
    EXPECT_EQ(InstanceOf(element)->instanceMap.Count(), 1);
    EXPECT_EQ(Sequence_EvalStackCount(), 0);
}

// A graphic track below sub-tracks nested far deeper than a native stack could follow level by level
// is drawn, and the walk gives back the world matrix and the evaluation stack.
TEST_F(SequenceTrackDrawTest, AGraphicTrackNestedVeryDeepIsDrawn) {
    constexpr int32_t kDepth = 30000;
    ASSERT_TRUE(Load({Sequence(1, 10, {Track("KVGroupTrack", "top")}),
                      Sequence(1, 10, {Graphic("deep", {SpriteKey(0, 10, sprite_)})})}));
    NestUnderGroups(CSequenceManager::GetSequence(0)->tracks.first,
                    CSequenceManager::GetSequence(1)->tracks.first, kDepth);
    CSequenceLayerElement* element = Play(0);
    Matrix4 before;
    GR_Matrix_Get(MATRIX_WORLD, &before);
    EXPECT_EQ(DrawAt(element, 0).At(1, 1), ColourOf(kColours[0]));
    Matrix4 after;
    GR_Matrix_Get(MATRIX_WORLD, &after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(Sequence_EvalStackCount(), 0);
}

// A draw with each of its requests refused in turn (answered with null): a level the walk's stack has no
// room for, here a clip mask whose parts would need the stack to grow, is left out whole, so that the
// world matrix, the render states, the stencil and the evaluation stack are as they were.
TEST_F(SequenceTrackDrawTest, ALevelTheDrawHasNoRoomForIsLeftOutWhole) {
    const int32_t square = SpriteWorldTest::RuntimeSprite(16, 16, {kColours[2]});
    SequenceTrackInfo clip =
        Track("KVClipMaskTrack", "clip", {},
              {Track("KVClipMask_Mask", "mask", {}, {Graphic("disc", {SpriteKey(0, 10, square)})}),
               Track("KVClipMask_Subject", "subject", {}, {Graphic("square", {SpriteKey(0, 10, square)})})});
    ASSERT_TRUE(Load({Sequence(1, 10, {Track("KVGroupTrack", "top")}), Sequence(1, 10, {clip})}));
    // The clip mask's list is the walk's sixteenth: its parts need a seventeenth frame.
    NestUnderGroups(CSequenceManager::GetSequence(0)->tracks.first,
                    CSequenceManager::GetSequence(1)->tracks.first, 15);
    CSequenceLayerElement* element = Play(0);
    const Rgba blue = ColourOf(kColours[2]);
    ASSERT_EQ(DrawAt(element, 0).At(8, 8), blue);
    const int depth = RenderStateManager::StackDepth();
    Matrix4 before;
    GR_Matrix_Get(MATRIX_WORLD, &before);
    bool shown = false, leftOut = false;
    EXPECT_TRUE(heapcountdown::EachSingleRefusal(
        [&] {
            GR_D3D_Clear(0xFF000000, 1.0f, 3);
            Layer_DrawSequenceElement(CullRect{0, 0, 64, 48}, PlayLayer(), element);
        },
        [&](bool threw) {
            EXPECT_EQ(Sequence_EvalStackCount(), 0);
            if (threw) return;
            Matrix4 after;
            GR_Matrix_Get(MATRIX_WORLD, &after);
            EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
            ExpectStatesRestored(depth);
            const Rgba centre = device_.Read().At(8, 8);
            EXPECT_TRUE(centre == blue || centre == kBlack);
            (centre == blue ? shown : leftOut) = true;
            EXPECT_TRUE(StencilClear());
        }));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(leftOut) << "a refusal left the clip mask out";
}

TEST_F(SequenceTrackDrawTest, AnInvisibleTrackKeepsItsNodeFromItsSibling) {
    SequenceTrackInfo hidden = Graphic("hidden", {SpriteKey(0, 10, sprite_)});
    hidden.tags = {{TAG_INVISIBLE, 0}};
    SequenceTrackInfo moved =
        Graphic("moved", {SpriteKey(0, 10, sprite_)}, {RealTrack("position", PARAM_POSITION, {{0, {20, 8}}})});
    ASSERT_TRUE(Load({Sequence(1, 10, {hidden, moved})}));
    CSequenceLayerElement* element = Play(0);
    const Picture picture = DrawAt(element, 0);
    EXPECT_EQ(picture.At(21, 9), ColourOf(kColours[0])) << "the sibling at its own position";
    EXPECT_EQ(picture.At(1, 1), (Rgba{0, 0, 0, 255})) << "the invisible track draws nothing";
}

TEST_F(SequenceTrackDrawTest, NestedSequencesPlayAtTheirLocalHead) {
    // The nested sequence shows frame 0 (red) before its frame 18 and frame 1 (green) from it.
    SequenceInfo nested = Sequence(0, 40, {Graphic("inner", {SpriteKey(0, 18, sprite_)})});
    nested.playbackSpeed = 60; // twice the parent's: local head = relative head x 2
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
    EXPECT_EQ(DrawAt(element, 14.6f).At(1, 1), ColourOf(kColours[1])) << "local head 9.2: frame 1";
    EXPECT_EQ(DrawAt(element, 15).At(1, 1), ColourOf(kColours[2])) << "local head 10: frame 2";
}

// A stretched last key of a sequence track inside a nested sequence reaches to the end of the element's
// own sequence: at the end of a short nested sequence (its head held there) its key still shows.
TEST_F(SequenceTrackDrawTest, AStretchedLastNestedKeyRunsToTheElementsSequenceEnd) {
    SequenceInfo root = Sequence(1, 40, {Track("KVSequenceTrack", "child", {Frame(0, 40, {Words(0, {1})})})});
    SequenceInfo middle = Sequence(0, 5, {Track("KVSequenceTrack", "grand", {Frame(0, 1, {Words(0, {2})}, 1)})});
    SequenceInfo inner = Sequence(1, 10, {Graphic("inner", {SpriteKey(0, 10, sprite_)})});
    ASSERT_TRUE(Load({root, middle, inner}));
    CSequenceLayerElement* element = Play(0);
    EXPECT_NE(DrawAt(element, 2).At(1, 1), kBlack) << "inside the short sequence";
    EXPECT_NE(DrawAt(element, 20).At(1, 1), kBlack) << "the short sequence held at its end, 5";
}

TEST_F(SequenceTrackDrawTest, AKeyOfAnotherClassInAKeyframeDrawsNothing) {
    ASSERT_TRUE(Load({Sequence(1, 10,
                               {Graphic("sprite", {SpriteKey(0, 10, sprite_)}),
                                Track("KVTextTrack", "text", {Frame(0, 10, {TextKey("hello", false, 0)})}),
                                Track("KVParticleTrack", "burst", {Frame(0, 10, {Words(0, {3})})}),
                                Track("KVSequenceTrack", "child", {Frame(0, 10, {Words(0, {1})})})}),
                      Sequence(1, 10, {Graphic("inner", {SpriteKey(0, 10, sprite_)})})}));
    // Every keyframe takes an audio key whose fields would name the sprite, a particle asset and the
    // nested sequence.
    for (CSequenceBaseTrack* track = CSequenceManager::GetSequence(0)->tracks.first; track != nullptr;
         track = track->next) {
        auto* audio = static_cast<CAudioTrackKey*>(Key_New(TRACK_AUDIO));
        audio->soundIndex = track->type == TRACK_SEQUENCE ? 1 : sprite_;
        audio->emitterIndex = audio->playbackMode = 0x7FFF0000;
        KeyChannelMap* map = KeyChannelMap_New();
        EXPECT_TRUE(map->Insert(0, audio));
        track->store->keys[0]->TakeChannels(map);
    }
    const Picture picture = DrawAt(Play(0), 2);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            ASSERT_EQ(picture.At(x, y), kBlack) << x << "," << y;
    EXPECT_TRUE(s_particleCalls.empty());
}

TEST_F(SequenceTrackDrawTest, ANewParticleKeyReplacesItsSystem) {
    ASSERT_TRUE(Load({Sequence(1, 20, {Track("KVParticleTrack", "p", {Frame(0, 10, {Words(0, {3})}),
                                                                      Frame(10, 10, {Words(0, {4})})})})}));
    CSequenceLayerElement* element = Play(0);
    DrawAt(element, 2);
    DrawAt(element, 3);
    EXPECT_EQ(s_particleCalls, (std::vector<std::string>{"create 3", "draw 53", "draw 53"}));
    s_particleCalls.clear();
    DrawAt(element, 12);
    EXPECT_EQ(s_particleCalls, (std::vector<std::string>{"destroy 53", "create 4", "draw 54"}));

    // A system the instance's map cannot record (its block freed with the track resources, or refused)
    // is destroyed at once: nothing else would ever destroy it.
    InstanceOf(element)->particleMap.FreeElements();
    s_particleCalls.clear();
    DrawAt(element, 2);
    EXPECT_EQ(s_particleCalls, (std::vector<std::string>{"create 3", "destroy 53"}));
}

} // namespace
