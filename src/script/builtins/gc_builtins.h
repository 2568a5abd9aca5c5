// The collector's built-in functions: gc_collect, gc_enable, gc_is_enabled, gc_target_frame_time,
// gc_get_target_frame_time and gc_get_stats.
#pragma once

// Registers the family with the built-in function registry.
void GC_InitFunctions();
