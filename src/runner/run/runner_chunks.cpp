/*
 * Ties the four-letter tags of the data file's chunks to the functions that read them. Nothing is
 * read at this point: the table is filled first, and each reader runs later, when it is given the
 * reader of its chunk. The local functions stand in where a loader needs a further argument, a
 * second loader on the same chunk, or a step before or after it. Results pass between them through
 * g_LoadedGame, g_GameData, g_Options and g_Window, so registration has to come before loading.
 */
#include "runner/run/runner_chunks.h"

#include "audio/sound/audio_groups.h"
#include "audio/sound/sound_table.h"
#include "gfx/effects/effects_manager.h"
#include "gfx/particle/particle_assets.h"
#include "gfx/particle/particle_shapes.h"
#include "gfx/shader/shader_table.h"
#include "gfx/texture/texture_chunks.h"
#include "gfx/texture/texture_groups.h"
#include "instance/events/timeline.h"
#include "instance/instances/object_load.h"
#include "instance/path/path_table.h"
#include "loader/game_data.h"
#include "loader/game_options.h"
#include "loader/options_chunk.h"
#include "loader/general_header_chunk.h"
#include "room/background.h"
#include "room/room_table.h"
#include "runner/state/window_state.h"
#include "runtime/state/loaded_game.h"
#include "sequence/objects/sequence_data.h"
#include "sprite/font/font_table.h"
#include "sprite/sprite_load.h"
#include "sprite/sprite_table.h"

namespace {

void ReadGeneralChunk(CDataReader& body) {
    GEN8_Load(body);
    // Gets the same reader by reference, in the state GEN8_Load leaves it in, so keep the order of
    // the two calls.
    Room_ReadGeneralChunk(body);
}

// The options' window colour is the window's clear colour, opaque.
void ReadOptions(CDataReader& body) {
    // The bytecode version is taken from g_LoadedGame and has to be set there before this chunk is
    // read.
    Options_LoadChunk(body, g_LoadedGame.bytecodeVersion);
    // The OR fills the top byte and leaves the colour bytes alone: 0x00336699 becomes 0xFF336699.
    g_Window.colour = g_Options.windowColour | 0xFF000000u;
}

void ReadTextureGroups(CDataReader& body) {
    TextureGroup_LoadChunk(body);
}

void ReadTexturePages(CDataReader& body) {
    // The entries come from the loader's g_GameData, not from this chunk, so they must be in place
    // by now.
    Texture_LoadPagesChunk(body, g_GameData.texturePageEntries);
}

// The fallback is the first embedded image of its name, so it is known once the table is read.
void ReadEmbeddedImages(CDataReader& body) {
    Texture_LoadEmbeddedImages(body);
    Texture_FindFallback();
    Particle_RegisterShapeNames();
}

void ReadShaders(CDataReader& body) {
    Shader_LoadChunk(body);
}

// The sprite table starts again with the file's sprites.
void ReadSprites(CDataReader& body) {
    Sprite_Free();
    Sprite_Load(body);
}

// FreeType starts and the font table starts again with the file's fonts.
void ReadFonts(CDataReader& body) {
    // FreeType needs its library started before a font face can be opened, hence the order.
    Font_InitFreeType();
    Font_Load(body);
}

// The data file's own entries belong to group 0.
void ReadAudioData(CDataReader& body) {
    Audio_WAVs(body, 0);
}

void ReadEffects(CDataReader& body) {
    EffectsManager::LoadChunk(body);
}

} // namespace

// Every reader has the one shape the table takes: a function given the CDataReader of its chunk.
// Only function pointers are handed over, so no subsystem has to be started before this call.
void Runner_RegisterChunkReaders() {
    GameData_SetChunkReader("GEN8", ReadGeneralChunk);
    GameData_SetChunkReader("OPTN", ReadOptions);
    GameData_SetChunkReader("OBJT", Object_Load);
    GameData_SetChunkReader("PATH", Path_Load);
    GameData_SetChunkReader("TMLN", TimeLine_Load);
    GameData_SetChunkReader("BGND", Background_Load);
    GameData_SetChunkReader("ROOM", Room_Load);
    GameData_SetChunkReader("TGIN", ReadTextureGroups);
    GameData_SetChunkReader("TXTR", ReadTexturePages);
    GameData_SetChunkReader("EMBI", ReadEmbeddedImages);
    GameData_SetChunkReader("SHDR", ReadShaders);
    GameData_SetChunkReader("PSEM", ParticleEmitter_LoadChunk);
    GameData_SetChunkReader("PSYS", ParticleSystem_LoadChunk);
    GameData_SetChunkReader("SPRT", ReadSprites);
    GameData_SetChunkReader("FONT", ReadFonts);
    GameData_SetChunkReader("SOND", Audio_Load);
    GameData_SetChunkReader("AGRP", AudioGroup_Load);
    // Of the three audio chunks this one goes through a local function, because Audio_WAVs also
    // takes the group number.
    GameData_SetChunkReader("AUDO", ReadAudioData);
    GameData_SetChunkReader("ACRV", AnimCurve_LoadChunk);
    GameData_SetChunkReader("SEQN", Sequence_LoadChunk);
    GameData_SetChunkReader("FEDS", ReadEffects);
}
