/*
 * Checks which language, region, dpi and version the OS queries report. The fixture clears three
 * locale variables before a test runs, so that a case sees only what it sets itself.
 */
#include "io/os_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

// Sets the locale variables for a test and restores them after.
class OSInfoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // getenv returns null for an unset variable, which a std::string cannot be built from,
            // so it is kept as empty text.
            saved[name] = value != nullptr ? value : "";
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (const char* name : kNames) {
            if (saved[name].empty())
                unsetenv(name);
            else
                setenv(name, saved[name].c_str(), 1);
        }
    }
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::map<std::string, std::string> saved;
};

TEST_F(OSInfoTest, LanguageAndRegionComeFromTheLocale) {
    struct Case {
        const char* lang;
        const char* language;
        const char* region;
    };
    // The language ends at the underscore and the region at the dot or the at sign. C and an empty
    // value fall back to en with no region.
    const Case cases[] = {
        {"en_GB.UTF-8", "en", "GB"},
        {"de_DE@euro", "de", "DE"},
        {"fr", "fr", ""},
        {"C", "en", ""},
        {"", "en", ""},
    };
    for (const Case& c : cases) {
        setenv("LANG", c.lang, 1);
        EXPECT_STREQ(OS_GetLanguage(), c.language) << c.lang;
        EXPECT_STREQ(OS_GetRegion(), c.region) << c.lang;
    }
    // LC_ALL outranks LANG: with both set, the answer is pt and not fr.
    setenv("LANG", "fr_FR.UTF-8", 1);
    setenv("LC_ALL", "pt_BR.UTF-8", 1);
    EXPECT_STREQ(OS_GetLanguage(), "pt");
}

TEST_F(OSInfoTest, DpiWithoutVideoAndVersionOfTheKernel) {
    EXPECT_EQ(OS_GetDpiX(), 96.0f);
    EXPECT_EQ(OS_GetDpiY(), 96.0f);
    EXPECT_GT(OS_GetVersion(), 65536.0); // a kernel of version 1 or later
}

} // namespace
