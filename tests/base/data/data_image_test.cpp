#include "base/data/data_image.h"
#include "datawin/image.h"
#include "support/test_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

TEST(DataImage, ReadsLittleEndianFieldsAndTexts) {
    std::vector<uint8_t> bytes = Words({0x04030201, 12, 0x3FF00000});
    bytes.insert(bytes.end(), {'h', 'i', 0, 0});
    auto image = DataWin_ToImage(bytes);
    CDataReader reader = image->Range(0, image->Size());
    EXPECT_EQ(reader.U8(), 1);
    EXPECT_EQ(reader.U16(), 0x0302);
    EXPECT_EQ(reader.U8(), 4);
    EXPECT_STREQ(reader.String(), "hi");
    reader.Seek(4);
    EXPECT_EQ(reader.U64(), 0x3FF000000000000Cull);
    EXPECT_FALSE(image->Failed());
}

// Every way a read can leave the image or its block: a fault, with the message, and zero answers.
TEST(DataImage, RefusesEveryReadOutsideTheFile) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::function<void(CDataImage&)> read;
    };
    const std::vector<Case> cases = {
        {"field past the block", Words({1}), [](CDataImage& i) { i.Range(0, 2).U32(); }},
        {"block past the file", Words({1}), [](CDataImage& i) { i.Range(0, 5); }},
        {"range reversed", Words({1, 2}), [](CDataImage& i) { i.Range(6, 2); }},
        {"string offset past the file", Words({400}), [](CDataImage& i) { i.Range(0, 4).String(); }},
        {"text without a terminator",
         {8, 0, 0, 0, 0, 0, 0, 0, 'a', 'b'},
         [](CDataImage& i) { i.Range(0, 4).String(); }},
        {"count larger than the block", Words({3, 0, 0}), [](CDataImage& i) { i.Range(0, 12).Count(4); }},
        {"huge count", Words({0xFFFFFFFF, 0}), [](CDataImage& i) { i.Range(0, 8).Count(8); }},
        {"seek outside", Words({1, 2}), [](CDataImage& i) { i.Range(0, 4).Seek(5); }},
        {"record past the file", Words({1}), [](CDataImage& i) { i.At(5); }},
        {"word at the edge", Words({1}), [](CDataImage& i) { i.U32At(1); }},
        {"bytes past the block", Words({1, 2}), [](CDataImage& i) { i.Range(0, 8).Bytes(9); }},
        {"sub-block past the block", Words({1, 2}), [](CDataImage& i) { i.Range(0, 8).Sub(12); }},
        {"patch at the edge", Words({1}), [](CDataImage& i) { i.PatchU32(2, 9); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = DataWin_ToImage(c.bytes);
        image->SetContext("TEST");
        c.read(*image);
        ASSERT_TRUE(image->Failed());
        EXPECT_EQ(std::string(image->Fault()).rfind("Error on load\nChunk TEST: ", 0), 0u) << image->Fault();
        EXPECT_EQ(c.bytes, std::vector<uint8_t>(image->Bytes(), image->Bytes() + image->Size()));
    }
}

TEST(DataImage, KeepsTheFirstFaultAndAnswersZeroAfterIt) {
    auto image = DataWin_ToImage(Words({5, 6, 7}));
    CDataReader reader = image->Range(0, 8);
    reader.Seek(20);
    const std::string first = image->Fault();
    EXPECT_EQ(reader.U32(), 0u);
    EXPECT_EQ(reader.Count(1), 0u);
    EXPECT_EQ(image->U32At(8), 0u);
    reader.Bytes(100);
    EXPECT_EQ(first, image->Fault());
}

TEST(DataImage, PatchesStayInsideTheFileAndWithinTheWordBudget) {
    std::vector<uint8_t> bytes = Words({0, 0});
    bytes.push_back(0); // the zero that ends the file's texts, which no patch may touch
    auto image = DataWin_ToImage(bytes);
    EXPECT_TRUE(image->PatchU32(4, 0xAABBCCDD));
    EXPECT_EQ(image->U32At(4), 0xAABBCCDDu);
    EXPECT_TRUE(image->PatchU32(0, 1));
    // Two words, two patches: a third means some chain revisited a word.
    EXPECT_FALSE(image->PatchU32(0, 2));
    EXPECT_TRUE(image->Failed());
    EXPECT_EQ(image->U32At(0), 0u); // reads answer zero after the fault
}

// The file's last zero byte ends every text TextAt answers: a patch may leave it zero but never set it.
TEST(DataImage, APatchOverTheLastZeroIsRefusedUnlessItLeavesItZero) {
    struct Case {
        const char* name;
        std::function<bool(CDataImage&)> patch;
        bool accepted;
    };
    // "hi" at 4 ends at the image's last zero, at 6; the zero at 7 is followed by the final 'x'.
    const std::vector<uint8_t> bytes = {9, 9, 9, 9, 'h', 'i', 0, 'x'};
    const std::vector<Case> cases = {
        {"word over it", [](CDataImage& i) { return i.PatchU32(4, 0x01010101); }, false},
        {"16-bit field over it", [](CDataImage& i) { return i.PatchU16(5, 0xFFFF); }, false},
        {"16-bit field ending on it", [](CDataImage& i) { return i.PatchU16(5, 0x00FF); }, true},
        {"word before it", [](CDataImage& i) { return i.PatchU32(0, 0xFFFFFFFF); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = DataWin_ToImage(bytes);
        EXPECT_EQ(c.patch(*image), c.accepted);
        EXPECT_EQ(image->Failed(), !c.accepted);
        if (c.accepted) {
            EXPECT_NE(image->TextAt(4, "a text"), nullptr);
        } else {
            EXPECT_NE(std::string(image->Fault()).find("ends the file's texts"), std::string::npos) << image->Fault();
            EXPECT_EQ(bytes, std::vector<uint8_t>(image->Bytes(), image->Bytes() + image->Size()));
        }
    }
}

// Lists, texts and drawn records are charged to one budget of eight bytes for each byte of the file: a
// list read once costs its size, and reading it again and again spends the budget.
TEST(DataImage, ListsTextsAndRecordsDrawFromABudgetBoundedByTheFileSize) {
    struct Case {
        const char* name;
        std::function<void(CDataImage&)> draw; // draws the 16-byte image's list or text once
    };
    const std::vector<Case> cases = {
        {"list", [](CDataImage& i) { i.Range(0, 16).Count(4); }},
        {"text", [](CDataImage& i) { i.TextAt(4, "a text"); }},
        {"record", [](CDataImage& i) { i.Draw(16, "a record"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A list of three words, whose bytes from 4 on read as a 12-byte text.
        std::vector<uint8_t> bytes = Words({3, 0x61616161, 0x61616161, 0x00616161});
        auto image = DataWin_ToImage(bytes);
        int draws = 0;
        while (!image->Failed() && draws < 1000) {
            c.draw(*image);
            ++draws;
        }
        ASSERT_TRUE(image->Failed());
        EXPECT_NE(std::string(image->Fault()).find("overdraws the load's budget of 128 bytes"), std::string::npos)
            << image->Fault();
        EXPECT_GE(draws, 8); // the budget pays for at least eight readings of the whole file
        EXPECT_LE(draws, 128 / 12 + 1);
    }
}
