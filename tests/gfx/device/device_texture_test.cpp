#include "gfx/gfx_device.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "datawin/png_image.h"
#include "datawin/texture_page_image.h"
#include "gfx/device/device.h"
#include "gfx/device/state_objects.h"
#include "gfx/device/texture_stages.h"
#include "gfx/draw/render_state_manager.h"
#include "platform/gpu/gpu.h"
#include "storage/show_message.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using DeviceTextureTest = GfxDeviceTest;

std::vector<uint8_t> Pattern(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7 + i / 4);
    return pixels;
}

// A blob the texture owns: a memory-manager copy.
const uint8_t* OwnedBlob(const std::vector<uint8_t>& bytes) {
    auto* blob = static_cast<uint8_t*>(MemoryManager_Alloc(bytes.size(), __FILE__, __LINE__, false));
    std::memcpy(blob, bytes.data(), bytes.size());
    return blob;
}

// Textures made from raw texels, PNG and both page forms get their device objects only when first used,
// and then hold exactly the image.
TEST_F(DeviceTextureTest, BlobTexturesAreMadeOnFirstUse) {
    const std::vector<uint8_t> pixels = Pattern(5, 3);
    const std::vector<uint8_t> blobs[] = {
        DataWin_EncodeRawPage(5, 3, 0, pixels.data()), DataWin_EncodePngRgba(5, 3, pixels.data()),
        DataWin_EncodeQoiPage(5, 3, pixels.data()), DataWin_EncodeBz2QoiPage(5, 3, pixels.data())};
    for (const std::vector<uint8_t>& bytes : blobs) {
        TextureInfo info;
        DeviceTexture* texture = Keep(Texture_DecodeBlob(OwnedBlob(bytes), int(bytes.size()), &info, true));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(info.width, 5);
        EXPECT_EQ(info.height, 3);
        EXPECT_EQ(info.format, 6);
        EXPECT_EQ(texture->views, nullptr);
        EXPECT_EQ(texture->flags & kTextureResident, 0u);
        GR_D3D_SetTexture(0, texture);
        EXPECT_NE(texture->flags & kTextureResident, 0u);
        const Picture picture = ReadTexture(texture);
        EXPECT_EQ(picture.rgba, pixels);
    }
    TextureInfo info;
    const uint8_t junk[8] = {'J', 'U', 'N', 'K', 0, 0, 0, 0};
    EXPECT_EQ(Texture_DecodeBlob(junk, 8, &info, true), nullptr);
    // A raw block whose texels do not fit in the blob.
    std::vector<uint8_t> shortRaw = DataWin_EncodeRawPage(5, 3, 0, pixels.data());
    shortRaw.resize(shortRaw.size() - 1);
    EXPECT_EQ(Texture_DecodeBlob(shortRaw.data(), int(shortRaw.size()), &info, true), nullptr);
    // Sides beyond the int32 range, with no texels at all (the other side 0).
    for (const auto& [width, height] : {std::pair<uint32_t, uint32_t>{0x80000000u, 0}, {0, 0xFFFFFFFFu}}) {
        std::vector<uint8_t> huge = DataWin_EncodeRawPage(1, 1, 0, pixels.data());
        std::memcpy(huge.data() + 4, &width, 4);
        std::memcpy(huge.data() + 8, &height, 4);
        EXPECT_EQ(Texture_DecodeBlob(huge.data(), int(huge.size()), &info, true), nullptr)
            << width << " x " << height;
    }
}

// A source that cannot be decoded never makes a texture of size -1: it stays without device objects and
// samples white; a header that cannot be read gives the 1 x 1 record with "an error occured".
TEST_F(DeviceTextureTest, UndecodableSourcesStayNonResident) {
    std::vector<uint8_t> png = DataWin_EncodePngRgba(6, 6, Pattern(6, 6).data());
    png.resize(png.size() - 30);
    TextureInfo info;
    DeviceTexture* broken = Keep(Texture_DecodeBlob(OwnedBlob(png), int(png.size()), &info, true));
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(info.width, 6);
    testing::internal::CaptureStdout();
    GR_D3D_SetTexture(0, broken);
    GR_D3D_SetTexture(0, nullptr);
    GR_D3D_SetTexture(0, broken);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(broken->views, nullptr);
    EXPECT_EQ(broken->width, 6);
    EXPECT_EQ(GR_D3D_StageTexture(0), nullptr);

    const uint8_t headless[12] = {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7, 8};
    DeviceTexture* unsized = Keep(Texture_DecodeBlob(OwnedBlob({headless, headless + 12}), 12, &info, true));
    ASSERT_NE(unsized, nullptr);
    EXPECT_EQ(info.width, 1);
    EXPECT_EQ(info.height, 1);
    EXPECT_EQ(info.format, 0);
}

// The texts of the message boxes shown.
struct ShownSizeBoxes {
    static inline std::vector<std::string> texts;
    static int Record(const char*, const char* text, const char* const*, int) {
        texts.emplace_back(text);
        return 0;
    }
};

// Past 16384 texels a side the texture is refused once, with the message in a box, and stays
// non-resident.
TEST_F(DeviceTextureTest, SizeLimitIsReportedOnce) {
    std::vector<uint8_t> texels(16385 * 4, 0x40);
    const std::vector<uint8_t> wide = DataWin_EncodeRawPage(16385, 1, 0, texels.data());
    TextureInfo info;
    DeviceTexture* texture = Keep(Texture_DecodeBlob(OwnedBlob(wide), int(wide.size()), &info, true));
    ASSERT_NE(texture, nullptr);
    const PlatformMessageBox box = g_PlatformMessageBox;
    g_PlatformMessageBox = ShownSizeBoxes::Record;
    ShownSizeBoxes::texts.clear();
    GR_D3D_PrefetchTexture(texture);
    GR_D3D_PrefetchTexture(texture);
    g_PlatformMessageBox = box;
    EXPECT_EQ(texture->views, nullptr);
    EXPECT_TRUE(texture->unusable);
    const std::string message =
        "Attempting to create a texture of size 16385 x 1 in SetupD3DTexture, this is "
        "bigger than the maximum allowable dimension (16384)\n";
    EXPECT_EQ(ShownSizeBoxes::texts, std::vector<std::string>{message});

    texels.resize(16384 * 4);
    const std::vector<uint8_t> widest = DataWin_EncodeRawPage(16384, 1, 0, texels.data());
    DeviceTexture* accepted = Keep(Texture_DecodeBlob(OwnedBlob(widest), int(widest.size()), &info, true));
    GR_D3D_PrefetchTexture(accepted);
    ASSERT_NE(accepted->views, nullptr);
    EXPECT_NE(accepted->views->texture, nullptr);
}

TEST_F(DeviceTextureTest, MipChainsFollowTheMipModeAndLimit) {
    TextureInfo info;
    const std::vector<uint8_t> pixels = Pattern(2048, 512);
    DeviceTexture* texture = MakeTexture(2048, 512, pixels);
    SetupD3DTexture(texture, 1, nullptr, 0, 0);
    ASSERT_NE(texture->views, nullptr);
    EXPECT_EQ(texture->views->desc.levels, 12);
    EXPECT_NE(texture->views->viewFlags & kViewMipChain, 0u);
    GR_D3D_EnsureTexture(texture, true, 0, nullptr, 0, 0);
    EXPECT_EQ(texture->views->desc.levels, 1) << "mode 0 drops the chain";
    GR_D3D_EnsureTexture(texture, true, 1, nullptr, 0, 0);
    EXPECT_EQ(texture->views->desc.levels, 12);
    GR_D3D_EnsureTexture(texture, true, 2, nullptr, 0, 0);
    EXPECT_EQ(texture->views->desc.levels, 1) << "mode 2 drops it for a texture not marked for mipmaps";

    DeviceTexture* limited = Keep(GR_D3D_CreateTexture(64, 64, 1, kCreateMarkedForMips, 6));
    GR_D3D_EnsureTexture(limited, true, 2, nullptr, 0, 0);
    EXPECT_EQ(limited->views->desc.levels, 2);

    DeviceTexture* target =
        Keep(GR_D3D_CreateTexture(64, 64, 0, kCreateRenderTarget | kCreateMarkedForMips, 6));
    GR_D3D_EnsureTexture(target, true, 1, nullptr, 0, 0);
    DeviceTextureViews* views = target->views;
    GR_D3D_EnsureTexture(target, true, 2, nullptr, 0, 0);
    EXPECT_EQ(target->views, views) << "a render target's objects are left alone";
    EXPECT_EQ(target->views->desc.levels, 1);
}

// The 4 x 1 level of a chain halves to 2 x 1 with both texels filled: drawn at half size with point
// sampling of level 1, each pixel shows the average of a pair.
TEST_F(DeviceTextureTest, OneTexelHighLevelsAveragePairs) {
    GR_D3D_Clear(0xff000000, 1.0f, 3);
    DeviceTexture* texture =
        MakeTexture(4, 1, {0, 0, 0, 255, 100, 200, 50, 255, 10, 20, 30, 255, 30, 40, 50, 255});
    SetupD3DTexture(texture, 1, nullptr, 0, 0);
    ASSERT_EQ(texture->views->desc.levels, 3);
    RenderStateManager::SetSamplerState(0, 9, 1); // mip maps on
    RenderStateManager::SetSamplerState(0, 4, 0); // nearest level
    TexturedRect(texture, 0, 0, 2, 1);
    const Picture picture = ReadFrame();
    RenderStateManager::SetSamplerState(0, 4, 1);
    RenderStateManager::SetSamplerState(0, 9, 2);
    EXPECT_EQ(picture.At(0, 0), (Rgba{50, 100, 25, 255}));
    EXPECT_EQ(picture.At(1, 0), (Rgba{20, 30, 40, 255}));
}

// A 10 x 10 source copied into a 16 x 16 texture repeats its last column and row once, and the corner.
TEST_F(DeviceTextureTest, CopySurfaceRepeatsTheEdgeOnce) {
    DeviceTexture* texture = Keep(GR_D3D_CreateTexture(16, 16, 0, 0, 6));
    std::memset(texture->pixels, 0x11, 16 * 16 * 4);
    std::vector<uint8_t> source = Pattern(10, 10);
    ASSERT_TRUE(Graphics::CopySurface(texture, 10, 10, source.data(), int(source.size()), 6));
    auto texel = [&](int x, int y) {
        return std::vector<uint8_t>(texture->pixels + (y * 16 + x) * 4,
                                    texture->pixels + (y * 16 + x) * 4 + 4);
    };
    auto sourceTexel = [&](int x, int y) {
        return std::vector<uint8_t>(source.data() + (y * 10 + x) * 4, source.data() + (y * 10 + x) * 4 + 4);
    };
    EXPECT_EQ(texel(3, 4), sourceTexel(3, 4));
    EXPECT_EQ(texel(10, 4), sourceTexel(9, 4));
    EXPECT_EQ(texel(4, 10), sourceTexel(4, 9));
    EXPECT_EQ(texel(10, 10), sourceTexel(9, 9));
    EXPECT_EQ(texel(11, 4), std::vector<uint8_t>(4, 0x11));
    EXPECT_EQ(texel(4, 11), std::vector<uint8_t>(4, 0x11));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(Graphics::CopySurface(texture, 10, 10, source.data(), int(source.size()) - 1, 6));
    EXPECT_FALSE(Graphics::CopySurface(texture, 10, 10, source.data(), int(source.size()), 10));
    testing::internal::GetCapturedStdout();
}

TEST_F(DeviceTextureTest, UpdatedRegionsReachTheDevice) {
    DeviceTexture* texture = MakeTexture(4, 4, std::vector<uint8_t>(64, 0));
    GR_D3D_PrefetchTexture(texture);
    std::memset(texture->pixels, 0xff, 64);
    EXPECT_TRUE(GR_D3D_UpdateTextureRegion(texture, -1, 2, 3, 9));
    const Picture picture = ReadTexture(texture);
    ExpectRect(picture, 0, 2, 2, 4, {255, 255, 255, 255}, {0, 0, 0, 0});
    EXPECT_FALSE(GR_D3D_UpdateTextureRegion(nullptr, 0, 0, 1, 1));
    // Edges past the integers' end do not wrap into the texture.
    std::memset(texture->pixels, 0x80, 64);
    EXPECT_TRUE(GR_D3D_UpdateTextureRegion(texture, INT32_MAX - 1, 0, 4, 4));
    EXPECT_TRUE(GR_D3D_UpdateTextureRegion(texture, 0, INT32_MIN, 4, INT32_MAX));
    ExpectRect(ReadTexture(texture), 0, 2, 2, 4, {255, 255, 255, 255}, {0, 0, 0, 0});
}

// Drawn into, popped and drawn again, a target keeps its orientation; the stack holds eight levels.
TEST_F(DeviceTextureTest, RenderTargetStack) {
    DeviceTexture* target = Keep(GR_D3D_CreateTexture(8, 8, 0, kCreateRenderTarget | kCreateDepth, 6));
    ASSERT_TRUE(GR_D3D_PushRenderTarget());
    GR_D3D_SetRenderTarget(0, target);
    GR_D3D_SetViewportScissor(0, 0, 8, 8);
    GR_D3D_Clear(0xff000000, 1.0f, 7);
    // The same pixel view drawn into the target: its top-left 4 x 4 red.
    ColourRect(0, 0, 4 * 8.0f, 4 * 6.0f, 0xff0000ff);
    GR_Batch_Flush();

    // Binding a current target for sampling is refused while it is on the top level.
    DebugConsole().SetAvailable(true);
    testing::internal::CaptureStdout();
    GR_D3D_SetTexture(1, target);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Trying to set texture that is also bound as depth buffer - bailing...\n");
    DebugConsole().SetAvailable(false);
    EXPECT_EQ(GR_D3D_StageTexture(1), nullptr);
    // Freeing it is a script error.
    EXPECT_EQ(testvalues::ErrorOf([&] { GR_Surface_FreeChecked(target); }),
              "Cannot free this surface - call surface_reset_target before calling surface_free\n");

    GR_D3D_PopRenderTarget();
    GR_D3D_SetViewportScissor(0, 0, kWidth, kHeight);
    GR_D3D_Clear(0xff000000, 1.0f, 3);
    TexturedRect(target, 0, 0, 8, 8);
    const Picture picture = ReadFrame();
    ExpectRect(picture, 0, 0, 4, 4, {255, 0, 0, 255}, {0, 0, 0, 255});

    for (int level = 1; level < 8; ++level)
        EXPECT_TRUE(GR_D3D_PushRenderTarget()) << level;
    EXPECT_FALSE(GR_D3D_PushRenderTarget());
    EXPECT_EQ(GR_D3D_RenderTargetTop(), 7);
    while (GR_D3D_RenderTargetTop() > 0)
        GR_D3D_PopRenderTarget();
    EXPECT_TRUE(GR_D3D_PopRenderTarget());
    EXPECT_EQ(GR_D3D_RenderTargetTop(), 0);

    // The screen texture may be freed while it is a target.
    GR_D3D_SetRenderTarget(0, GR_D3D_ScreenTexture());
    EXPECT_EQ(testvalues::ErrorOf([] { GR_D3D_RecreateScreenTexture(kWidth, kHeight); }), "");
    GR_D3D_SetRenderTarget(0, nullptr);
}

// A texture whose pixel block is refused with an error is not left on the device's list: whatever the
// refusal, the list holds what it held before, or that and the texture made.
TEST_F(DeviceTextureTest, ATextureWhosePixelsAreRefusedIsNotListed) {
    const auto listed = [] {
        int count = 0;
        for (const DeviceTexture* texture = DeviceTexture_First(); texture != nullptr;
             texture = texture->next)
            ++count;
        return count;
    };
    const int before = listed();
    DeviceTexture* made = nullptr;
    heapcountdown::EachRefusal([&] { made = GR_D3D_CreateTexture(16, 8, 0, 0, 6); },
                               [&](const heapcountdown::Run& run) {
                                   if (run.ending == heapcountdown::Ending::Completed) {
                                       ASSERT_NE(made, nullptr);
                                       EXPECT_EQ(listed(), before + 1);
                                       GR_Surface_FreeChecked(made);
                                   }
                                   made = nullptr;
                                   EXPECT_EQ(listed(), before) << "at request " << run.allowed;
                               },
                               heapcountdown::Answer::ScriptError);
}

// A texture's device objects made at its first use with the heap refusing each request in turn, with
// null and with the script error: a refusal keeps nothing, and the use after it makes them whole.
TEST_F(DeviceTextureTest, DeviceObjectsRefusedAtTheirFirstUseAreMadeAtTheNext) {
    const std::vector<uint8_t> pixels = Pattern(8, 8);
    for (const heapcountdown::Answer answer :
         {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        DeviceTexture* texture = nullptr;
        heapcountdown::EachRefusalFrom(
            [&] {
                TextureInfo info;
                texture = GR_D3D_CreateTextureFromRGBA(pixels.data(), static_cast<int>(pixels.size()), 8, 8,
                                                       &info, 6);
            },
            [&] { GR_D3D_EnsureTexture(texture, false, 0, nullptr, 0, 0); },
            [&](const heapcountdown::Run& run) {
                if (run.refused) {
                    EXPECT_TRUE(texture->views == nullptr || texture->views->texture != nullptr);
                }
                GR_D3D_EnsureTexture(texture, false, 0, nullptr, 0, 0);
                ASSERT_NE(texture->views, nullptr) << "at request " << run.allowed;
                EXPECT_NE(texture->views->texture, nullptr) << "at request " << run.allowed;
                GR_Surface_FreeChecked(texture);
            },
            answer);
    }
}

} // namespace
