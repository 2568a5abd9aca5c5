// The string built-ins: one table of cases, the errors, case mapping, callbacks and damaged texts.
#include "builtins/builtin_fixture.h"

#include "base/memory/memory_manager_control.h"
#include "builtins/strings/string_builtins.h"
#include "builtins/strings/string_text.h"
#include "support/heap_countdown.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <variant>

using namespace libtest;
using testvalues::Real;

namespace {

// A small fixed-seed generator: the same texts every run. next(n) answers 0..n-1.
struct TextDice {
    uint32_t x;
    uint32_t operator()(uint32_t n) {
        x = x * 1103515245u + 12345u;
        return (x >> 8) % n;
    }
};

// An argument: a text, a number, or an array of texts.
using Arg = std::variant<std::string, double, std::vector<std::string>>;

class StringBuiltins : public ::testing::Test {
  protected:
    void SetUp() override { RegisterLibrary(); }

    // The arguments as values, held by the fixture until the end of the test.
    std::vector<RValue> Values(const std::vector<Arg>& args) {
        std::vector<RValue> values;
        for (const Arg& arg : args) {
            if (const auto* text = std::get_if<std::string>(&arg)) {
                m_held.push_back(Held::Text(text->c_str()));
            } else if (const auto* number = std::get_if<double>(&arg)) {
                m_held.emplace_back(Real(*number));
            } else {
                Held array = Numbers({});
                const auto& texts = std::get<std::vector<std::string>>(arg);
                for (size_t i = 0; i < texts.size(); ++i) {
                    Held item = Held::Text(texts[i].c_str());
                    EXPECT_TRUE(RValue_ArraySetValue(array.get(), item.get(), nullptr, static_cast<int32_t>(i)));
                }
                m_held.push_back(std::move(array));
            }
            values.push_back(*m_held.back().get());
        }
        return values;
    }

    std::string Run(const char* name, const std::vector<Arg>& args) { return Text(Call(name, Values(args))); }

    std::vector<Held> m_held;
};

using Texts = std::vector<std::string>;

TEST_F(StringBuiltins, Cases) {
    const struct {
        const char* name;
        std::vector<Arg> args;
        std::string expected; // the result's text form
    } cases[] = {
        {"string", {1.5}, "1.50"},
        {"string", {2.0}, "2"},
        {"string", {-0.0}, "0"},
        {"string", {5.0, "x"}, "5"},
        {"string", {"{1}{0}{1}", "a", "b"}, "bab"},
        {"string", {"{2}", "a"}, "{2}"},
        {"string", {"{01}{1}", "a", "b"}, "{01}b"},
        {"string_ext", {"{0}-{1}", Texts{"x", "y"}}, "x-y"},
        {"string_format", {3.14159, 3.0, 2.0}, "  3.14"},
        {"string_format", {7.0, 0.0, 0.0}, "7"},
        {"string_format", {"abc", 3.0, 2.0}, "abc"},
        {"string_length", {"a€😀b"}, "4"},
        {"string_byte_length", {"a€😀b"}, "9"},
        {"string_char_at", {"aéb", 2.0}, "é"},
        {"string_char_at", {"a€😀b", 3.0}, "😀"},
        {"string_char_at", {"aéb", 0.0}, "a"},
        {"string_char_at", {"abc", 4.0}, ""},
        {"string_ord_at", {"a€😀b", 2.0}, "8364"},
        {"string_ord_at", {"a€😀b", 3.0}, "128512"},
        {"string_ord_at", {"abc", 4.0}, "0"},
        {"string_ord_at", {"abc", 5.0}, "-1"},
        {"string_byte_at", {"é", 1.0}, "195"},
        {"string_byte_at", {"abc", 10.0}, "99"},
        {"string_byte_at", {"", 1.0}, "0"},
        {"string_set_byte_at", {"abc", 2.0, 65.0}, "aAc"},
        {"string_set_byte_at", {"abc", 2.0, 0.0}, "a"},
        {"string_copy", {"abcdef", 0.0, 2.0}, "ab"},
        {"string_copy", {"a€😀b", 2.0, 2.0}, "€😀"},
        {"string_copy", {"abc", 5.0, 2.0}, ""},
        {"string_delete", {"abc", 0.0, 1.0}, "abc"},
        {"string_delete", {"a€😀b", 2.0, 2.0}, "ab"},
        {"string_insert", {"X", "abc", 10.0}, "abcX"},
        {"string_insert", {"X", "a€😀b", 3.0}, "a€X😀b"},
        {"string_pos", {"b", "a€😀b"}, "4"},
        {"string_pos", {"", "abc"}, "1"},
        {"string_pos", {"x", "banana"}, "0"},
        {"string_last_pos", {"", "abc"}, "3"},
        {"string_last_pos", {"a", "banana"}, "6"},
        {"string_count", {"", "abc"}, "3"},
        {"string_count", {"aa", "aaaa"}, "3"},
        {"string_pos_ext", {"a", "banana", 3.0}, "4"},
        {"string_pos_ext", {"a", "banana", -1.0}, "0"},
        {"string_last_pos_ext", {"a", "banana", 5.0}, "4"},
        {"string_last_pos_ext", {"a", "banana", 50.0}, "6"},
        {"string_last_pos_ext", {"b", "banana", 0.0}, "0"},
        {"string_starts_with", {"abc", "ab"}, "1"},
        {"string_starts_with", {"abc", ""}, "1"},
        {"string_ends_with", {"abc", "bc"}, "1"},
        {"string_ends_with", {"a", "abc"}, "0"},
        {"string_replace", {"banana", "an", "AN"}, "bANana"},
        {"string_replace_all", {"banana", "an", "AN"}, "bANANa"},
        {"string_replace_all", {"aaa", "a", "aa"}, "aaaaaa"},
        {"string_replace_all", {"abc", "", "x"}, "abc"},
        {"string_replace_all", {"€😀€", "€", "e"}, "e😀e"},
        {"string_split", {"a,,b", ","}, "[ \"a\",\"\",\"b\" ]"},
        {"string_split", {"a,,b", ",", 1.0}, "[ \"a\",\"b\" ]"},
        {"string_split", {"a,,b", ",", 0.0, 1.0}, "[ \"a\",\",b\" ]"},
        {"string_split", {"abc", ""}, "[ \"abc\" ]"},
        {"string_split", {"", ","}, "[ \"\" ]"},
        {"string_split", {"", ",", 1.0}, "[  ]"},
        {"string_split_ext", {"a-b_c", Texts{"-", "_"}}, "[ \"a\",\"b\",\"c\" ]"},
        {"string_split_ext", {"a-b_c", Texts{"b", "b_"}}, "[ \"a-\",\"_c\" ]"},
        {"string_split_ext", {"a-b", Texts{}}, "[ \"a-b\" ]"},
        {"string_join", {",", "a", 1.0}, "a,1"},
        {"string_join", {","}, ""},
        {"string_join_ext", {",", Texts{"a", "b", "c"}, 1.0}, "b,c"},
        {"string_concat", {"a", 1.0, "b"}, "a1b"},
        {"string_concat_ext", {Texts{"1", "2", "3"}, -1.0, -2.0}, "32"},
        {"string_trim", {" \u00A0x \u3000"}, "x"},
        {"string_trim", {" \t\u2028 "}, ""},
        {"string_trim_start", {" \u00A0x "}, "x "},
        {"string_trim_end", {" x\u202F\u3000"}, " x"},
        {"string_trim_start", {"--x--", Texts{"-"}}, "x--"},
        {"string_trim_end", {"--x--", Texts{"-"}}, "--x"},
        {"string_trim", {"-=x=-", Texts{"", "-", "="}}, "x"},
        {"string_hash_to_newline", {"a#b\\#c"}, "a\r\nb#c"},
        {"string_repeat", {"ab", 3.0}, "ababab"},
        {"string_repeat", {"ab", 0.0}, ""},
        {"string_letters", {"a1é-B"}, "aB"},
        {"string_digits", {"a1é-B2"}, "12"},
        {"string_lettersdigits", {"a1é-B"}, "a1B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.name, c.args), c.expected) << c.name << " " << testing::PrintToString(c.args.size());
}

TEST_F(StringBuiltins, Errors) {
    const struct {
        const char* name;
        std::vector<Arg> args;
        const char* message;
    } cases[] = {
        {"string_concat", {}, "string_contact :: needs at least 1 argument to operate on"},
        {"string_concat_ext", {1.0}, "string_build_ext :: argument 0 is not an array"},
        {"string_join_ext", {",", 1.0}, "string_build_ext :: argument 1 is not an array"},
        {"string_ext", {1.0, Texts{}}, "string_ext :: argument 0 is not a string"},
        {"string_ext", {"a", 1.0}, "string_ext :: argument 1 is not an array"},
        {"string_split_ext", {"a", 1.0}, "string_split_ext :: argument 1 is not an array"},
        {"string_trim", {}, "string_trim :: function expects either 1 or 2 arguments"},
        {"string_trim_start",
         {"a", Texts{}, 1.0},
         "string_trim_start:: function expects either 1 or 2 arguments"},
        {"string_trim_end", {}, "string_trim_end :: function expects either 1 or 2 arguments"},
        {"string_trim_start", {"a", 1.0}, "string_trim_start :: argument 1 is not an array"},
        {"string_set_byte_at", {"abc", 4.0, 1.0}, "string_set_byte_at : index beyond end of string"},
        {"string_set_byte_at", {"abc", 0.0, 1.0}, "string_set_byte_at : index beyond end of string"},
        {"string_foreach", {"abc", "f"}, "string_foreach :: argument 1 is neither a method or a function"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(testvalues::ErrorOf([&] { Call(c.name, Values(c.args)); }), c.message) << c.name;

    // Items of a trim array that are not strings.
    Held mixed = Numbers({1});
    for (const char* name : {"string_trim", "string_trim_start", "string_trim_end"}) {
        Held text = Held::Text("a");
        EXPECT_EQ(ErrorOfCall(name, {*text.get(), *mixed.get()}),
                  std::string(name) + " :: argument1 should be an array of strings");
    }
}

// Case mapping follows the user's locale; a mapped character is written in its own length.
TEST_F(StringBuiltins, CaseMappingUnderTheUserLocale) {
    const char* saved = std::getenv("LC_ALL");
    const std::string restore = saved != nullptr ? saved : "";
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(Run("string_lower", {"ÀB\u212A"}), "àbk") << "the Kelvin sign (3 bytes) becomes k";
    EXPECT_EQ(Run("string_upper", {"aȿé"}), "A\u2C7EÉ") << "U+023F (2 bytes) becomes U+2C7E (3 bytes)";
    EXPECT_EQ(Run("string_upper", {"\U00010428x"}), "\U00010428X") << "beyond U+FFFF unchanged";
    // The process's own locale, which other threads read, is never switched.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    Run("string_lower", {"A"});
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C.UTF-8");
    std::setlocale(LC_ALL, "C");
    if (saved != nullptr)
        setenv("LC_ALL", restore.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST_F(StringBuiltins, ForeachVisitsTheRangeInOrder) {
    const struct {
        std::vector<Arg> range;
        std::vector<std::string> calls;
    } cases[] = {
        {{}, {"a,1", "€,2", "c,3"}}, {{-1.0, -3.0}, {"c,3", "€,2", "a,1"}}, {{2.0}, {"€,2", "c,3"}},
        {{0.0, 1.0}, {"a,1"}},       {{9.0, -2.0}, {"c,3", "€,2"}},         {{1.0, 0.0}, {}},
    };
    for (const auto& c : cases) {
        Recorder f;
        std::vector<Arg> args{"a€c"};
        std::vector<RValue> values = Values(args);
        values.push_back(f.Value());
        for (const RValue& v : Values(c.range))
            values.push_back(v);
        Call("string_foreach", values);
        EXPECT_EQ(f.calls, c.calls) << testing::PrintToString(c.range.size());
    }
}

// A last character cut short by the NUL, and texts that start with continuation bytes: forward walks
// stop on the NUL, backward walks on the first byte.
TEST_F(StringBuiltins, DamagedTextsStayInsideTheirBytes) {
    const std::string cut = "ab\xE2\x82";
    const std::string stray = "\x80\x80z\xBF";
    EXPECT_EQ(Run("string_char_at", {cut, 3.0}), "\xE2\x82");
    EXPECT_EQ(Run("string_char_at", {cut, 4.0}), "");
    EXPECT_EQ(Run("string_ord_at", {cut, 4.0}), "0");
    EXPECT_EQ(Run("string_copy", {cut, 2.0, 9.0}), "b\xE2\x82");
    EXPECT_EQ(Run("string_last_pos", {"a", cut}), "1");
    EXPECT_EQ(Run("string_trim_end", {cut}), cut);
    EXPECT_EQ(Run("string_pos", {"z", stray}), "2");
    EXPECT_EQ(Run("string_last_pos", {"\x80", stray}), "0");
    EXPECT_EQ(Run("string_last_pos_ext", {"q", stray, 9.0}), "0");
    EXPECT_EQ(Run("string_replace_all", {stray, "\x80", "-"}), "--z\xBF")
        << "the cursor goes on right after a match";
    EXPECT_EQ(Run("string_trim", {stray}), stray);
    Recorder f;
    std::vector<RValue> values = Values({stray});
    values.push_back(f.Value());
    values.push_back(Real(-1));
    values.push_back(Real(-9));
    Call("string_foreach", values);
    EXPECT_EQ(f.calls, std::vector<std::string>{"\x80\x80,1"}) << "one character by the count of lead bytes";
}

// Replacing every occurrence agrees with replacing at the character starts found by walking the text
// character by character, resuming right after each match, over well-formed and damaged texts several
// blocks long and needles that start or end inside characters.
TEST_F(StringBuiltins, ReplaceAllMatchesTheCharacterWalk) {
    const char* pieces[] = {"a",        "é",        "€",    "😀",    "@#",       "\x80",   "\xC3",
                            "\xE2\x82", "\xF0\x9F", "\xFF", "\xF7", "\xF8\x80", "bcdefgh"};
    const char* needles[] = {"a", "@#", "é", "€", "😀", "\xC3", "\x80", "\x82", "a€", "\x9F@", "#b"};
    const auto reference = [](const std::string& text, const std::string& needle, const std::string& with) {
        const char* end = text.c_str() + text.size();
        std::string out;
        const char* pending = text.c_str();
        for (const char* c = pending; end - c >= static_cast<ptrdiff_t>(needle.size());) {
            if (std::memcmp(c, needle.data(), needle.size()) != 0) {
                c = strtext::Next(c);
                continue;
            }
            out.append(pending, c);
            out += with;
            c = pending = c + needle.size();
        }
        return out.append(pending, end);
    };
    TextDice next{5};
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        const uint32_t count = next(round % 3 ? 40 : 300);
        for (uint32_t i = 0; i < count; ++i)
            text += pieces[next(round % 2 ? 5 : 13)]; // odd rounds well-formed
        const std::string needle = needles[next(std::size(needles))];
        ASSERT_EQ(Run("string_replace_all", {text, needle, "<>"}), reference(text, needle, "<>"))
            << "round " << round;
    }
    // Thousands of matches, more than are remembered between counting and replacing.
    for (const std::string& dense :
         {std::string(3000, 'a') + "é" + std::string(3000, 'a'), "\xE2" + std::string(6000, 'a') + "\xC3"}) {
        EXPECT_EQ(Run("string_replace_all", {dense, "a", "<>"}), reference(dense, "a", "<>"));
        EXPECT_EQ(Run("string_replace_all", {dense, "aa", "."}), reference(dense, "aa", "."));
    }
}

// Only the low 24 bits of a kind word name the kind: a format string with higher bits set is a format.
TEST_F(StringBuiltins, AKindWordWithHighBitsSetIsReadByItsKind) {
    Held format = Held::Text("{0}!");
    format.get()->kind |= 0x01000000u;
    EXPECT_EQ(Text(Call("string", {*format.get(), testvalues::Real(5)})), "5!");
    format.get()->kind &= RVK_MASK;
}

// Placeholder indexes from 1,000 on and long fixed-point outputs need more than small fixed buffers.
TEST_F(StringBuiltins, LargeFormatsAreSizedFromTheirValues) {
    std::vector<const char*> texts(1500, "x");
    texts[1234] = "found";
    EXPECT_EQ(String_FormatPlaceholders("<{1234}|{1499}|{1500}>", texts.data(), 1500), "<found|x|{1500}>");
    const std::string wide = Run("string_format", {1.5, 300.0, 2.0});
    EXPECT_EQ(wide.size(), 303u);
    EXPECT_EQ(wide.substr(wide.size() - 4), "1.50");
    EXPECT_EQ(Run("string_format", {1e300, 0.0, 0.0}).size(), 301u);
    // Decimals past a double's exact expansion are zeros, as the conversion itself prints them.
    for (const double value : {0.1, 4.9406564584124654e-324, -2.5}) {
        char expected[2200];
        std::snprintf(expected, sizeof expected, "%.2000f", value);
        EXPECT_EQ(Run("string_format", {value, 0.0, 2000.0}), expected) << value;
    }
}

// Texts too long for a string, and memory that runs out, leave the result as it was: nothing escapes
// the built-in.
TEST_F(StringBuiltins, TextsTooLongOrOutOfMemoryLeaveTheResult) {
    const struct {
        const char* name;
        std::vector<Arg> args;
        bool heapFails;
    } cases[] = {
        {"string_repeat", {"abcd", 2147483647.0}, false},
        {"string_format", {1.0, 2147483647.0, 5.0}, false},
        {"string_format", {1.0, 0.0, 2147483647.0}, false},
        {"string_repeat", {"ab", 1000000.0}, true},
        {"string_format", {1.0, 2000000000.0, 0.0}, true},
    };
    for (const auto& c : cases) {
        std::vector<RValue> values = Values(c.args);
        const BuiltinFunctionPtr function = BuiltinByName(c.name);
        Held result;
        bool escaped = false;
        MemoryManager_SetThreadHeapFailure(c.heapFails); // around the call alone: nothing else may fail
        try {
            function(result.get(), nullptr, nullptr, static_cast<int32_t>(values.size()), values.data());
        } catch (...) {
            escaped = true;
        }
        MemoryManager_SetThreadHeapFailure(false);
        EXPECT_FALSE(escaped) << c.name;
        EXPECT_EQ(RValue_GetKind(result.get()), RVK_UNDEFINED) << c.name;
    }
}

// A built text whose string record memory refuses, the refusal raised, is freed once, by the value that
// was to take it.
TEST_F(StringBuiltins, ABuiltTextWhoseRecordIsRefusedIsFreedOnce) {
    for (const char* name : {"string_replace", "string_replace_all"}) {
        std::vector<RValue> values = Values({"a text, a text", "text", "word"});
        const BuiltinFunctionPtr function = BuiltinByName(name);
        Held result;
        heapcountdown::EachRefusal(
            [&] { function(result.get(), nullptr, nullptr, static_cast<int32_t>(values.size()), values.data()); },
            [&](const heapcountdown::Run&) { RValue_FreeAndSetUndefined(result.get()); },
            heapcountdown::Answer::ScriptError);
    }
}

} // namespace

namespace {

// The block walk of well-formed stretches stops on the same character start, with the same count,
// as the character-by-character walk (also when it is not counting), over texts that mix well-formed
// and damaged characters, short and several blocks long.
TEST(StringTextWalk, BlocksAgreeWithTheCharacterWalk) {
    const char* pieces[] = {"a",        "é",        "€",    "😀",    "\x80",     "\xC3",
                            "\xE2\x82", "\xF0\x9F", "\xFF", "\xF7", "\xF8\x80", "bcdefgh"};
    TextDice next{1};
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const uint32_t count = next(round % 3 ? 60 : 400);
        for (uint32_t i = 0; i < count; ++i)
            text += pieces[next(round % 2 ? 4 : 12)];
        const char* begin = text.c_str();
        const char* end = begin + text.size();
        const char* from = strtext::Advance(begin, next(3));
        const char* target = std::max(from, begin + next(static_cast<uint32_t>(text.size()) + 1));
        int64_t blocks = 0, characters = 0;
        const char* fast = strtext::WalkTo(from, target, end, &blocks);
        const char* slow = from;
        while (slow < target) {
            slow = strtext::Next(slow);
            ++characters;
        }
        ASSERT_EQ(fast - begin, slow - begin) << "round " << round;
        ASSERT_EQ(blocks, characters) << "round " << round;
        ASSERT_EQ(strtext::WalkTo(from, target, end, nullptr), fast) << "round " << round;
    }
}

// The block checks of the lead-byte rule agree with the byte-by-byte one, wherever in a block of 64 a
// misplaced byte falls, and in texts with no misplaced byte at all.
TEST(StringTextWalk, WellFormedBlocksAgreeWithTheByteCheck) {
    // Well-formed pieces first, plain ASCII ahead of them.
    const char* pieces[] = {"a",    "bcdefgh",  "é",        "€",    "😀",       "\x80",
                            "\xC3", "\xE2\x82", "\xF0\x9F", "\xFF", "\xF8\x80"};
    TextDice next{3};
    int wellFormed = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const uint32_t count = next(300);
        // Mostly well-formed pieces (in odd rounds mostly ASCII), a damaged one now and then.
        for (uint32_t i = 0; i < count; ++i)
            text += pieces[next(400) == 0 ? 5 + next(6) : next(round % 2 && next(20) ? 2 : 5)];
        const char* begin = text.c_str();
        const char* end = begin + text.size();
        const bool bytes = strtext::WellFormedInSteps(begin, end, 1);
        ASSERT_EQ(strtext::WellFormedInSteps(begin, end, 16), bytes) << "round " << round;
        ASSERT_EQ(strtext::WellFormedInSteps(begin, end, 32), bytes) << "round " << round;
        wellFormed += bytes;
    }
    EXPECT_GT(wellFormed, 400);
    EXPECT_LT(wellFormed, 3600);
}

} // namespace
