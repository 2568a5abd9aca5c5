// The executable's entry: hands the compiled game's link record filler to the loader and the command
// line to the process entry of the engine core.
#include "game/game_link_record.h"
#include "loader/game_link.h"
#include "runner/run/process_entry.h"

int main(int argc, char** argv) {
    GameLink_SetInit(Game_InitLinkRecord);
    return Process_Main(argc, argv);
}
