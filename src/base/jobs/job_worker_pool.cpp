/*
 * Spreads jobs over worker threads, each draining its own ring in the order pushed. AddJob picks a
 * worker and PushJob stores the record under that worker's queue mutex; JobWorker_ThreadMain polls
 * the ring and has RunNextJob take the record out and call it with no lock held. Start only
 * launches the workers Init made, and Stop discards them, so running again needs Init and then
 * Start.
 */
#include "base/jobs/job_worker_pool.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "base/time/timing.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kInitialRingCapacity = 8;
constexpr int32_t kMaxCandidates = 8;
constexpr int64_t kIdlePollMicroseconds = 250;

} // namespace

JobWorker::JobWorker(int32_t index) : m_index(index) {
    // The worker loop and Stop both lock the stop flag's mutex through this pointer, so it is set
    // before a thread can start.
    m_thread.termMutex = &m_termMutex;
    m_ring = static_cast<JobRecord*>(
        MemoryManager_Alloc(sizeof(JobRecord) * kInitialRingCapacity, __FILE__, __LINE__, true));
    // Capacity 0 counts as full in PushJob (0 >= -1), so a null ring is first grown to 2 entries.
    m_capacity = m_ring ? kInitialRingCapacity : 0;
}

JobWorker::~JobWorker() {
    MemoryManager_Free(m_ring);
}

int64_t JobWorker::PushJob(JobFunction function, void* context) {
    if (!function) return -1;
    m_queueMutex.Lock();
    // Keep one entry free so that a full ring never looks empty (read == write).
    if (QueuedCount() >= m_capacity - 1) {
        const int32_t oldCapacity = m_capacity;
        const int32_t capacity = oldCapacity > 0 ? oldCapacity * 2 : 2;
        // A refusal is answered as -1, not raised: a raise would leave the queue locked.
        JobRecord* ring = nullptr;
        {
            const MemoryManagerUnraisedScope unraised;
            ring = static_cast<JobRecord*>(MemoryManager_Realloc(
                m_ring, sizeof(JobRecord) * static_cast<size_t>(capacity), __FILE__, __LINE__));
        }
        if (!ring) {
            m_queueMutex.Unlock();
            return -1;
        }
        // A wrapped ring continues in the new upper half, so the jobs stay in order.
        if (m_write < m_read) {
            // With capacity 8, read 5 and write 4, entries 0 to 3 are copied to 8 to 11 and write
            // becomes 12, so 5 to 11 is one run.
            std::memcpy(ring + oldCapacity, ring, sizeof(JobRecord) * static_cast<size_t>(m_write));
            m_write += oldCapacity;
        }
        m_ring = ring;
        m_capacity = capacity;
    }
    const int64_t serial = MemoryManager_NextJobSerial();
    m_ring[m_write] = JobRecord{serial, function, context};
    m_write = (m_write + 1) % m_capacity;
    const int32_t queued = m_queued.fetch_add(1, std::memory_order_acq_rel) + 1;
    m_highWater = std::max(m_highWater, queued);
    m_queueMutex.Unlock();
    return serial;
}

bool JobWorker::RunNextJob() {
    // The test can come before the lock because only the consuming thread lowers the count: a job
    // seen here is still queued once the lock is held.
    if (QueuedCount() == 0) return false;
    m_queueMutex.Lock();
    // Copied out, since a push may move the ring as soon as the lock is released.
    const JobRecord job = m_ring[m_read];
    m_read = (m_read + 1) % m_capacity;
    // The job is current before it leaves the queue, so a worker is never seen with neither.
    m_currentSerial.exchange(job.serial);
    m_queued.fetch_sub(1, std::memory_order_acq_rel);
    m_queueMutex.Unlock();
    job.function(job.context);
    m_currentSerial.exchange(-1);
    return true;
}

int JobWorker_ThreadMain(Thread* thread) {
    auto* worker = static_cast<JobWorker*>(thread->argument);
    for (;;) {
        thread->termMutex->Lock();
        const bool stop = thread->stop;
        thread->termMutex->Unlock();
        if (stop) return 0;
        if (worker->QueuedCount() == 0) {
            worker->m_state.exchange(JobWorker::Idle);
            Timing_SleepMicroseconds(kIdlePollMicroseconds, false);
            continue;
        }
        worker->m_state.exchange(JobWorker::Busy);
        worker->RunNextJob();
    }
}

JobWorkerPool::~JobWorkerPool() {
    Stop();
}

void JobWorkerPool::Init(int hardwareThreads) {
    Stop();
    const int count = std::max(hardwareThreads - 2, 1);
    m_workers.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        m_workers.push_back(std::make_unique<JobWorker>(i));
}

bool JobWorkerPool::Start() {
    bool allStarted = true;
    // The &= does not short-circuit, so one failed start still lets the remaining workers start.
    for (auto& worker : m_workers)
        allStarted &=
            worker->ThreadRecord().Start(JobWorker_ThreadMain, worker.get(), "Job Worker Thread", 1);
    return allStarted;
}

void JobWorkerPool::Stop() {
    // Every flag is set before the first wait, so the workers wind down together instead of one
    // after another.
    for (auto& worker : m_workers) {
        Thread& thread = worker->ThreadRecord();
        thread.termMutex->Lock();
        thread.stop = true;
        thread.termMutex->Unlock();
    }
    for (auto& worker : m_workers)
        worker->ThreadRecord().Wait();
    m_workers.clear();
}

int64_t JobWorkerPool::AddJob(JobFunction function, void* context) {
    const int32_t count = WorkerCount();
    if (count <= 0 || !function) return -1;
    JobWorker* chosen = nullptr;
    int32_t chosenQueued = 0;
    // With 6 workers each is looked at in order; with 12, eight random draws are made, which may
    // repeat a worker.
    for (int32_t i = 0; i < std::min(count, kMaxCandidates); ++i) {
        JobWorker* candidate =
            count <= kMaxCandidates ? m_workers[i].get() : m_workers[m_random() % count].get();
        const int32_t queued = candidate->QueuedCount();
        if (queued == 0) {
            chosen = candidate;
            break;
        }
        // A tie keeps the earlier candidate: queues of 3, 1 and 1 choose the second.
        if (!chosen || queued < chosenQueued) {
            chosen = candidate;
            chosenQueued = queued;
        }
    }
    return chosen->PushJob(function, context);
}

int64_t JobWorkerPool::SleepHook(int64_t budgetMicroseconds) {
    const int64_t start = Timing_GetMicroseconds();
    if (!m_workers.empty() && m_workers[0]->QueuedCount() > 0)
        budgetMicroseconds -= Timing_GetMicroseconds() - start;
    return std::max<int64_t>(budgetMicroseconds, 0);
}
