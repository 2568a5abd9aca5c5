// Skeleton sprite data: the SPRT skeleton block written by the data file's writer and read back, page
// textures by page, file names split into folder and name, and bad blocks refused.
#include "skeleton_source.h"
#include "support/game_data_fixture.h"

#include "datawin/header_chunks.h"
#include "datawin/list_chunks.h"
#include "datawin/skeleton_block.h"
#include "datawin/sprite_chunk.h"
#include "gfx/texture/texture_page_entry.h"
#include "runner/run/runner_chunks.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "support/heap_countdown.h"

#include <memory>
#include <new>

namespace {

class SkeletonDataTest : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        Runner_RegisterChunkReaders();
        Skeleton_InstallSpriteHooks();
    }
    void TearDown() override {
        Sprite_Free();
        GameDataTest::TearDown();
    }

    std::vector<uint8_t> File(const std::vector<SpriteRecordInfo>& sprites) {
        CDataWinWriter w;
        GeneralHeaderInfo header;
        header.majorVersion = 2;
        DataWin_WriteGeneralHeader(w, header);
        entries_ = DataWin_WriteTexturePageEntries(
            w, {{0, 0, 4, 2, 0, 0, 4, 2, 4, 2, 0}, {4, 0, 4, 2, 0, 0, 4, 2, 4, 2, 1}});
        DataWin_WriteSprites(w, sprites, true);
        return w.Finish();
    }

    static SpriteRecordInfo Skeleton(const char* name, uint32_t version, const std::string& atlas,
                                     std::vector<SkeletonPageRecord> pages) {
        SpriteRecordInfo info;
        info.name = name;
        info.version = 3;
        DataWin_SetSkeletonBlock(info, version, KitSkeletonJson(), atlas, pages);
        return info;
    }

    const TexturePageEntry* Entry(int i) const {
        return reinterpret_cast<const TexturePageEntry*>(g_GameData.image->Bytes() + entries_[i]);
    }

    std::vector<uint32_t> entries_;
};

std::string ThreePageAtlas() {
    return std::string(KitAtlasText()) + "\nsecond.png\nsize: 8,8\nlone\n  xy: 0, 0\n  size: 8, 8\n" +
           "\nthird.png\nsize: 8,8\nlast\n  xy: 0, 0\n  size: 8, 8\n";
}

TEST_F(SkeletonDataTest, BlockRoundTripsAndExtraPagesReuseTheLastRecord) {
    File({}); // the entries' offsets do not depend on the sprites
    SpriteRecordInfo info = Skeleton("spr_hero", 3, ThreePageAtlas(), {{64, 64, 5}, {8, 8, 6}});
    info.frames = {entries_[0], entries_[1]};
    // A version 1 block after it: its one page gets no entry, not the one the sprite before left.
    SpriteRecordInfo old = Skeleton("spr_old", 1, KitAtlasText(), {{64, 64, 0}});
    ASSERT_TRUE(LoadBoth(File({info, old}))) << LoadFault();
    EXPECT_EQ(Sprite_SkeletonErrorCount(), 0) << Sprite_LastSkeletonError();

    const CSprite* sprite = Sprite_Get(0);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->kind, SPRITE_SKELETON);
    EXPECT_EQ(sprite->frameCount, kSkeletonFrameCount);
    const CSkeletonSprite* skeleton = sprite->skeleton;
    ASSERT_NE(skeleton, nullptr);
    ASSERT_TRUE(skeleton->IsValid());
    EXPECT_EQ(skeleton->data->bones.size(), 3u) << "the texts were unscrambled";
    ASSERT_EQ(skeleton->GetPageCount(), 3);
    EXPECT_EQ(skeleton->GetTexture(0), Entry(0)->texture);
    EXPECT_EQ(skeleton->GetTexture(1), Entry(1)->texture);
    EXPECT_EQ(skeleton->GetTexture(2), Entry(1)->texture) << "a page past the records takes the last";
    EXPECT_EQ(skeleton->GetTexture(7), Entry(0)->texture) << "an index past the pages gives the first page's";
    EXPECT_EQ(skeleton->atlas->pages[1]->width, 8);

    const CSprite* older = Sprite_Get(1);
    ASSERT_NE(older, nullptr);
    ASSERT_NE(older->skeleton, nullptr);
    EXPECT_EQ(older->skeleton->GetTexture(0), -1);
}

TEST_F(SkeletonDataTest, BadBlocksAreRefused) {
    File({});
    {
        SCOPED_TRACE("page records past the chunk");
        SpriteRecordInfo info = Skeleton("spr_a", 3, KitAtlasText(), {{64, 64, 0}});
        info.skeletonWords = {0x10000000};
        EXPECT_FALSE(LoadBoth(File({info})));
        EXPECT_NE(LoadFault().find("page records"), std::string::npos) << LoadFault();
    }
    Reset();
    Runner_RegisterChunkReaders();
    {
        SCOPED_TRACE("a text longer than the chunk");
        SpriteRecordInfo info = Skeleton("spr_a", 3, KitAtlasText(), {{64, 64, 0}});
        info.skeletonTextLength += 100000;
        EXPECT_FALSE(LoadBoth(File({info})));
    }
    Reset();
    Runner_RegisterChunkReaders();
    {
        SCOPED_TRACE("a later version: nothing past the version word is read, the sprite has no skeleton");
        SpriteRecordInfo info = Skeleton("spr_later", 4, KitAtlasText(), {{64, 64, 0}});
        info.skeletonTextLength += 100000;
        Sprite_ResetSkeletonErrors();
        ASSERT_TRUE(LoadBoth(File({info}))) << LoadFault();
        ASSERT_NE(Sprite_Get(0), nullptr);
        EXPECT_EQ(Sprite_Get(0)->skeleton, nullptr);
        EXPECT_EQ(Sprite_SkeletonErrorCount(), 1);
    }
    Reset();
    Runner_RegisterChunkReaders();
    {
        SCOPED_TRACE("JSON the kit refuses: the sprite stays, without skeleton, and the error is reported");
        SpriteRecordInfo info;
        info.name = "spr_bad";
        info.version = 3;
        DataWin_SetSkeletonBlock(info, 3, R"({"bones": [{"name": "a", "parent": "b"}]})", KitAtlasText(), {{64, 64, 0}});
        Sprite_ResetSkeletonErrors();
        ASSERT_TRUE(LoadBoth(File({info}))) << LoadFault();
        ASSERT_NE(Sprite_Get(0), nullptr);
        EXPECT_EQ(Sprite_Get(0)->skeleton, nullptr);
        EXPECT_EQ(Sprite_SkeletonErrorCount(), 1);
        EXPECT_STREQ(Sprite_LastSkeletonError(), "Spine Error Detected: spr_bad - Parent bone not found: b\n");
    }
}

TEST(SkeletonPathSplit, NameRunsFromTheLastSeparatorToTheLastDot) {
    struct Case {
        const char* path;
        bool ok;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"data\\hero.json", true, "data\\", "hero"},
        {"sprites/hero.skel.json", true, "sprites/", "hero.skel"},
        {"art.v2/hero", true, "art.v2/", "hero"},
        {"a/b\\c.json", true, "a/b\\", "c"},
        {"hero.json", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SkString folder, name;
        EXPECT_EQ(SkeletonSprite_SplitPath(c.path, &folder, &name), c.ok);
        EXPECT_STREQ(folder.c_str(), c.folder);
        EXPECT_STREQ(name.c_str(), c.name);
    }
}

// A skeleton block read with the heap refusing each request in turn: the record is whole, or invalid
// (the page table as it was, an "Out of memory" reason), or not made; nothing is kept but a whole record.
// Its page table must grow: it has more pages than any block before it.
TEST_F(SkeletonDataTest, ABlockRefusedAtAnyRequestIsWholeOrInvalidAndKeepsNothing) {
    SkeletonBlock first(KitSkeletonJson(), KitAtlasText(), {nullptr}, {{64, 64, 0}});
    CSkeletonSprite::Free(first.Build());
    const SkeletonBlock large(KitSkeletonJson(), KitAtlasText(), {nullptr},
                              std::vector<std::array<uint32_t, 3>>(4096, {64, 64, 0}));
    for (heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        CSkeletonSprite* made = nullptr;
        heapcountdown::EachRefusal(
            [&] { made = large.Build(); },
            [&](const heapcountdown::Run& run) {
                EXPECT_TRUE(made == nullptr || made->IsValid() || run.refused);
                EXPECT_TRUE(made == nullptr || made->IsValid() || SkeletonSprite_LastError() == std::string("Out of memory"))
                    << SkeletonSprite_LastError();
                CSkeletonSprite::Free(made);
                made = nullptr;
            },
            answer);
    }
}

// A skeleton sprite let go of asks for no memory: its destructor (which the table runs when a slot is
// replaced and at the game's end) cannot meet a refusal; the skeleton waits for the frame's end all the
// same and is freed then.
TEST_F(SkeletonDataTest, ASkeletonSpriteLetGoOfAsksForNoMemory) {
    SkeletonBlock block(KitSkeletonJson(), KitAtlasText(), {nullptr}, {{64, 64, 0}});
    for (int i = 0; i < 3; ++i) {
        auto sprite = std::make_unique<CSprite>();
        sprite->kind = SPRITE_SKELETON;
        sprite->skeleton = block.Build();
        ASSERT_NE(sprite->skeleton, nullptr);
        const uint64_t before = MemoryManager_ThreadAllocationCount();
        bool threw = false;
        MemoryManager_SetThreadHeapCountdown(0);
        try {
            sprite->Free();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        MemoryManager_SetThreadHeapCountdown(-1);
        EXPECT_FALSE(threw);
        EXPECT_EQ(MemoryManager_ThreadAllocationCount(), before);
        EXPECT_EQ(sprite->skeleton, nullptr);
    }
    Sprite_ReleaseDeleted(); // the three skeletons, which the leak check would find otherwise
}

} // namespace
