/*
 * Breaks the links of a small record family on purpose and compares what the integrity check, its
 * description and its enforcement answer. The checker reads one global record, so a test changes
 * that record and then asks for a check. The fixture makes the record whole and registers the
 * checker before each test. One test also has this thread's memory requests refused, to see that
 * the check still reports and uses up none of the countdown.
 */
#include "base/integrity/integrity_check.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A small family of records whose links the tests break: a chain with a count.
struct Chain {
    std::vector<int> items;
    int count = 0;
    bool guard = false;
};
Chain s_chain;

void CheckChain(IntegrityReport& report) {
    if (s_chain.count != static_cast<int>(s_chain.items.size()))
        report.Broken(7, "counts %d and holds %zu", s_chain.count, s_chain.items.size());
    if (s_chain.guard) report.Broken(-1, "its guard is set at rest");
}

void CheckNothing(IntegrityReport&) {}

class IntegrityCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        s_chain = Chain{{1, 2, 3}, 3, false};
        Integrity_AddFamily("test chain", CheckChain);
    }
    // The registration outlives the test, so a checker that reports nothing takes the family's
    // place and later checks of all families no longer read this record.
    void TearDown() override { Integrity_AddFamily("test chain", CheckNothing); }
};

TEST_F(IntegrityCheckTest, AWholeFamilyReportsNothingAndEachBrokenRuleIsNamedByFamilyIdAndRule) {
    EXPECT_TRUE(Integrity_Check().empty());
    s_chain.count = 4;
    s_chain.guard = true;
    const std::vector<IntegrityFault> faults = Integrity_Check("test chain");
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_STREQ(faults[0].family, "test chain");
    EXPECT_EQ(faults[0].id, 7);
    EXPECT_EQ(faults[0].rule, "counts 4 and holds 3");
    EXPECT_EQ(faults[1].id, -1);
    // The limit of 1 prints the first fault and only counts the rest: 2 - 1 gives "1 more".
    const std::string text = Integrity_Describe("a test", faults, 1);
    EXPECT_EQ(text, "==INTEGRITY== after a test: 2 broken rules\n"
                    "  test chain #7: counts 4 and holds 3\n"
                    "  ... and 1 more\n");
}

TEST_F(IntegrityCheckTest, RegisteringANameAgainReplacesItsCheckerInItsPlace) {
    const size_t families = Integrity_Families().size();
    s_chain.guard = true;
    Integrity_AddFamily("test chain", CheckNothing);
    EXPECT_EQ(Integrity_Families().size(), families);
    EXPECT_TRUE(Integrity_Check("test chain").empty());
}

// The check runs inside steps whose requests the tests refuse: it is served, and the refusal it paused
// is as it was after it, as far from its end.
TEST_F(IntegrityCheckTest, TheCheckIsServedWhileTheThreadsRequestsAreRefusedAndLeavesTheCountdownAsItWas) {
    s_chain.count = 0;
    // A countdown of 1 serves one request and refuses the next. Had the check used it up, the
    // first block below would be the refused one.
    MemoryManager_SetThreadHeapCountdown(1);
    const uint64_t counted = MemoryManager_ThreadAllocationCount();
    EXPECT_EQ(Integrity_Check().size(), 1u);
    EXPECT_EQ(MemoryManager_ThreadAllocationCount(), counted);
    void* served = MemoryManager_Alloc(40000, __FILE__, __LINE__, false);
    void* refused = MemoryManager_Alloc(40000, __FILE__, __LINE__, false);
    // Switched off before the expectations, which may need memory themselves.
    MemoryManager_SetThreadHeapCountdown(-1);
    EXPECT_NE(served, nullptr);
    EXPECT_EQ(refused, nullptr);
    MemoryManager_Free(served);

    MemoryManager_SetThreadHeapFailure(true);
    EXPECT_EQ(Integrity_Check().size(), 1u);
    void* failed = MemoryManager_Alloc(40000, __FILE__, __LINE__, false);
    MemoryManager_SetThreadHeapFailure(false);
    EXPECT_EQ(failed, nullptr);
}

TEST_F(IntegrityCheckTest, EnforcingABrokenRuleEndsTheProcessWithTheReport) {
    EXPECT_NO_FATAL_FAILURE(Integrity_Enforce("a whole step"));
    s_chain.guard = true;
    // The death runs in a child process, so this one goes on to TearDown.
    EXPECT_DEATH(Integrity_Enforce("a refused step"),
                 "==INTEGRITY== after a refused step: 1 broken rule\n  test chain #-1: its guard is set at rest");
}

} // namespace
