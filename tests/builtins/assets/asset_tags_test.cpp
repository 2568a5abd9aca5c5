/*
 * Tests the tag manager directly, below the built-ins: adding, removing, clearing and searching
 * tags at run time, and reading them from a TAGS chunk. Tags belong to a key made of asset index
 * and type, and their texts are interned, so equal tags share one pointer. Loading an image
 * discards the tags held before, so a test that needs both must load first and add afterwards. The
 * chunk tests build their images in memory and also cover refused allocations, another version and
 * malformed records.
 */
#include "support/game_data_fixture.h"
#include "support/heap_countdown.h"

#include "base/data/data_chunks.h"
#include "builtins/assets/asset_lookup.h"
#include "datawin/asset_chunks.h"
#include "datawin/list_chunks.h"
#include "datawin/writer.h"

#include <algorithm>
#include <string>

namespace {

// Sprite 3 exists; sprite 8 was tagged but no longer exists.
const char* AssetTagsSpriteName(int32_t index) {
    return index == 3 ? "spr_three" : nullptr;
}

class AssetTagsTest : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        Asset_RegisterType(ASSET_SPRITE, nullptr, AssetTagsSpriteName);
    }
    void TearDown() override {
        Asset_RegisterType(ASSET_SPRITE, nullptr, nullptr);
        GameDataTest::TearDown();
    }

    // The tag manager rewrites its input in place: each call gets a fresh array.
    static bool Add(int32_t index, int32_t type, std::vector<const char*> tags) {
        return TagManager_AddTags(index, type, tags.data(), static_cast<int32_t>(tags.size()));
    }
    static bool Has(int32_t index, int32_t type, std::vector<const char*> tags, bool all) {
        return TagManager_HasTags(index, type, tags.data(), static_cast<int32_t>(tags.size()), all);
    }
    static bool Remove(int32_t index, int32_t type, std::vector<const char*> tags) {
        return TagManager_RemoveTags(index, type, tags.data(), static_cast<int32_t>(tags.size()));
    }
    // A missing record and one without tags both come back as an empty list; tests that need the
    // difference call TagManager_GetTags and look for null.
    static std::vector<std::string> Tags(int32_t index, int32_t type) {
        std::vector<std::string> texts;
        if (const AssetTagList* list = TagManager_GetTags(index, type))
            for (int32_t i = 0; i < list->count; ++i)
                texts.emplace_back(list->tags[i]);
        return texts;
    }
};

} // namespace

TEST_F(AssetTagsTest, AddingADuplicateTagAddsItOnce) {
    // True means at least one tag was added: the first "a" counts although the second is dropped.
    // An asset that already has the tag, a negative index or an empty text gives false.
    EXPECT_TRUE(Add(3, ASSET_SPRITE, {"a", "a"}));
    EXPECT_EQ(Tags(3, ASSET_SPRITE), std::vector<std::string>{"a"});
    EXPECT_FALSE(Add(3, ASSET_SPRITE, {"a"}));
    EXPECT_FALSE(Add(-1, ASSET_SPRITE, {"b"}));
    EXPECT_FALSE(Add(3, ASSET_SPRITE, {""}));
}

TEST_F(AssetTagsTest, HasAllAndHasAny) {
    Add(3, ASSET_SPRITE, {"known", "other"});
    // Makes "unrelated" a known text that asset 3 lacks, while "never-seen" below is a text no
    // asset was given. Both must fail when all tags are asked for.
    Add(4, ASSET_SPRITE, {"unrelated"});
    EXPECT_FALSE(Has(3, ASSET_SPRITE, {"known", "never-seen"}, true));
    EXPECT_TRUE(Has(3, ASSET_SPRITE, {"known", "never-seen"}, false));
    EXPECT_TRUE(Has(3, ASSET_SPRITE, {"known", "other"}, true));
    EXPECT_FALSE(Has(3, ASSET_SPRITE, {"known", "unrelated"}, true));
    // An empty set of tags: all holds for a tagged asset, any never does.
    EXPECT_TRUE(Has(3, ASSET_SPRITE, {}, true));
    EXPECT_FALSE(Has(3, ASSET_SPRITE, {}, false));
    // Asset 5 has no record, so even the empty set fails.
    EXPECT_FALSE(Has(5, ASSET_SPRITE, {}, true));
    // Case matters.
    EXPECT_FALSE(Has(3, ASSET_SPRITE, {"Known"}, false));
    // The asset key holds the type.
    EXPECT_FALSE(Has(3, ASSET_SOUND, {"known"}, false));
}

TEST_F(AssetTagsTest, RemovingMovesTheLastTagIntoThePlace) {
    Add(3, ASSET_SPRITE, {"x", "y", "z"});
    // The slots hold x, y, z; z moves into slot 1 and the count drops to 2.
    EXPECT_TRUE(Remove(3, ASSET_SPRITE, {"y"}));
    EXPECT_EQ(Tags(3, ASSET_SPRITE), (std::vector<std::string>{"x", "z"}));
    EXPECT_FALSE(Remove(3, ASSET_SPRITE, {"y", "never-seen"}));
    EXPECT_FALSE(Remove(7, ASSET_SPRITE, {"x"}));
    EXPECT_TRUE(TagManager_ClearTags(3, ASSET_SPRITE));
    EXPECT_TRUE(Tags(3, ASSET_SPRITE).empty());
    EXPECT_FALSE(TagManager_ClearTags(7, ASSET_SPRITE));
}

TEST_F(AssetTagsTest, FindingAssetsByTag) {
    CDataWinWriter w;
    // Entry 2 gives id 100002 the name scr_two, which the search for names below relies on.
    DataWin_WriteScripts(w, {{"scr_zero", 0}, {"scr_one", 1}, {"scr_two", 2}});
    ASSERT_TRUE(LoadBoth(w.Finish()));
    Add(3, ASSET_SPRITE, {"enemy"});
    Add(8, ASSET_SPRITE, {"enemy"});      // gone: has an id but no name
    Add(100002, ASSET_SCRIPT, {"enemy"}); // scripts are keyed by their id
    Add(5, ASSET_SPRITE, {"friend"});

    std::vector<const char*> tags = {"enemy"};
    int32_t count = 0;
    // -1 searches all types, and 1 is the number of tags. The caller owns the returned ids and
    // frees them after copying.
    int32_t* ids = TagManager_FindAssetIds(tags.data(), -1, 1, &count);
    std::vector<int32_t> all(ids, ids + count);
    MemoryManager_Free(ids);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<int32_t>{3, 8, 100002}));

    tags = {"enemy"};
    ids = TagManager_FindAssetIds(tags.data(), ASSET_SCRIPT, 1, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ids[0], 100002);
    MemoryManager_Free(ids);

    tags = {"enemy", "friend"};
    // Either tag is enough. Sprites 8 and 5 match but have no name, which leaves sprite 3 and
    // script 100002. Only the array of names is freed, not the texts it points to.
    const char** names = TagManager_FindAssets(tags.data(), 2, &count);
    std::vector<std::string> found(names, names + count);
    MemoryManager_Free(names);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"scr_two", "spr_three"}));
}

TEST_F(AssetTagsTest, ChunkTagsAreInternedInTheGameData) {
    CDataWinWriter w;
    DataWin_WriteTags(w, {"enemy", "boss"},
                      {{Asset_MakeKey(3, ASSET_SPRITE), {"enemy", "boss"}},
                       {Asset_MakeKey(100002, ASSET_SCRIPT), {"boss"}}});
    ASSERT_TRUE(LoadBoth(w.Finish()));
    EXPECT_EQ(Tags(3, ASSET_SPRITE), (std::vector<std::string>{"enemy", "boss"}));
    const char* inImage = TagManager_GetTags(3, ASSET_SPRITE)->tags[1];
    EXPECT_GE(reinterpret_cast<const uint8_t*>(inImage), g_GameData.image->Bytes());
    // A text added at run time finds the chunk's interned tag.
    EXPECT_TRUE(Add(9, ASSET_SPRITE, {"boss"}));
    // Compares pointers, not texts: the new tag must reuse the copy inside the image.
    EXPECT_EQ(TagManager_GetTags(9, ASSET_SPRITE)->tags[0], inImage);
    EXPECT_TRUE(Has(100002, ASSET_SCRIPT, {"boss"}, true));
}

// Each request of the chunk's read refused alone, answered with null: the load fails with its fault, or
// every asset holds its tags.
TEST_F(AssetTagsTest, ChunkTagsRefusedMemoryFailTheLoadOrAreAllKept) {
    CDataWinWriter w;
    DataWin_WriteTags(w, {"enemy", "boss"},
                      {{Asset_MakeKey(3, ASSET_SPRITE), {"enemy", "boss"}},
                       {Asset_MakeKey(100002, ASSET_SCRIPT), {"boss"}}});
    const std::vector<uint8_t> bytes = w.Finish();
    Hold(bytes);
    bool loaded = false;
    EXPECT_TRUE(heapcountdown::EachSingleRefusal(
        [&] {
            Chunk_Walk(*g_GameData.image, [&](uint32_t tag, uint32_t, CDataReader& body) {
                if (tag == ChunkTag("TAGS")) loaded = TagManager_Load(body);
            });
        },
        [&](bool threw) {
            // A null answer must end in a reported fault, never in a load that looks complete with
            // tags missing. When the refusal threw instead, nothing is checked and only the reset
            // below runs.
            if (!threw && !loaded) {
                EXPECT_NE(LoadFault().find("no memory"), std::string::npos) << LoadFault();
            } else if (!threw) {
                EXPECT_EQ(Tags(3, ASSET_SPRITE), (std::vector<std::string>{"enemy", "boss"}));
                EXPECT_EQ(Tags(100002, ASSET_SCRIPT), std::vector<std::string>{"boss"});
                std::vector<const char*> known = {"enemy", "boss"};
                EXPECT_EQ(TagManager_Intern(known.data(), 2, false), 2);
            }
            // Each round must start from the same state, or tags and the flag from an earlier
            // success would hide a failure.
            loaded = false;
            TagManager_Reset();
            Hold(bytes);
        }));
}

TEST_F(AssetTagsTest, ChunkOfAnotherVersionOrWithBadRecordsIsNotTaken) {
    CDataWinWriter w;
    // The last argument is the chunk's version. An unknown one is reported and its tags are
    // skipped, while the load itself still succeeds.
    DataWin_WriteTags(w, {"a"}, {{1, {"a"}}}, 2);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(LoadBoth(w.Finish()));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("unknown TAGS_VERSION:2 expected:1\n"),
              std::string::npos);
    EXPECT_EQ(TagManager_GetTags(1, 0), nullptr);

    CDataWinWriter bad;
    bad.BeginChunk("TAGS");
    bad.U32(1);
    bad.U32(0);
    // Two record offsets follow: 0 and one far beyond the image.
    bad.U32(2);
    bad.U32(0);
    bad.U32(0xFFFFFF00);
    bad.EndChunk();
    EXPECT_FALSE(LoadBoth(bad.Finish()));
    EXPECT_NE(LoadFault().find("Chunk TAGS"), std::string::npos);

    // Many records sharing one record of many tags.
    CDataWinWriter shared;
    shared.BeginChunk("TAGS");
    shared.U32(1);
    shared.U32(0);
    shared.U32(64);
    // The 64 offsets of 4 bytes are reserved here and patched once the record's position is known,
    // all to the same place. One record then stands for 64 * 16 = 1024 tags, which the load's
    // budget must stop.
    const uint32_t slots = shared.Pos();
    shared.Zeros(4 * 64);
    const uint32_t record = shared.Pos();
    shared.I32(1);
    shared.U32(16);
    for (int i = 0; i < 16; ++i)
        shared.String("t");
    for (uint32_t i = 0; i < 64; ++i)
        shared.Patch(slots + 4 * i, record);
    shared.EndChunk();
    EXPECT_FALSE(LoadBoth(shared.Finish()));
    EXPECT_NE(LoadFault().find("overdraws the load's budget"), std::string::npos) << LoadFault();
}

TEST_F(AssetTagsTest, ANewWalkForgetsTheTagsOfTheOldImage) {
    CDataWinWriter w;
    DataWin_WriteTags(w, {"old"}, {{Asset_MakeKey(3, ASSET_SPRITE), {"old"}}});
    ASSERT_TRUE(LoadBoth(w.Finish()));
    CDataWinWriter next;
    // This image has no TAGS chunk, so the old tags must be dropped by the walk itself, not by a
    // new chunk replacing them.
    next.RawChunk("DAFL", {0, 0, 0, 0});
    ASSERT_TRUE(LoadBoth(next.Finish()));
    EXPECT_EQ(TagManager_GetTags(3, ASSET_SPRITE), nullptr);
}
