// The audio built-ins: registration of all 114, the sync-group panel switch and the system-status
// event of start-up.
#pragma once

#include <cstdint>

// Registers every audio built-in, from "MCI_command" to "audio_debug".
void Audio_RegisterFunctions();
// The families, each registered by its own file.
void Audio_RegisterPlayFunctions();
void Audio_RegisterEmitterFunctions();
void Audio_RegisterGroupFunctions();
void Audio_RegisterStreamFunctions();
void Audio_RegisterTrackFunctions();
void Audio_RegisterSyncGroupFunctions();
void Audio_RegisterBufferSoundFunctions();
void Audio_RegisterRecordingFunctions();
void Audio_RegisterBusFunctions();
void Audio_RegisterSystemFunctions();
void Audio_RegisterDebugFunction();
// audio_debug (on): the debug overlay's flags become the audio panel alone, or nothing at all; the
// word is assigned, so every other panel goes either way.
void Audio_SetDebugOverlay(bool on);
// audio_sync_group_debug (group): the debug overlay's flags become the sync-group panel alone (nothing
// for -1), which shows that group.
void Audio_SetSyncGroupDebug(int32_t group);
// Posts the audio system status ({"event_type": "audio_system_status", "status": "available"}) as
// asynchronous event 75; start-up calls it once, after the first room has started, audio on or off.
void Audio_PostSystemStatus();
