// Scripts that run on byte code, for tests of the engine code that runs scripts by index: a CODE
// chunk with one assembled entry per source and an SCPT chunk in which script n ("script<n>") is code
// entry n, read by the script layer's own chunk readers and linked as a game without compiled code
// links them. The sources are assembled when the scripts are made, so they may call by name the
// built-ins that the test registered before. One set at a time; main thread only.
#pragma once

#include "datawin/assembler.h"
#include "datawin/code_chunk.h"
#include "datawin/image.h"
#include "datawin/list_chunks.h"
#include "datawin/writer.h"
#include "runtime/state/loaded_game.h"
#include "script/code/code.h"
#include "script/code/code_chunks.h"
#include "script/code/script_table.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

class ByteCodeScripts {
  public:
    explicit ByteCodeScripts(const std::vector<std::string>& sources)
        : m_table(g_CompiledCodeTable), m_tableCount(g_CompiledCodeCount), m_hasCode(g_GameHasCode),
          m_version(g_LoadedGame.bytecodeVersion) {
        g_CompiledCodeTable = nullptr;
        g_CompiledCodeCount = 0;
        g_LoadedGame.bytecodeVersion = kVersion;
        std::vector<CodeEntryInfo> entries;
        std::vector<ScriptInfo> scripts;
        for (const std::string& source : sources) {
            CodeEntryInfo entry;
            entry.name = "script" + std::to_string(entries.size());
            entry.words = DataWin_Assemble(source).words;
            entry.localsCount = 1;
            scripts.push_back({entry.name, static_cast<int32_t>(entries.size())});
            entries.push_back(entry);
        }
        CDataWinWriter writer;
        DataWin_WriteCode(writer, entries, kVersion);
        DataWin_WriteScripts(writer, scripts);
        m_image = DataWin_ToImage(writer.Finish());
        CDataReader code = Body("CODE");
        Code_LoadChunk(code);
        const CDataReader list = Body("SCPT");
        m_loaded = Script_Load(m_image->View(), list.Begin(), list.Remaining()) &&
                   Script_Prepare([] { return false; });
    }
    ~ByteCodeScripts() {
        Script_Free();
        Code_ForgetChunks();
        g_CompiledCodeTable = m_table;
        g_CompiledCodeCount = m_tableCount;
        g_GameHasCode = m_hasCode;
        g_LoadedGame.bytecodeVersion = m_version;
    }
    ByteCodeScripts(const ByteCodeScripts&) = delete;
    ByteCodeScripts& operator=(const ByteCodeScripts&) = delete;

    // Whether the chunks were read and every script linked to its byte code.
    bool Loaded() const { return m_loaded; }

  private:
    static constexpr uint8_t kVersion = 17;

    // The body of the chunk with the tag.
    CDataReader Body(const char* tag) {
        for (uint32_t at = 8; at + 8 <= m_image->Size();) {
            const uint32_t size = m_image->U32At(at + 4);
            if (std::memcmp(m_image->Bytes() + at, tag, 4) == 0) return m_image->Range(at + 8, at + 8 + size);
            at += 8 + size;
        }
        return m_image->Range(m_image->Size(), m_image->Size());
    }

    const GameFunctionEntry* m_table;
    int32_t m_tableCount;
    bool m_hasCode;
    uint8_t m_version;
    std::unique_ptr<CDataImage> m_image;
    bool m_loaded = false;
};
