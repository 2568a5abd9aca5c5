// Multisampled render targets on the offscreen device: the counts the device offers, targets made with the
// count set, their resolve before they are read or sampled (also while still bound for drawing), and
// targets made with another count rebuilt on their next use.
#include "gfx/gfx_device.h"

#include "base/memory/memory_manager.h"
#include "gfx/device/device.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/draw/texture_copy.h"
#include "gfx/device/readback.h"
#include "gfx/surface/surface.h"
#include "gfx/surface/surface_draw.h"
#include "gfx/surface/surface_stack.h"
#include "gfx/texture/texture.h"
#include "platform/gpu/gpu_texture.h"

#include <vector>

namespace {

// Side of every test surface; the triangle, the red rectangle's corner and the readback size all
// depend on it.
constexpr int kSide = 16;
// Red comes first here, while packed draw colours hold it in the low byte: 0xff0000ff reads back
// as kRed.
constexpr Rgba kRed{255, 0, 0, 255}, kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};

// Device fixture with helpers to draw a slanted edge, read a surface back and count the edge's
// blended pixels, which is how the tests tell multisampled output from plain output.
class MultisampleTest : public GfxDeviceTest {
  protected:
    // A failed ASSERT can leave a target pushed, so the stack is emptied before the surfaces are
    // freed. The count returns to 0 so the next test starts without samples, and the base teardown
    // runs last.
    void TearDown() override {
        while (GR_Surface_StackDepth() > 0)
            GR_Surface_PopTarget();
        GR_Surface_FreeAll();
        GR_Surface_ResetStack();
        GR_D3D_SetMultisampleCount(0);
        GfxDeviceTest::TearDown();
    }

    // Goes from surface id to texture id to device texture with no null checks, so the surface
    // must exist and have a texture.
    static DeviceTexture* TextureOf(int surface) {
        return GR_Texture_GetInfo(GR_Surface_GetTexture(surface))->texture;
    }
    // Reads a whole kSide x kSide surface. A failed read gives a picture with empty rgba, which
    // callers can test for. The returned block is owned here and is freed after the copy.
    static Picture Read(int surface) {
        Picture picture{kSide, kSide, {}};
        uint8_t* block = GR_Texture_ReadPixelsExt(TextureOf(surface), 0, 0, kSide, kSide);
        if (block == nullptr) return picture;
        picture.rgba.assign(block, block + kSide * kSide * 4);
        MemoryManager_Free(block);
        return picture;
    }
    // The white triangle below the diagonal from the top right to the bottom left corner, on black.
    void DrawTriangle() {
        // Draws into whichever target is bound. Pixels with x + y below 15 are fully inside, those
        // above 15 are outside, and those at exactly 15 are cut by the edge.
        GR_D3D_Clear(0xff000000, 1.0f, 3);
        auto* v = static_cast<ColourVertex*>(GR_Batch_AllocVertices(PR_TRIANGLELIST, nullptr, 16, 3));
        v[0] = {0, 0, 0, 0xffffffff}, v[1] = {kSide, 0, 0, 0xffffffff}, v[2] = {0, kSide, 0, 0xffffffff};
    }
    // Pixels of the red channel strictly between black and white: the edge's partly covered pixels.
    static int PartlyCovered(const Picture& picture) {
        // The comparison adds 0 or 1 per pixel. Pure red has 255 in this channel, so the red
        // rectangle adds nothing to the count.
        int count = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                count += picture.At(x, y)[0] > 0 && picture.At(x, y)[0] < 255;
        return count;
    }
};

TEST_F(MultisampleTest, OnlyACountTheDeviceOffersIsTaken) {
    const int levels = GR_D3D_GetDeviceState().multisampleLevels;
    EXPECT_EQ(levels, Gpu_MultisampleLevels());
    // The levels are a mask in which each count is its own bit, so 4 samples are offered when
    // levels & 4 is set.
    EXPECT_EQ(levels & ~(2 | 4 | 8 | 16), 0);
    // 3, 6 and -4 share bits with the valid counts, so a bare mask test could accept them; 32 lies
    // outside the mask. A refused count sets 0 and does not keep the previous one.
    for (int count : {0, 1, 2, 3, 4, 6, 8, 16, 32, -4}) {
        GR_D3D_SetMultisampleCount(count);
        const bool offered = (count == 2 || count == 4 || count == 8 || count == 16) && (levels & count);
        EXPECT_EQ(GR_D3D_GetDeviceState().multisampleCount, offered ? count : 0) << count;
    }
    GpuTextureDesc desc;
    desc.width = desc.height = 4;
    desc.samples = 4;
    EXPECT_EQ(Gpu_CreateTexture(desc), nullptr) << "samples without a render target";
    desc.renderTarget = true;
    desc.samples = 3;
    EXPECT_EQ(Gpu_CreateTexture(desc), nullptr) << "a count that is not offered";
}

TEST_F(MultisampleTest, TargetsAreDrawnWithSamplesAndResolvedBeforeTheyAreReadOrSampled) {
    const int levels = GR_D3D_GetDeviceState().multisampleLevels;
    ASSERT_NE(levels, 0) << "the software renderer the tests run on offers multisampled targets";
    // Isolates the lowest set bit, the smallest count offered: 12 (4 and 8) gives 4.
    const int lowest = levels & -levels;
    for (int count : {0, lowest}) {
        SCOPED_TRACE(count);
        // The count is set before the surface is created and pushed, so the target is made with
        // it. The pass with 0 is the plain reference.
        GR_D3D_SetMultisampleCount(count);
        const int id = GR_Surface_Create(kSide, kSide, -1, 6);
        ASSERT_TRUE(GR_Surface_PushTarget(0, id));
        DrawTriangle();
        const Picture drawn = Read(id);
        ASSERT_FALSE(drawn.rgba.empty());
        EXPECT_EQ(TextureOf(id)->views->desc.samples, count);
        EXPECT_EQ(drawn.At(2, 2), kWhite);
        EXPECT_EQ(drawn.At(13, 13), kBlack);
        if (count == 0)
            EXPECT_EQ(PartlyCovered(drawn), 0) << "without samples every pixel is in or out";
        else
            EXPECT_GT(PartlyCovered(drawn), 0) << "the edge's pixels are partly covered";

        // Read while bound, drawn into again: the next read and the sampling after the pop see it.
        ColourRect(12, 12, 16, 16, 0xff0000ff);
        // This pixel was black in the first read, so red proves that the later drawing was
        // resolved again and no earlier result was reused.
        EXPECT_EQ(Read(id).At(14, 14), kRed);
        ASSERT_TRUE(GR_Surface_PopTarget());
        GR_D3D_Clear(0xff000000, 1.0f, 3);
        GR_Surface_Draw(id, 20, 10);
        const Picture frame = ReadFrame();
        // The surface is drawn at (20, 10), so its pixel (x, y) is found at (20 + x, 10 + y) in
        // the frame.
        EXPECT_EQ(frame.At(20 + 14, 10 + 14), kRed);
        // (8, 7) lies on the edge, as 8 + 7 = 15, so with samples it holds a blended value. The
        // red rectangle starts at 12 and leaves it untouched, so the earlier picture is still
        // valid for it.
        EXPECT_EQ(frame.At(20 + 8, 10 + 7), drawn.At(8, 7)) << "the sampled texture holds the resolve";
        GR_Surface_Free(id, false);
    }
}

// A multisampled target copied onto the window (as the application surface is) gives its resolve.
TEST_F(MultisampleTest, ACopyOfAMultisampledTargetGivesItsResolve) {
    const int levels = GR_D3D_GetDeviceState().multisampleLevels;
    ASSERT_NE(levels, 0);
    GR_D3D_SetMultisampleCount(levels & -levels);
    const int id = GR_Surface_Create(kSide, kSide, -1, 6);
    ASSERT_TRUE(GR_Surface_PushTarget(0, id));
    DrawTriangle();
    ColourRect(12, 12, 16, 16, 0xff0000ff);
    ASSERT_TRUE(GR_Surface_PopTarget());
    GR_D3D_Clear(0xff000000, 1.0f, 3);
    RenderStateManager::SetRenderState(12, 0);
    RenderStateManager::ApplyAll();
    // The destination has the same size as the source, so pixels map one to one and can be
    // compared exactly.
    ASSERT_TRUE(GR_Texture_CopyAsQuad(TextureOf(id), kSide, kSide, 20, 10, 20 + kSide, 10 + kSide, 0));
    const Picture frame = ReadFrame();
    const Picture resolved = Read(id);
    // Without blended pixels, the comparison below would say nothing about the resolve.
    EXPECT_GT(PartlyCovered(resolved), 0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            ASSERT_EQ(frame.At(20 + x, 10 + y), resolved.At(x, y)) << x << "," << y;
    GR_Surface_Free(id, false);
}

TEST_F(MultisampleTest, ATargetMadeWithAnotherCountIsRebuiltOnItsNextUse) {
    const int levels = GR_D3D_GetDeviceState().multisampleLevels;
    ASSERT_NE(levels, 0) << "the software renderer the tests run on offers multisampled targets";
    // No count has been set, so the first push makes the target without samples.
    const int id = GR_Surface_Create(kSide, kSide, -1, 6);
    ASSERT_TRUE(GR_Surface_PushTarget(0, id));
    ASSERT_TRUE(GR_Surface_PopTarget());
    ASSERT_NE(TextureOf(id)->views, nullptr);
    EXPECT_EQ(TextureOf(id)->views->desc.samples, 0);
    // The new count does not have to reach the existing texture yet; the check comes after the
    // next push.
    GR_D3D_SetMultisampleCount(levels & -levels);
    ASSERT_TRUE(GR_Surface_PushTarget(0, id));
    DrawTriangle();
    EXPECT_EQ(TextureOf(id)->views->desc.samples, levels & -levels);
    EXPECT_GT(PartlyCovered(Read(id)), 0);
    ASSERT_TRUE(GR_Surface_PopTarget());
    GR_D3D_SetMultisampleCount(0);
    // Here the read alone brings the rebuild, with no push before it. Just the size is checked, 16
    // * 16 * 4 = 1024 bytes, since a failed read would give 0; the pixels themselves are not
    // compared.
    EXPECT_EQ(Read(id).rgba.size(), size_t(kSide * kSide * 4)) << "made again without samples when read";
    EXPECT_EQ(TextureOf(id)->views->desc.samples, 0);
}

} // namespace
