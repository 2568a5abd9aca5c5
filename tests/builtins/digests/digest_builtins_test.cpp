// The text digest, Base64 and analytics built-ins.
#include "builtins/digests/digest_builtins.h"

#include "builtins/builtin_fixture.h"

#include <gtest/gtest.h>

namespace {

using testvalues::Held;
using testvalues::Real;

// Frees the function table before and after each test, so DigestText_InitFunctions registers into
// an empty table and nothing it adds reaches other tests.
class DigestBuiltinsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Function_FreeTable();
        DigestText_InitFunctions();
    }
    void TearDown() override { Function_FreeTable(); }
    // Calls a built-in with one text argument. The argument and the result are both held in
    // owners, and the returned std::string is a copy that outlives them.
    static std::string Text(const char* name, const char* argument) {
        Held text = Held::Text(argument);
        return testvalues::TextOf(*libtest::Call(name, {*text.get()}).get());
    }
};

TEST_F(DigestBuiltinsTest, TextDigestsHashUTF8BytesOrSixteenBitUnits) {
    const struct {
        const char* name;
        const char* text;
        const char* digest;
    } cases[] = {
        {"md5_string_utf8", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"md5_string_utf8", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"sha1_string_utf8", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sha1_string_utf8", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        // 61 00 62 00 63 00
        {"md5_string_unicode", "abc", "ce1473cf80c6b3fda8e3dfc006adc315"},
        {"sha1_string_unicode", "abc", "9f04f41a848514162050e3d68c1a7abb441dc2b5"},
        // x, then U+1F600 as its low 16 bits and then the rest: 78 00 00 F6 01 00
        {"md5_string_unicode", "x\xF0\x9F\x98\x80", "c8ed45fdfddefc6979243e97bb5e2c23"},
    };
    // The expected digest for U+1F600 rests on the bytes 00 F6 01 00, not on the UTF-16 surrogate
    // pair, which would be 3D D8 00 DE. Changing the conversion to real UTF-16 would change this
    // digest.
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.name, c.text), c.digest) << c.name << " " << c.text;
}

TEST_F(DigestBuiltinsTest, Base64RoundTripsTextAndStopsAtAZeroByte) {
    // The lengths leave different remainders modulo 3, so both forms of padding are passed
    // through, along with bytes above 127.
    for (const char* text : {"", "a", "ab", "abc", "Hornclash \xC3\xA9t\xC3\xA9!"})
        EXPECT_EQ(Text("base64_decode", Text("base64_encode", text).c_str()), text) << text;
    EXPECT_EQ(Text("base64_encode", "abcd"), "YWJjZA==");
    // All three bytes are decoded, but the result is returned as NUL-terminated text, so it ends
    // at the zero byte.
    EXPECT_EQ(Text("base64_decode", "YQBi"), "a"); // a, NUL, b
}

TEST_F(DigestBuiltinsTest, AnalyticsPairsMustBeTextAndNumber) {
    Held name = Held::Text("level"), key = Held::Text("score");
    // The last key has no number after it, and such an unpaired argument raises nothing.
    EXPECT_EQ(libtest::ErrorOfCall("analytics_event_ext", {*name.get(), *key.get(), Real(3), *key.get()}),
              "");
    // A number where the key belongs, and below it a text where the number belongs: each half of a
    // pair is checked.
    EXPECT_EQ(libtest::ErrorOfCall("analytics_event_ext", {*name.get(), Real(1), Real(3)}),
              "malformed analytics parameter must be string, number pair");
    EXPECT_EQ(libtest::ErrorOfCall("analytics_event_ext", {*name.get(), *key.get(), *key.get()}),
              "malformed analytics parameter must be string, number pair");
    EXPECT_EQ(RValue_GetKind(libtest::Call("analytics_event", {*name.get()}).get()), RVK_UNDEFINED);
}

} // namespace
