// A world for interpreter tests: code entries written with the assembler into a loaded game data
// file, a string table of the test's own, and helpers that run an entry and read its result.
#pragma once

#include "datawin/assembler.h"
#include "datawin/name_chunks.h"
#include "loader/game_data.h"
#include "loader/name_chunks.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "runtime/gc/gc.h"
#include "script/code_world.h"
#include "script/code/code.h"
#include "script/vm/vm_exec.h"
#include "script/vm/vm_hooks.h"
#include "support/gc_test_world.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <memory>
#include <string>
#include <vector>

namespace vmtest {

inline std::vector<std::string>& Strings() {
    static std::vector<std::string> strings;
    return strings;
}

inline bool ReadString(uint32_t index, const char** text) {
    if (index >= Strings().size()) return false;
    *text = Strings()[index].c_str();
    return true;
}

// One code entry: its source in assembler form and its header fields.
struct Entry {
    std::string source;
    uint16_t locals = 4;
    uint16_t arguments = 0;
    uint32_t entry = 0; // the entry position
};

class InterpreterWorld : public gctest::World {
  protected:
    void SetUp() override {
        World::SetUp();
        global->denseCount = 8;
        Code_Variable_InitTables(0, 8);
        Strings() = {"hello", "world", "ab"};
        VM_SetStringReader(ReadString);
        g_VMMaxLocals = 8;
    }

    void TearDown() override {
        codes.clear();
        codeworld::UnloadGame();
        VM_SetStringReader(nullptr);
        Code_Variable_FreeTables();
        World::TearDown();
    }

    // Loads the entries as the game's CODE chunk (in place of the last) and makes a record of each;
    // entry n is named "code<n>". locals, when given, is the FUNC chunk's code-locals part, read by
    // the loader's FUNC reader.
    void Load(const std::vector<Entry>& entries, const std::vector<CodeLocalsEntry>& locals = {}) {
        codes.clear();
        codeworld::UnloadGame();
        std::vector<CodeEntryInfo> infos;
        for (const Entry& entry : entries) {
            CodeEntryInfo info;
            info.name = "code" + std::to_string(infos.size());
            info.words = DataWin_Assemble(entry.source).words;
            info.localsCount = entry.locals;
            info.argumentWord = entry.arguments;
            info.entryPosition = entry.entry;
            infos.push_back(info);
        }
        uint32_t funcBegin = 0, funcEnd = 0;
        ASSERT_TRUE(codeworld::LoadGame(17, infos, [&](CDataWinWriter& w) {
            if (locals.empty()) return;
            funcBegin = w.Pos() + 8;
            DataWin_WriteFunctions(w, {}, locals);
            funcEnd = w.Pos();
        }));
        if (!locals.empty()) {
            CDataReader body(*g_GameData.image, funcBegin, funcEnd);
            ASSERT_TRUE(FUNC_Load(body));
        }
        for (size_t i = 0; i < entries.size(); ++i)
            codes.push_back(std::make_unique<CCode>(static_cast<int32_t>(i)));
    }

    // Runs entry n with self and other as the global struct and answers its result.
    testvalues::Held Run(size_t n, std::vector<RValue> arguments = {}) {
        testvalues::Held result;
        VM_ExecCode(codes[n].get(), global, global, result.get(), nullptr,
                    static_cast<int32_t>(arguments.size()), arguments.empty() ? nullptr : arguments.data());
        for (RValue& argument : arguments)
            RValue_FreeAndSetUndefined(&argument);
        return result;
    }

    // The result of a single entry made of the source.
    testvalues::Held RunSource(const std::string& source) {
        Load({{source}});
        return Run(0);
    }

    std::vector<std::unique_ptr<CCode>> codes;
};

} // namespace vmtest
