// The "paths" family of the integrity check.
#pragma once

class IntegrityReport;

// Reports every broken rule of the path table: a path's precision lies in 0..8; its samples are those of
// its points (none without points; a straight path's are its points, with the first again at the end of a
// closed one; a smooth open path starts at its first point and ends at its last, a smooth closed one ends
// where it starts); the first sample lies at length 0, each further one at the length before it plus the
// distance between them, and the path's length is the last sample's (0 with fewer than two).
void Path_CheckIntegrity(IntegrityReport& report);
