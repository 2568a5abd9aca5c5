// The "audio" family of the integrity check (base/integrity/integrity_check.h): emitters and the buses
// that list them, voices and the sources they play on, play queues and the buffers queued on their
// voices, and the Ogg layer's threads, channels and sync groups.
//
// The buses' emitter lists and the emitters' bus links are read under the "Audio Mixer Mutex", a
// channel's active flag and requested sound under its thread's lock, and a source's queue through the
// device layer (under its context lock); everything else is the main thread's own.
#pragma once

// Registers the family; the audio built-ins' install calls it.
void Audio_AddIntegrityFamilies();
