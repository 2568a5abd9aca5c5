/*
 * Runs the buffer operations that work on a byte range (files, checksums, base64, copies, fills
 * and zlib) on small buffers whose results can be worked out by hand. A test usually places bytes
 * with Put, which sets the used size directly, calls one operation, and compares the whole block
 * through BufferRangeBytes. Operations that answer through an RValue go through Text, which turns
 * the answer into a string. A length of -1 stands for the rest of the range, which for reads from
 * a buffer ends at its used size and not at its allocated size.
 */
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_copy.h"
#include "io/buffer/buffer_zlib.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"
#include "support/save_area_world.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using testvalues::Held;
using testvalues::Real;

namespace {

// Copies all size bytes, not just the used ones, so a stray write beyond the used range shows up
// in the comparison.
std::vector<uint8_t> BufferRangeBytes(const IBuffer& buffer) {
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.size);
}

// The bytes must fit in buffer.size, since nothing is checked or grown here. Bytes after them keep
// their old content and the position does not move.
void Put(IBuffer& buffer, const std::string& bytes) {
    std::memcpy(buffer.data, bytes.data(), bytes.size());
    buffer.usedSize = static_cast<int32_t>(bytes.size());
}

// What op writes into a value, as text.
template <typename Op> std::string Text(Op&& op) {
    // A value that op never writes reads as "undefined", which lets a test tell an untouched
    // result from an empty string.
    Held value;
    op(value.get());
    return testvalues::TextOf(*value.get());
}

class BufferFiles : public SaveAreaWorld {};

} // namespace

TEST_F(BufferFiles, SavingWritesTheUsedRangeAndLoadingCopiesWhatFits) {
    Buffer_Standard buffer(8, buffer_fixed, 1);
    EXPECT_TRUE(buffer.Save("empty.bin", 0, -1));
    EXPECT_EQ(Read(Prefix() / "empty.bin"), "") << "nothing used: an empty file";
    Put(buffer, "abcdef");
    // Asks for 10 bytes from offset 2, but only 6 are used, so the range is cut to the 4 bytes 2
    // to 5.
    EXPECT_TRUE(buffer.Save("part.bin", 2, 10));
    EXPECT_EQ(Read(Prefix() / "part.bin"), "cdef");

    Write(Game() / "ten.bin", "0123456789");
    Buffer_Standard fixed(4, buffer_fixed, 1);
    // The arguments after the name are the offset in the file, the length and the offset in the
    // buffer. From offset 2 only two of the ten bytes fit, and the fixed buffer drops the rest
    // without failing.
    EXPECT_TRUE(fixed.Load("ten.bin", 0, -1, 2));
    EXPECT_EQ(BufferRangeBytes(fixed), (std::vector<uint8_t>{0, 0, '0', '1'}));
    EXPECT_EQ(fixed.usedSize, 4);
    EXPECT_TRUE(fixed.Load("ten.bin", 0, -1, 4)) << "read, though nothing fits";

    Buffer_Standard grow;
    EXPECT_TRUE(grow.Load("ten.bin", 7, -1, 1));
    EXPECT_EQ(grow.size, 4) << "exactly the offset and the bytes";
    EXPECT_EQ(BufferRangeBytes(grow), (std::vector<uint8_t>{0, '7', '8', '9'}));

    // The same name now exists in both the game folder and the save area with different content,
    // so the bytes loaded tell which one was opened.
    Write(Prefix() / "ten.bin", "abcdefghij");
    Buffer_Standard wrap(4, buffer_wrap, 1);
    // Bytes a to f land on 2, 3, 0, 1, 2, 3, so e and f replace a and b.
    EXPECT_TRUE(wrap.Load("ten.bin", 0, 6, 2)) << "the save area's copy first";
    EXPECT_EQ(BufferRangeBytes(wrap), (std::vector<uint8_t>{'c', 'd', 'e', 'f'}));

    EXPECT_FALSE(grow.Load("missing.bin", 0, -1, 0));
    EXPECT_FALSE(grow.Load("http://127.0.0.1/ten.bin", 0, -1, 0));
}

TEST(BufferRange, ChecksumsCoverTheRangeAndWrapInWrapBuffers) {
    Buffer_Standard abc(3, buffer_fixed, 1);
    Put(abc, "abc");
    // This is the complement of the usual CRC-32 of "abc", 0x352441C2: the final inversion is not
    // applied. For the same reason an empty range below gives the starting value 0xFFFFFFFF.
    EXPECT_EQ(Text([&](RValue* v) { abc.CRC32(v, 0, -1); }), "3403398717") << "0xCADBBE3D";
    EXPECT_EQ(Text([&](RValue* v) { abc.MD5(v, 0, -1); }), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Text([&](RValue* v) { abc.SHA1(v, 0, -1); }), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Text([&](RValue* v) { abc.MD5(v, 1, 0); }), "d41d8cd98f00b204e9800998ecf8427e") << "no bytes";
    EXPECT_EQ(Text([&](RValue* v) { abc.CRC32(v, 1, 0); }), "4294967295");

    // Four bytes from offset 6 are a, b and then, past the end, c, d. Offset -2 counts back from
    // the end to the same place, so both must match the plain "abcd".
    Buffer_Standard wrap(8, buffer_wrap, 1);
    Put(wrap, "cd....ab");
    Buffer_Standard plain(4, buffer_fixed, 1);
    Put(plain, "abcd");
    for (auto digest : {&IBuffer::CRC32, &IBuffer::MD5, &IBuffer::SHA1}) {
        EXPECT_EQ(Text([&](RValue* v) { (wrap.*digest)(v, 6, 4); }),
                  Text([&](RValue* v) { (plain.*digest)(v, 0, -1); }));
        EXPECT_EQ(Text([&](RValue* v) { (wrap.*digest)(v, -2, 4); }),
                  Text([&](RValue* v) { (plain.*digest)(v, 0, -1); }));
    }

    // With no bytes at all the two digests differ in behaviour: MD5 writes no answer, while SHA1
    // writes the digest of empty input.
    Buffer_Standard empty(0, buffer_fixed, 1);
    EXPECT_EQ(Text([&](RValue* v) { empty.MD5(v, 0, -1); }), "undefined") << "left untouched";
    EXPECT_EQ(Text([&](RValue* v) { empty.SHA1(v, 0, -1); }), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(BufferRange, Base64EncodesTheUsedRangeAndDecodesIntoAnOffset) {
    Buffer_Standard buffer(8, buffer_fixed, 1);
    Put(buffer, "hello");
    EXPECT_EQ(Text([&](RValue* v) { buffer.Base64Encode(v, 0, -1); }), "aGVsbG8=");
    // Offset 1 and length 2 select "el".
    EXPECT_EQ(Text([&](RValue* v) { buffer.Base64Encode(v, 1, 2); }), "ZWw=");
    Buffer_Standard fresh(8, buffer_fixed, 1);
    EXPECT_EQ(Text([&](RValue* v) { fresh.Base64Encode(v, 0, -1); }), "");

    // Decodes to "hi" at offset 6, leaving the unused byte 5 at 0 between the old text and the
    // new.
    EXPECT_TRUE(buffer.Base64Decode("aGk=", 6, -1));
    EXPECT_EQ(BufferRangeBytes(buffer), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', 0, 'h', 'i'}));
    EXPECT_FALSE(buffer.Base64Decode("", 0, -1));
    Buffer_Standard grow;
    // A grow buffer ends at exactly the five decoded bytes, and decoding does not move the
    // position.
    EXPECT_TRUE(grow.Base64Decode("aGVsbG8=", 0, -1));
    EXPECT_EQ(grow.size, 5);
    EXPECT_EQ(grow.position, 0);
}

TEST(BufferRange, CopyBlockWrapsAndCutsAtTheDestination) {
    Buffer_Standard wrap(4, buffer_wrap, 1);
    const uint8_t six[] = {1, 2, 3, 4, 5, 6};
    // After the source and its size come the source offset, the length and the destination offset;
    // the last two flags wrap the destination and the source. The result is the offset after the
    // last byte written, here (2 + 6) % 4 = 0, or -1 when the copy is refused.
    EXPECT_EQ(IBuffer_CopyBlock(&wrap, six, 6, 0, -1, 2, false, true, false), 0);
    EXPECT_EQ(BufferRangeBytes(wrap), (std::vector<uint8_t>{3, 4, 5, 6})) << "2, 3, 0, 1, 2, 3 in that order";
    EXPECT_EQ(wrap.usedSize, 4);

    Buffer_Standard fixed(4, buffer_fixed, 1);
    EXPECT_EQ(IBuffer_CopyBlock(&fixed, six, 6, 0, -1, 4, false, false, false), -1);
    // Only bytes 5 and 6 remain from source offset 4; they go to 1 and 2, so the next offset and
    // the used size are both 3.
    EXPECT_EQ(IBuffer_CopyBlock(&fixed, six, 6, 4, -1, 1, false, false, false), 3);
    EXPECT_EQ(BufferRangeBytes(fixed), (std::vector<uint8_t>{0, 5, 6, 0}));
    EXPECT_EQ(fixed.usedSize, 3);
    EXPECT_EQ(IBuffer_CopyBlock(&fixed, six, 6, 4, 4, 0, false, false, true), 4) << "the source wraps";
    EXPECT_EQ(BufferRangeBytes(fixed), (std::vector<uint8_t>{5, 6, 1, 2}));

    uint8_t raw[3] = {};
    // The source offset -5 counts as 0 and the length 9 is cut to what fits, two bytes from
    // destination offset 1.
    EXPECT_EQ(Buffer_CopyRaw(raw, 3, six, 6, -5, 9, 1, false, false), 3);
    EXPECT_EQ(std::vector<uint8_t>(raw, raw + 3), (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_EQ(Buffer_CopyRaw(raw, 3, six, 0, 0, 1, 0, false, false), -1);

    Buffer_Standard source(4, buffer_fixed, 1);
    Put(source, "wxyz");
    // The bytes stay in place but no longer count as used, which shows that CopyTo goes by the
    // used size even when a length of 4 is asked for.
    source.usedSize = 0;
    Buffer_Standard target;
    EXPECT_TRUE(source.CopyTo(0, 4, &target, 0));
    EXPECT_EQ(target.size, 0) << "nothing used, nothing copied";
    source.usedSize = 4;
    EXPECT_TRUE(source.CopyTo(1, -1, &target, 2));
    EXPECT_EQ(BufferRangeBytes(target), (std::vector<uint8_t>{0, 0, 'x', 'y', 'z'}));
}

TEST(BufferRange, FillRepeatsTheValueAtAlignedStartsAndClearsTheGaps) {
    const RValue value = Real(0x01010101);
    Buffer_Standard fixed(10, buffer_fixed, 1);
    // The filler 0xEE makes a byte that was cleared differ from one that was never touched.
    std::memset(fixed.data, 0xEE, 10);
    // Two 4-byte values fill 0 to 7. A third would not fit, so the last two bytes are treated as a
    // gap and cleared.
    fixed.Fill(0, -1, buffer_u32, &value, 0, true);
    EXPECT_EQ(BufferRangeBytes(fixed), (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(fixed.usedSize, 10);

    Buffer_Standard aligned(12, buffer_fixed, 4);
    std::memset(aligned.data, 0xEE, 12);
    // The range is 1 to 11. The first aligned start is 4, so bytes 1 to 3 are a gap and cleared,
    // while byte 0 lies outside the range and keeps its filler.
    aligned.Fill(1, 11, buffer_u32, &value, 0, true);
    EXPECT_EQ(BufferRangeBytes(aligned), (std::vector<uint8_t>{0xEE, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}));

    Buffer_Standard strided(8, buffer_fixed, 1);
    std::memset(strided.data, 0xEE, 8);
    const RValue byte = Real(7);
    // A stride of 3 puts values at 0, 3 and 6.
    strided.Fill(0, -1, buffer_u8, &byte, 3, false);
    EXPECT_EQ(BufferRangeBytes(strided), (std::vector<uint8_t>{7, 0xEE, 0xEE, 7, 0xEE, 0xEE, 7, 0xEE}));
    EXPECT_EQ(strided.usedSize, 8) << "gaps raise the used size without being cleared";

    Buffer_Standard wrap(4, buffer_wrap, 1);
    const RValue pair = Real(0x0302);
    // The value's low byte 2 goes to offset 3 and its high byte 3 to offset 0; the second value
    // then takes 1 and 2.
    wrap.Fill(3, 4, buffer_u16, &pair, 0, true);
    EXPECT_EQ(BufferRangeBytes(wrap), (std::vector<uint8_t>{3, 2, 3, 2})) << "values wrap byte by byte";

    Held empty = Held::Text("");
    fixed.Fill(0, -1, buffer_text, empty.get(), 0, true);
    EXPECT_EQ(BufferRangeBytes(fixed), std::vector<uint8_t>(10, 0)) << "an empty value leaves only gaps";
}

// Copies and fills of nearly 2^31 bytes round wrap buffers of a few bytes end as the whole walk would:
// the copy's bytes are the last ones to reach each place, and a fill ends as one shorter by whole
// repeats of its pattern does (360 is a multiple of every period a 6-byte buffer can have).
TEST(BufferRange, LongCopiesAndFillsRoundSmallWrapBuffersEndAsTheWholeWalkWould) {
    // Close to the limit, yet the largest offset added to it below, 2, still gives a sum within
    // int32_t.
    const int64_t count = INT32_MAX - 3;
    Buffer_Standard source(3, buffer_wrap, 1);
    Put(source, "abc");
    Buffer_Standard wrap(5, buffer_wrap, 1);
    EXPECT_EQ(IBuffer_CopyBlock(&wrap, source.data, 3, 1, count, 2, false, true, true), (2 + count) % 5);
    for (int64_t place = 0; place < 5; ++place) {
        // Steps back from the final index to the nearest one that falls on place. With a count of
        // 6 and place 0, the remainder is 7 % 5 = 2, so the last index is 5 - 2 = 3, and (2 + 3) %
        // 5 is indeed 0. The source starts at 1, hence the 1 + last in the next line.
        const int64_t last = count - 1 - ((2 + count - 1 - place) % 5 + 5) % 5; // the last byte landing there
        EXPECT_EQ(wrap.data[place], "abc"[(1 + last) % 3]) << place;
    }
    uint8_t raw[5] = {};
    EXPECT_EQ(Buffer_CopyRaw(raw, 5, source.data, 3, 1, count, 2, true, true), (2 + count) % 5);
    EXPECT_EQ(std::vector<uint8_t>(raw, raw + 5), BufferRangeBytes(wrap));

    struct Case {
        int32_t alignment, type;
        double value;
        int32_t stride;
        bool zeroGaps;
    };
    for (const Case& c : {Case{4, buffer_u32, 0x04030201, 0, true}, Case{4, buffer_u32, 0x04030201, 0, false},
                          Case{1, buffer_u16, 0x0201, 0, true}, Case{2, buffer_u8, 9, 4, false},
                          Case{1, buffer_u32, 0x04030201, 5, true}}) {
        SCOPED_TRACE(testing::Message() << c.alignment << " " << c.type << " " << c.stride << " " << c.zeroGaps);
        const RValue value = Real(c.value);
        // Each call fills a new buffer from offset 1, so the long and the short fill start from
        // the same bytes.
        const auto fill = [&](int64_t length) {
            Buffer_Standard filled(6, buffer_wrap, c.alignment);
            std::memset(filled.data, 0xEE, 6);
            filled.Fill(1, static_cast<int32_t>(length), c.type, &value, c.stride, c.zeroGaps);
            EXPECT_EQ(filled.usedSize, 6);
            return BufferRangeBytes(filled);
        };
        // count % 360 is 124, so the short fill covers 124 + 1440 = 1564 bytes: enough to go round
        // the 6 bytes many times, and a whole multiple of 360 shorter than the long one.
        EXPECT_EQ(fill(count), fill(count % 360 + 4 * 360));
    }
}

TEST(BufferRange, CompressionRoundTripsAndDecompressionRefusesWhatIsNotOneZlibStream) {
    Buffer_Standard source(4096, buffer_fixed, 1);
    // The bytes repeat every 13 places, so the 3000 chosen below are sure to pack smaller.
    for (int i = 0; i < 4096; ++i)
        source.data[i] = static_cast<uint8_t>(i * 7 % 13);
    source.usedSize = 4096;
    int32_t length = 0;
    uint8_t* packed = source.Compress(100, 3000, &length);
    ASSERT_NE(packed, nullptr);
    EXPECT_LT(length, 3000);
    Buffer_Standard compressed(packed, length, buffer_fixed, 1, true);
    // Decompress reads the used range only, so the used size has to cover the whole stream; the
    // last case below shortens it to cut the stream.
    compressed.usedSize = length;
    int32_t inflatedLength = 0;
    MemoryManagerPtr<uint8_t> inflated(compressed.Decompress(&inflatedLength));
    ASSERT_EQ(inflatedLength, 3000);
    EXPECT_EQ(std::memcmp(inflated.get(), source.data + 100, 3000), 0);

    Buffer_Standard unused(8, buffer_fixed, 1);
    EXPECT_EQ(unused.Compress(0, -1, &length), nullptr) << "an empty range";

    Buffer_Standard text(8, buffer_fixed, 1);
    Put(text, "notzlib!");
    int32_t none = 5;
    const std::string printed = DebugConsoleOutput([&] { EXPECT_EQ(text.Decompress(&none), nullptr); });
    // -3 is zlib's data error. Only the start is compared, as zlib's own message follows it.
    EXPECT_EQ(printed.rfind("inflate failed with error:-3 ", 0), 0u) << printed;
    EXPECT_EQ(none, 0);
    // A zlib stream ends with a 4-byte checksum. Without it all the data can be inflated but the
    // stream never reaches its end, which counts as a failure.
    compressed.usedSize = length - 4;
    EXPECT_EQ(DebugConsoleOutput([&] { EXPECT_EQ(compressed.Decompress(&none), nullptr); }),
              "inflate failed with error:-5 \n")
        << "a stream cut short";
}

TEST(BufferRange, InflatingStopsAtItsLimitInsteadOfExhaustingMemory) {
    // 1 MB of zeros packs into about a kilobyte; with a limit of 64 KB the output stops growing there.
    Buffer_Standard zeros(1 << 20, buffer_fixed, 1);
    zeros.usedSize = zeros.size;
    int32_t packedLength = 0;
    MemoryManagerPtr<uint8_t> packed(zeros.Compress(0, -1, &packedLength));
    ASSERT_NE(packed, nullptr);
    // Starts at a value other than 0, so that the 0 expected after the failure must have been
    // written by the call.
    int32_t length = 7;
    std::string printed = DebugConsoleOutput(
        [&] { EXPECT_EQ(Buffer_Inflate(packed.get(), packedLength, 65536, &length), nullptr); });
    EXPECT_EQ(printed, "inflate failed with error:-5 inflated data larger than a buffer can hold\n");
    EXPECT_EQ(length, 0);
    // The limit is inclusive: output of exactly 1 << 20 bytes is accepted.
    MemoryManagerPtr<uint8_t> whole(Buffer_Inflate(packed.get(), packedLength, 1 << 20, &length));
    EXPECT_NE(whole, nullptr) << "exactly at the limit";
    EXPECT_EQ(length, 1 << 20);
}

TEST(BufferRange, InflatingGrowsItsBlockGeometricallyAndAnswersARefusedGrowthWithNothingKept) {
    // 4 MB of zeros pack into about 4 KB: the block starts at 8 KB, so growing it by that step would
    // reallocate it (copying all inflated so far) hundreds of times; doubling takes about ten.
    Buffer_Standard zeros(4 << 20, buffer_fixed, 1);
    zeros.usedSize = zeros.size;
    int32_t packedLength = 0;
    MemoryManagerPtr<uint8_t> packed(zeros.Compress(0, -1, &packedLength));
    ASSERT_NE(packed, nullptr);
    int32_t length = 0;
    // Takes the difference of this thread's allocation counter around the call, so earlier
    // requests do not count. Doubling from 8 KB reaches 4 MB in nine steps, which leaves room
    // below the bound of 16.
    const uint64_t before = MemoryManager_ThreadAllocationCount();
    MemoryManagerPtr<uint8_t> whole(Buffer_Inflate(packed.get(), packedLength, INT32_MAX, &length));
    const uint64_t requests = MemoryManager_ThreadAllocationCount() - before;
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(length, 4 << 20);
    EXPECT_LE(requests, 16u);
    whole.reset();

    // Every growth refused in turn: a failure, the out length 0, and no block left behind.
    DebugConsoleOutput([&] {
        heapcountdown::EachRefusal(
            [&] {
                length = 7;
                MemoryManagerPtr<uint8_t> out(Buffer_Inflate(packed.get(), packedLength, INT32_MAX, &length));
                // Holds for refused and successful runs alike: there is a block exactly when the
                // length is not 0.
                EXPECT_EQ(out == nullptr, length == 0);
            },
            [&](const heapcountdown::Run& run) {
                if (run.refused) {
                    EXPECT_EQ(length, 0);
                }
            });
    });
}
