// The "time lines" family of the integrity check.
#pragma once

class IntegrityReport;

// Reports every broken rule of the time-line table: a time line's actions and times are arrays of one
// length; the times never go back (a cleared moment leaves its successor's time twice, so equal
// neighbours are allowed); an action is a data-file event, a script id (0 or more) or empty (script id -1), never an
// event and a script.
void TimeLine_CheckIntegrity(IntegrityReport& report);
