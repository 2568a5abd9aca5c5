// The rules the sequence family keeps at rest (the integrity check's family "sequences"):
// - the sequence and instance tables: the live count is the number of filled slots, and every entry is
//   of its kind with its index at its slot; the track table holds each track under its own id;
// - the evaluation stack is empty;
// - every sequence element of a room that holds its run-time state names an instance of the table and
//   is listed once in its room's list of sequence element ids (which lists nothing else); such elements
//   are in the current room only; every instance of the table is played by exactly one of them, and its
//   cached element id is -1 or that element's;
// - an instance's particle systems (one a particle track) exist and belong to that track alone, whose
//   key is on record (a track's system sits on an element at depth 0, as any system made with no layer:
//   the particle family checks it);
// - an object instance in a sequence names its sequence instance, which is an entry of the table and
//   holds it in its map of instance tracks.
#pragma once

class IntegrityReport;

void Sequence_CheckIntegrity(IntegrityReport& report);
