// The time family of built-ins (Function_Time_Init): the time_source_ built-ins, which see the
// sources under roots 0 and 1, call_later and call_cancel, which see those under root 2, and the
// beats-per-minute pair. Refusals (an id naming no visible source, what a built-in root does not
// allow) are lines on the debug console, not script errors; getters answer undefined at a refusal.
// Main thread only.
#pragma once

#include <cstdint>

class CTimeSource;

// Registers, in order: time_source_create -1, time_source_destroy -1, time_source_start 1,
// time_source_stop 1, time_source_pause 1, time_source_resume 1, time_source_reset 1,
// time_source_reconfigure -1, the getters period, reps_completed, reps_remaining, units,
// time_remaining, state, parent, children (1 each), time_source_exists 1, time_seconds_to_bpm 1,
// time_bpm_to_seconds 1, call_later -1, call_cancel 1.
void Function_Time_Init();

// The source with that id under root 0, then root 1 (roots included); null for none and for a
// destroy-pending source.
CTimeSource* TimeSource_Find(int32_t id);
