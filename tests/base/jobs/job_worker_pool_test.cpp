/*
 * Drives the job pool in two ways. Without Start, jobs stay in their rings, so the tests can count
 * them, see which worker was chosen and run them by hand on the test thread. With Start, jobs run
 * on the workers' threads and report back through atomics that the test polls with a time limit.
 * The jobs get a bare context pointer, so what it points to has to outlive their run.
 */
#include "base/jobs/job_worker_pool.h"

#include "support/next_refusal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// For tests that only look at the queues. A real function is needed, as a null one is refused.
void Nothing(void*) {}

// A job that appends its number to a shared list, to see the order jobs run in.
struct OrderedJob {
    std::vector<int>* ran;
    int number;
};

// Appends without a lock, so it suits only jobs run by hand on the test thread through RunNextJob.
void AppendNumber(void* context) {
    auto* job = static_cast<OrderedJob*>(context);
    job->ran->push_back(job->number);
}

TEST(JobWorkerPool, WorkerCountFollowsHardwareThreads) {
    const struct {
        int hardwareThreads;
        int32_t workers;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {12, 10}};
    // From four hardware threads on, two are left free: 4 gives 2 workers and 12 gives 10. Below
    // that one worker remains, even for an answer of 0.
    for (const auto& c : cases) {
        JobWorkerPool pool;
        pool.Init(c.hardwareThreads);
        ASSERT_EQ(pool.WorkerCount(), c.workers) << c.hardwareThreads;
        for (int32_t i = 0; i < pool.WorkerCount(); ++i) {
            EXPECT_EQ(pool.Worker(i)->Index(), i);
            EXPECT_EQ(pool.Worker(i)->Capacity(), 8);
        }
    }
}

// A ring that cannot grow answers -1 and stays as it was, also when the refusal would be raised: the
// queue is not left locked, and the next push grows it.
TEST(JobWorker, APushWhoseRingIsRefusedAnswersAFailure) {
    JobWorker worker(0);
    // Seven jobs are the most a ring of 8 takes without growing, so the next push has to ask for
    // memory.
    for (int i = 0; i < 7; ++i)
        ASSERT_GE(worker.PushJob(Nothing, nullptr), 0);
    ASSERT_EQ(worker.Capacity(), 8);
    // Starts at a value that is not a failure, so the -1 below can only come from the push.
    int64_t serial = 0;
    {
        const ScopedNextRefusal refusal(ScopedNextRefusal::Answer::Raised);
        EXPECT_NO_THROW(serial = worker.PushJob(Nothing, nullptr));
    }
    ASSERT_EQ(serial, -1);
    EXPECT_EQ(worker.QueuedCount(), 7);
    EXPECT_EQ(worker.Capacity(), 8);
    EXPECT_GE(worker.PushJob(Nothing, nullptr), 0);
    EXPECT_EQ(worker.QueuedCount(), 8);
}

// Workers are not started here, so queued jobs stay where they were put.
TEST(JobWorkerPool, AddJobPicksTheLeastLoadedCandidate) {
    const struct {
        int32_t queued[3];
        int32_t chosen;
    } cases[] = {
        {{2, 1, 1}, 1}, // strictly smallest; ties keep the earlier worker
        {{2, 0, 1}, 1}, // an empty worker takes the job at once
        {{0, 0, 0}, 0}, {{3, 2, 1}, 2}, {{1, 1, 1}, 0},
    };
    for (const auto& c : cases) {
        JobWorkerPool pool;
        pool.Init(5);
        ASSERT_EQ(pool.WorkerCount(), 3);
        // Pushing straight to a worker bypasses the pool's choice and sets up the loads; only the
        // AddJob below chooses.
        for (int32_t w = 0; w < 3; ++w)
            for (int32_t j = 0; j < c.queued[w]; ++j)
                ASSERT_GE(pool.Worker(w)->PushJob(Nothing, nullptr), 0);
        ASSERT_GE(pool.AddJob(Nothing, nullptr), 0);
        for (int32_t w = 0; w < 3; ++w)
            EXPECT_EQ(pool.Worker(w)->QueuedCount(), c.queued[w] + (w == c.chosen ? 1 : 0))
                << "worker " << w << ", expected choice " << c.chosen;
    }
}

TEST(JobWorkerPool, ManyWorkersStillPlaceEveryJob) {
    JobWorkerPool pool;
    pool.Init(12);
    for (int i = 0; i < 50; ++i)
        ASSERT_GE(pool.AddJob(Nothing, nullptr), 0);
    int32_t total = 0;
    for (int32_t w = 0; w < pool.WorkerCount(); ++w)
        total += pool.Worker(w)->QueuedCount();
    EXPECT_EQ(total, 50);
}

TEST(JobWorkerPool, RefusedJobsAnswerMinusOneAndQueueNothing) {
    JobWorkerPool empty;
    EXPECT_EQ(empty.AddJob(Nothing, nullptr), -1);

    JobWorkerPool pool;
    pool.Init(4);
    EXPECT_EQ(pool.AddJob(nullptr, nullptr), -1);
    EXPECT_EQ(pool.Worker(0)->PushJob(nullptr, nullptr), -1);
    for (int32_t w = 0; w < pool.WorkerCount(); ++w)
        EXPECT_EQ(pool.Worker(w)->QueuedCount(), 0);

    // The first job goes to worker 0 and the second to worker 1, still empty, so consecutive
    // serials show that the numbers are shared by the pool and not counted per worker.
    const int64_t first = pool.AddJob(Nothing, nullptr);
    EXPECT_GE(first, 0);
    EXPECT_EQ(pool.AddJob(Nothing, nullptr), first + 1);
}

// The eighth job on a ring of 8 doubles it first; the jobs keep their order whether or not the ring
// had wrapped round its end.
TEST(JobWorkerPool, RingGrowsAndKeepsJobOrder) {
    // After five jobs taken, the next seven pass the end of the ring (5 + 7 = 12, over 8), so the
    // growth has to unroll a wrapped queue.
    for (int alreadyRun : {0, 5}) {
        JobWorkerPool pool;
        pool.Init(3);
        JobWorker* worker = pool.Worker(0);
        std::vector<int> ran;
        std::vector<OrderedJob> jobs;
        // Queued jobs point into this vector, so it must never reallocate. At most 5 + 30 = 35
        // entries are added.
        jobs.reserve(40);
        auto push = [&](int number) {
            jobs.push_back(OrderedJob{&ran, number});
            return worker->PushJob(AppendNumber, &jobs.back());
        };
        for (int i = 0; i < alreadyRun; ++i)
            push(-1);
        while (worker->RunNextJob()) {
        }
        ran.clear();

        for (int number = 1; number <= 7; ++number)
            ASSERT_GE(push(number), 0);
        EXPECT_EQ(worker->Capacity(), 8);
        ASSERT_GE(push(8), 0);
        EXPECT_EQ(worker->Capacity(), 16);
        EXPECT_EQ(worker->QueuedCount(), 8);
        EXPECT_EQ(worker->HighWaterMark(), 8);
        // Interleave taking and pushing so the bigger ring wraps and grows again.
        for (int number = 9; number <= 30; ++number) {
            // Eight jobs are taken on the way, at 9, 12 and so on to 30. Before job 20 the queue
            // holds 19 - 4 = 15, all that a ring of 16 takes, so that push doubles it to 32. At
            // the end 30 - 8 = 22 jobs wait.
            ASSERT_GE(push(number), 0);
            if (number % 3 == 0) {
                ASSERT_TRUE(worker->RunNextJob());
            }
        }
        EXPECT_EQ(worker->Capacity(), 32);
        while (worker->RunNextJob()) {
        }
        ASSERT_EQ(ran.size(), 30u) << "after " << alreadyRun;
        for (int i = 0; i < 30; ++i)
            ASSERT_EQ(ran[i], i + 1) << "after " << alreadyRun;
        EXPECT_FALSE(worker->RunNextJob());
    }
}

TEST(JobWorkerPool, SleepHookNeverAnswersANegativeBudget) {
    JobWorkerPool none;
    EXPECT_EQ(none.SleepHook(-5), 0);
    EXPECT_EQ(none.SleepHook(1000), 1000);

    JobWorkerPool pool;
    pool.Init(3);
    EXPECT_EQ(pool.SleepHook(0), 0);
    EXPECT_EQ(pool.SleepHook(-1), 0);
    EXPECT_EQ(pool.SleepHook(16000), 16000); // nothing queued: the budget is untouched
    ASSERT_GE(pool.Worker(0)->PushJob(Nothing, nullptr), 0);
    // With a job waiting the hook may shorten the sleep, so only the bounds are checked: from 0 up
    // to the budget, and exactly 0 for a budget of 0 or less.
    for (int64_t budget : {int64_t{-100}, int64_t{0}, int64_t{1}, int64_t{16000}}) {
        const int64_t slept = pool.SleepHook(budget);
        EXPECT_GE(slept, 0) << budget;
        EXPECT_LE(slept, std::max<int64_t>(budget, 0)) << budget;
    }
    EXPECT_EQ(pool.Worker(0)->QueuedCount(), 1); // the hook runs no job itself
}

// Shared between the test thread and the workers. The serial starts at -2, which is neither a
// valid serial nor the -1 of a refusal, so a job that never wrote it shows.
struct RunRecord {
    JobWorkerPool* pool;
    std::atomic<int>* done;
    std::thread::id mainThread;
    std::atomic<bool> ranOnMainThread{false};
    std::atomic<int64_t> seenSerial{-2};
    std::atomic<int32_t> seenState{0};
};

void CountRun(void* context) {
    auto* record = static_cast<RunRecord*>(context);
    if (std::this_thread::get_id() == record->mainThread) record->ranOnMainThread = true;
    // Counted last, so a test that sees the count reached also sees the flag set above.
    record->done->fetch_add(1);
}

void NoteWorkerState(void* context) {
    auto* record = static_cast<RunRecord*>(context);
    // Looks at worker 0 whichever worker runs the job, so it needs a pool of one worker.
    record->seenSerial = record->pool->Worker(0)->CurrentSerial();
    record->seenState = record->pool->Worker(0)->CurrentState();
    record->done->fetch_add(1);
}

// Gives up after 10000 sleeps of at least a millisecond, so a lost job fails the test instead of
// hanging it.
bool WaitFor(const std::atomic<int>& counter, int target) {
    for (int i = 0; i < 10000 && counter.load() < target; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return counter.load() >= target;
}

TEST(JobWorkerPool, StartedWorkersRunEveryJobOffTheMainThread) {
    JobWorkerPool pool;
    pool.Init(6);
    ASSERT_EQ(pool.WorkerCount(), 4);
    ASSERT_TRUE(pool.Start());
    std::atomic<int> done{0};
    RunRecord record{&pool, &done, std::this_thread::get_id()};
    for (int i = 0; i < 200; ++i)
        ASSERT_GE(pool.AddJob(CountRun, &record), 0);
    ASSERT_TRUE(WaitFor(done, 200));
    EXPECT_FALSE(record.ranOnMainThread.load());

    pool.Stop();
    EXPECT_EQ(pool.WorkerCount(), 0);
    EXPECT_EQ(pool.AddJob(CountRun, &record), -1);
}

struct SlowJob {
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
};

void RunSlowly(void* context) {
    auto* job = static_cast<SlowJob*>(context);
    job->started = true;
    // Keeps the job running long enough for Stop to be called in the middle of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    job->finished = true;
}

// Stop lets the running job finish and joins its thread before the worker is released.
TEST(JobWorkerPool, StopWaitsForTheRunningJob) {
    SlowJob job;
    {
        JobWorkerPool pool;
        pool.Init(3);
        ASSERT_TRUE(pool.Start());
        ASSERT_GE(pool.AddJob(RunSlowly, &job), 0);
        // Stop must meet a running job and not one still queued, so the test waits for the start
        // first.
        for (int i = 0; i < 10000 && !job.started; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(job.started);
        pool.Stop();
        EXPECT_TRUE(job.finished);
    }
}

TEST(JobWorkerPool, RunningJobSeesItsSerialOnItsWorker) {
    JobWorkerPool pool;
    // Three hardware threads give one worker, so the job is sure to run on the worker 0 it looks
    // at.
    pool.Init(3);
    ASSERT_TRUE(pool.Start());
    std::atomic<int> done{0};
    RunRecord record{&pool, &done, std::this_thread::get_id()};
    const int64_t serial = pool.AddJob(NoteWorkerState, &record);
    ASSERT_GE(serial, 0);
    ASSERT_TRUE(WaitFor(done, 1));
    EXPECT_EQ(record.seenSerial.load(), serial);
    EXPECT_EQ(record.seenState.load(), JobWorker::Busy);
    pool.Stop();
}

} // namespace
