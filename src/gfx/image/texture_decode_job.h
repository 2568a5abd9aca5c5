// Background decodes of texture pages on the job workers: a PNG or an engine-format page is decoded into
// a new pixel block and handed to a completion callback on the worker thread, which then owns the pixels
// (a memory-manager block of width x height x 4 bytes) and must lock whatever it touches. A failed decode
// calls back with (null, -1, -1).
#pragma once

#include <cstddef>
#include <cstdint>

class JobWorkerPool;

using TextureDecodeCallback = void (*)(uint8_t* pixels, int width, int height, uint64_t callerValue);

// One queued decode; the encoded data stays the caller's and must live until the callback runs.
struct TextureDecodeJob {
    const uint8_t* data;
    size_t size;
    bool applyScale;
    TextureDecodeCallback callback;
    uint64_t callerValue;
};

// Queues a PNG decode (halved by the global texture scale when applyScale is set). False, with nothing
// queued, for null data, a size of 0, a null callback or a pool that refuses the job.
[[nodiscard]] bool PNG_QueueTextureDecode(JobWorkerPool* pool, const uint8_t* data, size_t size,
                            TextureDecodeCallback callback, uint64_t callerValue, bool applyScale);
// The same for a "fioq" or "2zoq" page; the global texture scale never applies to that format.
[[nodiscard]] bool QOI_QueueTextureDecode(JobWorkerPool* pool, const uint8_t* data, size_t size,
                            TextureDecodeCallback callback, uint64_t callerValue, bool applyScale);

// The jobs themselves (run by the workers; the context is the TextureDecodeJob, freed when they end).
void ReadPNG_Job(void* job);
void QOI_Job(void* job);
