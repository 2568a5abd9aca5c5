// The debugger's 82-row record of one instance.
#pragma once

#include <cstdint>

class IBuffer;
class CInstance;

// Appends the record: identity, motion, image, alarms, path, flags, bounding box (brought up to date
// first on the main thread, skeletons as last posed; elsewhere as stored), sprite extents, physics (all
// 0 without a body), time line, layer (new-format games), the sequence instance as a value and the
// instance's own variables (ids from firstLocalId by name).
void Debug_WriteInstance(IBuffer* out, CInstance* instance, int32_t firstLocalId);
