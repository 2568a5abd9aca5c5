/*
 * Restores the saved progress into the global LEW, which the menu buttons test and the level-end
 * tokens raise and save.
 */
#include "game/progress/level_start.h"

#include "game/game_calls.h"
#include "game/game_constants.h"
#include "game/game_frame.h"
#include "game/progress/progress_steps.h"
#include "instance/instances/instance.h"
#include "io/ini_current.h"
#include "runtime/values/rvalue.h"
#include "script/calls/compiled_operators.h"

void kvl_Object_Level_Other_2(CInstance* self, CInstance* other) {
    GameFrame<1> frame("kvl_Object_Level_Other_2", self);
    const RValue* level = Game_Constant(GC_LEVEL_GAME_START + 1);
    frame.Line(1);
    Ini_Open(Progress_Text(Game_Constant(GC_LEVEL_GAME_START)));
    frame.Line(2);
    RValue counter{};
    // One constant serves as both section and key; the last argument is the default for a missing
    // entry.
    RValue_SetReal(&counter, Ini_ReadReal(Progress_Text(level), Progress_Text(level), 1));
    RValue_Assign(Game_GlobalSlot(GV_LEW), &counter);
    frame.Line(3);
    // Closed after the read, which works on the currently open file.
    Game_Call(self, other, frame.Temp(0), GF_ini_close, 0, nullptr);
}
