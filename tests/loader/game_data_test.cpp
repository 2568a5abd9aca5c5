/*
 * Builds small data files in memory, most of them with CDataWinWriter, and checks how the loader
 * walks their chunks. Hold turns the bytes into the current image, then Runner_ReadHeaderChunks
 * and LoadGameData_ProcessChunks work on it in that order. What was read ends up in globals such
 * as g_GameData and g_CodeChunks, and the message of a refused load comes from LoadFault. A test
 * that changes finished bytes in length must also rewrite the word at offset 4, which has to be
 * the file's size minus 8, or the load is refused for that alone.
 */
#include "runtime/state/loaded_game.h"
#include "script/code/code_chunks.h"
#include "support/game_data_fixture.h"
#include "support/heap_countdown.h"

#include "datawin/header_chunks.h"
#include "datawin/list_chunks.h"
#include "datawin/writer.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_state.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/object_container.h"
#include "runtime/values/qx_object.h"
#include "script/code/code.h"
#include "script/code/script_table.h"

#include <cstring>
#include <string>

namespace {

std::vector<uint8_t> HeaderOnlyFile() {
    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
    return w.Finish();
}

// Copies the word in the machine's own byte order to a place that need not be aligned. Nothing
// checks the range, so four bytes must exist from at onwards. Offset 4 holds the container's size
// and offset 12 the size of the first chunk.
void PutWord(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

int s_readerCalls = 0;
uint32_t s_readerSize = 0;
int s_readerGeneration = -1;
// Takes nothing from the body and only notes what it was given. The generation has to be read
// here, while the load is running, because it is back at 0 afterwards.
void CountingReader(CDataReader& body) {
    ++s_readerCalls;
    s_readerSize = body.Remaining();
    s_readerGeneration = GC_GetAllocGeneration();
}

// Chunk readers are registered globally, so the two tags that the tests use are cleared again at
// the end. Otherwise a later test would still call CountingReader.
class ChunkWalkTest : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        s_readerCalls = 0;
        s_readerSize = 0;
    }
    void TearDown() override {
        GameData_SetChunkReader("SOND", nullptr);
        GameData_SetChunkReader("AGRP", nullptr);
        GameDataTest::TearDown();
    }
};

} // namespace

TEST_F(ChunkWalkTest, ContainerWhoseSizeIsOffIsRefusedBeforeAnyChunk) {
    // The right value is the file's size minus 8. One less and one more are both refused, so the
    // check is for equality and not just an upper bound.
    for (int64_t delta : {-1, 1}) {
        std::vector<uint8_t> bytes = HeaderOnlyFile();
        PutWord(bytes, 4, static_cast<uint32_t>(bytes.size() - 8 + delta));
        CDataImage& image = Hold(bytes);
        EXPECT_FALSE(Runner_ReadHeaderChunks(image));
        const std::string output = LoadFault();
        EXPECT_NE(output.find("Error attempting to load wad file with unexpected size"), std::string::npos);
        EXPECT_STREQ(g_LoadedGame.gameName, nullptr);
        // The second stage fails as well when the first has refused the image, and it leaves the
        // general header unset.
        EXPECT_FALSE(LoadGameData_ProcessChunks(image));
        EXPECT_EQ(g_GeneralHeader.data, nullptr);
    }
}

// Files cut short or with sizes that point past their end: refused with a fault, nothing read
// outside the file (the sanitizers watch the reads).
TEST_F(ChunkWalkTest, DamagedFilesAreRefused) {
    const std::vector<uint8_t> good = HeaderOnlyFile();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"shorter than a header", {'F', 'O', 'R', 'M'}});
    // The first chunk's body starts at byte 16, after the container's 8 bytes and the chunk's own
    // 8, so a cut at 40 falls inside it.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 40);
    cases.push_back({"cut inside a chunk", truncated});
    // With the size set to 40 - 8 = 32 the container check passes, and it is the chunk's own size
    // that gets the file refused.
    PutWord(truncated, 4, static_cast<uint32_t>(truncated.size() - 8));
    cases.push_back({"cut inside a chunk, container size fixed", truncated});
    std::vector<uint8_t> past = good;
    // Added to the body's offset of 16, this size gives 0x80000000, one more than the largest
    // signed 32-bit number. A bounds check that added the two as signed values would overflow.
    PutWord(past, 12, 0x7FFFFFF0);
    cases.push_back({"chunk size past the end", past});
    std::vector<uint8_t> halfHeader = good;
    // Four bytes are enough for a tag but leave no room for the size after it.
    halfHeader.insert(halfHeader.end(), {'A', 'B', 'C', 'D'});
    PutWord(halfHeader, 4, static_cast<uint32_t>(halfHeader.size() - 8));
    cases.push_back({"chunk header cut short", halfHeader});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(LoadBoth(c.bytes));
        EXPECT_NE(LoadFault(), "");
    }
}

// The unknown chunk comes first, so the two chunks behind it show that the walk went on even
// though the load as a whole fails.
TEST_F(ChunkWalkTest, UnknownTagIsLoggedTheWalkGoesOnAndTheLoadFails) {
    CDataWinWriter w;
    w.RawChunk("ZZZZ", {1, 2, 3, 4});
    DataWin_WriteCodeIds(w, "KVEN", {4, 5});
    DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
    const std::vector<uint8_t> bytes = w.Finish();
    DebugConsole().SetAvailable(true);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(LoadBoth(bytes));
    const std::string output = testing::internal::GetCapturedStdout();
    // The number is the tag's four bytes read as one word: Z is 0x5A, and 0x5A5A5A5A is
    // 1,515,870,810.
    EXPECT_NE(output.find("unknown Chunk ZZZZ:1515870810\n"), std::string::npos) << output;
    EXPECT_EQ(g_GameData.gameEndScripts.count, 2u);
    EXPECT_NE(g_GeneralHeader.data, nullptr);
}

// An empty chunk is passed over before its tag matters, so an unknown tag does not fail the load
// here and a registered reader is not called.
TEST_F(ChunkWalkTest, EmptyChunksAreSkippedWhateverTheirTag) {
    CDataWinWriter w;
    w.RawChunk("ZZZZ", {});
    w.RawChunk("GEN8", {}); // would fault if it were read
    w.RawChunk("SOND", {});
    GameData_SetChunkReader("SOND", CountingReader);
    EXPECT_TRUE(LoadBoth(w.Finish()));
    EXPECT_EQ(s_readerCalls, 0);
}

// A known tag that nobody reads still lets the load succeed, unlike an unknown tag with content.
TEST_F(ChunkWalkTest, KnownTagsWithoutAReaderAreSkippedWithOneLine) {
    CDataWinWriter w;
    w.RawChunk("SPRT", {0, 0, 0, 0});
    DebugConsole().SetAvailable(true);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(LoadBoth(w.Finish()));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Chunk SPRT has no reader, skipped\n"),
              std::string::npos);
}

TEST_F(ChunkWalkTest, ReadersSetByModulesReceiveTheirChunk) {
    // Registering fails for a tag that the loader does not know and for one that is not four
    // characters long.
    EXPECT_FALSE(GameData_SetChunkReader("ZZZZ", CountingReader));
    EXPECT_FALSE(GameData_SetChunkReader("SON", CountingReader));
    ASSERT_TRUE(GameData_SetChunkReader("SOND", CountingReader));
    CDataWinWriter w;
    w.RawChunk("SOND", {1, 2, 3});
    EXPECT_TRUE(LoadBoth(w.Finish()));
    EXPECT_EQ(s_readerCalls, 1);
    // The reader gets the body alone: the 3 bytes, without the chunk's tag and size.
    EXPECT_EQ(s_readerSize, 3u);
    EXPECT_EQ(s_readerGeneration, 4); // records made while loading start in the oldest generation
}

TEST_F(ChunkWalkTest, AudioGroupsAreReadOnlyWhileAudioIsOn) {
    GameData_SetChunkReader("AGRP", CountingReader);
    // The load succeeds in both rounds. With the bits at 0 the audio group chunk is passed over,
    // although a reader is registered for it.
    for (uint32_t bits : {0u, static_cast<uint32_t>(OPTION_AUDIO)}) {
        CDataWinWriter w;
        OptionsInfo options;
        options.bits = bits;
        DataWin_WriteOptions(w, options);
        w.RawChunk("AGRP", {0, 0, 0, 0});
        s_readerCalls = 0;
        EXPECT_TRUE(LoadBoth(w.Finish()));
        EXPECT_EQ(s_readerCalls, bits != 0 ? 1 : 0);
    }
}

// The list of features names an offset of about 16 million in a tiny file. The fault ends the walk
// there, so the KVEN chunk that follows leaves its list empty.
TEST_F(ChunkWalkTest, FaultInAChunkStopsTheWalkWithItsMessage) {
    CDataWinWriter w;
    w.BeginChunk("FEAT");
    w.U32(1);
    w.U32(0x00FFFFFF); // a name far outside the file
    w.EndChunk();
    DataWin_WriteCodeIds(w, "KVEN", {1});
    EXPECT_FALSE(LoadBoth(w.Finish()));
    const std::string output = LoadFault();
    EXPECT_NE(output.find("Error on load\nChunk FEAT: "), std::string::npos) << output;
    EXPECT_EQ(g_GameData.gameEndScripts.count, 0u);
}

TEST_F(ChunkWalkTest, StringTableAndListChunksRoundTrip) {
    CDataWinWriter w;
    // A list of two entries whose offsets are both 0. The loader takes the list and its count
    // without following the offsets, so they need not point at anything.
    w.BeginChunk("CODE");
    w.U32(2);
    w.U32(0);
    w.U32(0);
    w.EndChunk();
    DataWin_WriteCodeIds(w, "GLOB", {3, 1, 4});
    DataWin_WriteCodeIds(w, "KVEN", {9});
    DataWin_WriteFeatures(w, {"Box2D", "", "Particles"});
    const std::vector<uint32_t> pages = DataWin_WriteTexturePageEntries(
        w, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}});
    ASSERT_TRUE(LoadBoth(w.Finish()));

    // The empty feature name takes no place in the string table, which leaves two strings. It
    // still counts as a feature and reads back as null, so the names after it keep their
    // positions.
    EXPECT_EQ(g_GameData.strings.count, 2u);
    EXPECT_STREQ(GameData_GetString(0), "Box2D");
    EXPECT_STREQ(GameData_GetString(1), "Particles");
    // An index past the end gives null and no fault.
    EXPECT_EQ(GameData_GetString(2), nullptr);
    EXPECT_TRUE(g_CodeChunks.codePresent);
    EXPECT_TRUE(g_GameHasCode);
    EXPECT_EQ(g_CodeChunks.code.count, 2u);
    ASSERT_EQ(g_CodeChunks.globalInitScripts.count, 3u);
    EXPECT_EQ(GameData_ListEntry(g_CodeChunks.globalInitScripts, 2), 4u);
    ASSERT_EQ(g_GameData.gameEndScripts.count, 1u);
    EXPECT_EQ(GameData_ListEntry(g_GameData.gameEndScripts, 0), 9u);
    ASSERT_EQ(g_GameData.featureCount, 3u);
    EXPECT_STREQ(g_GameData.featureNames[0], "Box2D");
    EXPECT_EQ(g_GameData.featureNames[1], nullptr);
    EXPECT_STREQ(g_GameData.featureNames[2], "Particles");
    ASSERT_EQ(g_GameData.texturePageEntries.count, 2u);
    // A list entry is the offset of its record in the file, the same number that the writer
    // returned for it.
    EXPECT_EQ(GameData_ListEntry(g_GameData.texturePageEntries, 1), pages[1]);
}

// Each request of the walk refused alone, answered with null: the load fails with its fault, or every
// feature name is kept.
TEST_F(ChunkWalkTest, FeaturesRefusedMemoryFailTheLoadOrAreAllKept) {
    CDataWinWriter w;
    DataWin_WriteFeatures(w, {"Box2D", "Particles"});
    const std::vector<uint8_t> bytes = w.Finish();
    // This load comes before the counting, so the requests that make the global object are not
    // among those refused below.
    ASSERT_TRUE(LoadBoth(bytes)) << LoadFault(); // the global object, which the first load makes
    bool loaded = false;
    EXPECT_TRUE(heapcountdown::EachSingleRefusal(
        [&] { loaded = LoadGameData_ProcessChunks(*g_GameData.image); },
        [&](bool threw) {
            // A run that throws is not checked further. One that returns false must have left a
            // fault on the image, and one that returns true must have kept both names, so a partly
            // filled list cannot pass as a success.
            if (!threw && !loaded) {
                EXPECT_TRUE(g_GameData.image->Failed());
            } else if (!threw) {
                ASSERT_EQ(g_GameData.featureCount, 2u);
                EXPECT_STREQ(g_GameData.featureNames[0], "Box2D");
                EXPECT_STREQ(g_GameData.featureNames[1], "Particles");
            }
            // A run that throws never assigns loaded, so it is cleared here. Hold then provides a
            // new image, because a fault stays with the old one.
            loaded = false;
            Hold(bytes);
        }));
}

TEST_F(ChunkWalkTest, StringTableEntriesMustLieInsideTheFile) {
    // The first length reaches far past the end of the file. The second stays inside it but does
    // not end at a terminator.
    for (uint32_t length : {0x7FFFFFFFu, 3u}) {
        CDataWinWriter w;
        w.BeginChunk("STRG");
        CDataWinWriter::List list = w.BeginList(1);
        w.EntryHere(list);
        w.U32(length); // 3: the byte after the text is 'd', not a terminator
        w.Bytes("abcd", 4);
        w.EndChunk();
        std::vector<uint8_t> bytes = w.Finish();
        // Drop the writer's own (empty) string table so the hand-made one is the only one.
        bytes.erase(bytes.end() - 12, bytes.end());
        PutWord(bytes, 4, static_cast<uint32_t>(bytes.size() - 8));
        // The string table is read in the first stage, so the fault comes before the other chunks
        // are processed.
        EXPECT_FALSE(Runner_ReadHeaderChunks(Hold(bytes)));
        EXPECT_NE(LoadFault().find("Chunk STRG"), std::string::npos);
    }
}

TEST_F(ChunkWalkTest, ScriptsAreReadAndADamagedListRefused) {
    CDataWinWriter w;
    DataWin_WriteScripts(w, {{"kvl_Script_first", 3}, {"", 0}, {"second", 5}});
    ASSERT_TRUE(LoadBoth(w.Finish()));
    EXPECT_EQ(Script_Count(), 3);
    // The kvl_Script_ prefix is dropped from the name. Ids start at 100000 and follow the position
    // in the list, and the unnamed script keeps its place, so "second" is 100002.
    EXPECT_EQ(Script_FindByName("first"), 100000);
    EXPECT_EQ(Script_FindByName("second"), 100002);

    CDataWinWriter bad;
    bad.BeginChunk("SCPT");
    bad.U32(1);
    // The offset of the only entry lies far outside the file.
    bad.U32(0x7FFFFF00);
    bad.EndChunk();
    EXPECT_FALSE(LoadBoth(bad.Finish()));
    EXPECT_NE(LoadFault().find("Chunk SCPT"), std::string::npos);
}

TEST_F(ChunkWalkTest, TheFirstLoadMakesTheGlobalObjectWithTheRootContainer) {
    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
    // Makes sure that the load below really is the first, as a later one would find the global
    // object already there.
    ASSERT_EQ(GC_GetGlobalObject(), nullptr);
    ASSERT_TRUE(LoadBoth(w.Finish()));
    QXObjectBase* global = GC_GetGlobalObject();
    ASSERT_NE(global, nullptr);
    const RValue* container = global->FindVariable("ObjectContainer");
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->obj, GC_GetRootContainer());
    EXPECT_EQ(GC_GetAllocGeneration(), 0);
}

// The first load with each of its requests refused alone: it fails or makes a global object that is the
// collector's root, so that the root container and what it keeps outlive full collections; the load's
// objects go to the oldest generation only while it runs.
TEST_F(ChunkWalkTest, RefusedFirstLoadLeavesTheGlobalObjectRootedOrNone) {
    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
    const std::vector<uint8_t> bytes = w.Finish();
    // As in a new process, generation 4 has no remembered set until the global object's entry makes it.
    const auto dropOldestSet = [] {
        delete g_GC.generations[4].remembered;
        g_GC.generations[4].remembered = nullptr;
    };
    dropOldestSet();
    // The header stage runs before the counting starts, so that only requests of the second stage
    // are refused.
    ASSERT_TRUE(Runner_ReadHeaderChunks(Hold(bytes)));
    const auto rootedOrNone = [&](bool) {
        EXPECT_EQ(GC_GetAllocGeneration(), 0);
        QXObjectBase* global = GC_GetGlobalObject();
        GCObjectContainer* container = global != nullptr ? GC_GetRootContainer() : nullptr;
        // A global that the slot table had no room for lives on uncollected: freed here once forgotten.
        QXObjectBase* uncollected = global != nullptr && GC_FindObject(global) == nullptr ? global : nullptr;
        QXObjectBase* kept = nullptr;
        if (global != nullptr) {
            ASSERT_NE(container, nullptr);
            // Only the root container refers to this object, so it outlives the collections only
            // if the container is reached from a root and its contents are followed.
            kept = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
            ASSERT_TRUE(GC_ReserveRootContainer(1) && GC_AddToRootContainer(kept));
        }
        // Two passes: the first after a refused set entry rebuilds the sets, the next starts from
        // them. They also free what a failed load made.
        GC_FullCollect();
        GC_FullCollect();
        if (container != nullptr) {
            EXPECT_EQ(GC_FindObject(container), container);
            EXPECT_EQ(GC_FindObject(kept), kept);
        }
        // Brings back the state before a first load: no global object, no remembered set in
        // generation 4 and the headers read. Without this the next refusal would hit a later load,
        // which makes no global object. The uncollected global is deleted only after Reset, once
        // nothing refers to it.
        Reset();
        delete uncollected;
        dropOldestSet();
        ASSERT_TRUE(Runner_ReadHeaderChunks(Hold(bytes)));
    };
    EXPECT_TRUE(heapcountdown::EachSingleRefusal([] { (void)LoadGameData_ProcessChunks(*g_GameData.image); },
                                                  rootedOrNone));
}

TEST_F(ChunkWalkTest, TexturePageEntriesMustLieInsideTheFile) {
    CDataWinWriter w;
    w.BeginChunk("TPAG");
    CDataWinWriter::List list = w.BeginList(1);
    w.EntryHere(list);
    // An entry has 11 fields of two bytes each, which makes 22.
    w.Zeros(10); // 22 bytes needed, the file ends first
    w.EndChunk();
    std::vector<uint8_t> bytes = w.Finish();
    // If these 12 bytes stayed, they would follow the 10 zeros and make up exactly the 22 that the
    // entry needs.
    bytes.erase(bytes.end() - 12, bytes.end()); // without the (empty) string table
    PutWord(bytes, 4, static_cast<uint32_t>(bytes.size() - 8));
    EXPECT_FALSE(LoadBoth(bytes));
    EXPECT_NE(LoadFault().find("Chunk TPAG: a texture-page entry"), std::string::npos);
    // The refused list is not kept, so no later code can follow its offset.
    EXPECT_EQ(g_GameData.texturePageEntries.count, 0u);
}
