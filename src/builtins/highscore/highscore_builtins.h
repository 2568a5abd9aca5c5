// The high-score built-ins that read and change the table: highscore_add, highscore_clear,
// highscore_name and highscore_value (draw_highscore lives with the text drawing it needs).
#pragma once

// Registers the four; the interaction family binds them by name.
void HighScore_InitFunctions();
