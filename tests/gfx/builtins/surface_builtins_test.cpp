// The surface built-ins on the offscreen device: creation and its refusals, resizing limits, freeing a
// stacked surface, target slots, pixels read by format, copies that replace pixels, and saving as PNG
// files in the save area.
#include "gfx/gfx_device.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "gfx/builtins/surface_builtins.h"
#include "gfx/device/device.h"
#include "gfx/device/readback.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/image/png_decode.h"
#include "gfx/surface/app_surface.h"
#include "gfx/surface/surface.h"
#include "gfx/surface/surface_stack.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/vertex/vertex_batch.h"
#include "runtime/values/ref_array.h"
#include "support/builtin_by_name.h"
#include "support/converting_struct.h"
#include "support/heap_countdown.h"
#include "support/save_area_world.h"
#include "support/script_error.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using testvalues::ErrorOf;

void Register() {
    if (Function_FindBuiltin("surface_create") < 0) Surface_InitFunctions();
}

// The number or boolean a built-in answers.
double Number(const char* name, const std::vector<double>& args) {
    testvalues::Held result = CallBuiltin(name, Reals(args));
    EXPECT_TRUE(RValue_GetKind(result.get()) == RVK_NUMBER || RValue_GetKind(result.get()) == RVK_BOOL) << name;
    return result.get()->val;
}

class SurfaceBuiltinsTest : public GfxDeviceTest, public SaveArea {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        SetUpSaveArea();
        Register();
    }
    void TearDown() override {
        TearDownSaveArea();
        while (GR_Surface_StackDepth() > 0)
            GR_Surface_PopTarget();
        GR_Surface_FreeAll();
        GR_Surface_ResetStack();
        GR_AppSurface() = AppSurfaceState{};
        GfxDeviceTest::TearDown();
    }

    // A new surface of the format cleared to the colour (0xAABBGGRR).
    static int Cleared(int width, int height, int format, uint32_t colour) {
        const int id = static_cast<int>(Number("surface_create", {double(width), double(height), double(format)}));
        EXPECT_TRUE(GR_Surface_PushTarget(0, id));
        GR_D3D_Clear(colour, 1.0f, 3);
        GR_Surface_PopTarget();
        return id;
    }

    // The pixels of a PNG file in the save area, with its size; empty when it does not decode.
    std::vector<uint8_t> SavedPixels(const char* name, int* width, int* height) const {
        const std::string file = Read(Prefix() / name);
        MemoryManagerPtr<uint8_t> pixels(
            ReadPNGFile(reinterpret_cast<const uint8_t*>(file.data()), file.size(), width, height, false));
        if (pixels == nullptr) return {};
        return std::vector<uint8_t>(pixels.get(), pixels.get() + static_cast<size_t>(*width) * *height * 4);
    }
};

TEST(SurfaceBuiltinsNoDevice, FormatsTheDeviceLacksAreRefused) {
    Register();
    ASSERT_FALSE(GR_D3D_HasDevice());
    EXPECT_EQ(ErrorOf([] { CallBuiltin("surface_create", Reals({4, 4, 11})); }),
              "Platform doesn't support surface created with format 11\n");
    EXPECT_EQ(Number("surface_format_is_supported", {11}), 0);
    EXPECT_EQ(Number("surface_format_is_supported", {10}), 1);
    EXPECT_FALSE(GR_Texture_IsFormatSupported(11)) << "the device's test, before the device exists";
    EXPECT_TRUE(GR_Texture_IsFormatSupported(15));
}

TEST_F(SurfaceBuiltinsTest, CreationRefusesBadSizesAndFormats) {
    EXPECT_EQ(ErrorOf([] { CallBuiltin("surface_create", Reals({0, 4})); }),
              "Can't create a surface with either a width or height with a value less than or equal to zero");
    EXPECT_EQ(ErrorOf([] { CallBuiltin("surface_create", Reals({8193, 4})); }), "Invalid surface dimensions");
    EXPECT_EQ(ErrorOf([] { CallBuiltin("surface_create", Reals({4, 4, 7})); }),
              "Surface can't be created with format 7\n");
    EXPECT_EQ(ErrorOf([] { CallBuiltin("surface_create_ext", Reals({1, 2, 3})); }),
              "surface_create_ext() not supported");
    const double id = Number("surface_create", {4, 2, 10});
    EXPECT_EQ(Number("surface_get_format", {id}), 10);
    EXPECT_EQ(Number("surface_get_width", {id}), 4);
    EXPECT_EQ(Number("surface_get_format", {id + 100}), 0);
    EXPECT_EQ(Number("surface_get_width", {id + 100}), -1);
}

TEST_F(SurfaceBuiltinsTest, ResizeAcceptsUpTo8192) {
    const double id = Number("surface_create", {4, 4});
    EXPECT_EQ(Number("surface_resize", {id, 8192, 8192}), 1);
    EXPECT_EQ(Number("surface_get_width", {id}), 8192);
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("surface_resize", Reals({id, 8193, 4})); }), "Invalid surface dimensions");
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("surface_resize", Reals({id + 7, 4, 4})); }), "Surface does not exist");
    EXPECT_EQ(Number("surface_resize", {id, 4, 4}), 1);
}

TEST_F(SurfaceBuiltinsTest, FreeingAStackedSurfaceRaisesAndTheApplicationSurfaceStays) {
    const double id = Number("surface_create", {4, 4});
    EXPECT_EQ(Number("surface_set_target", {id}), 1);
    EXPECT_EQ(Number("surface_get_target", {}), id);
    EXPECT_EQ(Number("surface_get_target_ext", {0}), id);
    EXPECT_EQ(Number("surface_get_target_ext", {4}), -1);
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("surface_free", Reals({id})); }),
              "Surface in use via surface_set_target(). It can not be freed until it has been removed from the "
              "surface stack.");
    EXPECT_EQ(Number("surface_reset_target", {}), 1);
    EXPECT_EQ(Number("surface_get_target", {}), -1);
    CallBuiltin("surface_free", Reals({id}));
    EXPECT_EQ(Number("surface_exists", {id}), 0);

    AppSurfaceState& app = GR_AppSurface();
    app.id = GR_Surface_Create(8, 8, -1, 6);
    app.width = app.height = 8;
    CallBuiltin("surface_free", Reals({double(app.id)}));
    EXPECT_EQ(Number("surface_exists", {double(app.id)}), 1);
    EXPECT_EQ(Number("surface_resize", {double(app.id), 16, 12}), 1);
    EXPECT_TRUE(app.pendingResize);
    EXPECT_EQ(app.pendingWidth, 16);
    CallBuiltin("surface_free", Reals({-1})); // nothing
}

TEST_F(SurfaceBuiltinsTest, PixelsReadByFormat) {
    const double rgba = Cleared(2, 2, 6, 0x80402010);
    EXPECT_EQ(Number("surface_getpixel_ext", {rgba, 1, 1}), double(0x80402010u));
    EXPECT_EQ(Number("surface_getpixel", {rgba, 1, 1}), double(0x402010));
    EXPECT_EQ(ErrorOf([] { CallBuiltin("surface_getpixel", Reals({99, 0, 0})); }),
              "Trying to use non-existing surface.");

    // Colours of one channel each that every format holds exactly: 1.0 red, 0.5 green (0x80).
    const uint32_t colour = 0xFF0080FF;
    struct Case {
        int format;
        std::vector<double> expected; // a number when one value
    };
    const Case cases[] = {
        {9, {1, 0, 0, 0}},
        {10, {1, 0, 0, 0}},
        {12, {255}},
        {13, {double(0x80FF)}},
        {14, {1, 128.0 / 255.0, 0, 1}},
        {15, {1, 128.0 / 255.0, 0, 1}},
    };
    for (const Case& c : cases) {
        const double id = Cleared(2, 2, c.format, colour);
        testvalues::Held result = CallBuiltin("surface_getpixel_ext", Reals({id, 0, 0}));
        if (c.expected.size() == 1) {
            EXPECT_EQ(result.get()->val, c.expected[0]) << "format " << c.format;
            continue;
        }
        ASSERT_EQ(RValue_GetKind(result.get()), static_cast<uint32_t>(RVK_ARRAY)) << "format " << c.format;
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(result.get()->arr->items[i].val, c.expected[i], 0.002) << "format " << c.format << " " << i;
    }
    const double nibbles = Cleared(1, 1, 11, 0xFF0000FF);
    EXPECT_EQ(Number("surface_getpixel_ext", {nibbles, 0, 0}), double(0xFF0000FFu)) << "red, opaque";
}

// A place whose conversion frees or resizes the surface: the pixel is read from the surface found
// again after it, never from the texture it had before.
TEST_F(SurfaceBuiltinsTest, APlaceThatFreesOrResizesTheSurfaceIsReadBeforeItsTexture) {
    for (const char* change : {"surface_free", "surface_resize"}) {
        SCOPED_TRACE(change);
        const double id = Cleared(2, 2, 6, 0x80402010);
        const RValue place = testvalues::ConvertingStruct([id, change] {
            CallBuiltin(change, Reals(std::string(change) == "surface_free" ? std::vector<double>{id}
                                                                              : std::vector<double>{id, 4, 4}));
        });
        const std::string error =
            ErrorOf([&] { CallBuiltin("surface_getpixel_ext", {testvalues::Real(id), place, place}); });
        if (std::string(change) == "surface_free")
            EXPECT_EQ(error, "Trying to use non-existing surface.");
        else
            EXPECT_EQ(error, "");
    }
    testvalues::ConvertingStructCode() = nullptr;
}

TEST_F(SurfaceBuiltinsTest, CopiesReplaceTheDestinationsPixels) {
    const double destination = Cleared(4, 4, 6, 0xFF0000FF);
    const double source = Cleared(2, 2, 6, 0x4000FF00); // green at quarter alpha
    CallBuiltin("surface_copy", Reals({destination, 1, 1, source}));
    EXPECT_EQ(Number("surface_getpixel_ext", {destination, 1, 1}), double(0x4000FF00u)) << "not blended";
    EXPECT_EQ(Number("surface_getpixel_ext", {destination, 2, 2}), double(0x4000FF00u));
    EXPECT_EQ(Number("surface_getpixel_ext", {destination, 3, 3}), double(0xFF0000FFu));
    CallBuiltin("surface_copy_part", Reals({destination, 3, 0, source, 1, 1, 1, 1}));
    EXPECT_EQ(Number("surface_getpixel_ext", {destination, 3, 0}), double(0x4000FF00u));
    EXPECT_EQ(Number("surface_getpixel_ext", {destination, 2, 0}), double(0xFF0000FFu));
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("surface_copy", Reals({destination, 0, 0, 77})); }),
              "Trying to use non-existing surface.");
}

// A surface copied onto itself takes the pixels it had before the copy: shifted along a row, each pixel
// copied comes from the row as it was, not from pixels the copy itself has written.
TEST_F(SurfaceBuiltinsTest, ASurfaceCopiedOntoItselfCopiesItsOwnPixelsAsTheyWere) {
    constexpr int kWidth = 256, kShift = 64;
    const int id = Cleared(kWidth, 4, 6, 0xFF000000);
    std::vector<uint32_t> row(kWidth * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < kWidth; ++x)
            row[static_cast<size_t>(y * kWidth + x)] = 0xFF000000u | static_cast<uint32_t>(x) | static_cast<uint32_t>(y) << 8;
    GR_Texture_WriteRect(reinterpret_cast<const uint8_t*>(row.data()), GR_Texture_GetD3D(GR_Surface_GetTexture(id)), 0,
                         0, kWidth, 4);
    CallBuiltin("surface_copy_part", Reals({double(id), kShift, 0, double(id), 0, 0, kWidth - kShift, 4}));
    for (int x = 0; x < kWidth; ++x) {
        const uint32_t expected = 0xFF000000u | static_cast<uint32_t>(x < kShift ? x : x - kShift) | 0x300u;
        ASSERT_EQ(Number("surface_getpixel_ext", {double(id), double(x), 3}), double(expected)) << "pixel " << x;
    }
    CallBuiltin("surface_copy", Reals({double(id), -kShift, 0, double(id)}));
    for (int x = 0; x < kWidth - kShift; ++x)
        ASSERT_EQ(Number("surface_getpixel_ext", {double(id), double(x), 0}), double(0xFF000000u | static_cast<uint32_t>(x)))
            << "pixel " << x;
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
}

TEST_F(SurfaceBuiltinsTest, SavesWriteTheSurfacesPixels) {
    const int id = Cleared(3, 2, 6, 0xFF000000);
    EXPECT_TRUE(GR_Surface_PushTarget(0, id));
    ColourRect(1, 0, 2, 1, 0xFF0000FF);
    GR_Batch_Flush();
    GR_Surface_PopTarget();
    testvalues::Held name = testvalues::Held::Text("shot.png");
    CallBuiltin("surface_save", {testvalues::Real(id), *name});
    int width = 0, height = 0;
    std::vector<uint8_t> saved = SavedPixels("shot.png", &width, &height);
    ASSERT_EQ(width, 3);
    ASSERT_EQ(height, 2);
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 4, saved.begin() + 8), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 255}));
    CallBuiltin("surface_save_part", {testvalues::Real(id), *name, testvalues::Real(1), testvalues::Real(0),
                                      testvalues::Real(1), testvalues::Real(1)});
    saved = SavedPixels("shot.png", &width, &height);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(saved, (std::vector<uint8_t>{255, 0, 0, 255}));

    const double floats = Cleared(2, 2, 10, 0);
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("surface_save", {testvalues::Real(floats), *name}); }),
              "F_SurfaceSave: surface format is surface_r32float but must be surface_rgba8unorm");
    EXPECT_EQ(ErrorOf([&] {
                  CallBuiltin("surface_save_part", {testvalues::Real(floats), *name, testvalues::Real(0),
                                                    testvalues::Real(0), testvalues::Real(1), testvalues::Real(1)});
              }),
              "F_SurfaceSavePart: surface format is surface_r32float but must be surface_rgba8unorm");
}

// A save whose memory is refused at any request, the refusal raised, keeps no block (the pixels read
// for the file included).
TEST_F(SurfaceBuiltinsTest, ASaveRefusedMemoryKeepsNothing) {
    const int id = Cleared(3, 2, 6, 0xFF000000);
    testvalues::Held name = testvalues::Held::Text("shot.png");
    RValue args[] = {testvalues::Real(id), *name};
    const BuiltinFunctionPtr save = BuiltinByName("surface_save");
    testvalues::Held result;
    save(result.get(), nullptr, nullptr, 2, args); // the save area has its storage
    heapcountdown::EachRefusal([&] { save(result.get(), nullptr, nullptr, 2, args); },
                               [](const heapcountdown::Run&) {}, heapcountdown::Answer::ScriptError);
}

// A creation refused memory at any request, with null and with the script error, the texture table with
// a free slot or without one, adds no surface and no texture and keeps no block (the device texture
// made first included; a slot a whole run adds to the table stays for later textures).
TEST_F(SurfaceBuiltinsTest, ACreationRefusedMemoryKeepsNothing) {
    const BuiltinFunctionPtr create = BuiltinByName("surface_create");
    RValue args[] = {testvalues::Real(4), testvalues::Real(4)};
    const auto freeSlot = [] {
        for (int id = 0; id < GR_Texture_Count(); ++id)
            if (GR_Texture_GetInfo(id) == nullptr) return true;
        return false;
    };
    GR_Surface_Free(Cleared(4, 4, 6, 0), true); // a free slot
    for (const bool slotFree : {true, false})
        for (const heapcountdown::Answer answer :
             {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
            SCOPED_TRACE(slotFree ? "a free slot" : "no free slot");
            if (!slotFree)
                while (freeSlot())
                    Cleared(4, 4, 6, 0);
            const int surfaces = GR_Surface_Count(), textures = GR_Texture_Count();
            testvalues::Held result;
            heapcountdown::EachRefusal(
                [&] {
                    result = testvalues::Held();
                    create(result.get(), nullptr, nullptr, 2, args);
                },
                [&](const heapcountdown::Run& run) -> int64_t {
                    if (!run.refused) GR_Surface_Free(static_cast<int>(result.get()->val), true);
                    EXPECT_EQ(GR_Surface_Count(), surfaces) << "at request " << run.allowed;
                    // A slot a whole run added to the table stays, free.
                    return run.refused ? 0 : GR_Texture_Count() - textures;
                },
                answer);
        }
}

// A copy of a part whose vertices need a new chunk, refused memory at each of its first requests (the
// new chunk's), with null and with the script error, leaves no surface set as the target and the states
// as they were. The requests after them are left out: the software driver takes the memory of its code
// for the draw from the same heap, and a refusal there leaves it unusable.
TEST_F(SurfaceBuiltinsTest, ACopyRefusedMemoryLeavesNoTargetSet) {
    constexpr int kBlendEnableState = 12; // the copy draws with blending off
    const int destination = Cleared(4, 4, 6, 0xFF0000FF), source = Cleared(4, 4, 6, 0xFF00FF00);
    RValue args[] = {testvalues::Real(destination), testvalues::Real(1), testvalues::Real(1),
                     testvalues::Real(source),      testvalues::Real(0), testvalues::Real(0),
                     testvalues::Real(2),           testvalues::Real(2)};
    const BuiltinFunctionPtr copy = BuiltinByName("surface_copy_part");
    testvalues::Held result;
    // Fills the chunk the batch writes to: the copy's vertices need a new one.
    const auto fillChunk = [] {
        const DynamicVertexChunk* chunk = GR_Batch_State().currentChunk;
        const int points = chunk != nullptr ? (chunk->size - chunk->writeOffset) / 16 : 0;
        if (points > 0) std::memset(GR_Batch_AllocVertices(PR_POINTLIST, nullptr, 16, points), 0, points * 16u);
        GR_Batch_Flush();
    };
    copy(result.get(), nullptr, nullptr, 8, args); // the device objects a copy draws with are made here
    constexpr int64_t kChunkRequests = 2; // the chunk's record and its device buffer
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        fillChunk();
        heapcountdown::EachRefusalUncounted(
            [&] { copy(result.get(), nullptr, nullptr, 8, args); },
            [&](bool) {
                EXPECT_EQ(GR_Surface_StackDepth(), 0);
                EXPECT_EQ(RenderStateManager::GetRenderState(kBlendEnableState), 1u);
                fillChunk();
            },
            answer, kChunkRequests);
    }
}

} // namespace
