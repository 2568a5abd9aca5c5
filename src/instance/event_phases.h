// The per-step dispatch passes. A pass takes the dispatch stamp and raises it, then visits, for each
// object listed for its event, the object's own instances; an instance runs the event when it is
// live and existed before the pass began.
#pragma once

#include <cstdint>

// One common pass of (type, subtype) over the listed objects' own instances.
void Event_DispatchPass(int32_t type, int32_t subtype);
// Step (3, subtype): 0 step, 1 begin step, 2 end step.
void Event_DispatchStep(int32_t subtype);
