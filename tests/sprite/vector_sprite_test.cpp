// Vector sprites from writer-made vector blocks: the header forms and mesh headers, masks decoded from
// their runs, gradient colours, size and culling radius, blocks that do not hold what they promise, the
// block inside a SPRT record, and drawing on the offscreen device (masks through the stencil, oversized
// meshes skipped, fringes only with anti-aliasing, tiling).
#include "sprite/sprite_world.h"

#include "base/data/data_image.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "datawin/header_chunks.h"
#include "datawin/sprite_chunk.h"
#include "datawin/vector_block.h"
#include "gfx/batch_capture.h"
#include "gfx/device/device_texture.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/draw_switches.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/gfx_device.h"
#include "runner/run/runner_chunks.h"
#include "sprite/sprite_hooks.h"
#include "sprite/vector/vector_data.h"
#include "sprite/vector/vector_sprite.h"
#include "support/console_capture.h"
#include "support/game_data_fixture.h"
#include "support/heap_countdown.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

namespace {

// Shape coordinates and bounds go into the block in twips, so a 64 pixel width is written as 1280.
// Tests that set bounds directly, such as 2010, give twips as well.
constexpr float kPixel = 20; // twips

// A rectangle shape (pixels l, t, r, b) filled with one colour (0xAABBGGRR).
VectorItemInfo Rectangle(int32_t id, float l, float t, float r, float b, uint32_t colour) {
    VectorItemInfo item;
    item.kind = 1, item.id = id;
    VectorSubshapeInfo sub;
    VectorFillInfo fill;
    fill.colour = colour;
    sub.fills.push_back(fill);
    VectorMeshInfo mesh;
    // The corners run clockwise from the top left. Other tests rely on this order: both triangles
    // share the diagonal from 0 to 2, and the first vertex emitted gives the left edge of a tiled
    // copy.
    mesh.vertices = {l * kPixel, t * kPixel, r * kPixel, t * kPixel,
                     r * kPixel, b * kPixel, l * kPixel, b * kPixel};
    mesh.triangles = {0, 1, 2, 0, 2, 3};
    // Just one edge, from corner 0 to corner 1, carries a fringe, so drawing with anti-aliasing
    // adds exactly one quad to the six vertices of the fill.
    mesh.fillFringeEdges = {0, 1};
    // One x, y pair per vertex, pointing out of the rectangle. The loader rejects a mesh whose
    // pairs do not match its vertex count, so a test that changes the vertices has to change or
    // clear these too.
    mesh.fillFringeVectors = {-1, -1, 1, -1, 1, 1, -1, 1};
    sub.meshes.push_back(mesh);
    item.subshapes.push_back(sub);
    return item;
}

// The item is an index into the block's item list, not the item's id: the rectangle with id 7 is
// placed as item 0. A clip depth other than zero turns the placement into a mask for later
// placements up to that depth.
VectorPlacementInfo Place(int32_t item, int32_t depth, int32_t clip = 0) {
    VectorPlacementInfo p;
    p.item = item, p.depth = depth, p.clipDepth = clip;
    return p;
}

// One frame over 64 x 48 pixels.
VectorBlockInfo Block(std::vector<VectorItemInfo> items, std::vector<VectorPlacementInfo> placements,
                      uint32_t version = 8) {
    VectorBlockInfo block;
    block.version = version;
    block.items = std::move(items);
    // The order is left, right, top, bottom, not the left, top, right, bottom that Rectangle
    // takes. Tests that spoil bounds[1] or bounds[3] therefore hit the right and the bottom edge.
    block.bounds = {0, 64 * kPixel, 0, 48 * kPixel};
    // The frame copies the block's bounds as they stand now. A test that changes the bounds
    // afterwards changes those of the block alone.
    block.frames.push_back({block.bounds, std::move(placements)});
    return block;
}

// Loads vector blocks straight into table sprites, without a data file or a graphics device. The
// base fixture empties the table and the textures, so the sprites returned by Load are not freed
// by the tests.
class VectorSpriteTest : public SpriteWorldTest {
  protected:
    CSprite* Load(const VectorBlockInfo& info, int32_t ox = 0, int32_t oy = 0, bool* loaded = nullptr) {
        const std::vector<uint8_t> bytes = DataWin_VectorBlock(info);
        CSprite* sprite = Sprite_Get(Sprite_AddEmpty());
        const bool ok =
            Sprite_LoadVectorData(sprite, bytes.data(), static_cast<uint32_t>(bytes.size()), ox, oy);
        if (loaded != nullptr)
            *loaded = ok;
        else
            EXPECT_TRUE(ok);
        // The block says nothing of the sprite's kind here, as no SPRT record is read, so it is
        // set by hand.
        sprite->kind = SPRITE_VECTOR;
        return sprite;
    }
    // The shapes hang on the sprite as an untyped pointer, and it is dereferenced without a check.
    // Call this only for a sprite whose load is known to have succeeded.
    static const SWFItemList& Items(const CSprite* s) {
        return *static_cast<const SWFItemList*>(s->vectorShapes);
    }
};

TEST_F(VectorSpriteTest, HeaderFormsPickTheMeshHeaders) {
    struct Case {
        bool versioned;
        uint32_t version;
        size_t fringeVectors; // version 5 and later carry fill fringes
    };
    // Rectangle supplies four fringe vectors in each case. The form without a version, standing
    // for version 4, must come back with none, and the later ones with all four.
    for (const Case& c : {Case{false, 4, 0}, Case{true, 5, 4}, Case{true, 6, 4}, Case{true, 8, 4}}) {
        VectorBlockInfo info = Block({Rectangle(7, 0, 0, 10, 10, 0xFF0000FF)}, {Place(0, 1)}, c.version);
        info.versioned = c.versioned;
        // The line arrays are given so that there is data behind the fill arrays. If a mesh header
        // were read with the wrong size, the line counts or the line colour checked below would
        // come out wrong.
        info.items[0].subshapes[0].meshes[0].lineVertices = {0, 0, 1, 0, 0, 1};
        info.items[0].subshapes[0].meshes[0].lineTriangles = {0, 1, 2};
        info.items[0].subshapes[0].meshes[0].lineStyle = 0;
        info.items[0].subshapes[0].lineColours = {0xFF00FF00};
        const CSprite* sprite = Load(info);
        ASSERT_NE(sprite->vectorShapes, nullptr) << c.version;
        const SWFMesh& mesh = Items(sprite).items[0]->subshapes[0].meshes[0];
        EXPECT_EQ(mesh.VertexCount(), 4u) << c.version;
        EXPECT_EQ(mesh.triangles.size(), 6u);
        EXPECT_EQ(mesh.lineTriangles.size(), 3u) << "the arrays after the header line up";
        // Each vector takes two floats, so the rectangle's eight floats count as 4.
        EXPECT_EQ(mesh.fillFringeVectors.size() / 2, c.fringeVectors);
        EXPECT_EQ(Items(sprite).items[0]->subshapes[0].lineColours[0], 0xFF00FF00u);
        EXPECT_EQ(sprite->frameCount, 1);
    }
}

TEST_F(VectorSpriteTest, MasksSizeAndCullingRadius) {
    VectorBlockInfo info = Block({Rectangle(1, 0, 0, 10, 2, 0xFFFFFFFF)}, {Place(0, 1)});
    // A mask size other than zero decides the sprite's size: the width below is 10, although the
    // bounds span 64 pixels.
    info.maskWidth = 10, info.maskHeight = 2;
    info.masks = {{0x89, 0x09}}; // a row of ten set pixels, then a row of ten clear ones
    const CSprite* sprite = Load(info);
    ASSERT_EQ(sprite->runtimeMaskCount, 1);
    EXPECT_EQ(sprite->width, 10);
    // Each mask row starts on a new byte, with its leftmost pixel in the highest bit. Ten set
    // pixels fill 0xFF and the top two bits of the next byte, 0xC0, and the second row begins at
    // byte 2.
    EXPECT_EQ(sprite->runtimeMasks[0].bits[0], 0xFF);
    EXPECT_EQ(sprite->runtimeMasks[0].bits[1], 0xC0);
    EXPECT_EQ(sprite->runtimeMasks[0].bits[2], 0x00);
    EXPECT_EQ(sprite->runtimeMasks[0].bits[3], 0x00);

    VectorBlockInfo plain = Block({}, {});
    // Sizes are cut down to whole pixels, not rounded: 2010 / 20 is 100.5 and gives 100, and 1014
    // / 20 is 50.7 and gives 50.
    plain.bounds = {0, 2010, 0, 1014};
    const CSprite* sized = Load(plain);
    EXPECT_EQ(sized->width, 100);
    EXPECT_EQ(sized->height, 50);
    EXPECT_EQ(sized->preciseFlag, 0);

    plain.bounds = {0, 100 * kPixel, 0, 50 * kPixel};
    // With the origin in the middle of 100 x 50 pixels, a corner lies sqrt(50 * 50 + 25 * 25) =
    // 55.9 pixels away, which is cut down to 55.
    EXPECT_EQ(Load(plain, 50, 25)->cullRadius, 55);
}

TEST_F(VectorSpriteTest, GradientColoursWeighTheirNeighbours) {
    // Red comes from the first stop alone and blue from the second, 127 each at position 128.
    // Alpha is 255 in both stops and comes to 254, the sum of two such shares, so even a gradient
    // between equal values can lose one step.
    const std::vector<SWFGradientEntry> redToBlue = {{0, 0xFF0000FF}, {255, 0xFFFF0000}};
    EXPECT_EQ(SWF_GradientColour(redToBlue, 128), 0xFE7F007Fu); // red 127, green 0, blue 127, alpha 254
    // Positions outside the stops take the nearest stop's colour unchanged, and a gradient without
    // stops gives 0 instead of reading an entry.
    EXPECT_EQ(SWF_GradientColour(redToBlue, -5), 0xFF0000FFu);
    EXPECT_EQ(SWF_GradientColour({{10, 1}, {20, 2}}, 200), 2u);
    EXPECT_EQ(SWF_GradientColour({}, 5), 0u);
}

TEST_F(VectorSpriteTest, BlocksThatBreakTheirPromisesFailTheSprite) {
    // Starts from a block that is valid but for the change under test. The spoil step edits the
    // description before it is written, while the cut step edits the finished bytes, for faults
    // the description cannot express. Each case gets a new sprite, which must end with neither
    // shapes nor data.
    auto bad = [](const char* what, const std::function<void(VectorBlockInfo&)>& spoil,
                  const std::function<void(std::vector<uint8_t>&)>& cut = nullptr) {
        VectorBlockInfo info = Block({Rectangle(1, 0, 0, 10, 10, 0xFFFFFFFF)}, {Place(0, 1)});
        spoil(info);
        std::vector<uint8_t> bytes = DataWin_VectorBlock(info);
        if (cut) cut(bytes);
        CSprite* sprite = Sprite_Get(Sprite_AddEmpty());
        EXPECT_FALSE(Sprite_LoadVectorData(sprite, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 0))
            << what;
        EXPECT_EQ(sprite->vectorShapes, nullptr) << what;
        EXPECT_EQ(sprite->vectorData, nullptr) << what;
    };
    // The rectangle has vertices 0 to 3, so 4 is the first index out of range.
    bad("a triangle index past the vertices",
        [](VectorBlockInfo& i) { i.items[0].subshapes[0].meshes[0].triangles[2] = 4; });
    bad("a fill style the subshape lacks",
        [](VectorBlockInfo& i) { i.items[0].subshapes[0].meshes[0].fillStyle = 1; });
    // Four floats make two vectors, for a mesh of four vertices.
    bad("fringe vectors for fewer vertices",
        [](VectorBlockInfo& i) { i.items[0].subshapes[0].meshes[0].fillFringeVectors.resize(4); });
    // 0x89 covers the first ten of the mask's twenty pixels, and no run follows for the second
    // row.
    bad("mask runs that end early", [](VectorBlockInfo& i) {
        i.maskWidth = 10, i.maskHeight = 2;
        i.masks = {{0x89}};
    });
    bad(
        "a mask length that wraps past the block's end",
        [](VectorBlockInfo& i) {
            i.maskWidth = 2, i.maskHeight = 2;
            // 0x83 alone sets all four pixels. The three further bytes bring the run data to four
            // bytes, so that the length word lies exactly eight bytes before the block's end,
            // where the cut step overwrites it with 0xFFFFFFFE. Adding that to a 32-bit offset
            // wraps round to a smaller one.
            i.masks = {{0x83, 0, 0, 0}};
        },
        [](std::vector<uint8_t>& b) { std::memcpy(&b[b.size() - 8], "\xFE\xFF\xFF\xFF", 4); });
    // Converting a float to an integer type that cannot hold it is undefined in C++, so such
    // bounds have to be refused before the size is worked out.
    bad("bounds beyond any pixel", [](VectorBlockInfo& i) { i.bounds[1] = 1e30f; });
    // Comparisons such as greater-than are false for NaN, so a test for values that are too large
    // would let it through.
    bad("bounds that are no number", [](VectorBlockInfo& i) { i.bounds[3] = std::nanf(""); });
    bad(
        "a truncated block", [](VectorBlockInfo&) {},
        [](std::vector<uint8_t>& b) { b.resize(b.size() - 40); });
    bad(
        "a huge item count", [](VectorBlockInfo&) {},
        [](std::vector<uint8_t>& b) { b[8] = 0xFF, b[9] = 0xFF; });
}

// Memory refused anywhere in a load (records, gradient and bitmap textures, masks, the mask table), with
// null or raised: the sprite is left as it was and nothing made is kept, textures included; a load that
// ends has everything.
TEST_F(VectorSpriteTest, RefusedMemoryWhileLoadingLeavesTheSpriteAsItWas) {
    VectorItemInfo linear = Rectangle(1, 0, 0, 10, 10, 0);
    linear.subshapes[0].fills[0].kind = 2;
    linear.subshapes[0].fills[0].stops = {{0, 0xFF0000FF}, {255, 0xFFFF0000}};
    VectorItemInfo radial = linear;
    radial.id = 2;
    radial.subshapes[0].fills[0].gradientType = 1;
    VectorItemInfo words;
    // Four bytes for each of the 2 x 2 pixels. With the linear and the radial gradient this makes
    // three textures per load, the number expected below.
    words.kind = 2, words.id = 3, words.format = 6, words.width = 2, words.height = 2;
    words.parts[0].assign(2 * 2 * 4, 0x80);
    VectorBlockInfo info = Block({linear, words, radial}, {Place(0, 1), Place(2, 2)}, 6);
    info.maskWidth = 10, info.maskHeight = 2;
    // In a run byte the top bit is the pixel value and the low seven bits are the length less one:
    // 0x89 is ten set pixels, 0x09 ten clear ones, and 0x13 twenty clear ones, a whole mask of 10
    // x 2.
    info.masks = {{0x89, 0x09}, {0x13}};
    const std::vector<uint8_t> bytes = DataWin_VectorBlock(info);
    // Counts the ids that have a texture, not the size of the table, since a table that has grown
    // may hold empty entries.
    const auto texturesInUse = [] {
        int count = 0;
        for (int id = 0; id < GR_Texture_Count(); ++id)
            count += GR_Texture_GetInfo(id) != nullptr ? 1 : 0;
        return count;
    };
    std::optional<CSprite> sprite;
    const auto load = [&] {
        return Sprite_LoadVectorData(&*sprite, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 0);
    };
    // The texture table grows once, before the walk.
    sprite.emplace();
    ASSERT_TRUE(load());
    sprite.reset();
    // Taken after the first sprite is destroyed, so it is the count that each refused load must
    // return to.
    const int textures = texturesInUse();
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        bool loaded = false;
        heapcountdown::EachRefusalFrom(
            [&] {
                sprite.emplace();
                // A refusal that is raised leaves load() before its result is assigned. Without
                // this reset, a true from an earlier round would pass for success.
                loaded = false;
            },
            [&] { loaded = load(); },
            [&](const heapcountdown::Run& run) {
                if (loaded) {
                    EXPECT_EQ(texturesInUse(), textures + 3);
                    EXPECT_EQ(sprite->runtimeMaskCount, 2);
                    EXPECT_EQ(sprite->width, 10);
                } else {
                    // A load may fail only because memory was refused. Then the textures made
                    // before the refusal must be gone too, and the size must still be that of a
                    // new sprite.
                    EXPECT_TRUE(run.refused);
                    EXPECT_EQ(texturesInUse(), textures);
                    EXPECT_EQ(sprite->vectorShapes, nullptr);
                    EXPECT_EQ(sprite->runtimeMaskCount, 0);
                    EXPECT_EQ(sprite->width, CSprite().width) << "the sprite's size is left as it was";
                }
                // Destroyed before the next round, or its textures would be added to that round's
                // count.
                sprite.reset();
            },
            answer);
    }
}

// A bitmap item whose pixels cannot be allocated (the heap failing, errors muted by the decode) is left
// without a texture; the sprite still loads. The pools serve the records (warmed by a first load) while
// the pixels (1 KB) come from the heap; a suite of its own, since the pools stay on in its process.
using VectorBitmapMemoryTest = VectorSpriteTest;

TEST_F(VectorBitmapMemoryTest, BitmapsWithoutMemoryForTheirPixelsGetNoTexture) {
    MemoryManager_Enable();
    for (const int32_t format : {5, 6}) {
        VectorItemInfo bitmap;
        bitmap.kind = 2, bitmap.id = 1, bitmap.format = format, bitmap.width = 16, bitmap.height = 16;
        // Palette indices (a row is a multiple of four bytes), or the words themselves.
        bitmap.parts[0].assign(format == 5 ? 16 * 16 : 16 * 16 * 4, 0);
        // A palette of one four-byte colour is enough, because every index is 0.
        if (format == 5) bitmap.parts[2] = {1, 2, 3, 255};
        const std::vector<uint8_t> bytes = DataWin_VectorBlock(Block({bitmap}, {}, 6));
        auto* copy = static_cast<uint8_t*>(MemoryManager_Alloc(bytes.size(), __FILE__, __LINE__, false));
        std::memcpy(copy, bytes.data(), bytes.size());
        CDataImage image(copy, static_cast<uint32_t>(bytes.size()));
        // The order matters: the first load has to succeed so that the pools hold room for the
        // records when the second one runs with the heap failing.
        for (const bool failing : {false, true}) {
            CSprite sprite;
            CDataReader reader = image.Range(0, image.Size());
            bool loaded = false;
            {
                // The heap fails for this thread only during the load, so the checks that follow
                // can allocate again.
                MemoryManager_SetThreadHeapFailure(failing);
                loaded = sprite.LoadSWF(reader, 0, 0);
                MemoryManager_SetThreadHeapFailure(false);
            }
            ASSERT_TRUE(loaded) << format << failing;
            // Both loads must succeed; the texture id is the only sign that the pixels could not
            // be had.
            EXPECT_EQ(Items(&sprite).items[0]->textureId >= 0, !failing) << format;
            sprite.FreeVector();
        }
    }
}

// Takes vector sprites through a whole data file. The chunk readers and the vector hooks are
// installed after the base set-up, and the sprites are freed before the base tears down.
class VectorRecordTest : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        Runner_RegisterChunkReaders();
        Sprite_InstallVectorHooks();
    }
    void TearDown() override {
        Sprite_Free();
        GameDataTest::TearDown();
    }
    static std::vector<uint8_t> File(const std::vector<uint8_t>& body) {
        CDataWinWriter w;
        GeneralHeaderInfo header;
        header.majorVersion = 2;
        DataWin_WriteGeneralHeader(w, header);
        SpriteRecordInfo info;
        info.name = "spr_vector";
        info.versioned = true;
        info.version = 1;
        // The record's kind 1 is what the loaded sprite reports as SPRITE_VECTOR. The vector block
        // itself travels as the body of the record.
        info.kind = 1;
        info.vectorVersion = 8;
        info.bodyData = body;
        DataWin_WriteSprites(w, {info}, true);
        return w.Finish();
    }
};

TEST_F(VectorRecordTest, AVectorRecordLoadsAndABadOneFailsTheLoad) {
    VectorBlockInfo info = Block({Rectangle(1, 0, 0, 10, 10, 0xFFFFFFFF)}, {Place(0, 1), Place(0, 2)});
    info.frames.push_back(info.frames[0]);
    ASSERT_TRUE(LoadBoth(File(DataWin_VectorBlock(info)))) << LoadFault();
    const CSprite* sprite = Sprite_Get(0);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->kind, SPRITE_VECTOR);
    EXPECT_EQ(sprite->frameCount, 2);
    // No masks are given, so the width comes from the bounds: 1280 twips / 20 = 64.
    EXPECT_EQ(sprite->width, 64);
    ASSERT_NE(sprite->vectorData, nullptr);

    // The second load starts afresh, with the chunk readers registered again. Index 9 is past the
    // four vertices, and that one bad sprite must fail the whole load, with a message naming the
    // vector data.
    Reset();
    Runner_RegisterChunkReaders();
    info.items[0].subshapes[0].meshes[0].triangles[0] = 9;
    EXPECT_FALSE(LoadBoth(File(DataWin_VectorBlock(info))));
    EXPECT_NE(std::string(LoadFault()).find("vector sprite data"), std::string::npos) << LoadFault();
}

// Draws on the offscreen device, cleared to opaque black, which is the colour the picture checks
// expect wherever nothing was drawn. Load uses origin 0, 0, so shape pixels and frame pixels
// coincide when a sprite is drawn at 0, 0.
class VectorDrawTest : public GfxDeviceTest {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        SpriteWorld_Reset();
        GR_Draw_SetAlpha(1.0f);
        GR_D3D_Clear(0xFF000000, 1.0f, 3);
    }
    void TearDown() override {
        // The switch is global, and a test that turns it on would otherwise add fringes to the
        // vertex counts of later ones.
        g_SwfAntialias = false;
        // Pending batches go out before the sprites and textures are freed, and both steps come
        // before the device is torn down.
        GR_Batch_Flush();
        SpriteWorld_Reset();
        GfxDeviceTest::TearDown();
    }
    CSprite* Load(const VectorBlockInfo& info) {
        const std::vector<uint8_t> bytes = DataWin_VectorBlock(info);
        CSprite* sprite = Sprite_Get(Sprite_AddEmpty());
        EXPECT_TRUE(Sprite_LoadVectorData(sprite, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 0));
        return sprite;
    }
    // Sums over the batches, so the expected counts do not depend on how the drawing is split up.
    static int Vertices(const std::vector<CapturedBatch>& batches) {
        int n = 0;
        for (const CapturedBatch& b : batches)
            n += b.count;
        return n;
    }
};

TEST_F(VectorDrawTest, AMaskClipsThePlacementsUpToItsDepth) {
    // The first rectangle covers the left 32 pixels and is placed as a mask for depths up to 5.
    // The others are bands 64 pixels wide: those at depths 3 and 4 must stop at x = 32, while the
    // one at depth 6 keeps its full width.
    const CSprite* sprite =
        Load(Block({Rectangle(1, 0, 0, 32, 48, 0xFFFFFFFF), Rectangle(2, 0, 0, 64, 16, 0xFF0000FF),
                    Rectangle(3, 0, 16, 64, 32, 0xFF00FF00), Rectangle(4, 0, 32, 64, 48, 0xFFFF0000)},
                   {Place(0, 1, 5), Place(1, 3), Place(2, 4), Place(3, 6)}));
    sprite->DrawSWF(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const Picture picture = ReadFrame();
    auto near = [&](int x, int y, Rgba want) {
        const Rgba got = picture.At(x, y);
        for (int k = 0; k < 3; ++k)
            if (std::abs(got[k] - want[k]) > 2) return false;
        return true;
    };
    const Rgba black = {0, 0, 0, 255}, red = {255, 0, 0, 255}, green = {0, 255, 0, 255},
               blue = {0, 0, 255, 255};
    EXPECT_TRUE(near(16, 8, red));
    EXPECT_TRUE(near(48, 8, black)) << "depth 3 lies inside the mask";
    EXPECT_TRUE(near(16, 24, green));
    EXPECT_TRUE(near(48, 24, black)) << "depth 4 lies inside the mask";
    EXPECT_TRUE(near(16, 40, blue));
    EXPECT_TRUE(near(48, 40, blue)) << "the mask closed before depth 6";
    // The mask itself drew no colour, and the states are as they were.
    EXPECT_EQ(RenderStateManager::GetRenderState(25), 0u);
    EXPECT_EQ(RenderStateManager::GetRenderState(24), 15u);
}

TEST_F(VectorDrawTest, OversizedMeshesAreSkippedAndFringesNeedAntialiasing) {
    VectorItemInfo shape = Rectangle(1, 0, 0, 10, 10, 0xFFFFFFFF);
    VectorMeshInfo huge = shape.subshapes[0].meshes[0];
    // The indices still point at the first four vertices, so the block loads, and the size matters
    // only when the mesh is drawn.
    huge.vertices.resize(70000 * 2);
    huge.fillFringeVectors.clear();
    huge.fillFringeEdges.clear();
    // Put in front of the ordinary mesh, to show that drawing goes on after the skipped one.
    shape.subshapes[0].meshes.insert(shape.subshapes[0].meshes.begin(), huge);
    const CSprite* sprite = Load(Block({shape}, {Place(0, 1)}));
    BatchCapture capture;
    const std::string printed =
        DebugConsoleOutput([&] { sprite->DrawSWF(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1); });
    EXPECT_NE(printed.find("SWF subshape has too many verts!!"), std::string::npos);
    EXPECT_EQ(Vertices(capture.Take()), 6) << "the next mesh is drawn, without fringes";
    // The sprite is not loaded again, so the switch has to take effect at drawing time.
    g_SwfAntialias = true;
    sprite->DrawSWF(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Vertices(capture.Take()), 12) << "one fringe edge adds a quad";
}

TEST_F(VectorDrawTest, ExtremePlacementColoursAreHeldToTheirRange) {
    // Multipliers and addends are any 32-bit words of the block: solid and gradient fills hold the
    // products to 0..255 (red far above, green far below, blue and alpha as given).
    VectorItemInfo solid = Rectangle(1, 0, 0, 10, 10, 0xFFFFFFFF);
    VectorItemInfo gradient = Rectangle(2, 0, 0, 10, 10, 0);
    VectorFillInfo& fill = gradient.subshapes[0].fills[0];
    fill.kind = 2, fill.stops = {{0, 0xFFFFFFFF}, {255, 0xFFFFFFFF}};
    VectorPlacementInfo placement = Place(0, 1);
    // 256 leaves a channel as it is. For red, 255 * 0x3F800000 is about 272 thousand million, far
    // beyond 32 bits, so the product has to be held to 255 without wrapping.
    placement.multipliers = {256, 256, 0x3F800000, 256}; // blue, green, red, alpha
    // The smallest 32-bit value is added to green, which must end at 0 and not wrap round to a
    // large number.
    placement.addends = {0, INT32_MIN, 0, 0};
    VectorPlacementInfo second = placement;
    second.item = 1, second.depth = 2;
    const CSprite* sprite = Load(Block({solid, gradient}, {placement, second}));
    BatchCapture capture;
    sprite->DrawSWF(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 2u);
    for (const CapturedBatch& b : batches) {
        ASSERT_GT(b.count, 0);
        // The solid fill is captured with untextured vertices, layout 16, and the gradient with
        // textured ones, so the colour is read from the matching vertex type.
        const uint32_t colour = b.layout == 16 ? b.Colour(0).colour : b.Textured(0).colour;
        EXPECT_EQ(colour & 0xFF, 0xFFu) << "red";
        EXPECT_EQ((colour >> 8) & 0xFF, 0u) << "green";
        // One step below 255 is allowed for rounding.
        EXPECT_GE((colour >> 16) & 0xFF, 0xFEu) << "blue";
    }
}

TEST_F(VectorDrawTest, TilingCoversTheAreaFromBeforeItsStart) {
    VectorBlockInfo info = Block({Rectangle(1, 0, 0, 30, 30, 0xFFFFFFFF)}, {Place(0, 1)});
    // The bounds set the distance between copies, 30 pixels here, matching the rectangle.
    info.bounds = {0, 30 * kPixel, 0, 30 * kPixel};
    const CSprite* sprite = Load(info);
    BatchCapture capture;
    // Tiles along x only. From 40 the copies step back by 30 to 10 and then to -20, which still
    // covers the area's start at 0, and run on to 100, the area's right edge.
    sprite->DrawSWFTiled(0, 40, 0, 1, 1, true, false, 0, 0, 100, 100, 0xFFFFFF, 1);
    std::vector<float> lefts;
    for (const CapturedBatch& b : capture.Take())
        for (int i = 0; i < b.count; i += 6)
            lefts.push_back(b.Colour(i).x);
    EXPECT_EQ(lefts, (std::vector<float>{-20, 10, 40, 70, 100}));
    // An area of NaN size has no copies to count.
    const float nan = std::nanf("");
    sprite->DrawSWFTiled(0, 40, 0, 1, 1, true, true, 0, 0, nan, nan, 0xFFFFFF, 1);
    EXPECT_TRUE(capture.Take().empty());
}

// Bitmap items of blocks before version 8 decode to textures (words stored blue, green, red, alpha;
// palette rows padded to four bytes; unknown formats none); bitmap fills name earlier items by id and
// draw the bitmap through their matrix.
TEST_F(VectorDrawTest, BitmapItemsDecodeAndBitmapFillsDrawThem) {
    const auto bgra = [](std::vector<std::array<uint8_t, 4>> rgba) {
        std::vector<uint8_t> bytes;
        for (const auto& p : rgba)
            bytes.insert(bytes.end(), {p[2], p[1], p[0], p[3]});
        return bytes;
    };
    const std::array<uint8_t, 4> red = {255, 0, 0, 255}, blue = {0, 0, 255, 255}, green = {0, 255, 0, 128};
    VectorItemInfo words;
    words.kind = 2, words.id = 5, words.format = 6, words.width = 4, words.height = 1;
    words.parts[0] = bgra({red, red, blue, blue});
    VectorItemInfo palette;
    palette.kind = 2, palette.id = 6, palette.format = 5, palette.width = 3, palette.height = 2;
    // Each row has three indices and one byte of padding. The 9 lies outside the three-colour
    // palette, and a reader that did not skip it would shift the second row.
    palette.parts[0] = {0, 1, 2, 9, 2, 1, 0, 9};
    palette.parts[2] = bgra({red, green, blue});
    VectorItemInfo unknown;
    unknown.kind = 2, unknown.id = 7, unknown.format = 12, unknown.width = 1, unknown.height = 1;
    unknown.parts[0] = {1, 2, 3, 4};
    // 8 x 4 pixels (160 x 80 twips) showing the 4 x 1 bitmap once, clamped.
    VectorItemInfo filled = Rectangle(8, 0, 0, 8, 4, 0);
    VectorFillInfo& fill = filled.subshapes[0].fills[0];
    fill.kind = 3, fill.bitmapFillType = 1, fill.bitmapId = 5;
    // Maps shape twips to bitmap pixels: 160 twips across become 4 and 80 down become 1. The
    // centre of pixel 1 is at 30 twips, or 0.75, in the red half, and that of pixel 6 at 130
    // twips, or 3.25, in the blue half.
    fill.matrix = {4.0f / 160, 0, 0, 0, 1.0f / 80, 0, 0, 0, 1};
    VectorItemInfo orphan = Rectangle(9, 0, 0, 8, 4, 0);
    // No item has the id 99. The fill keeps the item index -1, and the block loads all the same.
    orphan.subshapes[0].fills[0].kind = 3, orphan.subshapes[0].fills[0].bitmapId = 99;
    const CSprite* sprite = Load(Block({words, palette, unknown, filled, orphan}, {Place(3, 1)}, 6));
    const SWFItemList& items = *static_cast<const SWFItemList*>(sprite->vectorShapes);

    const auto texture = [&](size_t item) {
        const CTexture* record = GR_Texture_GetInfo(items.items[item]->textureId);
        EXPECT_NE(record, nullptr) << item;
        GR_D3D_PrefetchTexture(record->texture);
        return ReadTexture(record->texture);
    };
    const auto rgba = [](const std::array<uint8_t, 4>& p) { return Rgba{p[0], p[1], p[2], p[3]}; };
    const Picture strip = texture(0);
    EXPECT_EQ(strip.At(0, 0), rgba(red));
    EXPECT_EQ(strip.At(3, 0), rgba(blue));
    const Picture indexed = texture(1);
    ASSERT_EQ(indexed.width, 3);
    EXPECT_EQ(indexed.At(1, 0), rgba(green));
    EXPECT_EQ(indexed.At(0, 1), rgba(blue)) << "the second row starts after the padding";
    // An unknown format costs the item its texture but does not fail the block.
    EXPECT_EQ(items.items[2]->textureId, -1);
    // The id 5 has been turned into the position of its item in the list, 0.
    EXPECT_EQ(items.items[3]->subshapes[0].fills[0].itemIndex, 0);
    EXPECT_EQ(items.items[4]->subshapes[0].fills[0].itemIndex, -1);

    sprite->DrawSWF(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const Picture picture = ReadFrame();
    EXPECT_EQ(picture.At(1, 1), rgba(red));
    EXPECT_EQ(picture.At(6, 2), rgba(blue));
    EXPECT_EQ(picture.At(9, 1), (Rgba{0, 0, 0, 255})) << "nothing past the shape";
}

} // namespace
