/*
 * Writes small containers in memory and reads them back as words at fixed offsets, so a change of
 * layout shows as a moved or wrong word. The second test makes calls in the wrong order and
 * expects std::logic_error.
 */
#include "datawin/image.h"
#include "datawin/writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Copies the bytes because the offset need not be aligned for a direct read.
uint32_t WordAt(const std::vector<uint8_t>& bytes, uint32_t at) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

} // namespace

TEST(DataWinWriter, ContainerChunksListsAndStringsUseAbsoluteOffsets) {
    // The chunk's data starts at 16, after two eight-byte headers: text field at 16, count at 20,
    // slots at 24 and 28, the entry's 7 at 32, text fields at 36 and 40. Align then moves from 44
    // to 48.
    CDataWinWriter w;
    w.BeginChunk("TEST");
    w.String("alpha");
    CDataWinWriter::List list = w.BeginList(2);
    w.EntryHere(list);
    w.U32(7);
    w.String("alpha");
    w.String("beta");
    w.Align(8);
    const uint32_t alignedAt = w.Pos();
    w.EndChunk();
    const std::vector<uint8_t> bytes = w.Finish();

    EXPECT_EQ(std::memcmp(bytes.data(), "FORM", 4), 0);
    EXPECT_EQ(WordAt(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "TEST", 4), 0);
    EXPECT_EQ(alignedAt % 8, 0u);
    EXPECT_EQ(WordAt(bytes, 12), alignedAt - 16);

    // Equal texts share one string-table entry; fields point at the text, after its length.
    const uint32_t alpha = WordAt(bytes, 16);
    EXPECT_EQ(WordAt(bytes, 36), alpha);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + alpha), "alpha");
    EXPECT_EQ(WordAt(bytes, alpha - 4), 5u);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + WordAt(bytes, 40)), "beta");

    // The list: count, the first slot filled with its entry's offset, the second left empty.
    EXPECT_EQ(WordAt(bytes, 20), 2u);
    EXPECT_EQ(WordAt(bytes, 24), 32u);
    EXPECT_EQ(WordAt(bytes, WordAt(bytes, 24)), 7u);
    EXPECT_EQ(WordAt(bytes, 28), 0u);
}

TEST(DataWinWriter, RefusesMisuse) {
    CDataWinWriter w;
    EXPECT_THROW(w.EndChunk(), std::logic_error);
    w.BeginChunk("ONE!");
    EXPECT_THROW(w.BeginChunk("TWO!"), std::logic_error);
    EXPECT_THROW(w.Finish(), std::logic_error);
    CDataWinWriter::List list = w.BeginList(1);
    w.EntryHere(list);
    EXPECT_THROW(w.EntryHere(list), std::logic_error);
    w.String("known");
    w.EndChunk();
    w.StringTable();
    // Once the string table is written, only texts already in it can be used.
    w.BeginChunk("MORE");
    EXPECT_NO_THROW(w.String("known"));
    EXPECT_THROW(w.String("new"), std::logic_error);
}
