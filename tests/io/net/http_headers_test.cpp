/*
 * Checks how raw response headers are cut into name and value pairs, and how those pairs reach a
 * request's header map. The split is tested alone over a table of texts. The map tests build a
 * bare request entry, hand it header text directly and read its map back, so they need no server.
 * The entry is in the async queue once constructed, so each map test unlinks it before deleting
 * it.
 */
#include "io/net/http_header_lines.h"

#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "io/async_queue.h"
#include "io/net/http_world.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

TEST(HttpHeaderSplit, CutsLinesAtTheFirstColonBlank) {
    struct Case {
        const char* name;
        std::string raw;
        Lines lines;
    };
    // The zero byte case gives its length, 17, because a string made from the plain literal would
    // already end at that byte.
    const std::vector<Case> cases = {
        {"status line skipped", "HTTP/1.1 200 OK\r\nA: 1\r\n\r\n", {{"A", "1"}}},
        {"duplicates kept in order", "A: 1\r\nA: 2\r\n", {{"A", "1"}, {"A", "2"}}},
        {"case variants", "X-Id: 1\r\nx-id: 2\r\n", {{"X-Id", "1"}, {"x-id", "2"}}},
        {"colon blank in a value", "Link: a: b: c\r\n", {{"Link", "a: b: c"}}},
        {"second blank stays", "Gap:  two\r\n", {{"Gap", " two"}}},
        {"colon without blank", "Tight:1\r\nOk: 2\r\n", {{"Ok", "2"}}},
        {"empty name", ": anonymous\r\n", {{"", "anonymous"}}},
        {"empty value", "Empty: \r\n", {{"Empty", ""}}},
        {"lone LF and runs of breaks", "A: 1\nB: 2\r\r\n\nC: 3\r", {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
        {"zero byte ends the text", std::string("A: 1\r\nB: 2\0C: 3\r\n", 17), {{"A", "1"}, {"B", "2"}}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(HttpHeaders_Split(c.raw), c.lines) << c.name;
}

class HttpHeaderMaps : public HttpWorld {};

TEST_F(HttpHeaderMaps, FirstOfTwoSameNamesIsKeptAndCaseMakesTwoKeys) {
    auto* entry = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, false);
    entry->ParseResponseHeaders("HTTP/1.1 200 OK\r\nA: first\r\nA: second\r\na: lower\r\n\r\n");
    EXPECT_EQ(MapTexts(entry->headerMap), (TextMap{{"A", "first"}, {"a", "lower"}}));
    ASSERT_TRUE(Async_Unlink(entry));
    delete entry;
}

TEST_F(HttpHeaderMaps, HeadersNeverReachANewerMapUnderTheSameId) {
    auto* entry = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, false);
    const int32_t id = entry->headerMap;
    DS_DestroyMap(id);
    const int32_t newer = DsMap_CreateFromPairs(1, "mine", 1.0, nullptr);
    // The test means something only if the new map took the freed id, so this has to hold before
    // any header is parsed.
    ASSERT_EQ(newer, id);
    entry->ParseResponseHeaders("A: 1\r\n");
    EXPECT_EQ(MapTexts(newer), (TextMap{{"mine", "1"}}));
    ASSERT_TRUE(Async_Unlink(entry));
    delete entry;
    EXPECT_EQ(MapTexts(newer), (TextMap{{"mine", "1"}}));
}

} // namespace
