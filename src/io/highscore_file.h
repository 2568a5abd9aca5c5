// The high-score table's file "hiscore.dat" in the save area. Main thread only.
#pragma once

// Reads the table from the file (builtins/highscore/highscore.h, HighScore_Decode); a missing or foreign file
// leaves the table as it is. Clears the changed flag.
void HighScore_Load();

// When an add changed the table since the last load or save, writes it whole to the file, replacing
// the old file only once the new one is complete; a failed write answers false and keeps the old file
// (nothing is shown to the player). Clears the changed flag.
[[nodiscard]] bool HighScore_Save();
