// The draw_highscore built-in: the high-score table (builtins/highscore/highscore.h) drawn with the current
// font.
#pragma once

// Registers draw_highscore (x1, y1, x2, y2).
void HighScoreDraw_InitFunctions();
