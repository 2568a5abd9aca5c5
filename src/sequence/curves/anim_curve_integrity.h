// The rules animation curves keep at rest (the integrity check's family "animation curves"): the curve
// table's live count is the number of its filled slots and each entry is a curve whose index is its
// slot; every curve and channel the collector holds has an array for its count of channels or points
// (entries of their own kind or empty), and a channel's polyline is empty (to be built) or whole: as
// many samples as its type, iterations and points make, within its room.
#pragma once

class IntegrityReport;

void AnimCurve_CheckIntegrity(IntegrityReport& report);
