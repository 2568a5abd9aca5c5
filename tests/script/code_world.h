// A loaded game data file for code-record and script tests: a general header of the given byte-code
// version, a CODE chunk and the chunks the test adds, read by the loader's header pass and held as
// the game's image.
#pragma once

#include "datawin/code_chunk.h"
#include "datawin/header_chunks.h"
#include "datawin/image.h"
#include "datawin/writer.h"
#include "loader/game_data.h"
#include "runtime/state/loaded_game.h"
#include "script/code/code.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace codeworld {

// Builds the file with the header, the code entries and whatever more writes, then runs the header
// pass over it and makes it the game's image. False when the loader refused it.
inline bool LoadGame(uint8_t version, const std::vector<CodeEntryInfo>& code,
                     const std::function<void(CDataWinWriter&)>& more = nullptr) {
    CDataWinWriter writer;
    GeneralHeaderInfo header;
    header.bytecodeVersion = version;
    DataWin_WriteGeneralHeader(writer, header);
    DataWin_WriteCode(writer, code, version);
    if (more) more(writer);
    std::unique_ptr<CDataImage> image = DataWin_ToImage(writer.Finish());
    if (!Runner_ReadHeaderChunks(*image)) return false;
    GameData_SetImage(image.release());
    return true;
}

inline void UnloadGame() {
    Code_FreeTable();
    g_CompiledCodeTable = nullptr;
    g_CompiledCodeCount = 0;
    g_EventExecutionOff = false;
    Runner_FreeGameData();
    g_LoadedGame = LoadedGame{};
}

} // namespace codeworld
