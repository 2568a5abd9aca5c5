/*
 * Fills the loader's chunk table with the functions that consume each chunk, which must happen
 * before the main walk of the game data looks them up.
 */
#include "runner/runner_chunks.h"

#include "instance/object_load.h"
#include "instance/timeline.h"
#include "loader/game_data.h"
#include "loader/general_header_chunk.h"
#include "room/room_table.h"

namespace {

// Both calls share one reader by reference, so the room module begins wherever GEN8_Load leaves
// it.
void ReadGeneralChunk(CDataReader& body) {
    GEN8_Load(body);
    Room_ReadGeneralChunk(body);
}

} // namespace

void Runner_RegisterChunkReaders() {
    GameData_SetChunkReader("GEN8", ReadGeneralChunk);
    GameData_SetChunkReader("OBJT", Object_Load);
    GameData_SetChunkReader("TMLN", TimeLine_Load);
    GameData_SetChunkReader("ROOM", Room_Load);
}
