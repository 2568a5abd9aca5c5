// The PNG job sizes its output from a header-only pass and decodes straight into it, so no copy is made;
// the full decode refuses to write more than that output holds.
#include "gfx/image/texture_decode_job.h"

#include "base/jobs/job_worker_pool.h"
#include "base/memory/memory_manager.h"
#include "gfx/image/png_decode.h"
#include "gfx/image/qoi_decode.h"

namespace {

// Shared by both queue functions: it wraps the request in a heap-allocated TextureDecodeJob, whose
// ownership passes to the worker only once the pool accepts it. The arguments are tested before
// the allocation, so a rejected call has nothing to clean up.
bool Queue(JobWorkerPool* pool, JobFunction function, const uint8_t* data, size_t size,
           TextureDecodeCallback callback, uint64_t callerValue, bool applyScale) {
    if (pool == nullptr || data == nullptr || size == 0 || callback == nullptr) return false;
    auto* job = new TextureDecodeJob{data, size, applyScale, callback, callerValue};
    // A refused job never reaches Finish, which is where an accepted one is freed, so it is
    // deleted here.
    if (pool->AddJob(function, job) < 0) {
        delete job;
        return false;
    }
    return true;
}

uint8_t* DecodePNG(const TextureDecodeJob& job, int* width, int* height) {
    PNGDecodeState header;
    header.data = job.data;
    header.size = job.size;
    const bool sized = ReadPNG_Begin(&header);
    ReadPNG_FreeState(&header);
    if (!sized) return nullptr;

    PNGDecodeState decode;
    decode.data = job.data;
    decode.size = job.size;
    // Both factors are widened first, so the product is formed in size_t; a 1024 x 512 page needs
    // 2,097,152 bytes.
    decode.rowsCapacity = static_cast<size_t>(header.width) * static_cast<size_t>(header.height) * 4;
    decode.rows = static_cast<uint8_t*>(MemoryManager_Alloc(decode.rowsCapacity, __FILE__, __LINE__, true));
    // The block keeps its own pointer because it is still needed after the decode state is freed,
    // either to be returned or to be released on failure.
    uint8_t* pixels = decode.rows;
    const bool decoded = pixels != nullptr && ReadPNG(&decode);
    *width = decode.width;
    *height = decode.height;
    ReadPNG_FreeState(&decode);
    if (!decoded) {
        MemoryManager_Free(pixels);
        return nullptr;
    }
    if (job.applyScale) PNG_ApplyGlobalScale(pixels, width, height);
    return pixels;
}

void Finish(TextureDecodeJob* job, uint8_t* pixels, int width, int height) {
    // DecodePNG stores a width and height even when the full decode fails, so the failure values
    // are forced here, going by the null pixels alone.
    if (pixels == nullptr) width = height = -1;
    job->callback(pixels, width, height, job->callerValue);
    delete job;
}

} // namespace

bool PNG_QueueTextureDecode(JobWorkerPool* pool, const uint8_t* data, size_t size,
                            TextureDecodeCallback callback, uint64_t callerValue, bool applyScale) {
    return Queue(pool, ReadPNG_Job, data, size, callback, callerValue, applyScale);
}

bool QOI_QueueTextureDecode(JobWorkerPool* pool, const uint8_t* data, size_t size,
                            TextureDecodeCallback callback, uint64_t callerValue, bool applyScale) {
    return Queue(pool, QOI_Job, data, size, callback, callerValue, applyScale);
}

void ReadPNG_Job(void* context) {
    auto* job = static_cast<TextureDecodeJob*>(context);
    int width = -1, height = -1;
    uint8_t* pixels = DecodePNG(*job, &width, &height);
    Finish(job, pixels, width, height);
}

void QOI_Job(void* context) {
    auto* job = static_cast<TextureDecodeJob*>(context);
    int width = -1, height = -1;
    uint8_t* pixels = QOI_Decode(job->data, job->size, &width, &height);
    Finish(job, pixels, width, height);
}
