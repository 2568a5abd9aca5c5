/*
 * Runs the HTTP builtins against a local test server and checks both sides: the text the server
 * received, and the result and progress events that come back. Start calls a builtin, and
 * AwaitResults takes the total number of results since the test began, not the number still to
 * come. Server handlers run beside the test, so tests that need an exact moment hold them with a
 * mutex and a condition variable. Other tests replace the thread starter to refuse or inspect a
 * request before anything is sent. That starter is shared by all requests, so each such test sets
 * it back to nullptr.
 */
#include "io/net/http_request.h"

#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/net/http_world.h"
#include "io/net/test_http_server.h"
#include "support/console_capture.h"
#include "support/builtin_by_name.h"
#include "support/heap_countdown.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace {

using HttpRequests = HttpWorld;

// The request's header line of that name (exact case), without the line end; empty when none.
std::string HeaderLine(const std::string& request, const std::string& name) {
    // The line break in front of the name lets it match only at the start of a line, never inside
    // a value or in the request line. For "GET / HTTP/1.1\r\nA: 1\r\n" the break is at 14 and the
    // next one at 20, so 20 - 14 - 2 = 4 characters are taken from 16: "A: 1".
    const size_t at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    return request.substr(at + 2, request.find("\r\n", at + 2) - at - 2);
}

std::string Body(const std::string& request) {
    // The request must contain the blank line that ends its headers; the 4 skips those two line
    // ends.
    return request.substr(request.find("\r\n\r\n") + 4);
}

void Answer(int connection, const std::string& response) {
    TestHttpServer::Send(connection, response);
}

// The state of the queue entry with that id, or 0 when it is gone.
int32_t StateOf(int32_t id) {
    // Held for the whole walk, so that the list and the state found in it are read under one lock.
    HttpMutexLock http;
    for (HTTP_REQ_CONTEXT* at = Async_ListHead(); at != nullptr; at = at->next)
        if (at->id == id) return at->state;
    return 0;
}

} // namespace

TEST_F(HttpRequests, GetGivesTextStatusAndTheFinalResponsesHeaders) {
    TestHttpServer server([](int connection, const std::string& request) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The blank after the path keeps longer paths that begin the same way from matching.
        if (request.rfind("GET /moved ", 0) == 0)
            return Answer(connection, "HTTP/1.1 302 Found\r\nLocation: /text\r\nX-First: 1\r\n"
                                      "Content-Length: 0\r\nConnection: close\r\n\r\n");
        Answer(connection, TestHttpServer::Response(200, "hello", "X-Final: yes\r\n"));
    });
    const double id = Start("http_get", {Text(server.Url("/moved"))});
    const double next = Start("http_get", {Text(server.Url("/text"))});
    // Ids are handed out in the order of the calls, even though the requests then run side by
    // side.
    EXPECT_EQ(next, id + 1);
    ASSERT_TRUE(AwaitResults(2));
    // The redirected and the direct request must look the same to the script, so one set of checks
    // serves both, whichever finished first.
    for (const Result& result : results) {
        EXPECT_EQ(result.values.at("result"), "hello");
        EXPECT_EQ(result.values.at("http_status"), "200");
        EXPECT_EQ(result.values.at("status"), "0");
        EXPECT_EQ(result.headers.at("X-Final"), "yes");
        // X-First came only with the 302, so finding it here would mean that headers of an
        // intermediate response were kept.
        EXPECT_EQ(result.headers.count("X-First"), 0u);
    }
    std::vector<std::string> ids{results[0].values.at("id"), results[1].values.at("id")};
    // Results come in the order in which the requests finish, so the ids are sorted before they
    // are compared.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{std::to_string(int(id)), std::to_string(int(next))}));
    EXPECT_EQ(results[0].values.at("url").rfind("http://127.0.0.1:", 0), 0u);
    // No Accept line for GET; the engine's user agent.
    const std::string request = server.Requests().back();
    EXPECT_EQ(HeaderLine(request, "Accept"), "");
    EXPECT_EQ(HeaderLine(request, "User-Agent"), "User-Agent: Kelvane HTTP");
}

TEST_F(HttpRequests, NoContentAndHttpErrorsAreNotFailures) {
    TestHttpServer server([](int connection, const std::string& request) {
        if (request.rfind("GET /none ", 0) == 0)
            return Answer(connection, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
        Answer(connection, TestHttpServer::Response(404, "missing"));
    });
    Start("http_get", {Text(server.Url("/none"))});
    // Waiting here before the second request starts fixes the order: results[0] is the 204 and
    // results[1] the 404.
    ASSERT_TRUE(AwaitResults(1));
    Start("http_get", {Text(server.Url("/gone"))});
    ASSERT_TRUE(AwaitResults(2));
    EXPECT_EQ(results[0].values.at("http_status"), "204");
    // A response without a body gives status -1 although the server did answer; http_status still
    // carries the 204. The 404 below has a body, so its status is 0 and the error page is its
    // result. A script has to read http_status to notice HTTP errors.
    EXPECT_EQ(results[0].values.at("status"), "-1");
    EXPECT_EQ(results[0].values.at("result"), "");
    EXPECT_EQ(results[1].values.at("http_status"), "404");
    EXPECT_EQ(results[1].values.at("status"), "0");
    EXPECT_EQ(results[1].values.at("result"), "missing");
}

TEST_F(HttpRequests, OtherSchemesAndCapitalsAreRefusedWithoutEvent) {
    // The scheme is compared with its case, so even HTTP in capitals is refused. The refusal is
    // the builtin's own answer of -1, and no entry is queued for it.
    for (const char* url : {"HTTP://127.0.0.1/", "ftp://127.0.0.1/", "file:///etc/passwd", "127.0.0.1"})
        EXPECT_EQ(Start("http_get", {Text(url)}), -1) << url;
    EXPECT_EQ(Start("http_post_string", {Text("Https://127.0.0.1/"), Text("a=1")}), -1);
    // Several phases give a request that was queued by mistake the chance to show up as a result.
    for (int i = 0; i < 5; ++i) Phase();
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(QueueEmpty());
}

TEST_F(HttpRequests, RedirectToAnotherSchemeIsNotFollowed) {
    TestHttpServer server([](int connection, const std::string&) {
        Answer(connection, "HTTP/1.1 301 Moved\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n"
                           "Connection: close\r\n\r\n");
    });
    Start("http_get", {Text(server.Url())});
    ASSERT_TRUE(AwaitResults(1));
    // The request still ends with an event, as the first address was accepted and only the
    // redirect was not. Had the redirect been followed, the file's text would be the result.
    EXPECT_EQ(results[0].values.at("status"), "-1");
    EXPECT_EQ(results[0].values.at("result"), "");
}

TEST_F(HttpRequests, RefusedConnectionGivesAnEmptyFailureAndLogsIt) {
    int port = 0;
    {
        // The server lives only for this block. It supplies a real port number that nothing
        // listens on once it is gone, so the connection is refused at once instead of timing out.
        TestHttpServer closed([](int, const std::string&) {});
        port = closed.Port();
    }
    // The capture spans the start and the wait, so the log line is caught wherever in the
    // request's run it is printed.
    const std::string printed = DebugConsoleOutput([&] {
        Start("http_get", {Text("http://127.0.0.1:" + std::to_string(port) + "/")});
        ASSERT_TRUE(AwaitResults(1));
    });
    EXPECT_EQ(results[0].values.at("status"), "-1");
    // No response came, yet http_status reads 200. It cannot tell a failed connection from a good
    // answer; status -1 does that.
    EXPECT_EQ(results[0].values.at("http_status"), "200");
    EXPECT_EQ(results[0].values.at("result"), "");
    EXPECT_NE(printed.find("HttpError:HttpSendRequest: "), std::string::npos) << printed;
}

TEST_F(HttpRequests, PostSendsFormData) {
    TestHttpServer server([](int connection, const std::string&) { Answer(connection, TestHttpServer::Response(200, "ok")); });
    Start("http_post_string", {Text(server.Url("/form")), Text("a=1&b=two")});
    ASSERT_TRUE(AwaitResults(1));
    const std::string request = server.Requests().back();
    EXPECT_EQ(request.rfind("POST /form HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(HeaderLine(request, "Content-Type"), "Content-Type: application/x-www-form-urlencoded");
    // The length counts the body's bytes: 3 for a=1, 1 for the ampersand and 5 for b=two make 9.
    EXPECT_EQ(HeaderLine(request, "Content-Length"), "Content-Length: 9");
    EXPECT_EQ(Body(request), "a=1&b=two");
    EXPECT_EQ(results[0].values.at("result"), "ok");
}

TEST_F(HttpRequests, RequestSendsItsMethodUnchangedWithItsHeaders) {
    TestHttpServer server([](int connection, const std::string&) { Answer(connection, TestHttpServer::Response(200, "ok")); });
    // Each pair is a key, a number and a text, and the number counts only where the text is null.
    // X-Token therefore holds the text "a: b" and X-Count the number 3, which is sent as "3"
    // without decimals.
    const int32_t map = DsMap_CreateFromPairs(2, "X-Token", 0.0, "a: b", "X-Count", 3.0, nullptr);
    Start("http_request", {Text(server.Url("/m")), Text("get"), Real(map), Text("")});
    ASSERT_TRUE(AwaitResults(1));
    const std::string request = server.Requests().back();
    // The method was given in small letters and has to arrive that way, as HTTP methods are case
    // sensitive.
    EXPECT_EQ(request.rfind("get /m HTTP/1.1\r\n", 0), 0u) << request;
    // Unlike http_get, which sends no Accept line, the general request adds one that takes any
    // type.
    EXPECT_EQ(HeaderLine(request, "Accept"), "Accept: */*");
    EXPECT_EQ(HeaderLine(request, "X-Token"), "X-Token: a: b");
    EXPECT_EQ(HeaderLine(request, "X-Count"), "X-Count: 3");
}

// A method that is not one word would end the request line early and send the rest as headers: the
// request fails without being sent.
TEST_F(HttpRequests, AMethodWithALineEndOrASpaceIsNotSent) {
    TestHttpServer server([](int connection, const std::string&) { Answer(connection, TestHttpServer::Response(200, "ok")); });
    const int32_t map = DsMap_CreateFromPairs(0, nullptr);
    Start("http_request", {Text(server.Url("/m")), Text("GET /m HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET"), Real(map), Text("")});
    Start("http_request", {Text(server.Url("/m")), Text("GET /other"), Real(map), Text("")});
    ASSERT_TRUE(AwaitResults(2));
    // These requests fail later than a refused scheme does: they are started, and each one ends
    // with a failure event that the script can see.
    for (const auto& result : results) {
        EXPECT_EQ(result.values.at("status"), "-1");
        EXPECT_EQ(result.values.at("result"), "");
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpRequests, ContentLengthLowersTheBody) {
    TestHttpServer server([](int connection, const std::string&) { Answer(connection, TestHttpServer::Response(200, "ok")); });
    // The buffer has room for 16 bytes but only 10 are written, which tells the two sizes apart: a
    // length of 40 is lowered to 10, not to 16.
    const int32_t buffer = Buffer_Create(16, buffer_fixed, 1);
    Buffer_WriteBlockByIndex(buffer, "0123456789", 10);
    struct Case {
        const char* key;
        const char* value;
        const char* line;
    };
    // The exact key is sent with the bytes sent; another spelling keeps its own value.
    for (const Case& c : {Case{"Content-Length", "4", "Content-Length: 4"},
                          Case{"Content-Length", "40", "Content-Length: 10"},
                          Case{"content-length", "4", "content-length: 4"}}) {
        const int32_t map = DsMap_CreateFromPairs(1, c.key, 0.0, c.value);
        Start("http_request", {Text(server.Url("/up")), Text("PUT"), Real(map), Real(buffer)});
        // The count includes the results of earlier rounds, so each round waits for exactly one
        // more. The server's last request is then the one of this round.
        ASSERT_TRUE(AwaitResults(results.size() + 1));
        const std::string request = server.Requests().back();
        EXPECT_EQ(HeaderLine(request, c.key), c.line);
        // Reads the expected body length back out of the expected line by skipping the key, the
        // colon and the blank. For "Content-Length: 10" that skips 14 + 2 characters and parses
        // 10, so the whole text is expected; a 4 gives "0123".
        const std::string expected = std::string("0123456789").substr(0, std::stoul(c.line + std::strlen(c.key) + 2));
        EXPECT_EQ(Body(request), expected) << c.key << " " << c.value;
        // Searching from one character past the start of the expected line skips that line itself.
        // Any further hit would be a second length header, added by the request on top of the
        // map's own.
        EXPECT_EQ(request.find("Content-Length", request.find(c.line) + 1), std::string::npos) << request;
    }
    Buffer_DestroyIndex(buffer);
}

TEST_F(HttpRequests, ResponseGoesIntoAnEmptyBuffer) {
    const std::string body(70000, 'x');
    TestHttpServer server([&](int connection, const std::string&) { Answer(connection, TestHttpServer::Response(200, body)); });
    // The buffer starts at one byte and has to grow to hold the 70000 byte body.
    const int32_t buffer = Buffer_Create(1, buffer_grow, 1);
    const int32_t map = DsMap_CreateFromPairs(0);
    Start("http_request", {Text(server.Url()), Text("GET"), Real(map), Real(buffer)});
    // The request holds the buffer from its start until its result is delivered. No phase has run
    // yet, so the hold is still there.
    EXPECT_EQ(Buffer_GetFromIndex(buffer)->users, 1);
    ASSERT_TRUE(AwaitResults(1));
    const TextMap& values = results[0].values;
    EXPECT_EQ(values.at("contentLength"), "70000");
    EXPECT_EQ(values.at("sizeDownloaded"), "70000");
    // With a target buffer the result is the number of bytes copied into it, not the response
    // text.
    EXPECT_EQ(values.at("result"), "70000");
    EXPECT_EQ(values.at("status"), "0");
    IBuffer* target = Buffer_GetFromIndex(buffer);
    EXPECT_EQ(target->users, 0);
    // The position ends up behind the last byte written, so a script that wants to read the body
    // has to seek back first.
    EXPECT_EQ(target->position, 70000);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target->data), 70000), body);
    Buffer_DestroyIndex(buffer);
}

// An empty response copies nothing into the target buffer, and its position goes to 0.
TEST_F(HttpRequests, AnEmptyResponseLeavesTheTargetBufferAtZero) {
    TestHttpServer server([](int connection, const std::string&) {
        Answer(connection, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    });
    const int32_t buffer = Buffer_Create(16, buffer_fixed, 1);
    // A position other than 0 is set on purpose, as the reset checked below could not be seen
    // otherwise.
    Buffer_GetFromIndex(buffer)->position = 5;
    const int32_t map = DsMap_CreateFromPairs(0);
    Start("http_request", {Text(server.Url()), Text("GET"), Real(map), Real(buffer)});
    ASSERT_TRUE(AwaitResults(1));
    EXPECT_EQ(results[0].values.at("result"), "0");
    EXPECT_EQ(Buffer_GetFromIndex(buffer)->position, 0);
    Buffer_DestroyIndex(buffer);
}

// While its request is out, http_post_string's entry is in the opened state of GET and POST alike (5);
// only a general request with the method "POST" takes 6.
TEST_F(HttpRequests, PostStringsOpenInTheSameStateAsGets) {
    std::mutex lock;
    std::condition_variable signal;
    bool received = false, answer = false;
    // The handler reports that the request arrived and then holds back the response. This keeps
    // the entry in its opened state for as long as the test needs to look at it.
    TestHttpServer server([&](int connection, const std::string&) {
        std::unique_lock<std::mutex> hold(lock);
        received = true;
        signal.notify_all();
        signal.wait(hold, [&] { return answer; });
        Answer(connection, TestHttpServer::Response(200, "ok"));
    });
    const int32_t id = static_cast<int32_t>(Start("http_post_string", {Text(server.Url()), Text("a=1")}));
    {
        std::unique_lock<std::mutex> hold(lock);
        // The state is read only after the server has the request; before that the entry could
        // still be on its way there. The time limit ends the wait if the request never arrives.
        ASSERT_TRUE(signal.wait_for(hold, std::chrono::seconds(20), [&] { return received; }));
    }
    EXPECT_EQ(StateOf(id), HTTP_STATE_GET_OPENED);
    {
        // The flag is changed under the handler's mutex, so the change cannot fall between the
        // handler's check of it and its going to sleep, which would lose the wakeup.
        std::lock_guard<std::mutex> hold(lock);
        answer = true;
    }
    signal.notify_all();
    ASSERT_TRUE(AwaitResults(1));
}

// A target buffer deleted while its request runs is not written when the response comes in, nor is a
// new buffer that took its id.
TEST_F(HttpRequests, AResponseSkipsANewBufferInTheDeletedTargetsPlace) {
    TestHttpServer server([](int connection, const std::string&) { Answer(connection, TestHttpServer::Response(200, "late")); });
    const int32_t buffer = Buffer_Create(1, buffer_grow, 1);
    const int32_t map = DsMap_CreateFromPairs(0);
    Start("http_request", {Text(server.Url()), Text("GET"), Real(map), Real(buffer)});
    // This call removes the buffer even though the request still holds it, and it frees the id for
    // the next buffer.
    Buffer_DestroyIndex(buffer);
    const int32_t reused = Buffer_Create(1, buffer_grow, 1);
    // Without the same id the new buffer could not be mistaken for the old one, and the checks
    // below would prove nothing.
    ASSERT_EQ(reused, buffer);
    const std::string log = DebugConsoleOutput([&] { ASSERT_TRUE(AwaitResults(1)); });
    // The response did arrive, as the content length of 4 shows, but none of its bytes were
    // copied. The new buffer's user count must stay 0 too: the hold belonged to the old buffer and
    // may not be released on this one.
    EXPECT_EQ(results[0].values.at("result"), "0");
    EXPECT_EQ(results[0].values.at("contentLength"), "4");
    const IBuffer* fresh = Buffer_GetFromIndex(reused);
    EXPECT_EQ(fresh->position, 0);
    EXPECT_EQ(fresh->usedSize, 0);
    EXPECT_EQ(fresh->users, 0);
    EXPECT_EQ(log, "");
    Buffer_DestroyIndex(reused);
}

// A request whose thread cannot be made ends at once without an event, and gives back what it held: the
// buffer it was to fill is free to delete again (and nothing it held is left behind).
TEST_F(HttpRequests, ARequestWhoseThreadCannotStartGivesItsBufferBack) {
    // A starter that returns false stands for a thread that could not be made, and lastError is
    // the reason the caller can log.
    HTTP_SetThreadStarter([](Thread* thread, ThreadFunction, void*) {
        thread->lastError = EAGAIN;
        return false;
    });
    const int32_t buffer = Buffer_Create(1, buffer_grow, 1);
    const int32_t map = DsMap_CreateFromPairs(0);
    const std::string log = DebugConsoleOutput([&] {
        Start("http_request", {Text("http://127.0.0.1:9/"), Text("GET"), Real(map), Real(buffer)});
    });
    HTTP_SetThreadStarter(nullptr);
    EXPECT_NE(log.find("Create Http Thread: "), std::string::npos) << log;
    EXPECT_TRUE(QueueEmpty());
    EXPECT_EQ(Buffer_GetFromIndex(buffer)->users, 0) << "buffer_delete may delete it";
    // One phase more shows that no event was left behind to be delivered late.
    Phase();
    EXPECT_TRUE(results.empty());
    Buffer_DestroyIndex(buffer);
}

// A post whose body is a number, its text form refused alone and not raised: no request is started with
// a body other than that form (an empty one in its place), and one that is not started answers -1.
TEST_F(HttpRequests, APostWhoseBodyFormIsRefusedSendsNoOtherBody) {
    // The starter below captures nothing, so what it records has to be in a static. A static keeps
    // its contents between runs of the test, hence the clear.
    static std::vector<std::string> bodies;
    bodies.clear();
    HTTP_SetThreadStarter([](Thread* thread, ThreadFunction, void* entry) {
        // The body is copied out here because the request ends as soon as this starter refuses it.
        // Nothing reaches the network.
        const std::vector<uint8_t>& body = static_cast<HTTP_REQ_CONTEXT_WIN32*>(entry)->body;
        bodies.emplace_back(body.begin(), body.end());
        thread->lastError = EAGAIN;
        return false;
    });
    const BuiltinFunctionPtr post = BuiltinByName("http_post_string");
    std::vector<RValue> args = {Text("http://127.0.0.1:9/"), Real(12)};
    testvalues::Held result;
    bool anyRefusedBeforeTheRequest = false;
    const bool ran = heapcountdown::EachSingleRefusal(
        [&] { post(result.get(), nullptr, nullptr, 2, args.data()); },
        [&](bool) {
            for (const std::string& body : bodies)
                EXPECT_EQ(body, "12");
            // No recorded body means that the refusal came before a request reached the starter.
            // The builtin must then answer -1, so that the script does not wait for an event that
            // never comes.
            if (bodies.empty()) {
                EXPECT_EQ(result.get()->val, -1);
                anyRefusedBeforeTheRequest = true;
            }
            bodies.clear();
            result = testvalues::Held();
        });
    EXPECT_TRUE(ran);
    // At least one run has to take the early way out, or the -1 check above was never made.
    EXPECT_TRUE(anyRefusedBeforeTheRequest);
    HTTP_SetThreadStarter(nullptr);
}

// Requests refused memory at each step of their making, muted and raised, keep nothing: no entry stays
// queued, no block is kept (the header map's texts included, once the map is destroyed) and the buffer
// a request was to fill is not held. Their threads do not start, so that each made request ends at once.
TEST_F(HttpRequests, ARequestRefusedMemoryWhileMadeKeepsNothing) {
    HTTP_SetThreadStarter([](Thread* thread, ThreadFunction, void*) {
        thread->lastError = EAGAIN;
        return false;
    });
    const int32_t buffer = Buffer_Create(1, buffer_grow, 1);
    const std::string url = "http://127.0.0.1:9/";
    const struct {
        const char* name;
        std::vector<RValue> args; // a header map's place is filled for each run
    } calls[] = {
        {"http_get", {Text(url)}},
        {"http_post_string", {Text(url), Text("a=1")}},
        {"http_request", {Text(url), Text("PUT"), Real(-1), Text("body")}},
        {"http_request", {Text(url), Text("GET"), Real(-1), Real(buffer)}},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        const BuiltinFunctionPtr builtin = BuiltinByName(call.name);
        std::vector<RValue> args = call.args;
        int32_t map = -1;
        // The map is made outside the run, so its own memory is not among the requests refused.
        // Each run gets a new one, because the check destroys it.
        const auto prepare = [&] {
            map = DsMap_CreateFromPairs(1, "X-Name", 0.0, "value");
            // Only http_request has a header map, as its third argument; the shorter calls are
            // left as they are.
            if (args.size() > 2) args[2] = Real(map);
        };
        const auto run = [&] {
            // The result is local to the run, so whatever it holds is released before the check
            // looks for leftovers.
            testvalues::Held result;
            builtin(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        };
        const auto check = [&](const heapcountdown::Run& made) {
            EXPECT_TRUE(QueueEmpty()) << "refused at request " << made.allowed;
            EXPECT_EQ(Buffer_GetFromIndex(buffer)->users, 0);
            DS_DestroyMap(map);
        };
        // The first round refuses no memory. It shows that the checks hold for a request that was
        // fully made and ended only because its thread did not start; its run record is filled in
        // by hand.
        prepare();
        run();
        check({0, heapcountdown::Ending::Completed, false});
        for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError})
            heapcountdown::EachRefusalFrom(prepare, run, check, answer);
    }
    HTTP_SetThreadStarter(nullptr);
    Buffer_DestroyIndex(buffer);
}

// A request refused the copy of its address fails: none is started to an empty address.
TEST_F(HttpRequests, ARequestRefusedItsAddressIsNotStarted) {
    static std::vector<std::string> started;
    started.clear();
    HTTP_SetThreadStarter([](Thread* thread, ThreadFunction, void* entry) {
        // A missing address is recorded as "(none)", so that it fails the comparison with the real
        // one instead of being read as a string.
        const char* address = static_cast<HTTP_REQ_CONTEXT_WIN32*>(entry)->url;
        started.emplace_back(address != nullptr ? address : "(none)");
        thread->lastError = EAGAIN;
        return false;
    });
    const std::string url = "http://127.0.0.1:9/";
    for (const char* name : {"http_get", "http_post_string", "http_request"}) {
        SCOPED_TRACE(name);
        const BuiltinFunctionPtr builtin = BuiltinByName(name);
        // All three builtins get the same four arguments. Only http_request has a use for each of
        // them: http_post_string takes "GET" as its body, and -1 stands in place of a header map.
        std::vector<RValue> args = {Text(url), Text("GET"), Real(-1), Text("body")};
        testvalues::Held result;
        heapcountdown::EachSingleRefusal(
            [&] { builtin(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data()); },
            [&](bool threw) {
                for (const std::string& address : started)
                    EXPECT_EQ(address, url);
                // When the refusal is raised as an error, the result must already hold -1, since
                // the builtin does not get to set it afterwards.
                if (threw) {
                    EXPECT_EQ(result.get()->val, -1);
                }
                started.clear();
                result = testvalues::Held();
            },
            40);
    }
    HTTP_SetThreadStarter(nullptr);
}

TEST_F(HttpRequests, CookiesAreKeptUnlessTheRequestSendsItsOwn) {
    TestHttpServer server([](int connection, const std::string&) {
        Answer(connection, TestHttpServer::Response(200, "ok", "Set-Cookie: kept=1; Path=/\r\n"));
    });
    Start("http_get", {Text(server.Url("/set"))});
    // The first response has to be complete before the next request starts, or its cookie might
    // not be stored yet.
    ASSERT_TRUE(AwaitResults(1));
    Start("http_get", {Text(server.Url("/again"))});
    ASSERT_TRUE(AwaitResults(2));
    EXPECT_EQ(HeaderLine(server.Requests()[1], "Cookie"), "Cookie: kept=1");
    // The key is in small letters on purpose: a cookie header in this spelling too must replace
    // the stored cookies, not go out beside them.
    const int32_t map = DsMap_CreateFromPairs(1, "cookie", 0.0, "own=2");
    Start("http_request", {Text(server.Url("/own")), Text("GET"), Real(map), Text("")});
    ASSERT_TRUE(AwaitResults(3));
    const std::string request = server.Requests()[2];
    EXPECT_EQ(HeaderLine(request, "cookie"), "cookie: own=2");
    EXPECT_EQ(request.find("kept=1"), std::string::npos) << request;
}

TEST_F(HttpRequests, ProgressEventsWhileTheBodyArrives) {
    std::mutex lock;
    std::condition_variable signal;
    bool more = false;
    // The response announces 8 bytes but sends only the 4 of "half" and then waits. The request
    // cannot finish, so phases run in the meantime can report progress; "done" supplies the other
    // 4.
    TestHttpServer server([&](int connection, const std::string&) {
        Answer(connection, "HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\nhalf");
        std::unique_lock<std::mutex> hold(lock);
        signal.wait(hold, [&] { return more; });
        Answer(connection, "done");
    });
    const double id = Start("http_get", {Text(server.Url())});
    // Stops at the first progress event; the limit keeps a request that never reports from looping
    // forever.
    for (int i = 0; i < 2000 && progress.empty(); ++i) Phase();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress[0].at("id"), std::to_string(int(id)));
    EXPECT_EQ(progress[0].at("contentLength"), "8");
    EXPECT_EQ(progress[0].at("url"), server.Url());
    {
        std::lock_guard<std::mutex> hold(lock);
        more = true;
    }
    signal.notify_all();
    ASSERT_TRUE(AwaitResults(1));
    EXPECT_EQ(results[0].values.at("result"), "halfdone");
}

// The request thread is held right after its header became known while the main thread runs a phase:
// the progress event of that phase already has the announced length.
TEST_F(HttpRequests, AProgressEventRightAfterTheHeaderHasTheAnnouncedLength) {
    static std::mutex lock;
    static std::condition_variable signal;
    static int stage = 0;
    // The stages run from 0 at the start to 1 when the request thread is held and 2 when it may go
    // on. Being static, the value has to be set back for a repeated run.
    stage = 0;
    g_HttpHeadersPoint.Set([] {
        std::unique_lock<std::mutex> hold(lock);
        stage = 1;
        signal.notify_all();
        signal.wait(hold, [] { return stage == 2; });
    });
    TestHttpServer server([&](int connection, const std::string&) {
        Answer(connection, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody");
    });
    Start("http_get", {Text(server.Url())});
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(signal.wait_for(hold, std::chrono::minutes(1), [] { return stage == 1; }));
    }
    // Runs while the request thread is still held at the point after its headers, so this phase
    // sees the entry before any later step of that thread.
    Phase();
    {
        std::lock_guard<std::mutex> hold(lock);
        stage = 2;
    }
    signal.notify_all();
    ASSERT_TRUE(AwaitResults(1));
    // The hook is taken out only after the result is in, when the request thread has passed it.
    g_HttpHeadersPoint.Set(nullptr);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress[0].at("contentLength"), "4");
    EXPECT_EQ(results[0].values.at("result"), "body");
}

// A server that answers "ok" to each request only once released to: one release, one answer.
class GatedServer {
  public:
    GatedServer()
        : m_server([this](int connection, const std::string&) {
              {
                  std::unique_lock<std::mutex> hold(m_lock);
                  // Releases are counted, not just signalled, so one given before its request
                  // arrives is not lost. Each handler takes one off the count under the lock, and
                  // a release of 1 lets exactly one of several waiting handlers through.
                  m_signal.wait(hold, [this] { return m_released > 0; });
                  --m_released;
              }
              // Sent after the lock is given up, so a slow connection does not hold back the other
              // handlers or a call to Release.
              Answer(connection, TestHttpServer::Response(200, "ok"));
          }) {}
    // Lets every handler that still waits go on, also when a test ends early. Otherwise the server
    // would be destroyed with handlers stuck in their wait.
    ~GatedServer() { Release(1 << 20); }
    GatedServer(const GatedServer&) = delete;
    GatedServer& operator=(const GatedServer&) = delete;

    std::string Url(const std::string& path) { return m_server.Url(path); }
    void Release(int count) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_released += count;
        }
        m_signal.notify_all();
    }

  private:
    std::mutex m_lock;
    std::condition_variable m_signal;
    int m_released = 0;
    // Declared last, so it is built after the mutex, the signal and the count its handler uses,
    // and destroyed before them.
    TestHttpServer m_server;
};

TEST_F(HttpRequests, NinthAndTenthWaitAndTheLongestWaitingStartsFirst) {
    GatedServer server;
    std::vector<int32_t> ids;
    for (int i = 0; i < 10; ++i)
        ids.push_back(static_cast<int32_t>(Start("http_get", {Text(server.Url("/" + std::to_string(i)))})));
    // Eight requests may run at a time, so of the ten the ones at index 8 and 9 have to wait.
    EXPECT_EQ(StateOf(ids[8]), HTTP_STATE_GET_WAITING);
    EXPECT_EQ(StateOf(ids[9]), HTTP_STATE_GET_WAITING);
    for (int i = 0; i < 8; ++i) EXPECT_NE(StateOf(ids[i]), HTTP_STATE_GET_WAITING);
    server.Release(1);
    ASSERT_TRUE(AwaitResults(1));
    // The one finished request frees one thread, and the earlier of the two waiting requests has
    // it by the time the result is delivered. The other goes on waiting.
    EXPECT_NE(StateOf(ids[8]), HTTP_STATE_GET_WAITING);
    EXPECT_EQ(StateOf(ids[9]), HTTP_STATE_GET_WAITING);
    // Nine are still to be answered: seven of the first eight and the two that waited.
    server.Release(9);
    ASSERT_TRUE(AwaitResults(10));
}

// A waiting request whose thread cannot start when its turn comes is deleted, and the one that waited
// after it starts in its place at once.
TEST_F(HttpRequests, AWaitingRequestThatCannotStartLetsTheNextOneStart) {
    GatedServer server;
    std::vector<int32_t> ids;
    for (int i = 0; i < 10; ++i)
        ids.push_back(static_cast<int32_t>(Start("http_get", {Text(server.Url("/" + std::to_string(i)))})));
    static int32_t s_refused;
    s_refused = ids[8];
    // Set only after the first eight have started, so it decides just about the waiting ones. It
    // refuses the request at index 8 and starts any other on a real thread.
    HTTP_SetThreadStarter([](Thread* thread, ThreadFunction function, void* entry) {
        if (static_cast<HTTP_REQ_CONTEXT*>(entry)->id == s_refused) {
            thread->lastError = EAGAIN;
            return false;
        }
        return thread->Start(function, entry, "HttpRequest", -1);
    });
    server.Release(1);
    ASSERT_TRUE(AwaitResults(1));
    HTTP_SetThreadStarter(nullptr);
    EXPECT_EQ(StateOf(ids[8]), 0) << "deleted";
    EXPECT_NE(StateOf(ids[9]), HTTP_STATE_GET_WAITING);
    server.Release(9);
    // Ten were started and one was deleted, so nine results are all there can be. The deleted
    // request reports nothing, as the loop below confirms.
    ASSERT_TRUE(AwaitResults(9));
    for (const Result& result : results)
        EXPECT_NE(result.values.at("id"), std::to_string(ids[8]));
}

TEST_F(HttpRequests, GetFileWritesTheBodyIntoTheSaveArea) {
    TestHttpServer server([](int connection, const std::string&) { Answer(connection, TestHttpServer::Response(200, "file body")); });
    Start("http_get_file", {Text(server.Url()), Text("downloads/got.txt")});
    ASSERT_TRUE(AwaitResults(1));
    EXPECT_EQ(results[0].values.at("status"), "0");
    // The result is the full path of the written file, not its contents. It is compared as a path,
    // so the way its separators are written does not matter.
    EXPECT_EQ(std::filesystem::path(results[0].values.at("result")), Prefix() / "downloads" / "got.txt");
    EXPECT_EQ(Read(Prefix() / "downloads" / "got.txt"), "file body");
}

// A file request refused memory at each of its first requests, muted or raised, answers -1 or a request
// id, writes nowhere it has no block for and keeps no path block (the leak checker sees one left).
TEST_F(HttpRequests, GetFileRefusedMemoryAnswersMinusOneOrARequest) {
    TestHttpServer server([](int connection, const std::string&) { Answer(connection, TestHttpServer::Response(200, "x")); });
    Start("http_get_file", {Text(server.Url()), Text("first.txt")});
    ASSERT_TRUE(AwaitResults(1));
    const BuiltinFunctionPtr getFile = BuiltinByName("http_get_file");
    RValue args[2] = {Text(server.Url()), Text("second.txt")};
    testvalues::Held id;
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        // The path block is among the first requests; the request's own set-up after it is not walked.
        heapcountdown::EachRefusalUncounted([&] { getFile(id.get(), nullptr, nullptr, 2, args); },
                                            [&](bool threw) {
                                                // A refusal that was not raised still has to leave a
                                                // number, either -1 or a request id. After a raised
                                                // one the result is not looked at.
                                                if (!threw) {
                                                    EXPECT_EQ(RValue_GetKind(id.get()), RVK_NUMBER);
                                                }
                                                id = testvalues::Held();
                                            },
                                            answer, 12);
    }
}

TEST_F(HttpRequests, CrossOriginBuiltinsAnswerNothing) {
    EXPECT_EQ(testvalues::TextOf(*CallBuiltin("http_get_request_crossorigin").get()), "");
    // Nothing is checked after this call: the setter only has to take the text and return.
    CallBuiltin("http_set_request_crossorigin", {Text("use-credentials")});
}
