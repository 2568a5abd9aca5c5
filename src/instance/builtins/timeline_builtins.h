// Registers the time-line built-ins (timeline_exists, timeline_get_name, timeline_add,
// timeline_delete, timeline_moment_clear, timeline_clear, timeline_moment_add,
// timeline_moment_add_script, timeline_size, timeline_max_moment), in that order. The first
// argument of each is the time-line id.
#pragma once

void TimeLine_InitFunctions();
