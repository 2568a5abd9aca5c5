// HTTP requests that a native extension makes through the runner interface the runner fills: they run
// and answer through the extension's callbacks like the built-ins' own.
#include "io/net/http_request.h"

#include "io/io_install.h"
#include "io/net/http_world.h"
#include "io/net/test_http_server.h"
#include "script/extensions/runner_interface.h"
#include "script/extensions/runner_interface_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using HttpRequests = HttpWorld;

// An extension's request: its process callback names the result and the cleanup frees its context.
struct ExtensionContext {
    std::string* log;
};

int32_t ExtensionProcess(HTTP_REQ_CONTEXT* entry, void* context, int32_t* map) {
    auto* own = static_cast<ExtensionContext*>(context);
    *own->log += std::string(reinterpret_cast<const char*>(entry->data), entry->bytesReceived.load());
    *map = DsMap_CreateFromPairs(1, "status", 0.0, nullptr);
    return 62;
}

void ExtensionCleanup(HTTP_REQ_CONTEXT* entry) {
    delete static_cast<ExtensionContext*>(entry->userData);
}

} // namespace

TEST_F(HttpRequests, ExtensionsRequestThroughTheRunnerInterface) {
    TestHttpServer server([](int connection, const std::string&) {
        TestHttpServer::Send(connection, TestHttpServer::Response(200, "ext"));
    });
    Io_Install();
    QXRunnerInterface table{};
    Extension_FillRunnerInterface(&table);
    std::string log;
    table.HttpGet(server.Url("/a").c_str(), 0, ExtensionProcess, ExtensionCleanup, new ExtensionContext{&log});
    table.HttpPost(server.Url("/b").c_str(), "x=1", ExtensionProcess, ExtensionCleanup, new ExtensionContext{&log});
    table.HttpRequest(server.Url("/c").c_str(), "PATCH", "X-A: 1\r\n", "raw", ExtensionProcess, ExtensionCleanup,
                      new ExtensionContext{&log}, 3);
    ASSERT_TRUE(AwaitResults(3));
    EXPECT_EQ(log, "extextext");
    std::vector<std::string> lines;
    for (const std::string& request : server.Requests()) lines.push_back(request.substr(0, request.find("\r\n")));
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"GET /a HTTP/1.1", "PATCH /c HTTP/1.1", "POST /b HTTP/1.1"}));
}
