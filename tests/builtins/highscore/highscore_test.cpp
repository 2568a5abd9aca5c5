// The high-score table: adding, its file form in both directions, refused and cut files, and the
// rows that draw_highscore lays out; and the built-ins over it.
#include "builtins/highscore/highscore.h"

#include "builtins/highscore/highscore_builtins.h"
#include "support/builtin_by_name.h"
#include "support/heap_countdown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The table and its changed flag are global to the program, so the tests share them; the fixture
// resets both before and after each test. Places count from 1 in the HighScore calls, while the
// vectors from Names and Values count from 0, so Names()[9] is the tenth place.
class HighScoreTest : public ::testing::Test {
  protected:
    void SetUp() override { Fresh(); }
    // Function_FreeTable drops the built-ins that the empty-name test registers, so they do not
    // reach a later test.
    void TearDown() override {
        Fresh();
        Function_FreeTable();
    }
    // Loading no bytes after the clear leaves the cleared table alone and puts the changed flag
    // down, as a refused file does. The first test relies on this when it expects the flag clear
    // before any entry is made.
    static void Fresh() {
        HighScore_Clear();
        HighScore_Decode(nullptr, 0);
    }
    // "(none)" stands for a place without a name, which keeps it apart from an empty name and from
    // the "<nobody>" of an unused place.
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int32_t place = 1; place <= kHighScorePlaces; ++place)
            names.push_back(HighScore_GetName(place).value_or("(none)"));
        return names;
    }
    static std::vector<int32_t> Values() {
        std::vector<int32_t> values;
        for (int32_t place = 1; place <= kHighScorePlaces; ++place)
            values.push_back(HighScore_GetValue(place));
        return values;
    }
};

// Appends the lowest byte first, so 164 becomes A4 00 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

TEST_F(HighScoreTest, AddsGoBelowEqualScoresAndTheTenthDropsOut) {
    // Unused places hold 0, and a score has to be above the tenth to enter. 0 only ties it and -3
    // is below, so neither add touches the table or the flag.
    HighScore_Add("a", 0);
    HighScore_Add("a", -3);
    EXPECT_FALSE(HighScore_Changed());
    EXPECT_EQ(HighScore_GetName(1), "<nobody>");

    HighScore_Add("a", 5);
    HighScore_Add("b", 5);
    EXPECT_TRUE(HighScore_Changed());
    EXPECT_EQ(Names()[0], "a");
    EXPECT_EQ(Names()[1], "b");
    EXPECT_EQ(Names()[9], "<nobody>");

    // Nine scores, 10 to 18, join the two fives, which makes eleven entries for ten places. "b"
    // stands below the equal "a", so it is the one pushed out.
    for (int32_t score = 10; score < 19; ++score)
        HighScore_Add(std::to_string(score).c_str(), score);
    EXPECT_EQ(Names(), (std::vector<std::string>{"18", "17", "16", "15", "14", "13", "12", "11", "10", "a"}));
    HighScore_Add("c", 5); // ties the last place: not entered
    EXPECT_EQ(Names()[9], "a");

    // Places outside 1 to 10 answer no name and the value 0 instead of reading past the table.
    for (int32_t place : {0, 11, -1})
        EXPECT_EQ(HighScore_GetName(place), std::nullopt) << place;
    EXPECT_EQ(HighScore_GetValue(11), 0);
}

TEST_F(HighScoreTest, OneThreeLetterNameSavesAs164BytesAndLoadsBack) {
    HighScore_Add("Bob", 100);
    const std::vector<uint8_t> bytes = HighScore_Encode();
    EXPECT_FALSE(HighScore_Changed());
    // The file is the four letters, its whole size, then ten records of name length, name and
    // value. Names are filled up to a multiple of four bytes, here with one 0xF0 after "Bob",
    // while the length still says 3.
    std::vector<uint8_t> expected = {'H', 'I', 'S', 'C'};
    PutU32(expected, 164);
    PutU32(expected, 3);
    expected.insert(expected.end(), {'B', 'o', 'b', 0xF0});
    PutU32(expected, 100);
    // "<nobody>" is eight bytes and needs no filling, so each unused place takes 4 + 8 + 4 = 16.
    // The total is 8 + 12 + 9 * 16 = 164.
    for (int place = 2; place <= 10; ++place) {
        PutU32(expected, 8);
        for (char c : std::string("<nobody>"))
            expected.push_back(static_cast<uint8_t>(c));
        PutU32(expected, 0);
    }
    EXPECT_EQ(bytes, expected);

    // Another entry goes in first, so that finding "Bob" proves the load replaced the table; it
    // also raises the flag that the load must put down.
    HighScore_Clear();
    HighScore_Add("x", 1);
    HighScore_Decode(bytes.data(), bytes.size());
    EXPECT_FALSE(HighScore_Changed());
    EXPECT_EQ(Names()[0], "Bob");
    EXPECT_EQ(Values()[0], 100);
    EXPECT_EQ(Names()[9], "<nobody>");
}

TEST_F(HighScoreTest, ForeignOrShortFilesAreIgnoredAndACutRecordEndsTheLoad) {
    HighScore_Add("Ann", 300);
    HighScore_Add("Bob", 200);
    HighScore_Add("Cy", 100);
    const std::vector<uint8_t> good = HighScore_Encode();
    HighScore_Clear();
    HighScore_Add("keep", 7);
    const std::vector<std::string> kept = Names();

    // Three refusals: a wrong first letter, a header size of 157 for 156 bytes, and 7 bytes where
    // the header alone needs 8. Each leaves the names as they were and still clears the flag
    // raised by adding "keep".
    std::vector<uint8_t> badMagic = good;
    badMagic[0] = 'h';
    std::vector<uint8_t> sizeTooLarge = good;
    sizeTooLarge[4] += 1;
    const std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 7);
    for (const std::vector<uint8_t>& bytes : {badMagic, sizeTooLarge, headerOnly}) {
        HighScore_Decode(bytes.data(), bytes.size());
        EXPECT_EQ(Names(), kept);
        EXPECT_FALSE(HighScore_Changed());
    }

    // Ann's and Bob's records whole, Cy's cut inside its value: Cy's place and those after keep theirs.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 8 + 12 + 12 + 10);
    // The header size is set to the cut length, 42, because a size above the bytes at hand would
    // refuse the whole file before any record was read.
    cut[4] = static_cast<uint8_t>(cut.size());
    cut[5] = cut[6] = cut[7] = 0;
    HighScore_Decode(cut.data(), cut.size());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Bob", kept[2], kept[3], kept[4], kept[5], kept[6],
                                                 kept[7], kept[8], kept[9]}));

    // A name over 256 bytes ends the load at its place.
    std::vector<uint8_t> longName(good.begin(), good.begin() + 8 + 12);
    // A length of 257 is filled up to 260 bytes, followed by 4 for the value, so the record itself
    // is complete.
    PutU32(longName, 257);
    longName.resize(longName.size() + 260 + 4, 'z');
    HighScore_Clear();
    HighScore_Decode(longName.data(), longName.size());
    EXPECT_EQ(Names()[0], "Ann");
    EXPECT_EQ(Names()[1], "<nobody>");
}

TEST_F(HighScoreTest, AnEmptyNameComesBackAsNoneAndIsSavedAgainWithZero) {
    HighScore_Add("", 50);
    // Bytes 8 to 15 are the first record: a zero length, no name bytes, then the value directly.
    std::vector<uint8_t> bytes = HighScore_Encode();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 16),
              (std::vector<uint8_t>{0, 0, 0, 0, 50, 0, 0, 0}))
        << "an empty name is still a name: its score is kept";
    HighScore_Decode(bytes.data(), bytes.size());
    EXPECT_EQ(HighScore_GetName(1), std::nullopt);
    EXPECT_EQ(HighScore_GetValue(1), 50);
    // The loaded entry still answers 50 in memory, but without a name it is written with value 0,
    // so a second save loses the score.
    bytes = HighScore_Encode();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 16),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}))
        << "an entry without a name is written with 0";

    // The built-ins turn a missing name, whether from an unnamed place or one out of range, into
    // an empty text.
    HighScore_InitFunctions();
    EXPECT_EQ(testvalues::TextOf(*CallBuiltin("highscore_name", Reals({1})).get()), "");
    EXPECT_EQ(testvalues::TextOf(*CallBuiltin("highscore_name", Reals({12})).get()), "");
    EXPECT_EQ(CallBuiltinNumber("highscore_value", Reals({0})), 0);
    // A number given as the name becomes text with two decimals, and 9.7 is cut to 9, not rounded.
    // The entry lands second because the unnamed first place still holds 50.
    CallBuiltin("highscore_add", {testvalues::Real(2.5), testvalues::Real(9.7)});
    EXPECT_EQ(testvalues::TextOf(*CallBuiltin("highscore_name", Reals({2})).get()), "2.50");
    EXPECT_EQ(CallBuiltinNumber("highscore_value", Reals({2})), 9);
    CallBuiltin("highscore_clear");
    EXPECT_EQ(HighScore_GetName(1), "<nobody>");
}

struct DrawnText {
    float x, y;
    std::string text;
    bool operator==(const DrawnText&) const = default;
};
// The draw callback captures nothing and records here. The list outlives a draw, so it is cleared
// before each one.
std::vector<DrawnText> s_drawn;

TEST_F(HighScoreTest, RowsAreATenthOfTheHeightApartWithValuesEndingAtTheRight) {
    HighScore_Add("Bob", 42);
    HighScore_Add("", 7);
    const std::vector<uint8_t> bytes = HighScore_Encode();
    HighScore_Decode(bytes.data(), bytes.size()); // the empty name comes back as none
    // The width callback counts 10 per byte, so with the right edge at 200 "42" starts at 200 - 20
    // = 180 and "7" at 190.
    const HighScoreTextOps ops{
        [](float x, float y, const char* text) {
            s_drawn.push_back({x, y, text});
        },
        [](const char* text) { return static_cast<int32_t>(std::string(text).size()) * 10; }};
    s_drawn.clear();
    HighScore_Draw(5, 0, 200, 100, ops);
    // Ten values and nine names make 19. The second row adds one item instead of two, which puts
    // the tenth row at indexes 17 and 18.
    ASSERT_EQ(s_drawn.size(), 19u); // the unnamed entry draws its value alone
    EXPECT_EQ(s_drawn[0], (DrawnText{5, 0, "Bob"}));
    EXPECT_EQ(s_drawn[1], (DrawnText{180, 0, "42"}));
    EXPECT_EQ(s_drawn[2], (DrawnText{190, 10, "7"}));
    EXPECT_EQ(s_drawn[17], (DrawnText{5, 90, "<nobody>"}));
    EXPECT_EQ(s_drawn[18], (DrawnText{190, 90, "0"}));

    s_drawn.clear();
    // A height of 5 divided by ten rows gives a whole-number step of 0, so all rows fall on the
    // top line.
    HighScore_Draw(0, 30, 100, 35, ops);
    for (const DrawnText& drawn : s_drawn)
        EXPECT_EQ(drawn.y, 30);
}

// A name longer than a load reads back is kept to 256 bytes of whole characters, so that the next start
// loads that place and every one below it.
TEST_F(HighScoreTest, ALongNameIsKeptToWhatALoadReadsBack) {
    // 1 + 200 + 30 bytes come before the run of "y", so the limit of 256 falls among single-byte
    // letters and the full 256 are kept.
    const std::string longName = "a" + std::string(200, 'x') + std::string(30, '\xC3') + std::string(100, 'y');
    std::string utf8Name = "b";
    // After the one-byte "b", each character starts at an odd offset. The one at 255 would end at
    // byte 257, so the cut goes back to 255.
    while (utf8Name.size() < 300)
        utf8Name += "\xC3\xA9"; // two-byte characters: 256 falls inside one
    HighScore_Add(longName.c_str(), 20);
    HighScore_Add(utf8Name.c_str(), 10);
    HighScore_Add("c", 5);
    EXPECT_EQ(HighScore_GetName(1)->size(), 256u);
    EXPECT_EQ(HighScore_GetName(2)->size(), 255u) << "cut before the character the limit falls in";
    const std::vector<uint8_t> file = HighScore_Encode();
    Fresh();
    HighScore_Decode(file.data(), file.size());
    EXPECT_EQ(HighScore_GetName(1), longName.substr(0, 256));
    EXPECT_EQ(HighScore_GetName(2), utf8Name.substr(0, 255));
    EXPECT_EQ(HighScore_GetName(3), "c");
    // A saved name over the limit would end the load at its place, so the 10 and 5 below show that
    // both long names were stored short enough.
    EXPECT_EQ(Values(), (std::vector<int32_t>{20, 10, 5, 0, 0, 0, 0, 0, 0, 0}));
}

// A name whose copy memory refuses leaves the table as it was: no place emptied or repeated, the tenth
// kept, the changed flag clear; the add that is served enters it and drops the tenth.
TEST_F(HighScoreTest, ANameRefusedItsMemoryLeavesTheTableAsItWas) {
    // Fills all ten places, "p10" down to "p1", so that a successful add has to drop one.
    for (int32_t score = 10; score >= 1; --score)
        HighScore_Add(("p" + std::to_string(score)).c_str(), score);
    (void)HighScore_Encode(); // clears the changed flag
    const std::vector<std::string> names = Names();
    const std::vector<int32_t> values = Values();
    const std::string longName(40, 'n'); // past the short-string room: its copy asks memory
    heapcountdown::EachRefusal([&] { HighScore_Add(longName.c_str(), 5); },
                               [&](const heapcountdown::Run& run) -> int64_t {
                                   // The runs work on one table, so a refused add that moved a
                                   // place would also spoil the start of the next run.
                                   if (run.refused) {
                                       EXPECT_EQ(Names(), names);
                                       EXPECT_EQ(Values(), values);
                                       EXPECT_FALSE(HighScore_Changed());
                                       return 0;
                                   }
                                   // The new 5 goes below "p5", which holds sixth place, and so
                                   // takes the seventh; "p1" drops out and "p2" becomes the tenth.
                                   EXPECT_EQ(Names()[6], longName);
                                   EXPECT_EQ(Names()[9], "p2");
                                   return 1; // the entered name's block
                               });
}

} // namespace
