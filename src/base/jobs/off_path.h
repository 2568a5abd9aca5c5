// Work taken off the calling thread's path: freeing a large structure that nothing else references
// once a call has its answer, say. The runner names the pool whose workers take it once they run.
#pragma once

#include "base/jobs/job_worker_pool.h"

// Main thread: the pool that takes such work from now on. Null makes it run in place, and first waits
// until the work already queued has run, so that the pool may then be stopped without dropping any.
void JobOffPath_SetPool(JobWorkerPool* pool);

// Main thread: returns once every function queued through JobOffPath_Run has run.
void JobOffPath_AwaitQueued();

// Main thread: queues function(context) on a worker of the pool set, or runs it here and now when no
// pool is set or the pool takes no job. The function may run at any later time, on any thread.
void JobOffPath_Run(JobFunction function, void* context);
