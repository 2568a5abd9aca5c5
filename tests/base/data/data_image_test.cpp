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
    auto image = DataWin_ToImage(Words({0, 0}));
    EXPECT_TRUE(image->PatchU32(4, 0xAABBCCDD));
    EXPECT_EQ(image->U32At(4), 0xAABBCCDDu);
    EXPECT_TRUE(image->PatchU32(0, 1));
    // Two words, two patches: a third means some chain revisited a word.
    EXPECT_FALSE(image->PatchU32(0, 2));
    EXPECT_TRUE(image->Failed());
    EXPECT_EQ(image->U32At(0), 0u); // reads answer zero after the fault
}
