// The integrity check of the high-score table (family "high scores").
//
// Rules at rest: every name is at most kHighScoreNameMax bytes long and holds no zero byte (what a load
// reads back), and while the table is kept in order (HighScore_KeptInOrder) no place's value is above
// the value of the place before it. A report's id is the place (1 to 10).
#pragma once

#include "builtins/highscore/highscore.h"

class IntegrityReport;

// Reports every broken rule of the table.
void HighScore_CheckIntegrity(IntegrityReport& report);

// The rules over ten places as given, place 1 first (the table's own, or a test's).
void HighScore_CheckPlaces(IntegrityReport& report, const HighScorePlaceView (&places)[kHighScorePlaces], bool inOrder);
