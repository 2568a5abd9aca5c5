// Skeleton drawing on the offscreen device: the triangles each attachment kind adds to the batch, slot
// colours, blend modes by slot, clipping, the picture read back, and a steady scene that allocates
// nothing.
#include "skeleton_source.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "datawin/header_chunks.h"
#include "datawin/loader_run.h"
#include "datawin/sdf_shader.h"
#include "datawin/shader_chunk.h"
#include "gfx/batch_capture.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/draw_switches.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/gfx_device.h"
#include "gfx/image/png_encode.h"
#include "gfx/shader/shader_table.h"
#include "gfx/texture/texture_page_entry.h"
#include "loader/game_data.h"
#include "sprite/font/font_table.h"
#include "sprite/font/text.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_link.h"
#include "sprite/sprite_world.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"
#include "support/save_area_world.h"

#include <cstdlib>

namespace {

// Files of skeleton sprites live in a temporary game folder.
class SkeletonDrawTest : public GfxDeviceTest, public SaveArea {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        SetUpSaveArea();
        SpriteWorld_Reset();
        GR_Draw_SetAlpha(1.0f);
        const int32_t index = SpriteWorldTest::RuntimeSprite(64, 64, {0xFF0000FFu}); // opaque red
        entry_ = {
            0, 0, 64, 64, 0, 0, 64, 64, 64, 64, static_cast<int16_t>(Sprite_Get(index)->GetTextureId(0))};
        GR_D3D_Clear(0xff000000, 1.0f, 3);
    }
    void TearDown() override {
        g_SkeletonBlendModes = false;
        GR_Batch_Flush();
        for (CSkeletonSprite* sprite : sprites_)
            CSkeletonSprite::Free(sprite);
        SpriteWorld_Reset();
        TearDownSaveArea();
        GfxDeviceTest::TearDown();
    }

    CSkeletonSprite* Sprite(const std::string& json = KitSkeletonJson()) {
        CSkeletonSprite* sprite = KitSkeletonSprite(&entry_, json);
        EXPECT_TRUE(sprite->IsValid()) << SkeletonSprite_LastError();
        sprites_.push_back(sprite);
        return sprite;
    }

    static int Vertices(const std::vector<CapturedBatch>& batches) {
        int count = 0;
        for (const CapturedBatch& batch : batches)
            count += batch.count;
        return count;
    }

    TexturePageEntry entry_{};
    std::vector<CSkeletonSprite*> sprites_;
};

TEST_F(SkeletonDrawTest, RegionsAndMeshesAddTrianglesOtherKindsNone) {
    CSkeletonSprite* sprite = Sprite();
    BatchCapture capture;
    CSkeletonInstance::DrawFull(sprite, nullptr, nullptr, 0, 32, 24, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u) << "one page, one blend mode: one batch";
    EXPECT_EQ(batches[0].type, PR_TRIANGLELIST);
    EXPECT_EQ(batches[0].count, 6 + 6 + 3)
        << "body and head regions, the mesh; box, clip, point and path none";
    // The body (32 x 32 around the root at (42, 4)) comes first: its bottom-left corner.
    const TexturedVertex& corner = batches[0].Textured(0);
    EXPECT_FLOAT_EQ(corner.x, 42 - 16);
    EXPECT_FLOAT_EQ(corner.y, 4 + 16);
    EXPECT_FLOAT_EQ(corner.u, 0.5f);
    EXPECT_FLOAT_EQ(corner.v, 0.5f);
    EXPECT_EQ(corner.colour, 0xFFFFFFFFu);
    // The head slot's colour ff8000c0 tints its vertices.
    EXPECT_EQ(batches[0].Textured(6).colour, 0xC00080FFu);
}

// The copy drawn for draw_skeleton_instance takes every attached slot of the source through the
// custom-attachment search, so a copy without a skin says so for each of them.
TEST_F(SkeletonDrawTest, DrawInstanceReportsEachSlotItCannotSetWithoutASkin) {
    CSkeletonSprite* sprite = Sprite(R"({"bones": [{"name": "root"}],
      "slots": [{"name": "body", "bone": "root", "attachment": "body"}, {"name": "head", "bone": "root"}],
      "skins": [{"name": "red", "attachments": {"body": {"body": {"width": 8, "height": 8}}}}]})");
    CSkeletonInstance source(sprite);
    source.ApplySkin("red");
    ASSERT_STREQ(source.GetAttachmentName("body"), "body");
    SkSkeleton_SetSkin(source.skeleton, nullptr); // the slots keep what the skin gave them
    const std::string printed = DebugConsoleOutput([&] {
        CSkeletonInstance::DrawInstance(sprite, &source, nullptr, nullptr, 0, 32, 32, 1, 1, 0, 0xFFFFFF, 1);
    });
    const std::string slots =
        "Skeleton instance has no skin set so cannot set attachment \"body\" on slot \"body\"\n"
        "Skeleton instance has no skin set so cannot set attachment \"\" on slot \"head\"\n";
    EXPECT_EQ(printed, slots + slots) << "once as the copy is made, once as it takes the slots";
}

TEST_F(SkeletonDrawTest, SlotAlphaZeroKeepsItsVerticesAtAlphaZero) {
    std::string json = KitSkeletonJson();
    json.replace(json.find("ff8000c0"), 8, "ffffff00");
    CSkeletonSprite* sprite = Sprite(json);
    BatchCapture capture;
    CSkeletonInstance::DrawFull(sprite, nullptr, nullptr, 0, 32, 24, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(Vertices(batches), 15);
    for (int i = 6; i < 12; ++i)
        EXPECT_EQ(batches[0].Textured(i).colour >> 24, 0u);
}

TEST_F(SkeletonDrawTest, BlendModesBySlotOnlyWithTheSwitch) {
    CSkeletonSprite* sprite = Sprite();
    const uint32_t source = RenderStateManager::GetRenderState(6),
                   destination = RenderStateManager::GetRenderState(7);
    {
        BatchCapture capture;
        CSkeletonInstance::DrawFull(sprite, nullptr, nullptr, 0, 32, 24, 1, 1, 0, 0xFFFFFF, 1, nullptr);
        EXPECT_EQ(capture.Take().size(), 1u) << "switch off: every slot in the blend mode already set";
    }
    g_SkeletonBlendModes = true;
    BatchCapture capture;
    CSkeletonInstance::DrawFull(sprite, nullptr, nullptr, 0, 32, 24, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    EXPECT_EQ(RenderStateManager::GetRenderState(6), source) << "put back after the skeleton";
    EXPECT_EQ(RenderStateManager::GetRenderState(7), destination);
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 3u) << "the additive head between two normal runs";
    EXPECT_EQ(batches[1].count, 6);
}

TEST_F(SkeletonDrawTest, ClippingCutsTheSlotsUpToItsEnd) {
    const std::string json = R"({
      "bones": [{"name": "root"}],
      "slots": [{"name": "clip", "bone": "root", "attachment": "clip"},
                {"name": "body", "bone": "root", "attachment": "body"},
                {"name": "after", "bone": "root", "attachment": "body"}],
      "skins": [{"name": "default", "attachments": {
        "clip": {"clip": {"type": "clipping", "end": "body", "vertexCount": 3, "vertices": [0, 0, 16, 0, 0, 16]}},
        "body": {"body": {"width": 32, "height": 32}},
        "after": {"body": {"width": 32, "height": 32}}}}]})";
    CSkeletonSprite* sprite = Sprite(json);
    BatchCapture capture;
    CSkeletonInstance::DrawFull(sprite, nullptr, nullptr, 0, 32, 32, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_GT(batches[0].count, 6);
    const int clipped = batches[0].count - 6;
    for (int i = 0; i < clipped; ++i) { // inside the triangle (32, 32), (48, 32), (32, 16) on screen
        const TexturedVertex& v = batches[0].Textured(i);
        EXPECT_GE(v.x, 32 - 1e-3);
        EXPECT_LE(v.y, 32 + 1e-3);
        EXPECT_LE((v.x - 32) + (32 - v.y), 16 + 1e-3);
    }
    EXPECT_FLOAT_EQ(batches[0].Textured(clipped).x, 16) << "the slot after the end is whole";
}

// Under a user shader with the tint-black uniform, a clipping slot uploads its own dark colour like any
// slot that shows an attachment: the upload between the two regions flushes the first one's batch.
TEST_F(SkeletonDrawTest, AClippingSlotUploadsItsTintBlack) {
    // The loader's reset frees the game file's path: the save area is set up again around it.
    TearDownSaveArea();
    DataWin_ResetLoader();
    SetUpSaveArea();
    Shader_InstallLink();
    GameData_SetChunkReader("SHDR", [](CDataReader& body) { Shader_LoadChunk(body); });
    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
    ShaderInfo info = DataWin_SdfShader();
    info.name = "sh_tint";
    info.sources[1] = R"(#version 330 core
uniform sampler2D sampler__kv_BaseTexture;
uniform vec4 kv_SpineTintBlackColour;
in vec4 v_Colour;
in vec2 v_TexCoord;
out vec4 fragColour;
void main() {
    fragColour = texture(sampler__kv_BaseTexture, v_TexCoord) * v_Colour + kv_SpineTintBlackColour;
}
)";
    DataWin_WriteShaders(w, {info});
    const std::vector<uint8_t> bytes = w.Finish();
    ASSERT_TRUE(DataWin_RunLoader(bytes.data(), bytes.size()));
    GameData_SetChunkReader("SHDR", nullptr);
    // The loader's reset took the fixture's sprite: its texture is made again.
    const int32_t index = SpriteWorldTest::RuntimeSprite(64, 64, {0xFF0000FFu});
    entry_.texture = static_cast<int16_t>(Sprite_Get(index)->GetTextureId(0));
    CSkeletonSprite* sprite = Sprite(R"({
      "bones": [{"name": "root"}],
      "slots": [{"name": "first", "bone": "root", "attachment": "body"},
                {"name": "clip", "bone": "root", "attachment": "clip", "dark": "ff0000"},
                {"name": "second", "bone": "root", "attachment": "body"}],
      "skins": [{"name": "default", "attachments": {
        "first": {"body": {"width": 32, "height": 32}},
        "clip": {"clip": {"type": "clipping", "end": "second", "vertexCount": 3, "vertices": [0, 0, 16, 0, 0, 16]}},
        "second": {"body": {"width": 32, "height": 32}}}}]})");
    Shader_Select(Shader_FindByName("sh_tint"));
    BatchCapture capture;
    CSkeletonInstance::DrawFull(sprite, nullptr, nullptr, 0, 32, 32, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    const std::vector<CapturedBatch> batches = capture.Take();
    Shader_Reset();
    Shader_FreeAll();
    ASSERT_EQ(batches.size(), 2u) << "the clipping slot's dark red differs from the first slot's black";
    EXPECT_EQ(batches[0].count, 6);
}

TEST_F(SkeletonDrawTest, PictureShowsTheRegionWhereThePoseSaysAndTheRestStaysClear) {
    const std::string json = R"({"bones": [{"name": "root", "x": 4}],
      "slots": [{"name": "body", "bone": "root", "attachment": "body"}],
      "skins": [{"name": "default", "attachments": {"body": {"body": {"width": 16, "height": 8}}}}]})";
    CSkeletonSprite* sprite = Sprite(json);
    CSkeletonInstance::DrawFull(sprite, nullptr, nullptr, 0, 20, 20, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    // Root at (24, 20): the region covers x 16..32, y 16..24. Drawn at (40, 34) turned by 90 degrees,
    // the root stands at (44, 34) and the region covers x 40..48, y 26..42.
    CSkeletonInstance::DrawFull(sprite, nullptr, nullptr, 0, 40, 34, 1, 1, 90, 0xFFFFFF, 1, nullptr);
    const Picture picture = ReadFrame();
    const auto red = [&](int x, int y) {
        const Rgba c = picture.At(x, y);
        return c[0] > 200 && c[1] < 40 && c[2] < 40;
    };
    EXPECT_TRUE(red(17, 17));
    EXPECT_TRUE(red(31, 23));
    EXPECT_FALSE(red(15, 20));
    EXPECT_FALSE(red(24, 25));
    EXPECT_TRUE(red(41, 27));
    EXPECT_TRUE(red(47, 41));
    EXPECT_FALSE(red(39, 34));
    EXPECT_FALSE(red(49, 34));
}

// Drawn without an instance, a frame of a skeleton sprite counts the sprite's own frames of its first
// animation (its playback speed times the animation's length) and wraps in them: at 10 frames a second,
// frames 5, 25 and -5 all show the middle of the one-second turn.
TEST_F(SkeletonDrawTest, SpriteFramesWithoutAnInstanceCountTheSpritesOwnFrames) {
    CSprite sprite;
    sprite.kind = SPRITE_SKELETON;
    sprite.skeleton = Sprite();
    sprite.frameCount = kSkeletonFrameCount;
    sprite.playbackSpeed = 10;
    sprite.playbackSpeedType = 0;
    const auto positions = [](const std::vector<CapturedBatch>& batches) {
        std::vector<float> out;
        for (const CapturedBatch& batch : batches)
            for (int i = 0; i < batch.count; ++i) {
                out.push_back(batch.Textured(i).x);
                out.push_back(batch.Textured(i).y);
            }
        return out;
    };
    const auto atTime = [&](float seconds) {
        BatchCapture capture;
        CSkeletonInstance::DrawTime(sprite.skeleton, nullptr, nullptr, seconds, 32, 24, 1, 1, 0, 0xFFFFFF, 1);
        return positions(capture.Take());
    };
    const std::vector<float> start = atTime(0), middle = atTime(0.5f);
    ASSERT_EQ(middle.size(), start.size());
    ASSERT_NE(middle, start) << "the turn moves the attachments";
    for (float frame : {5.0f, 25.0f, -5.0f}) {
        BatchCapture capture;
        sprite.Draw(frame, 32, 24, 1, 1, 0, 0xFFFFFF, 1);
        const std::vector<float> drawn = positions(capture.Take());
        ASSERT_EQ(drawn.size(), middle.size()) << frame;
        for (size_t i = 0; i < drawn.size(); ++i)
            EXPECT_NEAR(drawn[i], middle[i], 1e-3) << "frame " << frame << ", coordinate " << i;
    }
    sprite.skeleton = nullptr; // the fixture frees it
}

// The font whose glyphs the current instance's animation events delete (-1: none), the record that
// instance poses, and how many deletes took place.
int32_t g_fontToDelete = -1;
CSkeletonInstance* g_posedRecord = nullptr;
int32_t g_fontDeletes = 0;

// A sprite font may draw its glyphs with a skeleton sprite: drawn while an instance is current, each glyph
// poses that instance's skeleton, whose events may delete the font. The line goes on with the font it
// began with, which is freed at the frame's end.
TEST_F(SkeletonDrawTest, AFontDeletedByAGlyphsAnimationEventFinishesItsLine) {
    Skeleton_InstallSpriteHooks();
    const int32_t index = SpriteWorldTest::RuntimeSprite(8, 8, {0xFFFFFFFFu, 0xFFFFFFFFu});
    CSprite* sprite = Sprite_Get(index);
    const int32_t font = Font_AddSpriteExt(index, "ab", false, 0);
    ASSERT_GE(font, 0);
    const int32_t kind = sprite->kind;
    sprite->kind = SPRITE_SKELETON;
    sprite->skeleton = Sprite();
    CSkeletonInstance record(sprite->skeleton);
    g_posedRecord = &record;
    g_fontToDelete = font;
    g_fontDeletes = 0;
    g_SkeletonLink.skeletonOf = [](QXObjectBase*) { return g_posedRecord; };
    g_SkeletonLink.performOtherEvent = [](QXObjectBase*, int32_t) {
        if (Font_Delete(g_fontToDelete)) ++g_fontDeletes;
    };
    int drawing = 0;
    {
        const SkeletonCurrentScope current(reinterpret_cast<QXObjectBase*>(&drawing));
        BatchCapture capture;
        GR_Text_SetFont(font);
        GR_Text_Draw(0, 0, "abab", -1, -1);
        EXPECT_GT(Vertices(capture.Take()), 0);
    }
    EXPECT_EQ(g_fontDeletes, 1);
    EXPECT_FALSE(Font_Exists(font));
    Font_ReleaseRetired();
    GR_Text_SetFont(-1);
    g_SkeletonLink = {};
    sprite->skeleton = nullptr; // the fixture frees it
    sprite->kind = kind;
}

// The sprite the current instance's animation events delete, and how many deletes took place.
int32_t g_spriteToDelete = -1;
int32_t g_spriteDeletes = 0;

// A skeleton sprite drawn while an instance is current poses that instance's record, here built on other
// skeleton data; its events may delete the sprite being drawn. The draw goes on with the sprite's
// skeleton data, which is freed at the frame's end.
TEST_F(SkeletonDrawTest, ASpriteDeletedByTheAnimationEventsOfItsDrawFinishesTheDraw) {
    Skeleton_InstallSpriteHooks();
    const int32_t index = SpriteWorldTest::RuntimeSprite(8, 8, {0xFFFFFFFFu});
    CSprite* sprite = Sprite_Get(index);
    sprite->kind = SPRITE_SKELETON;
    sprite->skeleton = KitSkeletonSprite(&entry_, KitSkeletonJson()); // the sprite table's to free
    ASSERT_TRUE(sprite->skeleton->IsValid()) << SkeletonSprite_LastError();
    CSkeletonInstance record(Sprite());
    g_posedRecord = &record;
    g_spriteToDelete = index;
    g_spriteDeletes = 0;
    g_SkeletonLink.skeletonOf = [](QXObjectBase*) { return g_posedRecord; };
    g_SkeletonLink.performOtherEvent = [](QXObjectBase*, int32_t) {
        if (Sprite_Delete(g_spriteToDelete)) ++g_spriteDeletes;
    };
    int drawing = 0;
    {
        const SkeletonCurrentScope current(reinterpret_cast<QXObjectBase*>(&drawing));
        BatchCapture capture;
        sprite->Draw(0, 32, 24, 1, 1, 0, 0xFFFFFF, 1);
        EXPECT_GT(Vertices(capture.Take()), 0);
    }
    EXPECT_EQ(g_spriteDeletes, 1);
    EXPECT_FALSE(Sprite_Exists(index));
    Sprite_ReleaseDeleted();
    g_SkeletonLink = {};
}

// A draw without an instance poses a record of its own, which goes however the draw ends.
TEST_F(SkeletonDrawTest, ADrawRefusedAtAnyRequestKeepsNothing) {
    CSkeletonSprite* sprite = Sprite();
    const auto draw = [&] {
        CSkeletonInstance::DrawFull(sprite, "walk", nullptr, 3, 32, 24, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    };
    draw(); // the batch's and the pose's scratch at their size
    GR_Batch_Flush();
    for (heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError})
        heapcountdown::EachRefusal(
            draw, [](const heapcountdown::Run&) { GR_Batch_Flush(); }, answer);
}

// A mesh of more vertices than any drawn before grows the draws' shared scratch: refused, the scratch
// stays as it was, and the draws after it (another skeleton's, then the mesh's own) draw whole.
TEST_F(SkeletonDrawTest, AMeshGrowingTheScratchRefusedKeepsTheOldScratch) {
    CSkeletonSprite* small = Sprite();
    CSkeletonInstance::DrawFull(small, nullptr, nullptr, 0, 32, 24, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    GR_Batch_Flush();
    int32_t side = 40;
    for (heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        // Larger for each answer: the first answer's last run leaves the scratch at its mesh's size.
        side += 8;
        std::string uvs, vertices, triangles;
        const auto add = [](std::string& list, const std::string& item) { list += (list.empty() ? "" : ",") + item; };
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x) {
                add(uvs, std::to_string(x % 2) + "," + std::to_string(y % 2));
                add(vertices, std::to_string(x) + "," + std::to_string(y));
            }
        for (int32_t i = 0; i + 1 < side; ++i)
            add(triangles, std::to_string(i) + "," + std::to_string(i + 1) + "," + std::to_string(i + side));
        CSkeletonSprite* large = Sprite(
            R"({"skeleton": {"width": 64, "height": 64}, "bones": [{"name": "root"}],
                "slots": [{"name": "body", "bone": "root", "attachment": "body"}],
                "skins": [{"name": "default", "attachments": {"body": {"body": {"type": "mesh", "path": "body",
                "uvs": [)" + uvs + R"(], "vertices": [)" + vertices + R"(], "triangles": [)" + triangles +
            R"(], "hull": 3}}}}]})");
        const auto drawn = [](CSkeletonSprite* sprite) {
            BatchCapture capture;
            CSkeletonInstance::DrawFull(sprite, nullptr, nullptr, 0, 32, 24, 1, 1, 0, 0xFFFFFF, 1, nullptr);
            return Vertices(capture.Take());
        };
        int64_t before = 0;
        heapcountdown::EachRefusalFrom(
            [&] { before = MemoryManager_ThreadBlocksHeld(); },
            [&] { CSkeletonInstance::DrawFull(large, nullptr, nullptr, 0, 32, 24, 1, 1, 0, 0xFFFFFF, 1, nullptr); },
            [&](const heapcountdown::Run& run) -> int64_t {
                GR_Batch_Flush();
                // What the unrefused draw keeps (the scratch at its size, the sprite's caches) and the
                // vertex chunks the batch keeps for later draws are no refused draw's.
                const int64_t held = MemoryManager_ThreadBlocksHeld();
                const int64_t kept = run.refused ? 0 : held - before;
                EXPECT_EQ(drawn(small), 6 + 6 + 3);
                GR_Batch_Flush();
                return kept + MemoryManager_ThreadBlocksHeld() - held;
            },
            answer);
        EXPECT_EQ(drawn(large), 3 * (side - 1));
    }
}

TEST_F(SkeletonDrawTest, ASteadySceneAllocatesNothing) {
    CSkeletonSprite* sprite = Sprite();
    CSkeletonInstance record(sprite);
    record.SetAnimation("walk", true, nullptr);
    const auto frame = [&](int n) {
        for (int i = 0; i < 20; ++i) {
            record.Update(static_cast<float>(n * 20 + i) * 0.5f, 32, 24, 1, 1, static_cast<float>(i), nullptr,
                          nullptr);
            CSkeletonInstance::DrawSkeleton(sprite, record.skeleton, 0xFFFFFF, 1);
        }
        GR_Batch_Flush();
        GR_Batch_EndFrame(); // as a frame ends: the vertex chunks of this frame are reused later
    };
    for (int n = 0; n < 6; ++n)
        frame(n); // two passes of the loop: scratch, event lists and chunks at their size
    const uint64_t before = MemoryManager_ThreadAllocationCount();
    for (int n = 6; n < 9; ++n)
        frame(n);
    EXPECT_EQ(MemoryManager_ThreadAllocationCount(), before);
}

} // namespace

namespace {

// Files of a skeleton beside the game: its atlas, its JSON and the page's PNG.
TEST_F(SkeletonDrawTest, FileSkeletonsTakePageTexturesFromTheirPNGAndReleaseThemWhenFreed) {
    const std::string atlas = KitAtlasText(), json = KitSkeletonJson();
    std::vector<uint8_t> pixels(64 * 64 * 4, 0);
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = 255, pixels[i + 3] = 255;
    const std::vector<uint8_t> png = PNG_EncodeRGBA(pixels.data(), 64, 64);
    Write(Game() / "art/hero.atlas", atlas);
    Write(Game() / "art/hero.json", json);
    Write(Game() / "art/hero.png", std::string(png.begin(), png.end()));
    Skeleton_InstallSpriteHooks();
    const int32_t index = Sprite_Add("art/hero.json", 1, false, false, false, false, 0, 0, false);
    ASSERT_GE(index, 0);
    const CSprite* sprite = Sprite_Get(index);
    ASSERT_EQ(sprite->kind, SPRITE_SKELETON);
    ASSERT_NE(sprite->skeleton, nullptr);
    const int32_t texture = sprite->skeleton->GetTexture(0);
    ASSERT_GE(texture, 0);
    ASSERT_NE(GR_Texture_GetInfo(texture), nullptr);
    EXPECT_EQ(Sprite_Add("art/villain.json", 1, false, false, false, false, 0, 0, false), -1)
        << "no such files";
    Sprite_Delete(index);
    EXPECT_NE(GR_Texture_GetInfo(texture), nullptr) << "a draw may still hold the sprite's skeleton";
    Sprite_ReleaseDeleted();
    EXPECT_EQ(GR_Texture_GetInfo(texture), nullptr)
        << "a file page's texture goes with its sprite at the frame's end";
}

// Read from files with the heap refusing each request in turn (answered with null, and with the script
// error): the record is whole or invalid, and a page texture made for it goes with it.
TEST_F(SkeletonDrawTest, FileSkeletonsRefusedAtAnyRequestKeepNothing) {
    std::vector<uint8_t> pixels(64 * 64 * 4, 255);
    const std::vector<uint8_t> png = PNG_EncodeRGBA(pixels.data(), 64, 64);
    Write(Game() / "art/hero.atlas", KitAtlasText());
    Write(Game() / "art/hero.json", KitSkeletonJson());
    Write(Game() / "art/hero.png", std::string(png.begin(), png.end()));
    Skeleton_InstallSpriteHooks();
    CSkeletonSprite::Free(CSkeletonSprite::CreateFromFile("art/hero.json")); // the texture table at its size
    CSkeletonSprite* made = nullptr;
    for (const heapcountdown::Answer answer :
         {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError})
        heapcountdown::EachRefusal([&] { made = CSkeletonSprite::CreateFromFile("art/hero.json"); },
                                   [&](const heapcountdown::Run& run) {
                                       EXPECT_TRUE(made == nullptr || made->IsValid() || run.refused);
                                       CSkeletonSprite::Free(made);
                                       made = nullptr;
                                   },
                                   answer);
}

// A skeleton file's sprite takes its size from what its attachments cover in the setup pose, not from
// the size its header states; where the default skin shows nothing the first skin that does decides.
TEST_F(SkeletonDrawTest, FileSkeletonsAreAsLargeAsTheirAttachments) {
    const std::string head = R"({"skeleton": {"width": 64, "height": 64}, "bones": [{"name": "root"}],
      "slots": [{"name": "body", "bone": "root", "attachment": "body"}], "skins": [)";
    struct Case {
        const char* name;
        std::string skins;
        int32_t width, height;
    } cases[] = {
        {"a region of the default skin",
         R"({"name": "default", "attachments": {"body": {"body": {"width": 32, "height": 16}}}})", 32, 16},
        {"a mesh of the default skin",
         R"({"name": "default", "attachments": {"body": {"body": {"type": "mesh", "path": "body",
            "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2], "vertices": [-3, 0, 9, 0, 9, 5], "hull": 3}}}})",
         12, 5},
        {"a region of a later skin only",
         R"({"name": "default", "attachments": {"body": {"body": {"type": "boundingbox", "vertexCount": 3,
            "vertices": [0, 0, 50, 0, 50, 50]}}}},
            {"name": "red", "attachments": {"body": {"body": {"width": 10, "height": 6}}}})",
         10, 6},
        {"nothing drawn", R"({"name": "default", "attachments": {}})", 1, 1},
    };
    Write(Game() / "art/hero.atlas", KitAtlasText());
    std::vector<uint8_t> pixels(64 * 64 * 4, 255);
    const std::vector<uint8_t> png = PNG_EncodeRGBA(pixels.data(), 64, 64);
    Write(Game() / "art/hero.png", std::string(png.begin(), png.end()));
    Skeleton_InstallSpriteHooks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(Game() / "art/hero.json", head + c.skins + "]}");
        const int32_t index = Sprite_Add("art/hero.json", 1, false, false, false, false, 0, 0, false);
        ASSERT_GE(index, 0) << SkeletonSprite_LastError();
        const CSprite* sprite = Sprite_Get(index);
        ASSERT_EQ(sprite->kind, SPRITE_SKELETON);
        EXPECT_EQ(sprite->width, c.width);
        EXPECT_EQ(sprite->height, c.height);
        Sprite_Delete(index);
    }
}

} // namespace
