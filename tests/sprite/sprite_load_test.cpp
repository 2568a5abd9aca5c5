// Sprites read from writer-made SPRT and TPAG chunks, in every record layout, and corrupt records refused.
#include "support/game_data_fixture.h"
#include "support/heap_countdown.h"

#include "base/data/data_chunks.h"
#include "datawin/header_chunks.h"
#include "datawin/list_chunks.h"
#include "datawin/sprite_chunk.h"
#include "gfx/texture/texture_page_entry.h"
#include "runner/run/runner_chunks.h"
#include "sprite/nine_slice.h"
#include "sprite/sprite.h"
#include "sprite/sprite_load.h"
#include "sprite/sprite_table.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes game data files in memory, loads them through the registered chunk readers and compares
// the resulting sprite table with what was written. A test describes its sprites as records, File
// turns them into bytes, and the loaded sprites are then looked up by index or name. File also
// stores the offsets of the entries and records it wrote, which later steps use to fill in frames,
// find entries in the loaded image and overwrite words. Because a record needs entry offsets
// before it can be written, tests call File once for the offsets and again for the real file.
class SpriteLoadTest : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        Runner_RegisterChunkReaders();
    }
    // The sprites go before the base fixture is torn down, because their frames point into the
    // loaded image.
    void TearDown() override {
        Sprite_Free();
        GameDataTest::TearDown();
    }

    // A file of the sprites over two entries, in the newer layout or the older one.
    std::vector<uint8_t> File(const std::vector<SpriteRecordInfo>& sprites, bool newer) {
        CDataWinWriter w;
        GeneralHeaderInfo header;
        header.majorVersion = newer ? 2 : 1;
        DataWin_WriteGeneralHeader(w, header);
        // Two 4 x 2 entries that differ only in their first field, 0 and 4, so both suit the 4 x 2
        // sprites made by Bitmap.
        entries_ = DataWin_WriteTexturePageEntries(
            w, {{0, 0, 4, 2, 0, 0, 4, 2, 4, 2, 0}, {4, 0, 4, 2, 0, 0, 4, 2, 4, 2, 0}});
        records_ = DataWin_WriteSprites(w, sprites, newer);
        return w.Finish();
    }

    // A 4 x 2 sprite record without frames, which the caller adds. Mask i has a single set pixel
    // at (i, 1), so testing x = 0 and x = 1 on row 1 tells which mask a frame was given.
    static SpriteRecordInfo Bitmap(const char* name, int masks) {
        SpriteRecordInfo info;
        info.name = name;
        info.width = 4, info.height = 2;
        info.bboxLeft = 1, info.bboxRight = 3, info.bboxBottom = 1, info.bboxTop = 0;
        info.xOrigin = 2, info.yOrigin = 1;
        for (int i = 0; i < masks; ++i)
            info.masks.push_back(DataWin_Mask(4, 2, [i](int x, int y) { return x == i && y == 1; }));
        return info;
    }

    // The address of entry i inside the loaded image. Comparing a frame with it checks that the
    // sprite points at the file's own entry and not at a copy. It needs a loaded file with the
    // entry offsets of the last File call.
    const TexturePageEntry* Entry(int i) const {
        return reinterpret_cast<const TexturePageEntry*>(g_GameData.image->Bytes() + entries_[i]);
    }

    // File offsets from the latest File call; each call overwrites them.
    std::vector<uint32_t> entries_, records_;
};

TEST_F(SpriteLoadTest, EveryRecordLayoutReadsItsBody) {
    // The first four members after the text choose the layout to write, and masks sets how many
    // masks it has. The last, separate, is the expected separateMasks: 0 for a single mask shared
    // by the frames, 1 for two masks and also for none.
    struct Case {
        const char* what;
        bool newer, versioned, countAtBody;
        uint32_t version;
        int masks;
        uint8_t separate;
    };
    const Case cases[] = {
        {"plain, older layout, 2 masks", false, false, false, 0, 2, 1},
        {"plain, newer layout, count at 60, 1 mask", true, false, true, 0, 1, 0},
        {"version 1 with the flag: body at 76, no masks", true, true, false, 1, 0, 1},
        {"version 1 without the flag: body at 68", false, true, false, 1, 2, 1},
        {"version 2: body at 80", true, true, false, 2, 1, 0},
        {"version 3: body at 84", true, true, false, 3, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        Runner_RegisterChunkReaders();
        SpriteRecordInfo info = Bitmap("spr_a", c.masks);
        info.versioned = c.versioned;
        info.version = c.version;
        info.countAtBody = c.countAtBody;
        info.speed = 12.0f, info.speedType = 1;
        SpriteRecordInfo absent;
        absent.absent = true;
        File({}, c.newer); // the entries come first: their offsets do not depend on the sprites
        info.frames = {entries_[0], entries_[1]};
        // The absent record comes first, so slot 0 is counted but holds no sprite, and the real
        // one must keep index 1 instead of moving down.
        ASSERT_TRUE(LoadBoth(File({absent, info}, c.newer))) << LoadFault();

        EXPECT_EQ(Sprite_Count(), 2);
        EXPECT_FALSE(Sprite_Exists(0));
        const CSprite* sprite = Sprite_Get(1);
        ASSERT_NE(sprite, nullptr);
        EXPECT_STREQ(sprite->name, "spr_a");
        EXPECT_EQ(Sprite_FindByName("spr_a"), 1);
        EXPECT_EQ(sprite->index, 1);
        EXPECT_EQ(sprite->frameCount, 2);
        ASSERT_NE(sprite->frames, nullptr);
        // Both frames are compared by address, in the order in which the record lists them.
        EXPECT_EQ(sprite->frames[0], Entry(0));
        EXPECT_EQ(sprite->frames[1], Entry(1));
        EXPECT_EQ(sprite->width, 4);
        EXPECT_EQ(sprite->height, 2);
        EXPECT_FLOAT_EQ(sprite->bboxLeft, 1);
        EXPECT_FLOAT_EQ(sprite->bboxRight, 3);
        EXPECT_FLOAT_EQ(sprite->bboxBottom, 1);
        EXPECT_FLOAT_EQ(sprite->bboxTop, 0);
        EXPECT_EQ(sprite->xOrigin, 2);
        // From the origin (2, 1) the corners of the 4 x 2 frame are 2 across and 1 down or up, a
        // distance of about 2.24, which is rounded up to 3.
        EXPECT_EQ(sprite->cullRadius, 3) << "ceil(sqrt(5))";
        EXPECT_EQ(sprite->preciseFlag, 1);
        EXPECT_EQ(sprite->dataFileMaskCount, c.masks);
        EXPECT_EQ(sprite->separateMasks, c.separate);
        // The record's speed of 12 counts only when the record is versioned and the file has the
        // newer layout. The versioned record in the older layout gets 30, as the plain ones do.
        EXPECT_EQ(sprite->playbackSpeed, c.versioned && c.newer ? 12.0f : 30.0f);
        if (c.masks > 0) {
            // Frame 1 takes the second mask when there are two, the only one otherwise.
            const uint8_t* mask = sprite->GetMaskData(1);
            ASSERT_NE(mask, nullptr);
            // With two masks, frame 1 must have the pixel at x = 1 set and the one at x = 0 clear.
            // With one mask it is the other way round.
            EXPECT_TRUE(sprite->MaskBitSet(c.masks == 2 ? 1 : 0, 1, mask));
            EXPECT_FALSE(sprite->MaskBitSet(c.masks == 2 ? 0 : 1, 1, mask));
        } else {
            EXPECT_EQ(sprite->GetMaskData(0), nullptr);
        }
        // Frees this case's sprites before the next Reset, while the image their frames point into
        // is still the loaded one.
        Sprite_Free();
    }
}

// A copy of a loaded sprite collides with the masks of the original, one for all frames or one each.
TEST_F(SpriteLoadTest, CopiesOfALoadedSpriteKeepItsMasks) {
    for (int masks : {1, 2}) {
        SCOPED_TRACE(masks);
        Reset();
        Runner_RegisterChunkReaders();
        SpriteRecordInfo info = Bitmap("spr_a", masks);
        File({}, true);
        info.frames = {entries_[0], entries_[1]};
        ASSERT_TRUE(LoadBoth(File({info}, true))) << LoadFault();
        const int32_t copy = Sprite_AddEmpty();
        ASSERT_TRUE(Sprite_Assign(copy, 0));
        const CSprite* original = Sprite_Get(0);
        const CSprite* duplicate = Sprite_Get(copy);
        for (int32_t frame : {0, 1}) {
            ASSERT_NE(duplicate->GetMaskData(frame), nullptr);
            // The addresses must be equal, so the copy uses the original's mask data and has none
            // of its own for these frames.
            EXPECT_EQ(duplicate->GetMaskData(frame), original->GetMaskData(frame));
        }
        // No mask made by Bitmap sets x = 3, so this also reads a clear bit through the copy.
        EXPECT_FALSE(duplicate->MaskBitSet(3, 1, duplicate->GetMaskData(1)));
        Sprite_Free();
    }
}

TEST_F(SpriteLoadTest, NineSliceRecordAndCollisionKinds) {
    SpriteRecordInfo info = Bitmap("spr_nine", 0);
    info.versioned = true;
    info.version = 3;
    // Kind 2 must turn the precise flag off and the rotated rectangle flag on; the sprites of the
    // layout test, which leave the kind alone, load with the precise flag at 1.
    info.collisionKind = 2;
    // The first value is read back as left and the fourth as bottom, the fifth switches the
    // nine-slice on, and the last five are the tile modes, so tileModes[4] is the final 4.
    info.nineSlice = std::array<int32_t, 10>{1, 2, 3, 4, 1, 0, 1, 2, 3, 4};
    File({}, true);
    info.frames = {entries_[0]};
    ASSERT_TRUE(LoadBoth(File({info}, true))) << LoadFault();
    const CSprite* sprite = Sprite_Get(0);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->preciseFlag, 0);
    EXPECT_EQ(sprite->rotatedRectFlag, 1);
    ASSERT_NE(sprite->nineSlice, nullptr);
    EXPECT_EQ(sprite->nineSlice->left, 1);
    EXPECT_EQ(sprite->nineSlice->bottom, 4);
    EXPECT_TRUE(sprite->NineSliceEnabled());
    EXPECT_EQ(sprite->nineSlice->tileModes[4], 4);
    EXPECT_NE(sprite->proxy, nullptr);
}

// A file with two sprite chunks: the second's sprites replace the first's, none kept under a name
// that was released (a lookup would read it) and none leaked (the sanitizer's check at exit).
TEST_F(SpriteLoadTest, ASecondSpriteChunkReplacesTheFirst) {
    // The file is put together by hand because File writes one sprite chunk and this test needs
    // two.
    CDataWinWriter w;
    GeneralHeaderInfo header;
    header.majorVersion = 2;
    DataWin_WriteGeneralHeader(w, header);
    entries_ = DataWin_WriteTexturePageEntries(w, {{0, 0, 4, 2, 0, 0, 4, 2, 4, 2, 0}});
    SpriteRecordInfo first = Bitmap("spr_first", 1), second = Bitmap("spr_second", 0);
    SpriteRecordInfo third = Bitmap("spr_third", 0);
    // All three sprites can share one entry, since only names and counts matter here.
    first.frames = second.frames = third.frames = {entries_[0]};
    DataWin_WriteSprites(w, {first, second}, true);
    DataWin_WriteSprites(w, {third}, true);
    ASSERT_TRUE(LoadBoth(w.Finish())) << LoadFault();
    // The second chunk holds fewer sprites than the first, so a slot left over from the first
    // would show in the count.
    EXPECT_EQ(Sprite_Count(), 1);
    // The new sprite takes index 0, which spr_first had. A name left behind would therefore still
    // find a sprite, but the wrong one, which the next lookup rules out.
    EXPECT_EQ(Sprite_FindByName("spr_third"), 0);
    EXPECT_EQ(Sprite_FindByName("spr_first"), -1);
    EXPECT_EQ(Sprite_FindByName("spr_second"), -1);
}

// Words of a record written over with values the file cannot hold: every one is a load fault.
TEST_F(SpriteLoadTest, CorruptRecordsAreRefused) {
    struct Word {
        uint32_t at; // word offset in the record; kRecordSlot: the chunk's slot of the record
        uint32_t value;
    };
    struct Case {
        const char* what;
        std::vector<Word> words;
        bool versioned;
    };
    constexpr uint32_t kRecordSlot = 0xFFFFFFFF;
    // The offsets hold for a record with two frames: the frame count is at 56, the entry offsets
    // at 60 and 64, and the mask count follows at 68. In the wrapping case a row of 2^30 bits is
    // 2^27 bytes, times 2^30 rows is 2^57, times 128 is 2^64. The value 0xFFFFFFFC is 4 below
    // 2^32, so adding a length of 4 or more in 32 bits wraps to a small number that could pass a
    // simple range test.
    const Case cases[] = {
        {"record offset past the chunk", {{kRecordSlot, 0x7FFFFFF0}}, false},
        {"entry offset past the file", {{60, 0x7FFFFFF0}}, false},
        {"frame count past the chunk", {{56, 0x10000000}}, false},
        {"mask count past the chunk", {{68, 1000}}, false},
        {"width making masks larger than the chunk", {{4, 0x40000000}}, false},
        // 2^30 x 2^30 frames make masks of 2^57 bytes: 128 of them would be 2^64, which wraps to 0.
        {"mask count whose total wraps to nothing", {{4, 0x40000000}, {8, 0x40000000}, {68, 128}}, false},
        {"name outside the file", {{0, 0x7FFFFFF0}}, false},
        {"nine-slice offset outside the chunk", {{80, 0x7FFFFFF0}}, true},
        {"nine-slice offset at the chunk's end", {{80, 0xFFFFFFFC}}, true},
        {"sequence offset outside the chunk", {{76, 0x7FFFFFF0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        Runner_RegisterChunkReaders();
        SpriteRecordInfo info = Bitmap("spr_bad", 1);
        info.versioned = c.versioned;
        info.version = 3;
        File({}, true);
        // Two frames are required here, as another number would move the mask count away from
        // offset 68.
        info.frames = {entries_[0], entries_[1]};
        std::vector<uint8_t> bytes = File({info}, true);
        for (const Word& word : c.words) {
            // The file has one sprite, so the chunk's slot for it is the 4 bytes just before the
            // record. With more sprites this would no longer reach the first one's slot.
            const uint32_t position = word.at == kRecordSlot ? records_[0] - 4 : records_[0] + word.at;
            // Copying bytes works at any position, aligned or not.
            std::memcpy(bytes.data() + position, &word.value, 4);
        }
        EXPECT_FALSE(LoadBoth(bytes));
        EXPECT_NE(LoadFault().find("Error on load"), std::string::npos) << LoadFault();
        // Clears whatever the refused load may have listed before the next case starts.
        Sprite_Free();
    }
}

// Each request of the sprite chunk's read refused alone, answered with null: the load fails with its
// fault, or every sprite is listed whole under its name.
TEST_F(SpriteLoadTest, ALoadRefusedMemoryFailsOrListsEverySpriteWhole) {
    // Only the entry offsets are wanted from this call; the file that is loaded is written below
    // with both sprites.
    File({}, false);
    SpriteRecordInfo first = Bitmap("spr_first", 1), second = Bitmap("spr_second", 0);
    first.frames = {entries_[0], entries_[1]};
    second.frames = {entries_[1]};
    const std::vector<uint8_t> bytes = File({first, second}, false);
    ASSERT_TRUE(LoadBoth(bytes)) << LoadFault(); // the header's state, for the chunk's reads below
    // Gives each try the same start: no sprites, and the file's bytes held anew so that a failure
    // of the previous try does not carry over. The sprites go first because their frames point
    // into the image.
    const auto fresh = [&] {
        Sprite_Free();
        Hold(bytes);
    };
    fresh();
    EXPECT_TRUE(heapcountdown::EachSingleRefusal(
        [] {
            // The chunks are walked directly and the others passed over, so the refused requests
            // are those of the sprite read and not of the whole load.
            Chunk_Walk(*g_GameData.image, [](uint32_t tag, uint32_t, CDataReader& body) {
                if (tag == ChunkTag("SPRT")) Sprite_Load(body);
            });
        },
        [&](bool threw) {
            // A try can end in three ways. If it threw, nothing more is checked; if the image is
            // marked as failed, the fault must speak of memory; otherwise both sprites must be
            // listed in full, down to the second one's name and frame.
            if (!threw && g_GameData.image->Failed()) {
                EXPECT_NE(LoadFault().find("no memory"), std::string::npos) << LoadFault();
            } else if (!threw) {
                ASSERT_EQ(Sprite_Count(), 2);
                EXPECT_EQ(Sprite_FindByName("spr_first"), 0);
                EXPECT_EQ(Sprite_FindByName("spr_second"), 1);
                const CSprite* sprite = Sprite_Get(1);
                ASSERT_NE(sprite, nullptr);
                EXPECT_STREQ(sprite->name, "spr_second");
                ASSERT_EQ(sprite->frameCount, 1);
                EXPECT_EQ(sprite->frames[0], Entry(1));
            }
            // Runs after each try, so the next refusal meets the same state as the first.
            fresh();
        }));
}

} // namespace
