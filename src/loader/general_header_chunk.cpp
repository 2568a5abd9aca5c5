/*
 * Reads the general header chunk into g_GeneralHeader and g_LoadedGame in two separate readings.
 * The header pass goes through fixed offsets, takes the later fields only from the byte-code
 * version that has them, and settles the format switches before it runs the installed
 * registration. The main walk's reading repeats the version, ids and window fields and adds the
 * chunk's place and size, but leaves names, usage bits and format switches as they were.
 */
#include "loader/general_header_chunk.h"

#include "base/console/loader_console.h"
#include "runtime/state/loaded_game.h"
#include "runtime/state/runner_settings.h"

namespace {

BuiltinRegistration s_registration = nullptr;

void ReadWindow(CDataReader& body) {
    body.Seek(body.Begin() + 60);
    g_GeneralHeader.width = body.U32();
    g_GeneralHeader.height = body.U32();
    g_GeneralHeader.windowFlags = body.U32();
    g_LoadedGame.gameSpeed = body.U32();
    // Needed on both readings, because the flags have just been taken afresh from the chunk.
    if (g_RunnerSettings.inAWindow) g_GeneralHeader.windowFlags &= ~WINDOW_FLAG_FULLSCREEN;
    g_LoadedGame.roamingSave = (g_GeneralHeader.windowFlags & WINDOW_FLAG_ROAMING_SAVE) != 0;
}

uint8_t ReadVersion(CDataReader& body) {
    body.Seek(body.Begin() + 1);
    return body.U8();
}

} // namespace

void GeneralHeader_ReadHeaderPass(CDataReader& body) {
    GeneralHeader& header = g_GeneralHeader;
    LoadedGame& game = g_LoadedGame;
    game.debuggerOff = body.U8() != 0;
    const uint8_t version = body.U8();
    game.bytecodeVersion = version;
    g_ByteCodeVersion = version;
    body.Seek(body.Begin() + 8);
    const char* configName = body.String();
    header.configName = configName ? configName : "Default";
    body.Seek(body.Begin() + 20);
    header.words20[0] = body.U32();
    game.gameId = header.words20[0];
    body.Seek(body.Begin() + 40);
    game.gameName = body.String();
    game.majorVersion = body.U32();
    if (version >= 8) ReadWindow(body);
    // Below version 8 ReadWindow has not run, so this tests the flags the record already held.
    if (g_GeneralHeader.windowFlags & WINDOW_FLAG_STORE_PLATFORM) g_RunnerSettings.storePlatform = true;
    if (version >= 10) {
        body.Seek(body.Begin() + 100);
        game.displayName = body.String();
    }
    if (version >= 11) {
        body.Seek(body.Begin() + 104);
        header.stored104 = body.U64();
    }
    if (version >= 12) {
        body.Seek(body.Begin() + 112);
        game.usageBits = body.U64();
    } else {
        game.usageBits = ~uint64_t{0};
    }
    if (version >= 13) {
        body.Seek(body.Begin() + 120);
        header.stored120 = body.U32();
    }
    if (version >= 14) {
        body.Seek(body.Begin() + 124);
        header.stored124 = body.U32();
    }
    header.newerFormat = version >= 15;
    // Follows the major version, not the byte-code version: major 2 with version 14 gives true
    // here but false for newerFormat.
    game.newerLayout = game.majorVersion > 1;
    Console_SetNewFormat(game.newerLayout);
    LoaderConsole().Output("InitKVLFunctions\n");
    // Comes last, so that the registration finds the versions and the layout switch already set.
    if (s_registration != nullptr) s_registration();
}

void GeneralHeader_SetBuiltinRegistration(BuiltinRegistration registration) {
    s_registration = registration;
}

bool GEN8_Load(CDataReader& body) {
    GeneralHeader& header = g_GeneralHeader;
    header.data = body.Image().Bytes() + body.Begin();
    header.size = body.End() - body.Begin();
    const uint8_t version = ReadVersion(body);
    g_LoadedGame.bytecodeVersion = version;
    g_ByteCodeVersion = version;
    body.Seek(body.Begin() + 12);
    header.lastInstanceId = body.U32();
    header.lastTileId = body.U32();
    // The ids at 12 and 16 leave the reader at 20, where these five words start.
    for (uint32_t& word : header.words20)
        word = body.U32();
    g_LoadedGame.gameId = header.GameId();
    if (version >= 8) ReadWindow(body);
    return true;
}
