// The script side of the audio engine's link (audio/audio_script_link.h): script buffers of the
// buffer table for buffer sounds and recordings, and the engine's events posted as asynchronous events
// with their ds maps; and the sound assets as an asset type of the asset lookup. Main thread only.
#pragma once

class IBuffer;

// Installs the link into the engine and registers the sounds with the asset lookup (names found by
// Audio_FindSoundByName, named by Audio_GetSoundName). Installing again changes nothing.
void AudioBuiltins_Install();

// One count more, or one less, of the buffer's in-use count. The count never goes below 0: a release
// at 0 prints "Decrementing buffer ref count to less than zero" and leaves it at 0; a buffer whose
// deletion waited for its users is deleted with the last release (Buffer_EndUse).
void Audio_AddBufferRef(IBuffer* buffer);
void Audio_ReleaseBufferRef(IBuffer* buffer);
