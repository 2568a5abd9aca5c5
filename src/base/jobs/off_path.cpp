#include "base/jobs/off_path.h"

#include <atomic>

namespace {

std::atomic<JobWorkerPool*> s_pool{nullptr};

} // namespace

void JobOffPath_SetPool(JobWorkerPool* pool) {
    s_pool.store(pool, std::memory_order_release);
}

void JobOffPath_Run(JobFunction function, void* context) {
    JobWorkerPool* pool = s_pool.load(std::memory_order_acquire);
    if (pool != nullptr && pool->AddJob(function, context) >= 0) return;
    function(context);
}
