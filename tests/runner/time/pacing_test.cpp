// The frame's pacing plan and the drain of deferred deletions, on an injected clock.
#include "runner/time/pacing.h"

#include "base/memory/deferred_delete.h"
#include "runner/time/frame_clock.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Pacing, TheSwapIntervalTakesOverWhenTheRefreshIsAWholeMultiple) {
    struct Case {
        float refresh;
        int32_t rate;
        int64_t used;
        int32_t swapInterval;
        int64_t budget;
    };
    const Case cases[] = {
        {60, 30, 0, 2, 0},        // 60 Hz at 30: every second refresh, no sleep
        {60, 60, 1000, 1, 0},     // the refresh paces it
        {60, 50, 0, 1, 20000},    // ratio 1.2: sleep
        {144, 30, 0, 1, 33333},   // ratio 4.8 rounds to 5: sleep
        {120, 30, 0, 4, 0},       // 4: still below 5
        {61, 30, 5000, 2, 0},     // within 0.1 of 2
        {60, 1, 2000, 1, 998000}, // a room speed raised to 1 waits up to a second
        {60, 50, 30000, 1, 0},    // over budget: no wait
    };
    for (const Case& c : cases) {
        const PacingPlan plan = Run_PlanPacing(c.rate, c.used, false, true, true, c.refresh, false);
        EXPECT_EQ(plan.swapInterval, c.swapInterval) << c.refresh << " Hz at " << c.rate;
        EXPECT_EQ(plan.budget, c.budget) << c.refresh << " Hz at " << c.rate;
    }
    // Without vsync the interval starts at 0; without the vsync rule (a stopped game clock) nothing is
    // slept and the display does not pace either.
    EXPECT_EQ(Run_PlanPacing(30, 0, false, true, false, 60, false).swapInterval, 2);
    EXPECT_EQ(Run_PlanPacing(50, 0, false, true, false, 60, false).swapInterval, 0);
    const PacingPlan stopped = Run_PlanPacing(60, 0, true, false, true, 60, false);
    EXPECT_EQ(stopped.budget, 0);
    EXPECT_EQ(stopped.swapInterval, 1);
    // An alternate timing method leaves the interval alone.
    EXPECT_EQ(Run_PlanPacing(30, 0, false, true, true, 60, true).swapInterval, -1);
}

namespace {

int64_t g_now = 0;
std::vector<int> g_deleted;

int64_t Now() {
    return g_now;
}

// Each deletion takes 1 ms of the injected clock.
class Waiting : public DeferredDeleteObject {
  public:
    explicit Waiting(int id) : m_id(id) {}
    ~Waiting() override {
        g_deleted.push_back(m_id);
        g_now += 1000;
    }

  private:
    int m_id;
};

class DeferredDeleteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Run_SetClock({Now, nullptr});
        g_now = 0;
        g_deleted.clear();
    }
    void TearDown() override {
        Run_SetClock({});
        for (DeferredDeleteObject*& head : g_DeferredDeleteLists) {
            while (head != nullptr) {
                DeferredDeleteObject* next = head->deferredNext;
                delete head;
                head = next;
            }
        }
    }
};

} // namespace

// The clock is read every 8 deletions: with a budget of 10 ms the drain stops after 16, in list order.
TEST_F(DeferredDeleteTest, TheDrainStopsOnceTheBudgetIsSpent) {
    for (int id = 20; id >= 1; --id)
        DeferredDelete_Add(id <= 10 ? 0 : 3, new Waiting(id));
    EXPECT_EQ(Run_DrainDeferredDeletes(10000), 0);
    ASSERT_EQ(g_deleted.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(g_deleted[static_cast<size_t>(i)], i + 1);
    ASSERT_NE(g_DeferredDeleteLists[3], nullptr);
    EXPECT_EQ(g_DeferredDeleteLists[3]->deferredPrevious, nullptr);
    EXPECT_EQ(g_DeferredDeleteLists[0], nullptr);

    // The rest fits in a large budget, which keeps what the four deletions left of it.
    EXPECT_EQ(Run_DrainDeferredDeletes(100000), 96000);
    EXPECT_EQ(g_deleted.size(), 20u);
    EXPECT_EQ(g_DeferredDeleteLists[3], nullptr);
}
