// The URL, file digest and cloud built-ins over a save area, with a launcher that records its calls.
#include "io/builtins/cloud_builtins.h"
#include "io/builtins/file_digest_builtins.h"
#include "io/builtins/url_builtins.h"

#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "io/async_queue.h"
#include "base/memory/memory_manager_control.h"
#include "builtins/digests/digest_builtins.h"
#include "io/url_open.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/save_area_world.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using testvalues::Held;

// One entry for each launch, with the program's name first and the URL after it.
std::vector<std::vector<std::string>> s_launched;

// Starts no program. The true it returns counts as a successful launch, which the built-ins answer
// with 0.
bool RecordingLauncher(const std::vector<std::string>& arguments) {
    s_launched.push_back(arguments);
    return true;
}

// Holds copies of the texts, so that a test can check them after the hook's call has ended.
struct CloudCallForURLTests {
    CloudRequest request;
    std::string data, description;
    AsyncProcessCallback result;
};
std::vector<CloudCallForURLTests> s_cloudCalls;

void RecordingCloud(CloudRequest request, const char* data, const char* description,
                    AsyncProcessCallback result) {
    s_cloudCalls.push_back({request, data != nullptr ? data : "<none>",
                            description != nullptr ? description : "<none>", result});
}

// The map entry of key as text, or "0" for the number 0 that stands for no text.
std::string CloudMapEntry(int32_t mapId, const char* key) {
    CDS_Map* map = DS_MapTable.Get(mapId);
    if (map == nullptr) return "<no map>";
    Held name = Held::Text(key);
    const DsPair* pair = map->Find(name.get());
    if (pair == nullptr) return "<absent>";
    // Numbers are cut to whole ones and written as text, so that a status of -1 reads "-1" and one
    // comparison serves both kinds of entry.
    if (RValue_GetKind(&pair->value) == RVK_STRING) return testvalues::TextOf(pair->value);
    return std::to_string(static_cast<int64_t>(pair->value.val));
}

// Runs on top of the save area's fixture, whose SetUp comes first and whose TearDown comes last.
// The function table, the launcher and the cloud hook outlive a test object, so each test fills
// them anew and clears them at its end.
class URLBuiltinsTest : public SaveAreaWorld {
  protected:
    void SetUp() override {
        SaveAreaWorld::SetUp();
        s_launched.clear();
        OS_SetURLLauncher(RecordingLauncher);
        // The table is emptied before the three modules add their built-ins, so that it does not
        // keep entries from whatever ran before.
        Function_FreeTable();
        Url_InitFunctions();
        FileDigest_InitFunctions();
        Cloud_InitFunctions();
        s_cloudCalls.clear();
    }
    void TearDown() override {
        Cloud_SetHook(nullptr);
        Function_FreeTable();
        OS_SetURLLauncher(nullptr);
        SaveAreaWorld::TearDown();
    }
    // The values returned are bare copies of what held contains. The caller therefore passes held
    // in and keeps it alive until the built-in has run.
    static std::vector<RValue> Texts(std::vector<Held>& held, const std::vector<std::string>& texts) {
        std::vector<RValue> values;
        for (const std::string& text : texts) {
            held.push_back(Held::Text(text.c_str()));
            values.push_back(*held.back().get());
        }
        return values;
    }
    // Gives the message of the script error that the call raises, for built-ins that refuse their
    // arguments instead of answering a number.
    static std::string Error(const char* name, const std::vector<std::string>& texts) {
        std::vector<Held> held;
        std::vector<RValue> args = Texts(held, texts);
        return testvalues::ErrorOf([&] { CallBuiltin(name, args); });
    }
    static double Number(const char* name, const std::vector<std::string>& texts) {
        std::vector<Held> held;
        return CallBuiltinNumber(name, Texts(held, texts));
    }
    static std::string Text(const char* name, const std::string& text) {
        std::vector<Held> held;
        // The result is a temporary that lives until the end of this full expression, so its text
        // is taken out before it goes.
        return testvalues::TextOf(*CallBuiltin(name, Texts(held, {text})).get());
    }
};

// These refusals are script errors, raised before the launcher is reached, and not an answer of 1.
TEST_F(URLBuiltinsTest, ScriptAndFileSchemesAreRefusedInAnyCase) {
    for (const char* url : {"javascript:alert(1)", "JavaScript:x", "file:/etc/passwd", "FILE:/x"})
        EXPECT_EQ(Error("url_open", {url}), "Requested URI protocol is not supported.") << url;
    // A text without a scheme is looked up as a file name. No such file exists here, so the
    // message complains about the missing protocol.
    EXPECT_EQ(Error("url_open", {"nothing_here.txt"}),
              "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
              "included file.");
    EXPECT_EQ(testvalues::ErrorOf([] { CallBuiltin("url_open", Reals({1})); }), "Illegal argument type");
    EXPECT_EQ(testvalues::ErrorOf([] { CallBuiltin("url_open"); }), "Illegal argument count");
    EXPECT_TRUE(s_launched.empty());
}

// The window name and options after the URL are accepted but dropped: the launch holds xdg-open
// and the URL, nothing more.
TEST_F(URLBuiltinsTest, WebURLsOpenAndTheLongFormsReadOnlyTheirFirstArgument) {
    EXPECT_EQ(Number("url_open", {"https://example.com/a"}), 0);
    EXPECT_EQ(Number("url_open_full", {"https://example.com/b", "_blank", "x"}), 0);
    EXPECT_EQ(Number("Zorlik_OpenURL_ext", {"mailto:a@b.c", "_self"}), 0);
    ASSERT_EQ(s_launched.size(), 3u);
    EXPECT_EQ(s_launched[1], (std::vector<std::string>{"xdg-open", "https://example.com/b"}));
    EXPECT_EQ(s_launched[2][1], "mailto:a@b.c");
}

// The first call finds only the game folder's copy. Once the save area has a file of the same
// name, the second call opens that one instead.
TEST_F(URLBuiltinsTest, ABareNameOpensItsFileFromTheSaveAreaFirstThenTheGameFolder) {
    Write(Game() / "manual.html", "game");
    EXPECT_EQ(Number("url_open", {"manual.html"}), 0);
    Write(Prefix() / "manual.html", "saved");
    EXPECT_EQ(Number("url_open", {"manual.html"}), 0);
    ASSERT_EQ(s_launched.size(), 2u);
    EXPECT_EQ(s_launched[0][1], "file:" + (Game() / "manual.html").string());
    EXPECT_EQ(s_launched[1][1], "file:" + (Prefix() / "manual.html").string());

    // A file URL that would pass 1,023 characters is refused, never cut.
    std::string deep;
    // Five levels of 201 characters and the 9 of page.html make 1,014, and "file:" brings that to
    // 1,019, so the game folder's own path takes the URL past the limit. The length is spread over
    // folders because a single name on common file systems may have at most 255 bytes.
    for (int level = 0; level < 5; ++level)
        deep += std::string(200, 'd') + "/";
    deep += "page.html";
    Write(Game() / deep, "x");
    EXPECT_EQ(Number("url_open", {deep}), 1);
    // Still the two launches from above: the refused URL never got to the launcher.
    EXPECT_EQ(s_launched.size(), 2u);
}

TEST_F(URLBuiltinsTest, FileDigestsMatchTheStandardToolsAndAMissingFileGivesNothing) {
    // The bytes run 3, 10, 17 and so on. As 7 and 256 share no factor, all 256 values turn up,
    // zero included, so a digest that took the file for text and stopped at a zero byte would
    // differ.
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes.push_back(static_cast<char>((i * 7 + 3) % 256));
    // Across the block size of the save-area read, and whole from the game's folder.
    Write(Prefix() / "saved.bin", bytes);
    Write(Game() / "shipped.bin", bytes);
    for (const char* name : {"saved.bin", "shipped.bin"}) {
        EXPECT_EQ(Text("md5_file", name), "33d9712cc5eb0bf18a41ed54a908e412") << name;
        EXPECT_EQ(Text("sha1_file", name), "6c0a586b2761ee383bb0e7639c4ed091538442ea") << name;
    }
    // A missing file is no script error: the built-in answers empty text.
    EXPECT_EQ(Text("md5_file", "missing.bin"), "");
    EXPECT_EQ(Text("sha1_file", "missing.bin"), "");
}

// A file of the save area is hashed a block at a time as it is read: what the digest allocates does not
// grow with the file.
TEST_F(URLBuiltinsTest, AFileDigestHoldsNoWholeFile) {
    // 4 << 20 is 4,194,304 bytes, against the 4 bytes of the small file.
    const std::string large(4 << 20, 'z');
    Write(Prefix() / "small.bin", "zzzz");
    Write(Prefix() / "large.bin", large);
    // Counts the allocations of this thread during one call, including those for the argument and
    // the result. Both file names have 9 characters and both digests 32, so these do not differ
    // between the files, and a difference would come from the reading.
    auto allocations = [&](const char* name, const char* expected) {
        const uint64_t before = MemoryManager_ThreadAllocationCount();
        EXPECT_EQ(Text("md5_file", name), expected) << name;
        return MemoryManager_ThreadAllocationCount() - before;
    };
    allocations("small.bin", Digest_MD5Hex("zzzz", 4).c_str()); // what a first call sets up
    const uint64_t small = allocations("small.bin", Digest_MD5Hex("zzzz", 4).c_str());
    // Asks for an equal count and not just a low one, so even one more allocation for the larger
    // file fails the test.
    EXPECT_EQ(allocations("large.bin", Digest_MD5Hex(large.data(), large.size()).c_str()), small);
}

// A cloud call only reports the next id and does not use it up, so several calls in a row give the
// same number.
TEST_F(URLBuiltinsTest, CloudCallsAnswerTheIdTheNextRequestTakes) {
    const double id = CallBuiltinNumber("cloud_synchronise");
    EXPECT_EQ(CallBuiltinNumber("cloud_synchronise"), id);
    EXPECT_EQ(Number("cloud_string_save", {"data", "description"}), id);
    Write(Prefix() / "cloud.txt", "x");
    EXPECT_EQ(Number("cloud_file_save", {"cloud.txt", "description"}), id);
    // A file that cannot be found gives 0 instead of an id.
    EXPECT_EQ(Number("cloud_file_save", {"absent.txt", "description"}), 0);
    EXPECT_EQ(Error("cloud_string_save", {"only one"}), "Illegal argument count");

    // Building a request does take the id. The request gets the number that the cloud calls
    // reported, and the next cloud call reports one more.
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(request->id, id);
    request->state = ASYNC_STATE_FINISHED;
    HTTP_ProcessAsync();
    EXPECT_EQ(CallBuiltinNumber("cloud_synchronise"), id + 1);
}

TEST_F(URLBuiltinsTest, CloudCallsHandTheirTextsAndTheResultBuilderToTheHook) {
    Cloud_SetHook(RecordingCloud);
    Write(Prefix() / "notes.txt", "file text");
    Number("cloud_file_save", {"notes.txt", "about notes"});
    Number("cloud_string_save", {"data", "about data"});
    CallBuiltinNumber("cloud_synchronise");
    ASSERT_EQ(s_cloudCalls.size(), 3u);
    EXPECT_EQ(s_cloudCalls[0].request, CloudRequest::FileSave);
    EXPECT_EQ(s_cloudCalls[0].data, "file text");
    EXPECT_EQ(s_cloudCalls[0].description, "about notes");
    EXPECT_EQ(s_cloudCalls[1].data, "data");
    EXPECT_EQ(s_cloudCalls[2].request, CloudRequest::Synchronise);
    EXPECT_EQ(s_cloudCalls[2].data, "<none>");
    // All three kinds of call share one callback, the function that the next test calls directly.
    for (const CloudCallForURLTests& call : s_cloudCalls)
        EXPECT_EQ(call.result, Cloud_AsyncResult);
}

TEST_F(URLBuiltinsTest, CloudResultsSplitTheReceivedBytesAtTheOffset) {
    struct Case {
        int32_t status, offset;
        const char* error;
        const char* result;
        const char* description;
    };
    // The 11 bytes are "desc" at 0 to 3 and "payload" at 4 to 10, so an offset of 4 falls between
    // them. The description is what lies before the offset, and the payload is what follows it.
    const Case cases[] = {
        {0, 4, "0", "payload", "desc"},   // success: the payload is the result
        {-1, 4, "payload", "0", "0"},     // failure: the payload is the error, no description
        {0, 11, "0", "0", "descpayload"}, // nothing after the offset
        {2, 4, "0", "0", "desc"},         // another status: neither text
        {0, 99, "0", "0", "descpayload"}, // an offset past the bytes splits at their end
    };
    for (const Case& c : cases) {
        // Puts status and offset into one number for the failure message: status 2 with offset 4
        // shows as 2004, and -1 with 4 as -996.
        SCOPED_TRACE(c.status * 1000 + c.offset);
        CloudReply reply{c.offset};
        auto* entry = new HTTP_REQ_CONTEXT(nullptr, 11, nullptr, nullptr, &reply, false);
        // Fills in by hand what a finished transfer would leave: the bytes, their count and the
        // status.
        std::memcpy(entry->data, "descpayload", 11);
        entry->bytesReceived = 11;
        entry->status = c.status;
        int32_t mapId = -1;
        int32_t kind = 0;
        const std::string logged =
            DebugConsoleOutput([&] { kind = Cloud_AsyncResult(entry, &reply, &mapId); });
        EXPECT_EQ(kind, 67);
        EXPECT_EQ(logged, "CloudFuncAsync. nDownloadBufferSize: 11. nDownloadOffset: " +
                              std::to_string(c.offset) + ". Buffer: descpayload.\n");
        EXPECT_EQ(CloudMapEntry(mapId, "id"), std::to_string(entry->id));
        EXPECT_EQ(CloudMapEntry(mapId, "status"), std::to_string(c.status));
        EXPECT_EQ(CloudMapEntry(mapId, "errorString"), c.error);
        EXPECT_EQ(CloudMapEntry(mapId, "resultString"), c.result);
        EXPECT_EQ(CloudMapEntry(mapId, "description"), c.description);
        // The test called the callback itself, so it also clears up after it. The map is deleted
        // through its id, and the entry is unlinked before it is deleted, so that the queue keeps
        // no pointer to freed memory.
        DsMap_DeleteIndex(mapId);
        Async_Unlink(entry);
        delete entry;
    }
}

} // namespace
