// Sprite drawing on the offscreen device: pictures read back and compared with the expected image (a
// small tolerance per channel), the frame each frame number draws, culling, the handles scripts get
// for frames, and a drawing path that allocates nothing.
#include "sprite/sprite_world.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "gfx/batch_capture.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/view_area.h"
#include "gfx/gfx_device.h"
#include "runtime/semantics/js_object.h"
#include "sprite/bitmap.h"
#include "sprite/bitmap32.h"
#include "sprite/nine_slice.h"
#include "support/console_capture.h"
#include "support/script_error.h"
#include "support/section_recorder.h"
#include "support/test_values.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Frame i of the test sprite: its left two columns colour A, its right two colour B.
constexpr Rgba kA[3] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
constexpr Rgba kB[3] = {{0, 255, 0, 255}, {255, 255, 0, 255}, {128, 128, 128, 255}};
constexpr Rgba kBlack = {0, 0, 0, 255};

class SpriteDrawTest : public GfxDeviceTest {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        SpriteWorld_Reset();
        GR_Draw_SetAlpha(1.0f);
        std::vector<uint8_t> pixels(12 * 4 * 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 12; ++x) {
                const Rgba& c = x % 4 < 2 ? kA[x / 4] : kB[x / 4];
                for (int k = 0; k < 4; ++k)
                    pixels[(static_cast<size_t>(y) * 12 + x) * 4 + k] = static_cast<uint8_t>(c[k]);
            }
        index_ = Sprite_AddEmpty();
        sprite_ = Sprite_Get(index_);
        ASSERT_TRUE(sprite_->LoadFromFileData(pixels.data(), 12, 4, 3, false, false, false, 0, 0, true));
        sprite_->name = Sprite_GetName(index_);
        GR_D3D_Clear(0xff000000, 1.0f, 3);
    }
    void TearDown() override {
        g_DrawNoCulling = false;
        GR_View_SetCullRect(0, 0, 0, 0, 0);
        GR_Batch_Flush();
        SpriteWorld_Reset();
        GfxDeviceTest::TearDown();
    }

    // The picture against the expected colour of every pixel; channels may differ by 3.
    void ExpectPicture(const std::function<Rgba(int, int)>& expected) {
        const Picture picture = ReadFrame();
        int wrong = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const Rgba got = picture.At(x, y), want = expected(x, y);
                bool close = true;
                for (int k = 0; k < 4; ++k)
                    close = close && std::abs(got[k] - want[k]) <= 3;
                if (!close && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << got[0] << " " << got[1] << " "
                                  << got[2] << ", expected " << want[0] << " " << want[1] << " " << want[2];
            }
        EXPECT_EQ(wrong, 0);
    }

    // Which frame colours the pixel with its colour A; -1 for none.
    int FrameAt(int x, int y) {
        const Rgba got = ReadFrame().At(x, y);
        for (int i = 0; i < 3; ++i)
            if (got == kA[i]) return i;
        return -1;
    }

    int32_t index_ = -1;
    CSprite* sprite_ = nullptr;
};

// Inside [l, r) x [t, b).
bool In(int x, int y, int l, int t, int r, int b) {
    return x >= l && x < r && y >= t && y < b;
}

TEST_F(SpriteDrawTest, ScalingRotationColourAlphaAndOrigins) {
    sprite_->xOrigin = sprite_->yOrigin = 2;
    sprite_->SetOrigin();
    // Origin (2, 2) at (10, 10), scaled 2 x 3: [6, 14) x [4, 16).
    sprite_->Draw(0, 10, 10, 2, 3, 0, 0xFFFFFF, 1);
    // Frame 2 (white and grey) in green, half alpha, unscaled at (22, 6): [20, 24) x [4, 8).
    sprite_->Draw(2, 22, 6, 1, 1, 0, 0x00FF00, 0.5f);
    sprite_->xOrigin = sprite_->yOrigin = 0;
    sprite_->SetOrigin();
    // Turned a quarter counter-clockwise about (40, 20): frame pixel (u, v) lands on (40 + v, 20 - u).
    sprite_->Draw(0, 40, 20, 1, 1, 90, 0xFFFFFF, 1);
    // Mirrored: x scale -1 from (60, 30) covers [56, 60) with colour B on the left.
    sprite_->Draw(1, 60, 30, -1, 1, 0, 0xFFFFFF, 1);
    // The instance forms: frame 1 plain at (30, 40); frame 2 (image_index 5) doubled across from (2, 40).
    SpriteInstanceView instance;
    instance.x = 30, instance.y = 40, instance.imageIndex = 1;
    sprite_->DrawForInstanceSimple(instance);
    instance.x = 2, instance.imageIndex = 5, instance.xscale = 2;
    sprite_->DrawForInstance(instance);
    ExpectPicture([](int x, int y) -> Rgba {
        if (In(x, y, 6, 4, 14, 16)) return x < 10 ? kA[0] : kB[0];
        if (In(x, y, 20, 4, 24, 8)) return x < 22 ? Rgba{0, 128, 0, 255} : Rgba{0, 64, 0, 255};
        if (In(x, y, 40, 16, 44, 20)) return y >= 18 ? kA[0] : kB[0];
        if (In(x, y, 56, 30, 60, 34)) return x < 58 ? kB[1] : kA[1];
        if (In(x, y, 30, 40, 34, 44)) return x < 32 ? kA[1] : kB[1];
        if (In(x, y, 2, 40, 10, 44)) return x < 6 ? kA[2] : kB[2];
        return kBlack;
    });
}

// Each drawing method is one profiler section, "SpriteDraw" (15) or "SpriteDrawSimple" (16), closed on
// every way out, a culled sprite's too.
TEST_F(SpriteDrawTest, DrawingMethodsAreProfilerSections) {
    GR_View_SetCullRect(0, 0, kWidth, kHeight, 1);
    SpriteInstanceView view;
    view.x = view.y = 8;
    const struct {
        const char* name;
        std::function<void()> draw;
        const char* sections;
    } cases[] = {
        {"Draw", [&] { sprite_->Draw(0, 8, 8, 1, 1, 0, 0xFFFFFF, 1); }, "+15-"},
        {"Draw culled", [&] { sprite_->Draw(0, -500, -500, 1, 1, 0, 0xFFFFFF, 1); }, "+15-"},
        {"DrawForInstance", [&] { sprite_->DrawForInstance(view); }, "+15-"},
        {"DrawSimple", [&] { sprite_->DrawSimple(0, 8, 8); }, "+16-"},
        {"DrawForInstanceSimple", [&] { sprite_->DrawForInstanceSimple(view); }, "+16-"},
        {"DrawStretched", [&] { sprite_->DrawStretched(0, 8, 8, 4, 4, 0xFFFFFF, 1); }, ""},
    };
    SectionRecorder sections;
    for (const auto& c : cases) {
        c.draw();
        EXPECT_EQ(sections.Take(), c.sections) << c.name;
    }
}

TEST_F(SpriteDrawTest, CroppedPagesPartsAndTiles) {
    // A loaded sprite whose frame keeps only the right half of its 4 x 4 image on the page.
    const std::vector<uint8_t> page = [] {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < 4; ++k)
                bytes.push_back(static_cast<uint8_t>(kB[1][k]));
        return bytes;
    }();
    const int pageId = GR_Texture_CreateFromRGBA(2, 4, page.data(), static_cast<int>(page.size()));
    TexturePageEntry entry{0, 0, 2, 4, 2, 0, 2, 4, 4, 4, static_cast<int16_t>(pageId)};
    TexturePageEntry* frames[1] = {&entry};
    CSprite loaded;
    loaded.frames = frames;
    loaded.frameListCount = loaded.frameCount = 1;
    loaded.width = loaded.height = 4;
    loaded.SetOrigin();
    loaded.Draw(0, 50, 2, 1, 1, 0, 0xFFFFFF, 1); // [52, 54) x [2, 6)
    loaded.DrawSimple(0, 50, 8);                 // [52, 54) x [8, 12)
    loaded.frames = nullptr;

    // Columns 1..2, rows 1..2 of frame 0 at (20, 30), doubled: [20, 24) x [30, 34).
    sprite_->DrawPart(0, 1, 1, 2, 2, 20, 30, 2, 2, 0xFFFFFF, 1);
    // Frame 0 tiled across the view from x = 1 along y = 40: copies at -3, 1, 5, ...
    GR_View_SetCullRect(0, 0, 64, 48, 0);
    sprite_->DrawTiled(0, 1, 40, 1, 1, true, false, 0, 0, 64, 48, 0xFFFFFF, 1);
    // Stretched to 8 x 2 at (2, 20); onto the corners of [30, 38) x [24, 28); a general part at (40, 24).
    sprite_->DrawStretched(0, 2, 20, 8, 2, 0xFFFFFF, 1);
    sprite_->DrawPos(0, 30, 24, 38, 24, 38, 28, 30, 28, 0xFFFFFFFF, 1);
    sprite_->DrawGeneral(1, 0, 0, 4, 4, 40, 24, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
    ExpectPicture([](int x, int y) -> Rgba {
        if (In(x, y, 52, 2, 54, 6) || In(x, y, 52, 8, 54, 12)) return kB[1];
        if (In(x, y, 20, 30, 24, 34)) return x < 22 ? kA[0] : kB[0];
        if (In(x, y, 0, 40, 64, 44)) return ((x - 1) % 4 + 4) % 4 < 2 ? kA[0] : kB[0];
        if (In(x, y, 2, 20, 10, 22)) return x < 6 ? kA[0] : kB[0];
        if (In(x, y, 30, 24, 38, 28)) return x < 34 ? kA[0] : kB[0];
        if (In(x, y, 40, 24, 44, 28)) return x < 42 ? kA[1] : kB[1];
        return kBlack;
    });
}

TEST_F(SpriteDrawTest, FrameNumbersWrapIntoTheFrames) {
    struct Case {
        float frame;
        bool simple;
        int drawn;
    };
    for (const Case& c : {Case{7, false, 1}, Case{7, true, 1}, Case{-1, false, 2}, Case{-1, true, 2},
                          Case{-0.5f, false, 2}, Case{-0.5f, true, 0}, Case{2.9f, false, 2}}) {
        SCOPED_TRACE(testing::Message() << c.frame << (c.simple ? " simple" : ""));
        GR_D3D_Clear(0xff000000, 1.0f, 3);
        if (c.simple)
            sprite_->DrawSimple(c.frame, 10, 10);
        else
            sprite_->Draw(c.frame, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
        EXPECT_EQ(FrameAt(10, 10), c.drawn);
    }
    GR_D3D_Clear(0xff000000, 1.0f, 3);
    sprite_->DrawStretched(-4, 10, 10, 4, 4, 0xFFFFFF, 1);
    EXPECT_EQ(FrameAt(10, 10), 2);
}

TEST_F(SpriteDrawTest, OnlyTheCullingMethodsSkipSpritesOutsideTheView) {
    BatchCapture capture;
    const auto drawn = [&capture] {
        int vertices = 0;
        for (const CapturedBatch& batch : capture.Take())
            vertices += batch.count;
        return vertices > 0;
    };
    sprite_->Draw(0, -100, 10, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_FALSE(drawn()) << "Draw culls";
    sprite_->DrawSimple(0, -100, 10);
    EXPECT_FALSE(drawn()) << "DrawSimple culls";
    sprite_->Draw(0, -5, 10, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_TRUE(drawn()) << "the culling radius reaches into the view";
    sprite_->DrawPart(0, 0, 0, 4, 4, -100, 10, 1, 1, 0xFFFFFF, 1);
    EXPECT_TRUE(drawn()) << "DrawPart never culls";
    sprite_->DrawTiled(0, -100, 10, 1, 1, false, false, 0, 0, 64, 48, 0xFFFFFF, 1);
    EXPECT_TRUE(drawn()) << "DrawTiled never culls";
    sprite_->DrawGeneral(0, 0, 0, 4, 4, -100, 10, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
    EXPECT_FALSE(drawn()) << "DrawGeneral culls";
    sprite_->DrawGeneral(0, 0, 0, 200, 4, -100, 10, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
    EXPECT_TRUE(drawn()) << "by the part's size: a part wider than the sprite reaches into the view";
    g_DrawNoCulling = true;
    sprite_->Draw(0, -100, 10, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_TRUE(drawn()) << "nothing is culled while culling is off";
}

// A tiled draw with an x scale of 0 draws nothing, and nothing drawn is no drawing error.
TEST_F(SpriteDrawTest, ATiledDrawWithAZeroScaleDrawsNothingSilently) {
    BatchCapture capture;
    EXPECT_EQ(DebugConsoleOutput([&] { sprite_->DrawTiled(0, 8, 8, 0, 1, true, false, 0, 0, 64, 48, 0xFFFFFF, 1); }),
              "");
    EXPECT_TRUE(capture.Take().empty());
}

TEST_F(SpriteDrawTest, FrameHandlesAreRegisteredEntries) {
    const int64_t handle = sprite_->GetTexture(1);
    ASSERT_TRUE(TexturePageEntry_IsHandle(handle));
    EXPECT_EQ(TexturePageEntry_FromHandle(handle), sprite_->frames[1]);
    EXPECT_EQ(sprite_->GetTexture(4), handle) << "frame 4 of 3 is frame 1";
    EXPECT_EQ(TexturePageEntry_FromHandle(handle + 1000), nullptr) << "a handle nothing was registered under";
    EXPECT_EQ(TexturePageEntry_FromHandle(12345), nullptr);
    EXPECT_EQ(
        TexturePageEntry_FromHandle(static_cast<int64_t>(reinterpret_cast<intptr_t>(sprite_->frames[1]))),
        nullptr)
        << "an entry's address is not a handle";
}

TEST_F(SpriteDrawTest, DrawingAllocatesNothingPerSprite) {
    const auto drawAll = [this] {
        for (int i = 0; i < 50; ++i) {
            sprite_->Draw(float(i), float(i), 10, 1.5f, 1, float(i), 0xFFFFFF, 0.5f);
            sprite_->DrawSimple(float(i), float(i), 20);
            sprite_->DrawPart(i, 0, 0, 2, 2, float(i), 30, 1, 1, 0xFFFFFF, 1);
            sprite_->DrawStretched(i, float(i), 40, 3, 3, 0xFFFFFF, 1);
        }
    };
    drawAll(); // the batcher's vertex memory grows to what a frame of these needs
    GR_Batch_Flush();
    const uint64_t before = MemoryManager_ThreadAllocationCount();
    drawAll();
    EXPECT_EQ(MemoryManager_ThreadAllocationCount(), before);
}

// A frame whose texture is gone: each method reports it with its own number, through the frame's entry
// or, for a sprite without a frames list, through its texture id; DrawPos draws nothing without a list.
TEST_F(SpriteDrawTest, AFrameThatCannotBeDrawnIsReportedWithItsMethodsNumber) {
    for (int32_t i = 0; i < sprite_->textureCount; ++i)
        GR_Texture_Unload(sprite_->textures[i]);
    SpriteInstanceView view;
    view.x = view.y = 8;
    const struct {
        const char* name;
        std::function<void()> draw;
        const char* entry;
        const char* id;
    } cases[] = {
        {"Draw", [&] { sprite_->Draw(0, 8, 8, 1, 1, 0, 0xFFFFFF, 1); }, "", ""},
        {"DrawForInstance", [&] { sprite_->DrawForInstance(view); }, "(3) ", "(4) "},
        {"DrawPos", [&] { sprite_->DrawPos(0, 8, 8, 12, 8, 12, 12, 8, 12, 0xFFFFFFFF, 1); }, "(5) ", nullptr},
        {"DrawSimple", [&] { sprite_->DrawSimple(0, 8, 8); }, "(7) ", "(6) "},
        {"DrawForInstanceSimple", [&] { sprite_->DrawForInstanceSimple(view); }, "(9) ", "(8) "},
        {"DrawStretched", [&] { sprite_->DrawStretched(0, 8, 8, 4, 4, 0xFFFFFF, 1); }, "(10) ", "(11) "},
        {"DrawPart", [&] { sprite_->DrawPart(0, 0, 0, 2, 2, 8, 8, 1, 1, 0xFFFFFF, 1); }, "(12) ", "(13) "},
        {"DrawGeneral",
         [&] { sprite_->DrawGeneral(0, 0, 0, 2, 2, 8, 8, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1); },
         "(14) ", "(15) "},
        {"DrawTiled",
         [&] { sprite_->DrawTiled(0, 8, 8, 1, 1, false, false, 0, 0, 64, 48, 0xFFFFFF, 1); }, "(16) ", "(17) "},
    };
    const std::string name = Sprite_GetName(index_);
    TexturePageEntry** frames = sprite_->frames;
    for (const bool throughEntries : {true, false}) {
        sprite_->frames = throughEntries ? frames : nullptr;
        for (const auto& c : cases) {
            const char* number = throughEntries ? c.entry : c.id;
            SCOPED_TRACE(testing::Message() << c.name << (throughEntries ? " through the entry" : " through the id"));
            EXPECT_EQ(DebugConsoleOutput(c.draw),
                      number != nullptr ? "Error attempting to draw sprite " + std::string(number) + name + "\n" : "");
        }
    }
    sprite_->frames = frames;
}

// A sprite with a sequence draws nothing for a negative frame (the instance forms still draw); a nine-slice
// sprite is refused by the part, corner, general and tiled forms and stretched without its origin.
TEST_F(SpriteDrawTest, SequencesAndNineSlicesLimitTheMethods) {
    BatchCapture capture;
    const auto vertices = [&capture] {
        std::vector<TexturedVertex> out;
        for (const CapturedBatch& batch : capture.Take())
            for (int i = 0; i < batch.count; ++i)
                out.push_back(batch.Textured(i));
        return out;
    };
    testvalues::Held sequence;
    JS_NewObject(sequence.get());
    sprite_->sequence = sequence.get()->obj;
    sprite_->Draw(-1, 8, 8, 1, 1, 0, 0xFFFFFF, 1);
    sprite_->DrawSimple(-1, 8, 8);
    sprite_->DrawStretched(-1, 8, 8, 4, 4, 0xFFFFFF, 1);
    sprite_->DrawPart(-1, 0, 0, 2, 2, 8, 8, 1, 1, 0xFFFFFF, 1);
    sprite_->DrawTiled(-1, 8, 8, 1, 1, false, false, 0, 0, 64, 48, 0xFFFFFF, 1);
    EXPECT_TRUE(vertices().empty()) << "a negative frame of a sequence is hidden";
    SpriteInstanceView view;
    view.x = view.y = 8, view.imageIndex = -1;
    sprite_->DrawForInstance(view);
    EXPECT_FALSE(vertices().empty()) << "the instance forms draw";
    sprite_->DrawForInstanceSimple(view);
    EXPECT_FALSE(vertices().empty());
    sprite_->sequence = nullptr;

    auto* slices = new CNineSliceData();
    slices->left = slices->top = slices->right = slices->bottom = 1;
    slices->enabled = 1;
    sprite_->SetNineSlice(slices);
    const std::string refusal = "This function can't be used to draw sprites that have nine-slice drawing enabled";
    EXPECT_EQ(testvalues::ErrorOf([&] { sprite_->DrawPart(0, 0, 0, 2, 2, 8, 8, 1, 1, 0xFFFFFF, 1); }), refusal);
    EXPECT_EQ(testvalues::ErrorOf([&] { sprite_->DrawPos(0, 8, 8, 12, 8, 12, 12, 8, 12, 0xFFFFFFFF, 1); }),
              refusal);
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  sprite_->DrawGeneral(0, 0, 0, 2, 2, 8, 8, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
              }),
              refusal);
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  sprite_->DrawTiled(0, 8, 8, 1, 1, true, true, 0, 0, 64, 48, 0xFFFFFF, 1);
              }),
              refusal);
    EXPECT_TRUE(vertices().empty());
    sprite_->xOrigin = sprite_->yOrigin = 2;
    sprite_->Draw(0, 10, 10, 2, 2, 0, 0xFFFFFF, 1);
    float left = 1e9f;
    for (const TexturedVertex& v : vertices())
        left = std::min(left, v.x);
    EXPECT_EQ(left, 6) << "the general form takes the scaled origin off";
    sprite_->DrawStretched(0, 10, 10, 8, 8, 0xFFFFFF, 1);
    left = 1e9f;
    for (const TexturedVertex& v : vertices())
        left = std::min(left, v.x);
    EXPECT_EQ(left, 10) << "the stretched form ignores the origin";
    sprite_->SetNineSlice(nullptr);
}

// The frame services: a loaded frame read back from its page into a bitmap of the frame's size at its
// place on the frame; opaque bounds from the entry, the bitmap or nothing outside the frames.
TEST_F(SpriteDrawTest, FramesReadBackFromTheirPagesAndTheirOpaqueBounds) {
    std::vector<uint8_t> page;
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k)
            page.push_back(static_cast<uint8_t>(kB[1][k]));
    const int pageId = GR_Texture_CreateFromRGBA(2, 4, page.data(), static_cast<int>(page.size()));
    // The frame's right half lies on the page: columns 2 and 3 of a 4 x 4 frame.
    TexturePageEntry entry{0, 0, 2, 4, 2, 0, 2, 4, 4, 4, static_cast<int16_t>(pageId)};
    TexturePageEntry* frames[1] = {&entry};
    CSprite loaded;
    loaded.frames = frames;
    loaded.frameListCount = loaded.frameCount = 1;
    loaded.width = loaded.height = 4;
    const BitmapRect onPage = loaded.GetFrameOpaqueBounds(0);
    EXPECT_EQ(onPage.left, 2);
    EXPECT_EQ(onPage.right, 4);
    EXPECT_EQ(onPage.bottom, 4);
    EXPECT_EQ(loaded.GetFrameOpaqueBounds(1).right, 0) << "outside the frames";
    // A list longer than the frames: the bitmaps of frames it no longer has go.
    loaded.bitmaps = static_cast<CBitmap32**>(MemoryManager_Alloc(3 * sizeof(CBitmap32*), __FILE__, __LINE__, true));
    loaded.bitmapCount = 3;
    loaded.bitmaps[2] = new CBitmap32(2, 2, 0);
    ASSERT_TRUE(loaded.GenerateBitmapData());
    ASSERT_EQ(loaded.bitmapCount, 1);
    const std::unique_ptr<TBitmap> bitmap(loaded.GetFrameBitmap(0));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 4);
    const uint8_t* row = bitmap->GetScanLine(0, nullptr, nullptr) + 4 * 4; // row 1
    EXPECT_EQ(row[3], 0) << "the part off the page is empty";
    EXPECT_EQ(Rgba({row[8], row[9], row[10], row[11]}), kB[1]);
    EXPECT_EQ(loaded.GetFrameBitmap(1), nullptr) << "frames are not wrapped";
    loaded.frames = nullptr;
    const BitmapRect fromBitmap = loaded.GetFrameOpaqueBounds(0);
    EXPECT_EQ(fromBitmap.left, 2);
    EXPECT_EQ(fromBitmap.right, 3);
}

// A frame that cannot be read ends the bitmaps before it, also at the first frame and when the format
// error is raised: the count is that of the frames read, and a later generation starts again.
TEST_F(SpriteDrawTest, AFrameThatCannotBeReadEndsTheBitmapsBeforeIt) {
    std::vector<uint8_t> pixels(2 * 2 * 4, 0xFF);
    const int rgba = GR_Texture_CreateFromRGBA(2, 2, pixels.data(), static_cast<int>(pixels.size()));
    const int sixteenBit = GR_Texture_CreateTarget(2, 2, false, 0, 11);
    ASSERT_GE(rgba, 0);
    ASSERT_GE(sixteenBit, 0);
    struct Case {
        const char* what;
        int first, second;
        int32_t bitmaps;
        bool raises;
    };
    const Case cases[] = {
        {"no page for the first frame", GR_Texture_Count() + 5, rgba, 0, false},
        {"a first frame of another format", sixteenBit, rgba, 0, true},
        {"a second frame of another format", rgba, sixteenBit, 1, true},
        {"no page for the second frame", rgba, GR_Texture_Count() + 5, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TexturePageEntry first{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, static_cast<int16_t>(c.first)};
        TexturePageEntry second{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, static_cast<int16_t>(c.second)};
        TexturePageEntry* frames[2] = {&first, &second};
        CSprite loaded;
        loaded.frames = frames;
        loaded.frameListCount = loaded.frameCount = 2;
        loaded.width = loaded.height = 2;
        bool generated = false;
        const std::string error = testvalues::ErrorOf([&] { generated = loaded.GenerateBitmapData(); });
        EXPECT_FALSE(generated);
        EXPECT_EQ(!error.empty(), c.raises) << error;
        ASSERT_EQ(loaded.bitmapCount, c.bitmaps);
        for (int32_t i = 0; i < c.bitmaps; ++i)
            EXPECT_NE(loaded.bitmaps[i], nullptr);
        loaded.frames = nullptr;
    }
}

} // namespace
