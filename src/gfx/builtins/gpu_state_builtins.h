// The gpu_* built-ins: setters and getters of the render and sampler states that the render-state manager
// keeps (the device sees them at the next flush), the state stack, and copying every state into a new
// ds_map or back out of one, under the data-structure lock. Main thread only.
//
// Every setter answers -1; a wrong argument count or an invalid array raises the setter's own script
// error and changes nothing. A stage outside 0..7 in the _ext forms changes nothing and, for the getters,
// answers the default. Keys of the state map that are not strings, or name no state, are skipped.
#pragma once

// Registers the gpu_set_*, gpu_get_*, gpu_push_state, gpu_pop_state, gpu_get_state and gpu_set_state
// built-ins in registration order.
void GpuState_InitFunctions();
