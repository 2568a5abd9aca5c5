// The texture pages, embedded images and texture groups read from writer-made files.
#include "gfx/texture/texture_world.h"

#include "datawin/header_chunks.h"
#include "gfx/device/device_texture.h"
#include "support/heap_failure.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Builds small data files in memory, loads them and compares the resulting texture, page entry,
// embedded image and group tables with what was written; some cases call the texture creation
// functions directly instead. A loading test writes the general header, then the chunks it needs,
// and hands the finished bytes to LoadBoth. Offsets returned by the writer find the loaded entries
// again through EntryAt, and Texture_PageTextureId turns a page index into the texture id that
// entries and groups hold after loading. The tables outlive a load, so a test that loads twice
// calls Reset and ResetTextures in between.
class TextureChunksTest : public TextureWorldTest {};

TEST_F(TextureChunksTest, PagesBecomeTexturesAndEntriesNameTheirTextures) {
    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
    // The last number of an entry is its page index: 1, 0 and 9 here. Four pages are written
    // below, so 9 names none of them.
    const std::vector<uint32_t> entries =
        DataWin_WriteTexturePageEntries(w, {{1, 2, 3, 4, 0, 0, 3, 4, 3, 4, 1},
                                            {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0},
                                            {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 9}});
    TexturePageInfo png;
    png.flags = 1;
    png.mipLevels = 3;
    png.data = Png(5, 3);
    TexturePageInfo qoi;
    qoi.data = Qoi(8, 2);
    // An absent page still takes up its index, so the page count is 4 and the external page stays
    // at index 3, but it gets no texture: its id is -1.
    TexturePageInfo absent;
    absent.absent = true;
    TexturePageInfo external; // lives in a texture group file
    // The negative height must come through unchanged as -32. With no image data to decode, the
    // record's size can come only from these fields.
    external.width = 64, external.height = -32;
    external.numberInGroup = 4;
    DataWin_WriteTexturePages(w, {png, qoi, absent, external});
    DebugConsole().SetAvailable(true);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(LoadBoth(w.Finish())) << LoadFault();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("what!!!!\n"), std::string::npos)
        << "the third entry names page 9";

    ASSERT_EQ(Texture_PageCount(), 4);
    EXPECT_EQ(Texture_PageTextureId(2), -1);
    const CTexture* first = GR_Texture_GetInfo(Texture_PageTextureId(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 5);
    EXPECT_EQ(first->height, 3);
    // The texel width is one over the page width: 1 / 5 = 0.2.
    EXPECT_FLOAT_EQ(first->texelWidth, 0.2f);
    EXPECT_EQ(first->pageIndex, 0);
    EXPECT_EQ(first->mipLevels, 3);
    ASSERT_NE(first->texture, nullptr);
    EXPECT_TRUE(first->texture->flags & kTextureMarkedForMips);
    EXPECT_FALSE(first->texture->flags & kTextureNoGlobalScale) << "flag bit 0 lets the global scale apply";
    const CTexture* second = GR_Texture_GetInfo(Texture_PageTextureId(1));
    EXPECT_EQ(second->width, 8);
    EXPECT_EQ(second->height, 2);
    EXPECT_TRUE(second->texture->flags & kTextureNoGlobalScale);
    const CTexture* fourth = GR_Texture_GetInfo(Texture_PageTextureId(3));
    EXPECT_EQ(fourth->texture, nullptr);
    EXPECT_EQ(fourth->width, 64);
    EXPECT_EQ(fourth->height, -32);
    EXPECT_EQ(fourth->numberInGroup, 4);
    EXPECT_FALSE(fourth->Resident());

    // The page index in the entry has been replaced by a texture id: entry 0 was written with page
    // 1, entry 1 with page 0.
    EXPECT_EQ(EntryAt(entries[0])->texture, Texture_PageTextureId(1));
    EXPECT_EQ(EntryAt(entries[1])->texture, Texture_PageTextureId(0));
    EXPECT_EQ(EntryAt(entries[2])->texture, 9) << "left as it was";
    const int64_t handle = TexturePageEntry_Register(EntryAt(entries[0]));
    EXPECT_EQ(TexturePageEntry_FromHandle(handle), EntryAt(entries[0])) << "every entry has its handle";
    // Handles and texture ids must not be confused. The whole handle lies above the texture count,
    // and its low 32 bits are negative as a signed number, so cutting it to an int does not
    // produce an id either.
    EXPECT_GT(handle, int64_t{GR_Texture_Count()});
    EXPECT_LT(static_cast<int32_t>(handle), 0) << "the low half is never a texture id";

    // The pages keep their slots when unloaded; their blobs stay in the game data.
    GR_Texture_Unload(Texture_PageTextureId(0));
    EXPECT_NE(GR_Texture_GetInfo(Texture_PageTextureId(0)), nullptr);
    // Pages 0, 1 and 3 took slots 0 to 2, as the absent page needs none. Had the unload given up
    // page 0's slot, that one would be handed out here instead of 3.
    const int slot = GR_Texture_AllocSlot();
    EXPECT_EQ(slot, 3) << "a new slot, not the page's";
}

// The entry list may name one entry twice: the entry is patched once, since a second patch would read
// the texture id it holds as a page index.
TEST_F(TextureChunksTest, AnEntryListedTwiceKeepsItsPagesTexture) {
    (void)GR_Texture_CreateFromFileData(nullptr, 0, false); // the pages' texture ids then differ from their indices
    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
    const std::vector<uint32_t> entries = DataWin_WriteTexturePageEntries(
        w, {{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0}, {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1}});
    TexturePageInfo first, second;
    first.data = Png(1, 1);
    second.data = Png(2, 2);
    DataWin_WriteTexturePages(w, {first, second});
    std::vector<uint8_t> bytes = w.Finish();
    const char tag[] = "TPAG";
    const size_t chunk = static_cast<size_t>(std::search(bytes.begin(), bytes.end(), tag, tag + 4) - bytes.begin());
    // A failed search returns the end, making chunk equal to the size, and the copy below would
    // then write past the buffer.
    ASSERT_LT(chunk, bytes.size());
    // Sixteen bytes in: 4 for the tag, 4 for the chunk length, 4 for the entry count and 4 for the
    // first offset.
    std::memcpy(bytes.data() + chunk + 16, &entries[0], 4); // the list's second entry names the first
    ASSERT_TRUE(LoadBoth(bytes)) << LoadFault();
    // With id 0 for page 0 a second patch would look up page 0 again and go unnoticed. With id 1,
    // say, it would look up page 1 and leave that page's id in the entry.
    ASSERT_NE(Texture_PageTextureId(0), 0);
    EXPECT_EQ(EntryAt(entries[0])->texture, Texture_PageTextureId(0));
}

TEST_F(TextureChunksTest, AbsentOrEmptyBlobsGiveOneByOneTextures) {
    for (int size : {0, 1}) {
        // One byte is too short for an image and is treated like no data. The 1 by 1 size keeps
        // the texel size finite.
        const int id = GR_Texture_CreateFromFileData(
            size == 0 ? nullptr : reinterpret_cast<const uint8_t*>("x"), size, false);
        const CTexture* record = GR_Texture_GetInfo(id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->width, 1);
        EXPECT_EQ(record->height, 1);
        EXPECT_FLOAT_EQ(record->texelWidth, 1.0f);
        EXPECT_FLOAT_EQ(record->texelHeight, 1.0f);
        EXPECT_EQ(record->texture, nullptr);
    }
}

// Textures that are not data-file pages give up their slot when unloaded; the lowest free slot is reused.
TEST_F(TextureChunksTest, RunTimeTexturesFreeTheirSlots) {
    const std::vector<uint8_t> pixels = Pixels(2, 2);
    const int a = GR_Texture_CreateFromRGBA(2, 2, pixels.data(), int(pixels.size()));
    const int b = GR_Texture_CreateFromRGBA(2, 2, pixels.data(), int(pixels.size()));
    // One alpha byte per pixel, 3 * 2 = 6. The texture widens each to four bytes, with 255 for
    // colour and the given value as the fourth byte.
    const std::vector<uint8_t> alpha(6, 128);
    const int c = GR_Texture_CreateFromPixels(3, 2, alpha.data());
    ASSERT_EQ(b, a + 1);
    ASSERT_GE(c, 0);
    EXPECT_EQ(GR_Texture_GetInfo(c)->texture->pixels[3], 128);
    EXPECT_EQ(GR_Texture_GetInfo(c)->texture->pixels[0], 255);
    {
        // Filled before the failure is switched on, so that the call under test is what meets the
        // refusal.
        const std::vector<uint8_t> large(64 * 64, 1);
        ScopedHeapFailure failing; // the pixel block comes from the heap
        EXPECT_EQ(GR_Texture_CreateFromPixels(64, 64, large.data()), -1);
    }
    // The source holds just 6 bytes, so the size has to be refused before pixels are read.
    EXPECT_EQ(GR_Texture_CreateFromPixels(INT32_MAX, 2, alpha.data()), -1) << "past any texture's size";
    GR_Texture_Unload(a);
    EXPECT_EQ(GR_Texture_GetInfo(a), nullptr);
    // Slot a is taken again although b and c, created after it, are still in use.
    EXPECT_EQ(GR_Texture_CreateFromRGBA(2, 2, pixels.data(), int(pixels.size())), a);
    // Bytes that are no image give -1 here, whereas GR_Texture_CreateFromFileData answers its
    // unusable blobs with a 1 by 1 record.
    EXPECT_EQ(GR_Texture_CreateFromImageData(reinterpret_cast<const uint8_t*>("nothing"), 7), -1);
}

TEST_F(TextureChunksTest, EmbeddedImagesAndTheFallbackTexture) {
    for (uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        // Without both resets the version 2 round could still find the images loaded in the
        // version 1 round.
        Reset();
        ResetTextures();
        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
        const std::vector<uint32_t> entries = DataWin_WriteTexturePageEntries(
            w, {{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0}, {4, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0}});
        DataWin_WriteEmbeddedImages(w, {{"particle_disk", entries[0]}, {"the_fallbacktexture", entries[1]}},
                                    version);
        TexturePageInfo page;
        page.data = Png(8, 4);
        DataWin_WriteTexturePages(w, {page});
        ASSERT_TRUE(LoadBoth(w.Finish())) << LoadFault();
        Texture_FindFallback();
        // An unknown version is no fault: the load succeeds, but the image table stays empty, so
        // the fallback is not found either.
        if (version != 1) {
            EXPECT_EQ(Texture_FindEmbeddedImage("particle_disk", false), nullptr);
            EXPECT_EQ(Texture_FallbackEntry(), nullptr);
            continue;
        }
        const EmbeddedImage* disk = Texture_FindEmbeddedImage("particle_disk", false);
        ASSERT_NE(disk, nullptr);
        EXPECT_EQ(disk->entry, EntryAt(entries[0]));
        EXPECT_EQ(Texture_FindEmbeddedImage("disk", false), nullptr);
        // With true, part of a name is enough: "disk" finds "particle_disk", which the exact
        // search above does not.
        EXPECT_EQ(Texture_FindEmbeddedImage("disk", true), disk);
        EXPECT_EQ(Texture_FallbackEntry(), EntryAt(entries[1]));
    }
}

TEST_F(TextureChunksTest, GroupsListTheirPagesAsTextureIds) {
    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
    // The four lists are pages, sprites, fonts and tile sets, in that order.
    TextureGroupInfo game{"Default", "", "", 0, {0}, {3, 4}, {}, {7}};
    // Page 2 is also listed by the next group, and page 5 does not exist, since three pages are
    // written.
    TextureGroupInfo streamed{"levels", "groups", ".png", 2, {1, 2, 5}, {}, {1}, {}};
    TextureGroupInfo internal{"__QX__fallback", "", "", 1, {2}, {}, {}, {}};
    DataWin_WriteTextureGroups(w, {game, streamed, internal});
    TexturePageInfo inFile;
    inFile.data = Png(2, 2);
    TexturePageInfo outside;
    DataWin_WriteTexturePages(w, {inFile, outside, outside});
    ASSERT_TRUE(LoadBoth(w.Finish())) << LoadFault();

    ASSERT_EQ(TextureGroup_Count(), 3);
    const TextureGroup* levels = TextureGroup_Get(1);
    EXPECT_STREQ(levels->directory, "groups");
    EXPECT_STREQ(levels->extension, ".png");
    EXPECT_EQ(TextureGroup_Get(0)->directory, nullptr);
    EXPECT_EQ(levels->loadType, 2);
    EXPECT_TRUE(TextureGroup_Get(0)->loaded) << "pages in the file start loaded";
    EXPECT_FALSE(levels->loaded);
    ASSERT_EQ(levels->textures.size(), 3u);
    EXPECT_EQ(levels->textures[0], Texture_PageTextureId(1));
    EXPECT_EQ(levels->textures[2], 5) << "not a page: left as it is";
    EXPECT_EQ(TextureGroup_Get(0)->sprites.count, 2u);
    EXPECT_EQ(TextureGroup_Get(0)->sprites.At(1), 4u);
    EXPECT_EQ(TextureGroup_Get(0)->tileSets.At(0), 7u);
    EXPECT_EQ(levels->fonts.At(0), 1u);

    EXPECT_EQ(GR_Texture_GetInfo(Texture_PageTextureId(0))->group, 0);
    const CTexture* shared = GR_Texture_GetInfo(Texture_PageTextureId(2));
    EXPECT_EQ(shared->group, 2) << "a page listed twice ends with the later group";
    EXPECT_TRUE(shared->internalGroup);
    EXPECT_FALSE(GR_Texture_GetInfo(Texture_PageTextureId(1))->internalGroup);

    // Starting at -1 shows that the search writes the index. The caller may also pass null for it,
    // and names match by exact case.
    int index = -1;
    EXPECT_EQ(TextureGroup_FindByName("levels", &index), levels);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(TextureGroup_FindByName("Levels", nullptr), nullptr);
    // For a shared page the two ways of asking disagree: its record says group 2, the last to list
    // it, while this search stops at group 1.
    EXPECT_EQ(TextureGroup_FindByTexture(Texture_PageTextureId(2)), levels)
        << "the first group that lists it";
}

TEST_F(TextureChunksTest, ANewerGroupVersionLeavesNoGroups) {
    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
    DataWin_WriteTextureGroups(w, {{"Default", "", "", 0, {}, {}, {}, {}}}, 2);
    // The load must succeed: a group chunk of version 2 is passed over rather than treated as
    // damage.
    ASSERT_TRUE(LoadBoth(w.Finish())) << LoadFault();
    EXPECT_EQ(TextureGroup_Count(), 0);
}

// Offsets that point outside the file are a fault of the file, never read.
TEST_F(TextureChunksTest, DamagedRecordsAreFaults) {
    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
    w.BeginChunk("TXTR");
    w.U32(1);
    // The offset lies 16 bytes short of 2^31, so adding a record's size to it in signed 32-bit
    // arithmetic could overflow and slip past a bounds check.
    w.U32(0x7ffffff0);
    w.EndChunk();
    EXPECT_FALSE(LoadBoth(w.Finish()));
    EXPECT_NE(LoadFault(), "");

    // Clears the first failure, so that the second file is judged on its own.
    Reset();
    ResetTextures();
    CDataWinWriter groups;
    DataWin_WriteGeneralHeader(groups, GeneralHeaderInfo{});
    groups.BeginChunk("TGIN");
    groups.U32(1);
    groups.U32(1);
    // The position is taken before this word is written, so adding its 4 bytes points at the
    // record that follows. The record itself is therefore in range, and the fault lies in the
    // offsets inside it.
    groups.U32(groups.Pos() + 4);
    for (int i = 0; i < 4; ++i)
        groups.U32(0);
    for (int i = 0; i < 4; ++i)
        groups.U32(0x7ffffff0);
    groups.EndChunk();
    EXPECT_FALSE(LoadBoth(groups.Finish()));
    // A group whose lists cannot be read must not remain in the table half filled.
    EXPECT_EQ(TextureGroup_Count(), 0);
}

} // namespace
