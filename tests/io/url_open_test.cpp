/*
 * Checks how URLs are normalised and which of them reach the launcher. The fixture puts a recorder
 * in the launcher's place, whose answer the tests choose through s_launchSucceeds, so a failed
 * launch can be played out without starting a program.
 */
#include "io/url_open.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::vector<std::string>> s_urlOpenLaunched;
bool s_launchSucceeds = true;

bool UrlOpenRecordingLauncher(const std::vector<std::string>& arguments) {
    s_urlOpenLaunched.push_back(arguments);
    return s_launchSucceeds;
}

class URLOpenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        s_urlOpenLaunched.clear();
        s_launchSucceeds = true;
        OS_SetURLLauncher(UrlOpenRecordingLauncher);
    }
    void TearDown() override { OS_SetURLLauncher(nullptr); }
};

TEST(URLNormalise, SlashesAreMadeSingleExceptAfterTheScheme) {
    // Backslashes count as slashes. Three slashes after the scheme shrink to two, and a colon
    // later in the path, as in a:b//c, does not protect the slashes that follow.
    const std::pair<const char*, const char*> cases[] = {
        {"http:\\\\example.com\\a\\b", "http://example.com/a/b"},
        {"https://example.com//a///b", "https://example.com/a/b"},
        {"http:///example.com", "http://example.com"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"https://example.com/a:b//c", "https://example.com/a:b/c"},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(OS_NormaliseURL(url), expected) << url;
}

// Quotes, spaces and shell characters arrive unchanged in a single element.
TEST_F(URLOpenTest, TheURLStaysOneArgumentWhateverItHolds) {
    const char* url = "https://example.com/a b?q=\"x\";rm -rf ~ $(id)";
    EXPECT_EQ(OS_OpenURL(url), 0);
    ASSERT_EQ(s_urlOpenLaunched.size(), 1u);
    EXPECT_EQ(s_urlOpenLaunched[0], (std::vector<std::string>{"xdg-open", url}));
}

TEST_F(URLOpenTest, OnlyWebAndMailURLsAreOpened) {
    for (const char* url : {"HTTP://example.com", "https://example.com", "mailto:a@b.c"})
        EXPECT_EQ(OS_OpenURL(url), 0) << url;
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "-h", "example.com", ""})
        EXPECT_EQ(OS_OpenURL(url), 1) << url;
    EXPECT_EQ(s_urlOpenLaunched.size(), 3u);
    s_launchSucceeds = false;
    // A launch that fails gives the same 1 as a refused URL.
    EXPECT_EQ(OS_OpenURL("https://example.com"), 1);
}

} // namespace
