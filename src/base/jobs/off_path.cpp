/*
 * Hands functions to the pool's workers and counts the unfinished ones, so that a caller can wait
 * for zero. Each function travels in a heap record that RunJob frees after the call.
 */
#include "base/jobs/off_path.h"

#include <atomic>
#include <new>

namespace {

struct OffPathJob {
    JobFunction function;
    void* context;
};

std::atomic<JobWorkerPool*> s_pool{nullptr};
// Jobs queued and not yet finished.
std::atomic<int> s_inFlight{0};

void RunJob(void* record) {
    auto* job = static_cast<OffPathJob*>(record);
    job->function(job->context);
    delete job;
    // The old value is returned, so 1 means the count has just reached zero.
    if (s_inFlight.fetch_sub(1, std::memory_order_acq_rel) == 1) s_inFlight.notify_all();
}

} // namespace

void JobOffPath_SetPool(JobWorkerPool* pool) {
    s_pool.store(pool, std::memory_order_release);
    if (pool == nullptr) JobOffPath_AwaitQueued();
}

void JobOffPath_AwaitQueued() {
    for (int inFlight = s_inFlight.load(std::memory_order_acquire); inFlight != 0;
         inFlight = s_inFlight.load(std::memory_order_acquire))
        s_inFlight.wait(inFlight, std::memory_order_acquire);
}

void JobOffPath_Run(JobFunction function, void* context) {
    JobWorkerPool* pool = s_pool.load(std::memory_order_acquire);
    auto* job = pool != nullptr ? new (std::nothrow) OffPathJob{function, context} : nullptr;
    if (job != nullptr) {
        // Counted before AddJob, because a worker may finish the job before AddJob returns.
        s_inFlight.fetch_add(1, std::memory_order_relaxed);
        if (pool->AddJob(RunJob, job) >= 0) return;
        s_inFlight.fetch_sub(1, std::memory_order_relaxed);
        delete job;
    }
    function(context);
}
