// The "async queue" family of the integrity check: a queue of a request and posted results reports
// nothing, and each rule broken on it, one at a time, is reported.
#include "base/integrity/integrity_check.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "io/async_queue.h"
#include "io/io_integrity.h"
#include "runtime/state/async_load.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace {

// A request that only the queue finishes: it is delivered (without an event) at the next phase.
class QueuedRequest final : public HTTP_REQ_CONTEXT {
  public:
    QueuedRequest() : HTTP_REQ_CONTEXT("http://127.0.0.1/", 16, nullptr, nullptr, nullptr, false) {}
};

class AsyncIntegrity : public ::testing::Test {
  protected:
    void SetUp() override {
        Io_AddIntegrityFamilies();
        request = new QueuedRequest();
        posted = DsMap_CreateFromPairs(1, "a", 1.0, nullptr);
        Async_PostDSMapEvent(posted, 60);
        Async_PostDSMapEvent(DsMap_CreateFromPairs(1, "b", 2.0, nullptr), 60);
        HTTP_REQ_CONTEXT* head = Async_ListHead();
        ASSERT_EQ(head, request);
        first = head->next;
        second = first->next;
        ASSERT_EQ(second, Async_ListTail());
    }
    void TearDown() override {
        request->state = ASYNC_STATE_FINISHED;
        HTTP_ProcessAsync();
        DS_FreeAll();
    }

    static std::vector<std::string> Rules() {
        std::vector<std::string> rules;
        for (const IntegrityFault& fault : Integrity_Check("async queue"))
            rules.push_back(fault.rule);
        return rules;
    }

    int32_t posted = -1;
    HTTP_REQ_CONTEXT* request = nullptr;
    HTTP_REQ_CONTEXT* first = nullptr;
    HTTP_REQ_CONTEXT* second = nullptr;
};

// Sets a field for the life of the scope.
template <typename T> struct Swap {
    T& field;
    T saved;
    Swap(T& f, T value) : field(f), saved(f) { field = value; }
    ~Swap() { field = saved; }
};

// An atomic field set for the life of the scope.
template <typename T> struct SwapAtomic {
    std::atomic<T>& field;
    T saved;
    SwapAtomic(std::atomic<T>& f, T value) : field(f), saved(f.load()) { field = value; }
    ~SwapAtomic() { field = saved; }
};

TEST_F(AsyncIntegrity, ARequestAndPostedResultsReportNothing) {
    EXPECT_EQ(Rules(), std::vector<std::string>{});
    // A posted map that a script destroyed before its event breaks no rule of the queue.
    DS_DestroyMap(posted);
    EXPECT_EQ(Rules(), std::vector<std::string>{});
}

TEST_F(AsyncIntegrity, EachBrokenRuleIsReported) {
    std::vector<std::string> rules;
    const auto check = [&] { rules = Rules(); };
    const struct {
        const char* name;
        std::function<void()> breakAndCheck; // breaks one rule, checks, and mends it again
        const char* expected;
    } cases[] = {
        {"async_load", [&] { Swap<int32_t> s(g_AsyncLoadMap, 3); check(); }, "async_load names map 3 outside an event"},
        {"cut list", [&] { Swap<HTTP_REQ_CONTEXT*> s(first->next, nullptr); check(); },
         "the queue's tail is not the list's last entry"},
        {"ring", [&] { Swap<HTTP_REQ_CONTEXT*> s(second->next, request); check(); }, "the list is a ring"},
        {"one id twice", [&] { Swap<int32_t> s(second->id, first->id); check(); }, "two entries hold the id"},
        {"unknown state", [&] { SwapAtomic<int32_t> s(request->state, 2); check(); }, "entry is in the unknown state 2"},
        {"posted unfinished", [&] { SwapAtomic<int32_t> s(first->state, ASYNC_STATE_CREATED); check(); },
         "posted result is in state 1 with its payload"},
        {"header map", [&] { Swap<int32_t> s(first->headerMap, -1); check(); }, "entry was made without its header map"},
        {"received", [&] { SwapAtomic<int32_t> s(request->bytesReceived, 17); check(); },
         "entry has received 17 bytes into a block of 16"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test.breakAndCheck();
        bool found = false;
        for (const std::string& rule : rules)
            found = found || rule.find(test.expected) != std::string::npos;
        EXPECT_TRUE(found) << "expected \"" << test.expected << "\" among " << testing::PrintToString(rules);
        EXPECT_EQ(Rules(), std::vector<std::string>{}) << "mended again";
    }
}

} // namespace
