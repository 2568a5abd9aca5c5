// Work taken off the calling thread's path: freeing a large structure that nothing else references
// once a call has its answer, say. The runner names the pool whose workers take it once they run.
#pragma once

#include "base/jobs/job_worker_pool.h"

// The pool that takes such work from now on; null (when its workers stop) makes it run in place.
void JobOffPath_SetPool(JobWorkerPool* pool);

// Main thread: queues function(context) on a worker of the pool set, or runs it here and now when no
// pool is set or the pool takes no job. The function may run at any later time, on any thread.
void JobOffPath_Run(JobFunction function, void* context);
