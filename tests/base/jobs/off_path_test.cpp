#include "base/jobs/off_path.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct Ran {
    std::atomic<bool> done{false};
    std::thread::id on;
};

void Note(void* context) {
    auto* ran = static_cast<Ran*>(context);
    ran->on = std::this_thread::get_id();
    ran->done.store(true);
}

// Work goes to a worker of the pool set, and runs in place with none set or once the pool is cleared.
TEST(JobOffPath, RunsOnTheSetPoolsWorkersElseInPlace) {
    Ran inPlace;
    JobOffPath_Run(Note, &inPlace);
    EXPECT_TRUE(inPlace.done.load());
    EXPECT_EQ(inPlace.on, std::this_thread::get_id());

    JobWorkerPool pool;
    pool.Init(3);
    ASSERT_TRUE(pool.Start());
    JobOffPath_SetPool(&pool);
    Ran offPath;
    JobOffPath_Run(Note, &offPath);
    for (int i = 0; i < 10000 && !offPath.done.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(offPath.done.load());
    EXPECT_NE(offPath.on, std::this_thread::get_id());

    JobOffPath_SetPool(nullptr);
    pool.Stop();
    Ran afterwards;
    JobOffPath_Run(Note, &afterwards);
    EXPECT_TRUE(afterwards.done.load());
    EXPECT_EQ(afterwards.on, std::this_thread::get_id());
}

// Clearing the pool returns only once the work queued on it has run, so stopping the pool then drops
// none of it.
TEST(JobOffPath, ClearingThePoolWaitsForTheQueuedWork) {
    JobWorkerPool pool;
    pool.Init(3);
    ASSERT_TRUE(pool.Start());
    JobOffPath_SetPool(&pool);
    std::atomic<int> done{0};
    for (int i = 0; i < 50; ++i)
        JobOffPath_Run(
            [](void* count) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                static_cast<std::atomic<int>*>(count)->fetch_add(1);
            },
            &done);
    JobOffPath_SetPool(nullptr);
    EXPECT_EQ(done.load(), 50);
    pool.Stop();
}

} // namespace
