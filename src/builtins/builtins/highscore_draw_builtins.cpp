/*
 * Connects the script function draw_highscore to the high-score table: it reads the four
 * coordinates and hands HighScore_Draw two callbacks, so that the table takes both its text
 * drawing and its text measuring from here.
 */
#include "builtins/builtins/highscore_draw_builtins.h"

#include "builtins/highscore/highscore.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "sprite/font/text.h"

namespace {

void DrawText(float x, float y, const char* text) {
    GR_Text_Draw(x, y, text, -1, -1);
}

int32_t TextWidth(const char* text) {
    return GR_Text_StringWidth(text, -1, -1);
}

void F_DrawHighScore(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t x1 = Arg_GetInt32(args, 0), y1 = Arg_GetInt32(args, 1), x2 = Arg_GetInt32(args, 2),
                  y2 = Arg_GetInt32(args, 3);
    HighScore_Draw(x1, y1, x2, y2, {DrawText, TextWidth});
}

} // namespace

void HighScoreDraw_InitFunctions() {
    Function_Add("draw_highscore", F_DrawHighScore, 4);
}
