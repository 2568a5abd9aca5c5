/*
 * Checks how the texture and tile set built-ins turn a script's number into a texture and its UVs.
 * The fixture writes a small game file with one page, one entry on it and two tile sets, loads it
 * and registers the built-ins. A number may be a plain texture id, a tagged handle to a registered
 * entry, or neither, and the tests follow each kind to its UVs, its texture or the script error.
 * The global scale is tested separately at the end.
 */
#include "gfx/builtins/texture_builtins.h"

#include "datawin/background_chunk.h"
#include "datawin/header_chunks.h"
#include "gfx/image/png_decode.h"
#include "gfx/texture/texture_handles.h"
#include "gfx/texture/texture_world.h"
#include "room/background.h"
#include "room/builtins/tilemap_builtins.h"
#include "runtime/values/ref_array.h"
#include "support/builtin_by_name.h"
#include "support/script_error.h"

#include <cmath>

namespace {

class TextureBuiltinsTest : public TextureWorldTest {
  protected:
    // The entries are written first because a tile set refers to one by the value kept in
    // entries_. The BGND reader has to be in place before LoadBoth, or the tile sets would not be
    // read.
    void SetUp() override {
        TextureWorldTest::SetUp();
        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
        // The expected UVs come from these fields on a 16 by 32 page: left 4 / 16, top 8 / 32,
        // right (4 + 12) / 16, bottom (8 + 4) / 32, then the offsets 1 and 2, then 6 / 24 and 2 /
        // 8.
        entries_ = DataWin_WriteTexturePageEntries(w, {{4, 8, 6, 2, 1, 2, 12, 4, 24, 8, 0}});
        TexturePageInfo page;
        page.data = Png(16, 32);
        DataWin_WriteTexturePages(w, {page});
        // Tile set 0 shows the entry; tile set 1 has none.
        BackgroundInfo onPage, offPage;
        onPage.pageEntry = entries_[0];
        DataWin_WriteBackgrounds(w, {onPage, offPage});
        GameData_SetChunkReader("BGND", Background_Load);
        ASSERT_TRUE(LoadBoth(w.Finish())) << LoadFault();
        Texture_InitFunctions();
        Tilemap_InitFunctions();
    }
    // The tile sets, the chunk reader and the global scale are not members of the fixture, so they
    // are put back by hand before the base class tears down.
    void TearDown() override {
        Background_Clear();
        GameData_SetChunkReader("BGND", nullptr);
        Texture_SetGlobalScale(1);
        TextureWorldTest::TearDown();
    }

    // Copies the items out as doubles while result still holds the array. Comparing whole vectors
    // then checks the length as well as the values.
    static std::vector<double> Uvs(const RValue& handle, const char* builtin = "texture_get_uvs") {
        testvalues::Held result = CallBuiltin(builtin, {handle});
        std::vector<double> values;
        RefDynamicArrayOfRValue* array = result.get()->arr;
        for (int i = 0; i < RefArray_GetLength(array); ++i)
            values.push_back(RefArray_GetItem(array, i)->val);
        return values;
    }

    std::vector<uint32_t> entries_;
};

TEST_F(TextureBuiltinsTest, SizesAndUvsOfTexturesAndEntries) {
    const int page = Texture_PageTextureId(0);
    EXPECT_DOUBLE_EQ(CallBuiltinNumber("texture_get_width", Reals({double(page)})), 1.0);
    EXPECT_DOUBLE_EQ(CallBuiltinNumber("texture_get_height", Reals({double(page + 9)})), 1.0) << "no record";

    const int64_t handle = TexturePageEntry_Register(EntryAt(entries_[0]));
    EXPECT_EQ(Uvs(testvalues::Int64(handle)),
              (std::vector<double>{4 / 16.0, 8 / 32.0, 16 / 16.0, 12 / 32.0, 1, 2, 6 / 24.0, 2 / 8.0}));
    // A plain texture id has no entry to crop it, so it covers the full 0 to 1 range; -1 gives the
    // same default.
    EXPECT_EQ(Uvs(testvalues::Real(page)), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
    EXPECT_EQ(Uvs(testvalues::Real(-1)), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
}

// A tile set answers its entry's handle, or its own texture id without an entry, and the UVs that
// handle has; an index that is no tile set is refused.
TEST_F(TextureBuiltinsTest, TileSetsAnswerTheirTextureAndItsUvs) {
    testvalues::Held texture = CallBuiltin("tileset_get_texture", Reals({0}));
    ASSERT_EQ(RValue_GetKind(texture.get()), RVK_PTR);
    EXPECT_EQ(TexturePageEntry_FromHandle(texture->v64), EntryAt(entries_[0]));
    EXPECT_EQ(Uvs(testvalues::Real(0), "tileset_get_uvs"), Uvs(*texture));
    EXPECT_EQ(Uvs(testvalues::Real(0), "tileset_get_uvs"),
              (std::vector<double>{4 / 16.0, 8 / 32.0, 16 / 16.0, 12 / 32.0, 1, 2, 6 / 24.0, 2 / 8.0}));

    testvalues::Held own = CallBuiltin("tileset_get_texture", Reals({1}));
    ASSERT_EQ(RValue_GetKind(own.get()), RVK_PTR);
    // The answer is of pointer kind even without an entry, but its value is then a plain texture
    // id.
    EXPECT_EQ(own->v64, Background_Data(1)->textureId);
    EXPECT_EQ(Uvs(testvalues::Real(1), "tileset_get_uvs"), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));

    // With two tile sets loaded, 2 is the first index past the end and -1 lies below the start.
    for (const char* name : {"tileset_get_texture", "tileset_get_uvs"})
        for (double index : {2.0, -1.0})
            EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin(name, Reals({index})); }),
                      "Trying to get texture from non-existing background.")
                << name << "(" << index << ")";
}

// A number that names neither a texture nor a registered entry is refused, never followed.
TEST_F(TextureBuiltinsTest, UnknownHandlesRaiseTheScriptError) {
    // These are an untagged number, the first id past the texture table, and a correctly tagged
    // handle whose low half was never registered. The last shows that the tag alone is not enough.
    for (const RValue& handle : {testvalues::Int64(0x12345678), testvalues::Real(GR_Texture_Count()),
                                 testvalues::Int64((kTexturePageEntryHandleTag << 32) | 0x80000005)})
        EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("texture_get_uvs", {handle}); }),
                  "Illegal texture supplied.");
    // Preloading and setting a priority raise no error for unknown numbers, unlike the UV lookup.
    CallBuiltin("texture_preload", {testvalues::Int64(0x12345678)});
    CallBuiltin("texture_set_priority", Reals({1e12, 3}));
}

TEST_F(TextureBuiltinsTest, HandlesResolveToTheTexturesTheyName) {
    const int page = Texture_PageTextureId(0);
    const int64_t handle = TexturePageEntry_Register(EntryAt(entries_[0]));
    EXPECT_EQ(Texture_ResolveHandle(page), page);
    EXPECT_EQ(Texture_ResolveHandle(handle), page);
    // The low 32 bits of the last value are all zero, so cutting it to an int before the range
    // check would turn it into texture id 0.
    for (int64_t none : {int64_t{-1}, int64_t{-4}, int64_t{INT32_MIN}, int64_t{-1} << 40})
        EXPECT_EQ(Texture_ResolveHandle(none), -1) << none << ": below every id, no texture and no error";
    EXPECT_EQ(Uvs(testvalues::Real(-4)), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
    // The same cut would make this 0 as well, but a number above the ids is an error, not an
    // absent texture.
    EXPECT_EQ(testvalues::ErrorOf([] { Texture_ResolveHandle(int64_t{1} << 40); }),
              "Illegal texture supplied.");
    TexturePageEntry_Unregister(handle);
    EXPECT_EQ(TexturePageEntry_FromHandle(handle), nullptr);
    EXPECT_EQ(testvalues::ErrorOf([&] { Texture_ResolveHandle(handle); }), "Illegal texture supplied.")
        << "a forgotten entry is not followed";
}

TEST_F(TextureBuiltinsTest, GlobalScaleTakesPositivePowersOfTwo) {
    // 2.5 would pass as 2 if its fraction were dropped first, and 4294967296 is a power of two
    // that does not fit in 32 bits.
    for (double scale : {0.0, -2.0, 3.0, 2.5, 4294967296.0, std::nan("")})
        EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("texture_global_scale", Reals({scale})); }),
                  "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)")
            << scale;
    // A refused value must leave the scale as it was.
    EXPECT_EQ(Texture_GetGlobalScale(), 1);
    CallBuiltin("texture_global_scale", Reals({4}));
    EXPECT_EQ(Texture_GetGlobalScale(), 4);
}

} // namespace
