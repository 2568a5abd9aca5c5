// The URL, file digest and cloud built-ins over a save area, with a launcher that records its calls.
#include "io/builtins/cloud_builtins.h"
#include "io/builtins/file_digest_builtins.h"
#include "io/builtins/url_builtins.h"

#include "io/async_queue.h"
#include "io/url_open.h"
#include "support/builtin_by_name.h"
#include "support/save_area_world.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testvalues::Held;

std::vector<std::vector<std::string>> s_launched;

bool RecordingLauncher(const std::vector<std::string>& arguments) {
    s_launched.push_back(arguments);
    return true;
}

class URLBuiltinsTest : public SaveAreaWorld {
  protected:
    void SetUp() override {
        SaveAreaWorld::SetUp();
        s_launched.clear();
        OS_SetURLLauncher(RecordingLauncher);
        Function_FreeTable();
        Url_InitFunctions();
        FileDigest_InitFunctions();
        Cloud_InitFunctions();
    }
    void TearDown() override {
        Function_FreeTable();
        OS_SetURLLauncher(nullptr);
        SaveAreaWorld::TearDown();
    }
    static std::vector<RValue> Texts(std::vector<Held>& held, const std::vector<std::string>& texts) {
        std::vector<RValue> values;
        for (const std::string& text : texts) {
            held.push_back(Held::Text(text.c_str()));
            values.push_back(*held.back().get());
        }
        return values;
    }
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
        return testvalues::TextOf(*CallBuiltin(name, Texts(held, {text})).get());
    }
};

TEST_F(URLBuiltinsTest, ScriptAndFileSchemesAreRefusedInAnyCase) {
    for (const char* url : {"javascript:alert(1)", "JavaScript:x", "file:/etc/passwd", "FILE:/x"})
        EXPECT_EQ(Error("url_open", {url}), "Requested URI protocol is not supported.") << url;
    EXPECT_EQ(Error("url_open", {"nothing_here.txt"}),
              "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
              "included file.");
    EXPECT_EQ(testvalues::ErrorOf([] { CallBuiltin("url_open", Reals({1})); }), "Illegal argument type");
    EXPECT_EQ(testvalues::ErrorOf([] { CallBuiltin("url_open"); }), "Illegal argument count");
    EXPECT_TRUE(s_launched.empty());
}

TEST_F(URLBuiltinsTest, WebURLsOpenAndTheLongFormsReadOnlyTheirFirstArgument) {
    EXPECT_EQ(Number("url_open", {"https://example.com/a"}), 0);
    EXPECT_EQ(Number("url_open_full", {"https://example.com/b", "_blank", "x"}), 0);
    EXPECT_EQ(Number("Zorlik_OpenURL_ext", {"mailto:a@b.c", "_self"}), 0);
    ASSERT_EQ(s_launched.size(), 3u);
    EXPECT_EQ(s_launched[1], (std::vector<std::string>{"xdg-open", "https://example.com/b"}));
    EXPECT_EQ(s_launched[2][1], "mailto:a@b.c");
}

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
    for (int level = 0; level < 5; ++level)
        deep += std::string(200, 'd') + "/";
    deep += "page.html";
    Write(Game() / deep, "x");
    EXPECT_EQ(Number("url_open", {deep}), 1);
    EXPECT_EQ(s_launched.size(), 2u);
}

TEST_F(URLBuiltinsTest, FileDigestsMatchTheStandardToolsAndAMissingFileGivesNothing) {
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
    EXPECT_EQ(Text("md5_file", "missing.bin"), "");
    EXPECT_EQ(Text("sha1_file", "missing.bin"), "");
}

TEST_F(URLBuiltinsTest, CloudCallsAnswerTheIdTheNextRequestTakes) {
    const double id = CallBuiltinNumber("cloud_synchronise");
    EXPECT_EQ(CallBuiltinNumber("cloud_synchronise"), id);
    EXPECT_EQ(Number("cloud_string_save", {"data", "description"}), id);
    Write(Prefix() / "cloud.txt", "x");
    EXPECT_EQ(Number("cloud_file_save", {"cloud.txt", "description"}), id);
    EXPECT_EQ(Number("cloud_file_save", {"absent.txt", "description"}), 0);
    EXPECT_EQ(Error("cloud_string_save", {"only one"}), "Illegal argument count");

    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(request->id, id);
    request->state = ASYNC_STATE_FINISHED;
    HTTP_ProcessAsync();
    EXPECT_EQ(CallBuiltinNumber("cloud_synchronise"), id + 1);
}

} // namespace
