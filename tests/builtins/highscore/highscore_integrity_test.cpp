// The "high scores" family of the integrity check: the table as adds and loads leave it reports nothing,
// and places that break a rule are reported.
#include "builtins/highscore/highscore_integrity.h"

#include "base/integrity/integrity_check.h"
#include "builtins/families/builtins_integrity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class HighScoreIntegrity : public ::testing::Test {
  protected:
    void SetUp() override {
        Builtins_AddIntegrityFamilies();
        HighScore_Clear();
    }
    void TearDown() override {
        HighScore_Clear();
        HighScore_Decode(nullptr, 0);
    }

    static std::vector<std::string> Rules() {
        std::vector<std::string> rules;
        for (const IntegrityFault& fault : Integrity_Check("high scores"))
            rules.push_back(std::to_string(fault.id) + ": " + fault.rule);
        return rules;
    }
};

TEST_F(HighScoreIntegrity, TheTableAsAddsAndLoadsLeaveItReportsNothing) {
    HighScore_Add("a", 5);
    HighScore_Add(std::string(300, 'x').c_str(), 9);
    HighScore_Add("", 1);
    EXPECT_EQ(Rules(), std::vector<std::string>{});
    // A file may hold its places in any order: the load keeps that order, and adds then keep it too.
    std::vector<uint8_t> file = HighScore_Encode();
    std::swap(file[8 + 4 + 256], file[8 + 4 + 256 + 4 + 4 + 4]); // the first value's low byte and the second's
    HighScore_Decode(file.data(), file.size());
    ASSERT_LT(HighScore_GetValue(1), HighScore_GetValue(2));
    EXPECT_FALSE(HighScore_KeptInOrder());
    HighScore_Add("b", 3);
    EXPECT_EQ(Rules(), std::vector<std::string>{});
    HighScore_Clear();
    EXPECT_TRUE(HighScore_KeptInOrder());
}

TEST_F(HighScoreIntegrity, PlacesThatBreakARuleAreReported) {
    const std::string tooLong(kHighScoreNameMax + 1, 'x');
    const std::string withZero("a\0b", 3);
    const std::string plain = "p";
    HighScorePlaceView places[kHighScorePlaces];
    for (int32_t i = 0; i < kHighScorePlaces; ++i)
        places[i] = {&plain, 100 - i};
    places[1].name = &tooLong;
    places[2].name = &withZero;
    places[5].value = 200;
    for (const bool inOrder : {true, false}) {
        IntegrityReport report;
        HighScore_CheckPlaces(report, places, inOrder);
        std::vector<std::string> rules;
        for (const IntegrityFault& fault : report.Faults())
            rules.push_back(std::to_string(fault.id) + ": " + fault.rule);
        std::vector<std::string> expected = {"2: name of 257 bytes is longer than 256", "3: name holds a zero byte"};
        if (inOrder) expected.push_back("6: value 200 is above the value 96 of the place before it");
        EXPECT_EQ(rules, expected) << inOrder;
    }
}

} // namespace
