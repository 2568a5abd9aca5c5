/*
 * Builds CCode records from small game files written in memory and checks what a record takes from
 * them: name, byte code, counts, flags and debug line words. The path runs from a CodeEntryInfo
 * through codeworld::LoadGame into the global image, where a CCode constructed with an index finds
 * its entry. A later test uses a table of compiled functions in place of a file and logs the calls
 * they receive. The image, the live list and the tables are global, so a game is loaded before its
 * records are made and unloaded after they are gone.
 */
#include "script/code/code.h"
#include "script/code/code_chunks.h"

#include "runtime/values/code_error.h"
#include "script/code/debug_info.h"
#include "script/code_world.h"
#include "script/vm/vm_buffer.h"
#include "support/section_recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Unloading here also covers a test that leaves early through a failed ASSERT, so the compiled
// table and the execution switch do not leak into the next test.
class CodeRecords : public ::testing::Test {
  protected:
    void TearDown() override { codeworld::UnloadGame(); }
};

// The buffer's size is in bytes, so a size of 8 gives two words. The pointer is read at once, so a
// caller has to rule out null first.
std::vector<uint32_t> CodeWords(const VMBuffer* buffer) {
    std::vector<uint32_t> words(static_cast<size_t>(buffer->size) / 4);
    std::memcpy(words.data(), buffer->code, words.size() * 4);
    return words;
}

TEST_F(CodeRecords, ByteCodeBindsToTheEntryInBothLayouts) {
    for (uint8_t version : {uint8_t{14}, uint8_t{17}}) {
        SCOPED_TRACE(version);
        CodeEntryInfo entry;
        entry.name = "gml_Script_move";
        entry.words = {0x84020005u, 0x9D000000u}; // in the older numbering: 0x88 and ret
        entry.localsCount = 3;
        // 0x2002 is 0x2000 plus 2: the 2 comes back as argumentCount and bit 13 as flags 1.
        entry.argumentWord = 0x2002; // two arguments, flag 1
        entry.entryPosition = 4;
        CodeEntryInfo empty;
        empty.name = "gml_Script_empty";
        ASSERT_TRUE(codeworld::LoadGame(version, {entry, empty}));

        const int32_t liveBefore = g_CodeLiveCount;
        {
            // The inner block ends the records' lives before the live count is compared and the
            // game unloaded. A new record becomes the head of the list.
            CCode code(0);
            EXPECT_EQ(g_CodeLiveCount, liveBefore + 1);
            EXPECT_EQ(g_pFirstCode, &code);
            EXPECT_STREQ(code.name, "gml_Script_move");
            EXPECT_EQ(code.compiledEntry, nullptr);
            ASSERT_NE(code.byteCode, nullptr);
            EXPECT_EQ(code.byteCode->size, 8);
            // Version 17 keeps the words as written. For 14 the top byte changes, 0x84 to 0x88 and
            // 0x9D to 0x9C, the lower 24 bits stay, and the counts read 0 although the entry info
            // sets them.
            if (version >= 15) {
                EXPECT_EQ(CodeWords(code.byteCode), (std::vector<uint32_t>{0x84020005u, 0x9D000000u}));
                EXPECT_EQ(code.localsCount, 3u);
                EXPECT_EQ(code.argumentCount, 2u);
                EXPECT_EQ(code.flags, 1u);
                EXPECT_EQ(code.scriptFlag, 4u) << "the entry position";
            } else {
                EXPECT_EQ(CodeWords(code.byteCode), (std::vector<uint32_t>{0x88020005u, 0x9C000000u}))
                    << "older code is converted to the new numbering";
                EXPECT_EQ(code.localsCount, 0u);
                EXPECT_EQ(code.argumentCount, 0u);
                EXPECT_EQ(code.scriptFlag, 0u);
            }

            // An entry with no words gets a buffer of size 0, not a null one, and running it still
            // returns true.
            CCode sizeZero(1);
            ASSERT_NE(sizeZero.byteCode, nullptr);
            EXPECT_EQ(sizeZero.byteCode->size, 0);
            RValue result{};
            EXPECT_TRUE(Code_ExecuteEvent(nullptr, nullptr, &sizeZero, &result, 0));

            // The game has two entries, so index 7 finds none: the name is null, while sourceText
            // is an empty string that can still be read.
            CCode pastTheEntries(7);
            EXPECT_EQ(pastTheEntries.name, nullptr);
            EXPECT_STREQ(pastTheEntries.sourceText, "");
            EXPECT_EQ(pastTheEntries.byteCode, nullptr);
        }
        EXPECT_EQ(g_CodeLiveCount, liveBefore) << "deleted records leave the live list";
        codeworld::UnloadGame();
    }
}

TEST_F(CodeRecords, DebugInformationGivesTheLineWords) {
    CodeEntryInfo entry;
    entry.words = {0x9D000000u};
    ASSERT_TRUE(codeworld::LoadGame(17, {entry, entry}));
    // A debug-information file: code 0 -> entry 0 with two line words, code 1 -> entry 1 whose count
    // runs past the file.
    CDataWinWriter writer;
    writer.BeginChunk("DBGI");
    writer.U32(2);
    // The position is taken behind the count, because g_DebugInfo holds the count and the offset
    // of the first element as a pair.
    const uint32_t codeToEntry = writer.Pos();
    writer.U32(0);
    writer.U32(1);
    writer.U32(2);
    const uint32_t entries = writer.Pos();
    const uint32_t slots = writer.Slot();
    const uint32_t badSlot = writer.Slot();
    // Slot reserves a word and PatchHere puts the current position into it, so the entry list can
    // point forward to data written after it.
    writer.PatchHere(slots);
    writer.U32(2);
    writer.U32(0x11);
    writer.U32(0x22);
    writer.PatchHere(badSlot);
    writer.U32(1000);
    writer.EndChunk();
    g_DebugInfo.image = DataWin_ToImage(writer.Finish()).release();
    g_DebugInfo.codeToEntry = {2, codeToEntry};
    g_DebugInfo.entries = {2, entries};

    CCode withLines(0);
    ASSERT_NE(withLines.lineInfo, nullptr);
    // Two line words make 8 bytes; the count in front of them is not part of the buffer.
    EXPECT_EQ(withLines.lineInfo->size, 8);
    EXPECT_EQ(CodeWords(withLines.lineInfo), (std::vector<uint32_t>{0x11, 0x22}));
    // 1000 words would need 4000 bytes, which the file does not have, so the record gets no line
    // buffer rather than a shortened one.
    CCode damaged(1);
    EXPECT_EQ(damaged.lineInfo, nullptr);
    DebugInfo_Free();
}

TEST_F(CodeRecords, EntryWhoseCodeLiesOutsideTheFileHasNoByteCode) {
    CodeEntryInfo entry;
    entry.name = "gml_Script_bad";
    entry.words = {0x9D000000u};
    ASSERT_TRUE(codeworld::LoadGame(17, {entry}));
    // Point the entry's code far past the end of the image.
    const uint32_t at = GameData_ListEntry(g_CodeChunks.code, 0);
    auto* bytes = const_cast<uint8_t*>(g_GameData.image->Bytes());
    const int32_t far = 0x7FFFFFF0;
    std::memcpy(bytes + at + 12, &far, 4);
    CCode code(0);
    EXPECT_EQ(code.byteCode, nullptr);
    RValue result{};
    EXPECT_TRUE(Code_ExecuteEvent(nullptr, nullptr, &code, &result, 0));
}

// The compiled game: one script and one event.
std::vector<std::string> g_Calls;
// Made-up addresses serve as identities: the compiled functions below compare them and do not read
// through them.
QXObjectBase* const kSelf = reinterpret_cast<QXObjectBase*>(0x100);
QXObjectBase* const kOther = reinterpret_cast<QXObjectBase*>(0x200);

// A matching pointer is logged as 1, so "script 11" means that both self and other arrived.
void BlendModeScript(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t argc, RValue** args) {
    g_Calls.push_back("script " + std::to_string(self == kSelf) + std::to_string(other == kOther) +
                      " argc=" + std::to_string(argc) + (args == nullptr ? " no args" : ""));
    result->kind = RVK_NUMBER;
    result->val = 42;
}
void StepEvent(CInstance* self, CInstance* other) {
    g_Calls.push_back("event " + std::to_string(reinterpret_cast<QXObjectBase*>(self) == kSelf) +
                      std::to_string(reinterpret_cast<QXObjectBase*>(other) == kOther));
    g_CodeErrorSeen = true;
}

// The position in this table is the code index, so CCode(0) is the script and CCode(1) the event.
GameFunctionEntry CompiledTable[2] = {
    {"kvl_GlobalScript_draw_set_blend_mode", {.script = &BlendModeScript}, nullptr},
    {"kvl_Object_obj_RAM_Step_0", {&StepEvent}, nullptr},
};

TEST_F(CodeRecords, CompiledScriptsGetTheResultAndEventsSelfAndOtherAlone) {
    g_CompiledCodeTable = CompiledTable;
    g_CompiledCodeCount = 2;
    g_Calls.clear();
    CCode script(0);
    CCode event(1);
    // The top bit asks for a constructor and the rest is the index: 0x80000001 gives index 1 with
    // FLAG_CONSTRUCTOR.
    CCode constructor(static_cast<int32_t>(0x80000001u));
    EXPECT_EQ(script.scriptFlag, 1u);
    EXPECT_EQ(event.scriptFlag, 0u);
    EXPECT_STREQ(event.sourceText, "");
    EXPECT_EQ(event.byteCode, nullptr);
    EXPECT_EQ(constructor.index, 1);
    EXPECT_EQ(constructor.flags, CCode::FLAG_CONSTRUCTOR);

    RValue result{};
    result.kind = RVK_UNDEFINED;
    g_CodeErrorSeen = true;
    // The 3 does not reach the script, which sees argc 0 and a null argument array.
    EXPECT_TRUE(Code_ExecuteEvent(kSelf, kOther, &script, &result, 3));
    EXPECT_FALSE(g_CodeErrorSeen) << "the error-seen flag is cleared before the run";
    EXPECT_EQ(result.val, 42);
    EXPECT_TRUE(Code_Execute(kSelf, kOther, &event, &result, 0));
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"script 11 argc=0 no args", "event 11"}));

    // The profiler times interpreter runs only: compiled code and records without code open no section.
    {
        SectionRecorder sections;
        CCode nothing(-1);
        for (CCode* code : {&script, &event, &nothing})
            EXPECT_TRUE(Code_ExecuteEvent(kSelf, kOther, code, &result, 0));
        EXPECT_EQ(sections.Take(), "");
    }

    // With the switch set both calls still return true, so the empty call log is what shows that
    // nothing ran. UnloadGame resets the switch.
    g_EventExecutionOff = true;
    g_Calls.clear();
    EXPECT_TRUE(Code_ExecuteForResult(kSelf, kOther, &script, &result, 0));
    EXPECT_TRUE(Code_Execute(kSelf, kOther, &event, &result, 0));
    EXPECT_TRUE(g_Calls.empty()) << "-oldexec runs no event code";
}

TEST_F(CodeRecords, CodeTableGrowsAndKeepsSlotsForMissingCode) {
    std::vector<CodeEntryInfo> entries(10);
    for (CodeEntryInfo& entry : entries)
        entry.words = {0x9D000000u};
    ASSERT_TRUE(codeworld::LoadGame(17, entries));
    EXPECT_EQ(Code_Add(0, 0), 0);
    EXPECT_EQ(Code_TableCapacity(), 10) << "an empty table is sized to the CODE entries";
    EXPECT_EQ(Code_Add(-1, 0), 1);
    EXPECT_EQ(Code_GetByIndex(1), nullptr) << "code index -1 takes a slot that reads null";
    ASSERT_NE(Code_GetByIndex(0), nullptr);
    EXPECT_EQ(Code_GetByIndex(0)->kind, 1);
    // Slots 0 and 1 are taken, so these eight calls fill slots 2 to 9 and use up the capacity of
    // 10. The next Code_Add needs an eleventh slot and the capacity goes to 15.
    for (int i = 2; i < 10; ++i)
        EXPECT_GE(Code_Add(i, 0), 0);
    EXPECT_EQ(Code_TableCapacity(), 10);
    EXPECT_EQ(Code_Add(3, 0), 10);
    EXPECT_EQ(Code_TableCapacity(), 15);
    EXPECT_EQ(Code_TableCount(), 11);
    // Index 11 lies within the capacity of 15 but past the count of 11, so it reads null.
    EXPECT_EQ(Code_GetByIndex(11), nullptr);
    EXPECT_EQ(Code_GetByIndex(-1), nullptr);
}

} // namespace
