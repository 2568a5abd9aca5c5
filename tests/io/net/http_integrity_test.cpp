// The "http requests" family of the integrity check: requests whose threads are only pretended to
// start, running and waiting, report nothing, and each rule broken on them is reported.
#include "base/integrity/integrity_check.h"
#include "builtins/ds/ds_tables.h"
#include "io/async_queue.h"
#include "io/io_integrity.h"
#include "io/net/http_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A thread that is taken as started and ends at once: its request is finished at the next phase.
bool PretendStart(Thread*, ThreadFunction, void*) {
    return true;
}

class HttpIntegrity : public ::testing::Test {
  protected:
    void SetUp() override {
        Io_AddIntegrityFamilies();
        HTTP_SetThreadStarter(PretendStart);
    }
    void TearDown() override {
        // Every phase finishes the pretended threads and starts the requests that waited.
        for (int i = 0; i < 4 && Async_ListHead() != nullptr; ++i)
            HTTP_ProcessAsync();
        EXPECT_EQ(Async_ListHead(), nullptr);
        HTTP_SetThreadStarter(nullptr);
        DS_FreeAll();
    }

    static HTTP_REQ_CONTEXT* Get() {
        const int32_t id = LoadSave_HttpGet("http://127.0.0.1:9/", nullptr, nullptr, nullptr);
        for (HTTP_REQ_CONTEXT* entry = Async_ListHead(); entry != nullptr; entry = entry->next)
            if (entry->id == id) return entry;
        ADD_FAILURE() << "no request " << id;
        return nullptr;
    }

    static std::vector<std::string> Rules() {
        std::vector<std::string> rules;
        for (const IntegrityFault& fault : Integrity_Check("http requests"))
            rules.push_back(fault.rule);
        return rules;
    }

    static bool Reports(const char* expected) {
        const std::vector<std::string> rules = Rules();
        for (const std::string& rule : rules)
            if (rule.find(expected) != std::string::npos) return true;
        ADD_FAILURE() << "expected \"" << expected << "\" among " << testing::PrintToString(rules);
        return false;
    }
};

TEST_F(HttpIntegrity, RunningAndWaitingRequestsReportNothing) {
    std::vector<HTTP_REQ_CONTEXT*> requests;
    for (int i = 0; i <= kHttpRequestThreads; ++i)
        requests.push_back(Get());
    EXPECT_EQ(HTTP_RunningCount(), kHttpRequestThreads);
    EXPECT_EQ(requests.back()->state.load(), HTTP_STATE_GET_WAITING);
    EXPECT_EQ(Rules(), std::vector<std::string>{});
    HTTP_ReapThreads();
    EXPECT_EQ(Rules(), std::vector<std::string>{}) << "the waiting request started, the others finished";
}

TEST_F(HttpIntegrity, EachBrokenRuleIsReported) {
    HTTP_REQ_CONTEXT* running = Get();
    running->state = HTTP_STATE_GET_WAITING;
    EXPECT_TRUE(Reports("request waits for a thread it has"));
    running->state = ASYNC_STATE_RECEIVING;
    EXPECT_EQ(Rules(), std::vector<std::string>{});

    auto* unstarted = new HTTP_REQ_CONTEXT_WIN32(HttpRequestKind::Get, "http://127.0.0.1:9/", nullptr, nullptr, nullptr);
    EXPECT_TRUE(Reports("request in state 1 runs without a thread"));
    unstarted->state = HTTP_STATE_GET_WAITING;
    EXPECT_TRUE(Reports("request waits while 1 of 8 threads run"));
    HTTP_DeleteRequest(unstarted);

    ASSERT_TRUE(Async_Unlink(running));
    EXPECT_TRUE(Reports("1 thread slots hold requests that are not in the queue"));
    HTTP_ReapThreads();
    EXPECT_EQ(Rules(), std::vector<std::string>{});
    delete running;
}

} // namespace
