// The built-ins of the buffer recorder (io/input_recorder.h).
#pragma once

// tqc_record_input_playback, tqc_save_input_playback and tqc_input_playback.
void IO_Recorder_InitFunctions();
