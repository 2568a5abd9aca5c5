// Play queues: sounds without data of their own, ids 200000 + slot of the play-queue table, whose
// voice plays buffer sounds one after the other as the script queues them. Each buffer that has been
// played (or is given back when the queue's voice stops or the queue is freed) is freed as a buffer
// sound and reported to the game through the script link (audio/audio_script_link.h) as asynchronous
// event 74 with "queue_id", "buffer_id" and "queue_shutdown". Main thread only.
#pragma once

#include <cstdint>

class CNoise;

// A queue for data type 1 (buffer_u8) or 4 (buffer_s16) and channels 0, 1 or 2, at the rate raised to
// at least 1000 and cut to 48000: its id (with "create queue %d" on the debug console), or -1 after a
// script error for a wrong data type or channel count.
int32_t Audio_CreatePlayQueue(int32_t dataType, int32_t sampleRate, int32_t channels);
// Makes a buffer sound of the queue's format over the slice and queues it on the queue's voice, which
// is found and set up (not started) for the first buffer: the voice id, or -1 with a line on the debug
// console (also while audio is off). audio_play_sound on the queue id starts the voice.
int32_t Audio_QueueBufferSound(int32_t queueId, int32_t bufferIndex, int32_t offset, int32_t length);
// Gives back every buffer still queued (reported with the shut-down mark), stops the queue's voice
// hard and empties its entry: 1; 0 when the id names no queue. Memory refused for the reports leaves the
// queue as it was: it raises, or, when the refusal was not raised, the answer is -1.
int32_t Audio_FreePlayQueue(int32_t queueId);
// Unqueues each buffer the voice's source has processed, oldest first, frees its buffer sound and,
// when the voice plays a play queue, posts its event with queue id soundId and the shut-down flag.
// Nothing for a null voice.
void Audio_ReportQueueBuffers(CNoise* voice, int32_t soundId, bool shutdown);
// The tick's step: reports the finished buffers of every queue (shut-down flag 0).
void Audio_ReportAllQueues();
