// The script arrays' integrity family ("arrays"), reached through the collector's slot table: each
// array's length is a length (not negative, below the write limit), its element block is there when it
// has elements, only the immutable flag is set, and every array that a value of a reachable object holds is
// counted (its reference count is above 0). A root holds its array without a count (array_get's
// element references, the interpreter's references, a remembered set naming an array let go since). The element block holds exactly the length (no
// capacity is kept apart from it); the owner is a token that is only compared, so no rule holds it.
// Record ids are slot-table indices.
#pragma once

class IntegrityReport;

void RefArray_CheckIntegrity(IntegrityReport& report);
