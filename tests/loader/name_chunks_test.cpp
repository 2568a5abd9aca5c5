/*
 * Checks how the VARI and FUNC chunks bind names to byte code. Each name comes with an occurrence
 * count and the position of its first reference; words in the code hold the distance to the next
 * one, and the load walks that chain, replacing distances with ids. Tests therefore write the
 * header first, then the code, and the name chunks last, since these need the code's positions.
 * After the load, WordAt shows the patched words and the name registries show the ids.
 */
#include "support/game_data_fixture.h"

#include "datawin/assembler.h"
#include "datawin/code_chunk.h"
#include "datawin/header_chunks.h"
#include "datawin/name_chunks.h"
#include "datawin/writer.h"
#include "runtime/registries/variable_global.h"

#include <string>

namespace {

void NoOp(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {}

// A stand-in for byte code: count pairs of words carrying the given bits, answering their positions.
std::vector<uint32_t> WriteCode(CDataWinWriter& w, int count, uint32_t bits) {
    std::vector<uint32_t> positions;
    w.BeginChunk("CODE");
    w.U32(0);
    for (int i = 0; i < count; ++i) {
        // The position is that of the pair's first word. Variable references are patched in the
        // second word, 4 bytes on, while format 17 patches function references in the first, so
        // one pair serves both.
        positions.push_back(w.Pos());
        w.U32(bits);
        w.U32(bits);
    }
    w.EndChunk();
    return positions;
}

// The version decides in which layout the name chunks are read.
void WriteHeader(CDataWinWriter& w, uint8_t version) {
    GeneralHeaderInfo header;
    header.bytecodeVersion = version;
    DataWin_WriteGeneralHeader(w, header);
}

// Reads the loader's image, which is where patches land; the bytes a test handed in stay as they
// were.
uint32_t WordAt(uint32_t position) {
    return g_GameData.image->U32At(position);
}

class NameChunksTest : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        // The order fixes the ids the tests look for in the code: show_message is 0 and
        // point_direction is 1.
        Function_Add("show_message", NoOp, 1);
        Function_Add("point_direction", NoOp, 4);
    }

    // The fault of a refused load; empty when the load succeeds.
    static std::string Refusal(const std::vector<uint8_t>& bytes) {
        return LoadBoth(bytes) ? "" : LoadFault();
    }
};

} // namespace

TEST_F(NameChunksTest, VariableIdsArePatchedIntoEveryReference) {
    CDataWinWriter w;
    WriteHeader(w, 17);
    // 0xA0000000 sets only bits above the low 27, where the distance and later the id live, so
    // these bits must survive the patch.
    const std::vector<uint32_t> code = WriteCode(w, 4, 0xA0000000);
    DataWin_WriteVariables(w, 1, 0, 2,
                           {{"score", 1, -1, {code[0], code[2], code[3]}}, {"lives", 1, -1, {code[1]}}});
    ASSERT_EQ(Refusal(w.Finish()), "");
    const int32_t score = Code_Variable_FindGlobal("score");
    const int32_t lives = Code_Variable_FindGlobal("lives");
    // Ids are given in the order of the chunk's entries, counting up from the base.
    EXPECT_EQ(score, kVariableIdBase);
    EXPECT_EQ(lives, kVariableIdBase + 1);
    for (uint32_t at : {code[0], code[2], code[3]})
        EXPECT_EQ(WordAt(at + 4), 0xA0000000u | static_cast<uint32_t>(score));
    EXPECT_EQ(WordAt(code[1] + 4), 0xA0000000u | static_cast<uint32_t>(lives));
    EXPECT_EQ(WordAt(code[0]), 0xA0000000u); // only the word after the reference changes
    EXPECT_EQ(g_GlobalVariableCount, 1);
    EXPECT_EQ(g_GameData.instanceNameCount, 2u);
}

TEST_F(NameChunksTest, FunctionIdsArePatchedAndTheLocalsRead) {
    CDataWinWriter w;
    WriteHeader(w, 17);
    const std::vector<uint32_t> code = WriteCode(w, 3, 0);
    DataWin_WriteFunctions(w, {{"point_direction", {code[0], code[2]}}, {"show_message", {code[1]}}},
                           {{"kvl_Script_a", {"i", "j"}}});
    ASSERT_EQ(Refusal(w.Finish()), "");
    // A function reference in this format is the position of the patched word itself, and the id
    // fills the whole word.
    EXPECT_EQ(WordAt(code[0]), 1u);
    EXPECT_EQ(WordAt(code[2]), 1u);
    EXPECT_EQ(WordAt(code[1]), 0u);
    ASSERT_EQ(g_CodeLocals.count, 1);
    EXPECT_STREQ(g_CodeLocals.entries[0].localNames[1], "j");
}

// Byte code that names its variables and built-ins binds them through the assembler's reference lists,
// as a compiled game's code is bound.
TEST_F(NameChunksTest, AssembledNamesAreBoundThroughTheirReferences) {
    CDataWinWriter w;
    WriteHeader(w, 17);
    const AssembledCode code =
        DataWin_Assemble("push.v self.score\n call show_message 1\n pop.v.v self.lives\n"
                         " call point_direction 4\n push.v self.score\n");
    // The assembler's offsets count from the start of the code, while references are file
    // positions, so start is added to each below.
    const uint32_t start = DataWin_WriteCode(w, {{"code", code.words}}, 17).at(0);
    std::vector<VariableEntry> variables;
    std::vector<FunctionEntry> functions;
    // Each use becomes an entry of its own with a single reference. score is used twice, giving
    // three entries for two names, and both of its entries must resolve to the same id.
    for (const auto& [name, offset] : code.variables)
        variables.push_back({name, -1, -1, {start + offset}});
    for (const auto& [name, offset] : code.calls)
        functions.push_back({name, {start + offset}});
    ASSERT_EQ(variables.size(), 3u);
    ASSERT_EQ(functions.size(), 2u);
    DataWin_WriteVariables(w, 0, 2, 0, variables);
    DataWin_WriteFunctions(w, functions, {});
    ASSERT_EQ(Refusal(w.Finish()), "");
    const uint32_t score = static_cast<uint32_t>(Code_Variable_FindGlobal("score"));
    const uint32_t lives = static_cast<uint32_t>(Code_Variable_FindGlobal("lives"));
    EXPECT_NE(score, lives);
    // Two words each: push.v, call show_message, pop.v.v, call point_direction, push.v.
    EXPECT_EQ(WordAt(start + 4) & 0x07FFFFFFu, score);
    // Instruction n starts at start + 8n and its operand follows 4 bytes later, so this call, n =
    // 1, has its operand at 12. A call's operand is the id alone and needs no mask, unlike a
    // variable's, which keeps its top five bits.
    EXPECT_EQ(WordAt(start + 12), 0u);
    EXPECT_EQ(WordAt(start + 20) & 0x07FFFFFFu, lives);
    EXPECT_EQ(WordAt(start + 28), 1u);
    EXPECT_EQ(WordAt(start + 36) & 0x07FFFFFFu, score);
}

TEST_F(NameChunksTest, OlderFormatsPatchTheWordAfterTheReference) {
    CDataWinWriter w;
    WriteHeader(w, 14);
    const std::vector<uint32_t> code = WriteCode(w, 3, 0xE0000000);
    // Three entries: a chunk below 32 bytes would not be read.
    DataWin_WriteVariablesOlder(
        w, {{"health", -1, -1, {code[0], code[2]}}, {"a", -1, -1, {}}, {"b", -1, -1, {}}});
    DataWin_WriteFunctionsOlder(w, {{"show_message", {code[1]}}});
    ASSERT_EQ(Refusal(w.Finish()), "");
    EXPECT_EQ(WordAt(code[0] + 4), 0xE0000000u | kVariableIdBase);
    EXPECT_EQ(WordAt(code[2] + 4), 0xE0000000u | kVariableIdBase);
    // In this format a function reference also names the word before the patched one. The patch
    // replaces that whole word, so the 0xE0000000 kept for variables is gone here.
    EXPECT_EQ(WordAt(code[1]), 0xE0000000u);
    EXPECT_EQ(WordAt(code[1] + 4), 0u);
}

TEST_F(NameChunksTest, AChainEndsAfterItsOccurrenceCount) {
    CDataWinWriter w;
    WriteHeader(w, 17);
    const std::vector<uint32_t> code = WriteCode(w, 1, 0);
    DataWin_WriteVariables(w, 0, 0, 0, {{"alone", 0, 0, {code[0]}}});
    // Has to follow the writing of the chunk, which stores its own distances in the code. With an
    // occurrence count of 1 the walk is done after this word and never follows it.
    w.Patch(code[0] + 4, 0x07FFFFF0); // a last distance that leads far outside the file
    ASSERT_EQ(Refusal(w.Finish()), "");
    EXPECT_EQ(WordAt(code[0] + 4), static_cast<uint32_t>(kVariableIdBase));
}

// References and counts come from the file: every patch stays inside it, and a chain cannot loop.
TEST_F(NameChunksTest, ReferencesOutsideTheFileOrLoopingChainsAreRefused) {
    struct Case {
        const char* name;
        const char* tag;
        uint32_t occurrences;
        int64_t first; // relative to the code word, or absolute when above 0xFFFF
        // Written into both words of the pair, so it is the link for a variable and for a function
        // alike.
        uint32_t distance;
        const char* message;
    };
    // The two outside references fail on their first position. The stepping chain starts well and
    // needs its 2 occurrences, or the distance would never be followed. The looping one has
    // distance 0, so it would patch the same word 0x10000000 times.
    const Case cases[] = {
        {"variable reference outside", "VARI", 1, 0x7FFFFF00, 0, "outside the file"},
        {"variable chain steps outside", "VARI", 2, 0, 0x07FFFFF0, "outside the file"},
        {"function reference outside", "FUNC", 1, 0x7FFFFF00, 0, "outside the file"},
        {"function chain loops", "FUNC", 0x10000000, 0, 0, "a reference chain loops"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // Registered again after the Reset, so that the function cases fail on their chain and not
        // on an unknown name.
        Function_Add("show_message", NoOp, 1);
        CDataWinWriter w;
        WriteHeader(w, 17);
        const std::vector<uint32_t> code = WriteCode(w, 1, c.distance);
        const uint32_t first = c.first > 0xFFFF ? static_cast<uint32_t>(c.first) : code[0];
        w.BeginChunk(c.tag);
        if (std::string(c.tag) == "VARI") {
            // VARI opens with three count words, and two more words stand between a name and its
            // occurrence count. FUNC has a single count, and the occurrences follow the name
            // directly.
            w.Zeros(12);
            w.String("v");
            w.Zeros(8);
        } else {
            w.U32(1);
            w.String("show_message");
        }
        w.U32(c.occurrences);
        w.U32(first);
        w.Zeros(12);
        w.EndChunk();
        const std::string refusal = Refusal(w.Finish());
        EXPECT_NE(refusal.find(std::string("Chunk ") + c.tag), std::string::npos) << refusal;
        EXPECT_NE(refusal.find(c.message), std::string::npos) << refusal;
    }
}

TEST_F(NameChunksTest, UnresolvedFunctionEndsTheLoadWithItsName) {
    CDataWinWriter w;
    WriteHeader(w, 17);
    const std::vector<uint32_t> code = WriteCode(w, 1, 0);
    DataWin_WriteFunctions(w, {{"no_such_function", {code[0]}}}, {});
    EXPECT_EQ(Refusal(w.Finish()), "Error on load\nUnable to find function no_such_function\n");
}

// The first file claims 1000 functions with only 12 bytes behind the count. The second has no
// functions but stops before the count of code locals, which format 17 requires even when there
// are none.
TEST_F(NameChunksTest, FunctionCountsAndLocalsMustFitTheChunk) {
    CDataWinWriter w;
    WriteHeader(w, 17);
    w.BeginChunk("FUNC");
    w.U32(1000);
    w.Zeros(12);
    w.EndChunk();
    EXPECT_NE(Refusal(w.Finish()).find("Chunk FUNC"), std::string::npos);

    Reset();
    CDataWinWriter missing;
    WriteHeader(missing, 17);
    missing.BeginChunk("FUNC");
    missing.U32(0);
    missing.EndChunk();
    EXPECT_NE(Refusal(missing.Finish()).find("code-locals"), std::string::npos);
}

TEST_F(NameChunksTest, SmallVariableChunkSizesTheTablesEmpty) {
    CDataWinWriter w;
    WriteHeader(w, 17);
    // With no entries the chunk is three count words, 12 bytes, and too small to be read, so the
    // two 5s have no effect.
    DataWin_WriteVariables(w, 5, 5, 0, {});
    ASSERT_TRUE(Runner_ReadHeaderChunks(Hold(w.Finish())));
    EXPECT_EQ(g_VariableNames.capacity, 0);
    EXPECT_EQ(g_GameData.instanceNameCount, 0u);
}

// Found by fuzzing: a global-name count from the file made the name tables reserve gigabytes.
TEST_F(NameChunksTest, NameCountsAreHeldToTheChunksEntries) {
    CDataWinWriter w;
    WriteHeader(w, 17);
    // Both counts are cut down to the two entries that are really there.
    DataWin_WriteVariables(w, 0x7FFFFFFF, 0x40000000, 0, {{"a", 0, 0, {}}, {"b", 0, 0, {}}});
    ASSERT_EQ(Refusal(w.Finish()), "");
    EXPECT_EQ(g_GlobalVariableCount, 2);
    EXPECT_EQ(g_GameData.instanceNameCount, 2u);
    // The capacity is checked besides the count because it shows how much was reserved.
    EXPECT_LE(g_LinkVariableNames.capacity, 8);
}
