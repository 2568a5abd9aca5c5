/*
 * Lists the places in the code that request memory on this thread, then has one of them refused by
 * its key. The helper functions are the known sites: some pass their file and line, others go
 * through operator new or a container and are told by module and offset. A test first lists sites
 * through SitesOf and then arms a refusal with a listed key. The switch is shared by the process
 * but held by one thread, and StopThreadSites has to release it before the results are examined.
 */
#include "base/memory/allocation_sites.h"

#include "base/containers/ptr_list.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "platform/system/sanitizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// The test's own functions are compiled without inlining: each is a frame of its own.
constexpr int kLineOfFirst = __LINE__ + 2;
[[gnu::noinline]] void* AllocFromFirstLine() {
    return MemoryManager_Alloc(24, __FILE__, __LINE__, false);
}
// The offset of 2 counts from this constant to the request inside the function, so no line, not
// even a comment, may come between them. The constant and function above are tied in the same way.
constexpr int kLineOfSecond = __LINE__ + 2;
[[gnu::noinline]] void* AllocFromSecondLine() {
    return MemoryManager_Alloc(24, __FILE__, __LINE__, false);
}
[[gnu::noinline]] int* NewFromFirstCaller() {
    return new int(1);
}
[[gnu::noinline]] int* NewFromSecondCaller() {
    return new int(2);
}
// Two growths in one function: the function's name is the same for both, so only the call's
// address can tell the sites apart.
[[gnu::noinline]] void GrowBoth(std::vector<int>& first, std::vector<int>& second) {
    first.push_back(1);
    second.push_back(2);
}
[[gnu::noinline]] void AddToBoth(PtrList& first, PtrList& second) {
    // The list's own address serves merely as an item to add; the first item makes the empty list
    // request memory.
    PtrList_AddUnique(&first, &first);
    PtrList_AddUnique(&second, &second);
}

std::vector<AllocationSite> ListedSites() {
    std::vector<AllocationSite> sites(static_cast<size_t>(MemoryManager_SiteCount()));
    for (size_t i = 0; i < sites.size(); ++i)
        EXPECT_TRUE(MemoryManager_GetSite(static_cast<int32_t>(i), &sites[i]));
    return sites;
}

// The sites the call reaches, listed alone (the list is read after the switch is off).
template <typename Call> std::vector<AllocationSite> SitesOf(Call&& call) {
    // Fails while another thread holds the switch.
    EXPECT_TRUE(MemoryManager_ListThreadSites());
    call();
    // Building the result requests memory too, and would add a site of its own if the listing were
    // still on.
    MemoryManager_StopThreadSites();
    return ListedSites();
}

std::string FileKey(int line) {
    return "tests/base/memory/allocation_sites_test.cpp:" + std::to_string(line);
}

// Whether the build can tell a frame's function (the sanitizers' symbolizer).
constexpr bool kFunctionsTold =
#ifdef HC_ASAN
    true;
#else
    false;
#endif

// A type of its own, so that a catch can tell the handler's throw from the std::bad_alloc of a
// muted operator new.
struct RaisedOutOfMemory {};

struct HandlerCalls {
    static inline int count = 0;
    static void Raise(const char*, int) {
        ++count;
        throw RaisedOutOfMemory{};
    }
};

// The out-of-memory handler raises, as the game's does.
class AllocationSitesRaising : public ::testing::Test {
  protected:
    void SetUp() override {
        HandlerCalls::count = 0;
        MemoryManager_SetOutOfMemoryHandler(HandlerCalls::Raise);
    }
    // Also runs after a failed assertion, so neither an armed refusal nor a handler that throws
    // reaches the next test.
    void TearDown() override {
        MemoryManager_StopThreadSites();
        MemoryManager_SetOutOfMemoryHandler(nullptr);
    }
};

class AllocationSitesRefused : public AllocationSitesRaising, public ::testing::WithParamInterface<SiteRefusal> {
  protected:
    // Whether the request of the call was refused as the parameter says (it raised or answered null).
    template <typename Call> bool Refused(Call&& call) {
        // A refusal shows in three ways. With Raising, the handler's exception leaves the call.
        // With Muted, MemoryManager_Alloc answers null and operator new throws std::bad_alloc. The
        // catch blocks check that the exception fits the parameter.
        try {
            void* block = call();
            // Blocks from operator new are given back here too, which relies on new drawing from
            // the memory manager.
            MemoryManager_Free(block);
            return block == nullptr;
        } catch (const RaisedOutOfMemory&) {
            EXPECT_EQ(GetParam(), SiteRefusal::Raising);
            return true;
        } catch (const std::bad_alloc&) {
            EXPECT_EQ(GetParam(), SiteRefusal::Muted);
            return true;
        }
    }
};

} // namespace

TEST(AllocationSites, SitesToldByFileAndLineAreListedInOrderWithCounts) {
    std::vector<void*> blocks;
    // Reserved before the listing, or the vector's own growth would be listed as a third site.
    blocks.reserve(3);
    const std::vector<AllocationSite> sites = SitesOf([&] {
        blocks.push_back(AllocFromSecondLine());
        blocks.push_back(AllocFromFirstLine());
        blocks.push_back(AllocFromSecondLine());
    });
    for (void* block : blocks) {
        EXPECT_NE(block, nullptr);
        MemoryManager_Free(block);
    }
    // Sites stand in the order they were first reached: the second line comes first with two
    // requests, and its return after the first line adds to its count instead of a new entry.
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[0].key, FileKey(kLineOfSecond));
    EXPECT_EQ(sites[0].requests, 2u);
    EXPECT_EQ(sites[1].key, FileKey(kLineOfFirst));
    EXPECT_EQ(sites[1].requests, 1u);
    if (kFunctionsTold) {
        EXPECT_NE(std::string(sites[1].where).find("AllocFromFirstLine"), std::string::npos);
    }
}

TEST(AllocationSites, PlumbingRequestsBelongToTheirCallers) {
    struct Case {
        const char* what;
        std::vector<const char*> functions; // one site each, in this order
    };
    // Empty containers, so the first item added to each has to request memory.
    std::vector<int> firstVector, secondVector;
    PtrList firstList, secondList;
    // The listings run while this table is built, one after the other, and each starts from an
    // empty list.
    const std::vector<std::pair<Case, std::vector<AllocationSite>>> cases = {
        {{"operator new from two callers", {"NewFromFirstCaller", "NewFromSecondCaller"}}, SitesOf([] {
             delete NewFromFirstCaller();
             delete NewFromSecondCaller();
             delete NewFromFirstCaller();
         })},
        {{"a vector grown at two places", {"GrowBoth", "GrowBoth"}},
         SitesOf([&] { GrowBoth(firstVector, secondVector); })},
        {{"a list of the containers grown at two places", {"AddToBoth", "AddToBoth"}},
         SitesOf([&] { AddToBoth(firstList, secondList); })},
    };
    PtrList_Free(&firstList);
    PtrList_Free(&secondList);
    for (const auto& [test, sites] : cases) {
        SCOPED_TRACE(test.what);
        ASSERT_EQ(sites.size(), test.functions.size());
        for (size_t i = 0; i < sites.size(); ++i) {
            // No file and line came with these requests, so the key is a module and an offset in
            // it.
            EXPECT_NE(std::string(sites[i].key).find("+0x"), std::string::npos) << sites[i].key;
            if (kFunctionsTold) {
                EXPECT_NE(std::string(sites[i].where).find(test.functions[i]), std::string::npos) << sites[i].where;
            }
        }
        // For the containers both sites lie in the same function, so the keys must differ by the
        // place of the call.
        EXPECT_NE(std::string(sites[0].key), sites[1].key);
    }
    EXPECT_EQ(cases[0].second[0].requests, 2u);
}

TEST_P(AllocationSitesRefused, OnlyTheFirstRequestOfTheSiteIsRefused) {
    const std::vector<AllocationSite> sites = SitesOf([] {
        MemoryManager_Free(AllocFromFirstLine());
        MemoryManager_Free(AllocFromSecondLine());
        delete NewFromFirstCaller();
        delete NewFromSecondCaller();
    });
    ASSERT_EQ(sites.size(), 4u);
    // One site of each kind: index 1 is keyed by file and line, index 2 by module and offset.
    for (size_t refused : {1u, 2u}) {
        SCOPED_TRACE(sites[refused].key);
        ASSERT_TRUE(MemoryManager_RefuseThreadSite(sites[refused].key, GetParam()));
        EXPECT_FALSE(MemoryManager_ThreadSiteRefused());
        std::vector<bool> refusals;
        // Two rounds over four sites give eight answers. With site 1 armed, only answer 1 is a
        // refusal; answer 5, the same site in the second round, is served.
        for (int round = 0; round < 2; ++round) {
            refusals.push_back(Refused([] { return AllocFromFirstLine(); }));
            refusals.push_back(Refused([] { return AllocFromSecondLine(); }));
            refusals.push_back(Refused([] { return static_cast<void*>(NewFromFirstCaller()); }));
            refusals.push_back(Refused([] { return static_cast<void*>(NewFromSecondCaller()); }));
        }
        MemoryManager_StopThreadSites();
        // What was refused can still be asked after the switch is off.
        EXPECT_TRUE(MemoryManager_ThreadSiteRefused());
        for (size_t i = 0; i < refusals.size(); ++i)
            EXPECT_EQ(refusals[i], i == refused) << "request " << i;
        EXPECT_EQ(HandlerCalls::count, GetParam() == SiteRefusal::Raising ? 1 : 0);
        // SetUp runs once for the whole test, so the second pass needs its own reset.
        HandlerCalls::count = 0;
    }
}

INSTANTIATE_TEST_SUITE_P(BothAnswers, AllocationSitesRefused,
                         ::testing::Values(SiteRefusal::Raising, SiteRefusal::Muted));

TEST_F(AllocationSitesRaising, TheMuteOfARefusalEndsWithItsRequest) {
    const std::vector<AllocationSite> sites = SitesOf([] { MemoryManager_Free(AllocFromFirstLine()); });
    ASSERT_EQ(sites.size(), 1u);
    ASSERT_TRUE(MemoryManager_RefuseThreadSite(sites[0].key, SiteRefusal::Muted));
    EXPECT_EQ(AllocFromFirstLine(), nullptr);
    // A request the heap itself refuses later is reported to the handler as ever.
    EXPECT_THROW(MemoryManager_Alloc(kMemoryManagerLargestBlock + 1, __FILE__, __LINE__, false), RaisedOutOfMemory);
    // One call, from the oversized request; the muted refusal before it added none.
    EXPECT_EQ(HandlerCalls::count, 1);
}

TEST(AllocationSites, OffOrElsewhereNothingChanges) {
    const std::vector<AllocationSite> sites = SitesOf([] { MemoryManager_Free(AllocFromFirstLine()); });
    ASSERT_EQ(sites.size(), 1u);
    // Switched off before the site is reached: nothing is refused.
    ASSERT_TRUE(MemoryManager_RefuseThreadSite(sites[0].key, SiteRefusal::Muted));
    MemoryManager_StopThreadSites();
    void* served = AllocFromFirstLine();
    EXPECT_NE(served, nullptr);
    MemoryManager_Free(served);
    EXPECT_FALSE(MemoryManager_ThreadSiteRefused());
    // Another thread's requests are neither refused nor listed, and it cannot take the switch.
    ASSERT_TRUE(MemoryManager_RefuseThreadSite(sites[0].key, SiteRefusal::Muted));
    // Both start at the opposite of what is expected, so the thread must really have set them.
    bool otherServed = false, otherClaimed = true;
    std::thread other([&] {
        void* block = AllocFromFirstLine();
        otherServed = block != nullptr;
        MemoryManager_Free(block);
        // Denied because the test's thread still holds the switch with its armed refusal.
        otherClaimed = MemoryManager_ListThreadSites();
    });
    other.join();
    EXPECT_TRUE(otherServed);
    EXPECT_FALSE(otherClaimed);
    EXPECT_FALSE(MemoryManager_ThreadSiteRefused());
    MemoryManager_StopThreadSites();
    // Listing serves every request.
    std::vector<void*> blocks;
    blocks.reserve(3);
    // Taken after the reserve, so the vector's storage is already counted. The list SitesOf
    // returns is dropped at the end of its statement, which leaves just the three blocks.
    const int64_t held = MemoryManager_ThreadBlocksHeld();
    SitesOf([&] {
        for (int i = 0; i < 3; ++i)
            blocks.push_back(AllocFromFirstLine());
    });
    EXPECT_EQ(MemoryManager_ThreadBlocksHeld(), held + 3);
    for (void* block : blocks) {
        EXPECT_NE(block, nullptr);
        MemoryManager_Free(block);
    }
}

TEST(AllocationSites, KeysThatNameNoSiteAreRefused) {
    for (const char* key : {"", "src/a.cpp", "src/a.cpp:0", "src/a.cpp:12x", ":12", "no_such_module.so+0x10",
                            "+0x10", "module.so+0x"})
        EXPECT_FALSE(MemoryManager_RefuseThreadSite(key, SiteRefusal::Raising)) << key;
    MemoryManager_StopThreadSites();
}
