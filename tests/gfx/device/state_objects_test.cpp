#include "gfx/gfx_device.h"

#include "gfx/device/state_objects.h"
#include "gfx/device/texture_stages.h"
#include "runtime/state/loaded_game.h"

#include <cstring>

namespace {

using StateObjectsTest = GfxDeviceTest;

uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST_F(StateObjectsTest, OnlyWhatChangedIsRebuilt) {
    ColourRect(0, 0, 2, 2, 0xff0000ff);
    GR_Batch_Flush();
    StateManagerM_ResetBuilds();
    GR_D3D_SetRenderState(24, 7);
    ColourRect(0, 0, 2, 2, 0xff0000ff);
    GR_Batch_Flush();
    const DeviceStateBuilds& builds = StateManagerM_GetBuilds();
    EXPECT_EQ(builds.blend, 1);
    EXPECT_EQ(builds.depthStencil + builds.raster + builds.sampler, 0);
    EXPECT_EQ(builds.matrices + builds.vertexMaterial + builds.lighting + builds.pixelMaterial, 0);
    GR_D3D_SetRenderState(24, 15);
}

// A sampler state set while no texture is on the stage builds nothing until a texture is bound there.
TEST_F(StateObjectsTest, SamplerWaitsForATextureOnItsStage) {
    DeviceTexture* texture = MakeTexture(1, 1, {1, 2, 3, 4});
    GR_D3D_ResetTextureStages();
    ColourRect(0, 0, 2, 2, 0xff0000ff);
    GR_Batch_Flush();
    StateManagerM_ResetBuilds();
    GR_D3D_SetSamplerState(3, 2, 0);
    ColourRect(0, 0, 2, 2, 0xff0000ff);
    GR_Batch_Flush();
    EXPECT_EQ(StateManagerM_GetBuilds().sampler, 0);
    GR_D3D_SetTexture(3, texture);
    ColourRect(0, 0, 2, 2, 0xff0000ff);
    GR_Batch_Flush();
    EXPECT_EQ(StateManagerM_GetBuilds().sampler, 1);
}

TEST_F(StateObjectsTest, ZTestAlsoSetsZWriteOnlyForFormatWordZero) {
    const uint32_t saved = g_LoadedGame.majorVersion;
    g_LoadedGame.majorVersion = 0;
    GR_D3D_SetRenderState(4, 0);
    GR_D3D_SetRenderState(1, 1);
    EXPECT_EQ(GR_D3D_GetRenderStateBlock().zWrite, 1);
    g_LoadedGame.majorVersion = 2;
    GR_D3D_SetRenderState(4, 0);
    GR_D3D_SetRenderState(1, 1);
    EXPECT_EQ(GR_D3D_GetRenderStateBlock().zWrite, 0);
    GR_D3D_SetRenderState(1, 0);
    g_LoadedGame.majorVersion = saved;
}

// Fog from start to end; with end equal to start the range's reciprocal is 1, so a vertex one unit into
// the view is fully fogged (and nothing divides by zero).
TEST_F(StateObjectsTest, FogWithAnEmptyRangeUsesAReciprocalOfOne) {
    GR_D3D_Clear(0xff000000, 1.0f, 3);
    GR_D3D_SetRenderState(13, 1);
    GR_D3D_SetRenderState(15, 0x00ff00); // green fog
    GR_D3D_SetRenderState(17, Bits(16000.0f));
    GR_D3D_SetRenderState(18, Bits(16000.0f));
    // The view sits at z -16000: a vertex at z 1 is 16001 deep, one unit past the fog's start.
    auto* quad = static_cast<ColourVertex*>(GR_Batch_AllocVertices(PR_TRIANGLELIST, nullptr, 16, 6));
    WriteRect(quad, 0, 0, 4, 4, 0xff0000ff);
    for (int i = 0; i < 6; ++i)
        quad[i].z = 1;
    ColourRect(8, 0, 12, 4, 0xff0000ff); // z 0: exactly at the start, no fog
    const Picture picture = ReadFrame();
    GR_D3D_SetRenderState(13, 0);
    EXPECT_EQ(picture.At(1, 1), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(picture.At(9, 1), (Rgba{255, 0, 0, 255}));
}

TEST_F(StateObjectsTest, AlphaTestDiscardsAtOrBelowTheReference) {
    GR_D3D_Clear(0xff000000, 1.0f, 3);
    GR_D3D_SetRenderState(5, 1);
    GR_D3D_SetRenderState(10, 128);
    GR_D3D_SetRenderState(12, 0);
    ColourRect(0, 0, 4, 4, 0x80ffffff);
    ColourRect(8, 0, 12, 4, 0x81ffffff);
    const Picture picture = ReadFrame();
    GR_D3D_SetRenderState(5, 0);
    GR_D3D_SetRenderState(12, 1);
    EXPECT_EQ(picture.At(1, 1), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(picture.At(9, 1)[0], 255); // the window frame keeps no alpha
}

// Culling goes by the winding on screen: mode 1 drops clockwise triangles, mode 2 counter-clockwise ones.
TEST_F(StateObjectsTest, CullModesByWindingOnScreen) {
    for (uint32_t mode : {1u, 2u}) {
        GR_D3D_Clear(0xff000000, 1.0f, 3);
        GR_D3D_SetRenderState(8, mode);
        ColourRect(0, 0, 4, 4, 0xffffffff); // first triangle clockwise on screen, second too
        auto* flipped = static_cast<ColourVertex*>(GR_Batch_AllocVertices(PR_TRIANGLELIST, nullptr, 16, 3));
        flipped[0] = {8, 0, 0, 0xffffffff};
        flipped[1] = {8, 4, 0, 0xffffffff};
        flipped[2] = {12, 0, 0, 0xffffffff};
        const Picture picture = ReadFrame();
        EXPECT_EQ(picture.At(1, 1)[0], mode == 1 ? 0 : 255) << mode;
        EXPECT_EQ(picture.At(9, 1)[0], mode == 2 ? 0 : 255) << mode;
    }
    GR_D3D_SetRenderState(8, 0);
}

} // namespace

namespace {

struct LitVertex {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};

// Lighting on: a directional light straight into a face and a point light out of range; the result is
// the vertex colour times the light's colour plus the ambient colour, clamped.
TEST_F(StateObjectsTest, LitPairAppliesTheLights) {
    StateManagerM_SetLightSource([](DeviceLighting* lighting) {
        *lighting = DeviceLighting{};
        lighting->ambient[2] = 0.5f;
        lighting->lights[3] = {true, 0, {0, 0, 1}, 1, {0.5f, 1, 0, 1}};
        lighting->lights[5] = {true, 1, {1000, 0, 0}, 10, {1, 1, 1, 1}};
    });
    StateManagerM_MarkDirty(kDirtyLighting);
    GR_D3D_Clear(0xff000000, 1.0f, 3);
    for (bool lit : {true, false}) {
        GR_D3D_SetRenderState(21, lit);
        const float left = lit ? 0.0f : 8.0f;
        auto* v = static_cast<LitVertex*>(GR_Batch_AllocVertices(PR_TRIANGLELIST, nullptr, 36, 6));
        const LitVertex a{left, 0, 0, 0, 0, -1, 0xffffffff, 0, 0},
            b{left + 4, 0, 0, 0, 0, -1, 0xffffffff, 1, 0}, c{left, 4, 0, 0, 0, -1, 0xffffffff, 0, 1},
            d{left + 4, 4, 0, 0, 0, -1, 0xffffffff, 1, 1};
        v[0] = a, v[1] = b, v[2] = c, v[3] = b, v[4] = d, v[5] = c;
        GR_Batch_Flush();
    }
    const Picture picture = ReadFrame();
    GR_D3D_SetRenderState(21, 0);
    StateManagerM_SetLightSource(nullptr);
    StateManagerM_MarkDirty(kDirtyLighting);
    EXPECT_EQ(picture.At(1, 1), (Rgba{128, 255, 128, 255}));
    EXPECT_EQ(picture.At(9, 1), (Rgba{255, 255, 255, 255}));
}

} // namespace
