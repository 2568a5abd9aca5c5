// JobWorkerPool: a fixed pool of "Job Worker Thread"s running short native jobs off the main thread
// (whole-file reads, texture page decoding). A job is a function and one context pointer; it reports
// its own completion through whatever its context carries, and must not touch script values.
//
// Each worker owns a ring of queued jobs guarded by its "JobWorker" mutex; the queued count is atomic
// so submitters and the frame's sleep hook read it without the lock. An idle worker polls its ring
// every 250 microseconds.
#pragma once

#include "base/threads/mutex.h"
#include "base/threads/thread.h"
#include "platform/system/platform_thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

using JobFunction = void (*)(void* context);

struct JobRecord {
    int64_t serial;
    JobFunction function;
    void* context;
};

class JobWorker {
  public:
    enum State : int32_t { Busy = 1, Idle = 2 };

    explicit JobWorker(int32_t index);
    ~JobWorker();
    JobWorker(const JobWorker&) = delete;
    JobWorker& operator=(const JobWorker&) = delete;

    // Queues a job and answers its serial; -1 for a null function or when the ring cannot grow.
    [[nodiscard]] int64_t PushJob(JobFunction function, void* context);
    // Takes the oldest queued job and runs it on the calling thread; false when none is queued.
    // Only the worker's own thread calls this once the pool has started.
    bool RunNextJob();

    int32_t QueuedCount() const { return m_queued.load(std::memory_order_acquire); }
    int32_t Capacity() const { return m_capacity; }
    int32_t HighWaterMark() const { return m_highWater; }
    int32_t Index() const { return m_index; }
    State CurrentState() const { return static_cast<State>(m_state.load()); }
    // The serial of the job running now, -1 when none.
    int64_t CurrentSerial() const { return m_currentSerial.load(); }

    Thread& ThreadRecord() { return m_thread; }

  private:
    friend int JobWorker_ThreadMain(Thread* thread);

    Mutex m_termMutex{"TermMutex"};
    Thread m_thread;
    JobRecord* m_ring = nullptr;
    int32_t m_read = 0;
    int32_t m_write = 0;
    std::atomic<int32_t> m_queued{0};
    int32_t m_capacity = 0;
    int32_t m_highWater = 0;
    int32_t m_index;
    std::atomic<int32_t> m_state{Busy};
    std::atomic<int64_t> m_currentSerial{-1};
    Mutex m_queueMutex{"JobWorker"};
};

// The worker loop, given the worker's thread record: runs queued jobs until the stop flag is set.
int JobWorker_ThreadMain(Thread* thread);

class JobWorkerPool {
  public:
    JobWorkerPool() = default;
    // Stops and joins the workers.
    ~JobWorkerPool();
    JobWorkerPool(const JobWorkerPool&) = delete;
    JobWorkerPool& operator=(const JobWorkerPool&) = delete;

    // Creates hardware threads - 2 workers, at least one, numbered from 0 (replacing any earlier ones);
    // by default of the hardware threads the process may run on.
    void Init(int hardwareThreads = PlatformThread_UsableHardwareThreads());
    // Starts one thread per worker at normal priority; false when some thread could not be made.
    [[nodiscard]] bool Start();
    // Asks every worker to stop after its current job and joins it; jobs still queued are dropped
    // unrun. The pool then has no workers.
    void Stop();

    // Queues the job on the least loaded of up to eight candidate workers (an empty one takes it at
    // once) and answers its serial; -1 when the pool has no worker, function is null or the worker's
    // ring cannot grow.
    [[nodiscard]] int64_t AddJob(JobFunction function, void* context);

    // Called by the frame's pacing with its sleep budget in microseconds, before it sleeps: answers
    // the budget to sleep, less the time spent here while worker 0 has queued jobs, never negative.
    int64_t SleepHook(int64_t budgetMicroseconds);

    int32_t WorkerCount() const { return static_cast<int32_t>(m_workers.size()); }
    JobWorker* Worker(int32_t index) { return m_workers[index].get(); }

  private:
    std::vector<std::unique_ptr<JobWorker>> m_workers;
    std::minstd_rand m_random;
};
