/*
 * Exercises Buffer_Standard and Buffer_Fast directly, without going through the script built-ins.
 * A typical test makes a buffer of one kind, moves it with Seek, writes or pokes typed values,
 * then compares the result code, position, usedSize and raw bytes. The position is shared by reads
 * and writes, so a test seeks back before reading what it wrote. Other tests refuse heap requests
 * while a buffer is made or written, and check that the call fails without leaving half a result.
 */
#include "io/buffer/buffer.h"

#include "base/memory/memory_manager.h"
#include "io/buffer/buffer_table.h"
#include "support/heap_countdown.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using testvalues::Held;
using testvalues::Real;

namespace {

// Copies size bytes and not usedSize, so a comparison also covers the bytes that were not written
// and fails when a buffer has a different size than expected.
std::vector<uint8_t> BufferBytes(const IBuffer& buffer) {
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.size);
}

// The value a typed read answers, with its result code.
struct ReadBack {
    int32_t code;
    Held value;
};
// The Held travels back with the code and owns the value read, so a string stays valid for as long
// as the caller keeps the ReadBack.
ReadBack ReadValue(IBuffer& buffer, int32_t type) {
    ReadBack read{0, Held()};
    read.code = buffer.Read(type, read.value.get());
    return read;
}

} // namespace

TEST(Buffer, AlignmentIsThePowerOfTwoAtLeastTheRequestWithinOneToKilobyte) {
    // A request between two powers goes up, 3 to 4 and 600 to 1024. A request outside the range is
    // brought to its nearer end, 0 to 1 and 4000 to 1024.
    const struct {
        int32_t requested, expected;
    } cases[] = {{0, 1}, {1, 1}, {3, 4}, {8, 8}, {600, 1024}, {1024, 1024}, {4000, 1024}};
    for (const auto& c : cases) {
        Buffer_Standard buffer(16, buffer_fixed, c.requested);
        EXPECT_EQ(buffer.alignment, c.expected) << c.requested;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data) % c.expected, 0u) << "the data start is aligned";
        EXPECT_EQ(BufferBytes(buffer), std::vector<uint8_t>(16, 0));
    }
}

TEST(Buffer, AFixedBufferAlignsItsTypedWritesAndRefusesWhatDoesNotFit) {
    // The u8 leaves the position at 1, and the u32 is then moved up to the next multiple of 4. It
    // fills 4 to 7, with zeros left in 1 to 3, and ends exactly at the size.
    Buffer_Standard buffer(8, buffer_fixed, 4);
    // Four different bytes make the stored order visible: the lowest byte, 4, comes first in the
    // buffer.
    const RValue seven = Real(7), big = Real(0x01020304);
    EXPECT_EQ(buffer.Write(buffer_u8, &seven), kBufferDone);
    EXPECT_EQ(buffer.Write(buffer_u32, &big), kBufferDone);
    EXPECT_EQ(BufferBytes(buffer), (std::vector<uint8_t>{7, 0, 0, 0, 4, 3, 2, 1})) << "the u32 lands at 4";
    // A refused write changes neither the position nor usedSize, as the two checks after it show.
    EXPECT_EQ(buffer.Write(buffer_u32, &big), kBufferNoSpace);
    EXPECT_EQ(buffer.position, 8);
    EXPECT_EQ(buffer.usedSize, 8);
    EXPECT_EQ(buffer.Write(99, &big), kBufferNoSpace) << "the end is tested before the type";
    // Back at 0 there is room, so the same unknown type now gets as far as the type test and
    // answers kBufferFailed instead of kBufferNoSpace.
    buffer.Seek(0, 0);
    EXPECT_EQ(buffer.Write(99, &big), kBufferFailed);
}

TEST(Buffer, AGrowBufferDoublesFromFourAndGrowsForAWriteAfterASeekPastItsEnd) {
    // Starts with size 0, so the first byte already needs growth and brings the size to 4.
    Buffer_Standard buffer;
    const RValue one = Real(1);
    EXPECT_EQ(buffer.Write(buffer_u8, &one), kBufferDone);
    EXPECT_EQ(buffer.size, 4);
    // Five characters after the one byte end at 6, so the size doubles from 4 to 8. A usedSize of
    // 6 also shows that buffer_text stores no closing zero byte.
    Held text = Held::Text("hello");
    EXPECT_EQ(buffer.Write(buffer_text, text.get()), kBufferDone);
    EXPECT_EQ(buffer.size, 8);
    EXPECT_EQ(buffer.usedSize, 6);
    // The seek alone may go past the end; the write that follows makes the room. It needs 41
    // bytes, so the size doubles from 8 through 16 and 32 to 64.
    buffer.Seek(0, 40);
    EXPECT_EQ(buffer.Write(buffer_u8, &one), kBufferDone);
    EXPECT_EQ(buffer.size, 64);
    EXPECT_EQ(buffer.data[40], 1);
    EXPECT_EQ(buffer.data[1], 'h') << "the old bytes are kept";
}

TEST(Buffer, GrowthPastInt32MaxAnswersOutOfSpaceWithoutAllocating) {
    Buffer_Standard buffer;
    const RValue one = Real(1);
    // Four bytes from here would end at INT32_MAX + 2, which an int32_t size cannot hold. The
    // write must refuse before it allocates, so the size is still 0.
    buffer.Seek(0, INT32_MAX - 2);
    EXPECT_EQ(buffer.Write(buffer_u32, &one), kBufferNoSpace);
    EXPECT_EQ(buffer.size, 0);
    EXPECT_EQ(buffer.WriteBlock(buffer_u8, "abcd", 4), kBufferNoSpace);
    // The sum of position and offset is far above INT32_MAX. Added in 32 bits it would overflow;
    // here it is held at INT32_MAX.
    buffer.Seek(1, INT32_MAX);
    EXPECT_EQ(buffer.position, INT32_MAX) << "relative seeks are checked in 64 bits";
}

TEST(Buffer, WrapBuffersWrapValuesByteByByteAndCarryTheAlignmentPhase) {
    Buffer_Standard wrap(8, buffer_wrap, 1);
    const RValue value = Real(0x44332211);
    // Two bytes are left before the end, so 0x11 and 0x22 go to 6 and 7 and 0x33 and 0x44 continue
    // at 0 and 1. The position ends at 2.
    wrap.Seek(0, 6);
    EXPECT_EQ(wrap.Write(buffer_u32, &value), kBufferDone);
    EXPECT_EQ(BufferBytes(wrap), (std::vector<uint8_t>{0x33, 0x44, 0, 0, 0, 0, 0x11, 0x22}));
    EXPECT_EQ(wrap.position, 2);
    EXPECT_EQ(wrap.usedSize, 8) << "the bytes at the end were written";
    // A read from the same place has to cross the end in the same way to join the four bytes
    // again. A u32 comes back in v64.
    wrap.Seek(0, 6);
    ReadBack read = ReadValue(wrap, buffer_u32);
    EXPECT_EQ(read.value.get()->v64, 0x44332211);

    // The size 6 is no multiple of the alignment 4, so a position after a wrap no longer tells how
    // far the stream is from an aligned place. The second u32 covers 4, 5, 0 and 1 and leaves
    // position 2 with phase 2. Their sum, 4, is aligned, so the third is written at 2 without
    // padding. From the position alone it would have been moved to 4.
    Buffer_Standard phased(6, buffer_wrap, 4);
    const RValue first = Real(0x11111111), second = Real(0x22222222), third = Real(0x33333333);
    phased.Write(buffer_u32, &first);
    phased.Write(buffer_u32, &second);
    EXPECT_EQ(phased.position, 2);
    EXPECT_EQ(phased.alignPhase, 2);
    phased.Write(buffer_u32, &third);
    EXPECT_EQ(BufferBytes(phased), (std::vector<uint8_t>{0x22, 0x22, 0x33, 0x33, 0x33, 0x33}))
        << "the third on 2..5";
    EXPECT_EQ(phased.position, 0);

    Buffer_Standard seek(8, buffer_wrap, 1);
    // Relative seeks on a wrap buffer come back into 0 to 7 from both sides: 1 - 3 is -2, which
    // becomes 6, and 6 + 21 is 27, which becomes 3.
    seek.Seek(0, 1);
    EXPECT_EQ(seek.Seek(1, -3), 6);
    EXPECT_EQ(seek.Seek(1, 21), 3);
}

TEST(Buffer, AWrapBufferOfSizeZeroAnswersAtOnce) {
    // With no bytes there is no place to wrap to: a position cannot be reduced modulo 0, and a
    // loop that wraps until the value fits would not end. Each call therefore has to answer before
    // any wrapping.
    Buffer_Standard empty(0, buffer_wrap, 4);
    const RValue one = Real(1);
    EXPECT_EQ(empty.Write(buffer_u32, &one), kBufferNoSpace);
    ReadBack read = ReadValue(empty, buffer_u32);
    EXPECT_EQ(read.code, kBufferFailed);
    EXPECT_EQ(read.value.get()->val, kBufferOutside);
    EXPECT_EQ(empty.Seek(1, -5), 0);
    Held peeked;
    // A peek outside leaves undefined, unlike the read above, which gives kBufferOutside as its
    // value.
    empty.Peek(3, buffer_u8, peeked.get());
    EXPECT_EQ(RValue_GetKind(peeked.get()), RVK_UNDEFINED);
    empty.Poke(3, buffer_u8, &one);
    EXPECT_EQ(empty.WriteBytes("ab", 1, 2), 0);
    char out[2];
    EXPECT_EQ(empty.ReadBytes(out, 1, 2), 0);
}

TEST(Buffer, ReadsPastTheEndGiveMinusThreeAndValuesComeBackInTheirKinds) {
    Buffer_Standard buffer(16, buffer_fixed, 1);
    // Integers wrap to their width: 300 becomes 300 - 256 = 44 as a u8, and -1 becomes 65535 as a
    // u16. The u32 result 4294967295 does not fit an int32, which is why that type answers
    // RVK_INT64. A bool stores 1 for any of the nonzero numbers tried here, such as 2.
    const struct {
        int32_t type;
        double written;
        uint32_t kind;
        double expected;
    } cases[] = {{buffer_u8, 300, RVK_INT32, 44},         {buffer_s8, -2, RVK_INT32, -2},
                 {buffer_u16, -1, RVK_INT32, 65535},      {buffer_s16, -2, RVK_INT32, -2},
                 {buffer_u32, -1, RVK_INT64, 4294967295}, {buffer_s32, -5, RVK_INT32, -5},
                 {buffer_f32, 0.5, RVK_NUMBER, 0.5},      {buffer_f64, 0.1, RVK_NUMBER, 0.1},
                 {buffer_bool, 2, RVK_INT32, 1},          {buffer_u64, 1e15, RVK_INT64, 1e15}};
    for (const auto& c : cases) {
        // One buffer serves all the cases, so the position goes back to 0 before the write and
        // again before the read.
        buffer.Seek(0, 0);
        const RValue value = Real(c.written);
        ASSERT_EQ(buffer.Write(c.type, &value), kBufferDone) << c.type;
        buffer.Seek(0, 0);
        ReadBack read = ReadValue(buffer, c.type);
        EXPECT_EQ(read.code, kBufferDone);
        ASSERT_EQ(RValue_GetKind(read.value.get()), c.kind) << c.type;
        const RValue* got = read.value.get();
        // The kind decides which member holds the number; reading another one would not give the
        // value that was stored.
        const double number = c.kind == RVK_INT32   ? got->v32
                              : c.kind == RVK_INT64 ? double(got->v64)
                                                    : got->val;
        EXPECT_EQ(number, c.expected) << c.type;
    }
    // A u16 at 15 would need bytes 15 and 16, and the last index is 15. One byte being available
    // is not enough for a partial result.
    buffer.Seek(0, 15);
    ReadBack past = ReadValue(buffer, buffer_u16);
    EXPECT_EQ(past.code, kBufferFailed);
    EXPECT_EQ(past.value.get()->val, kBufferOutside);
    buffer.Seek(0, 16);
    EXPECT_EQ(ReadValue(buffer, buffer_u8).value.get()->val, kBufferOutside);
    buffer.Seek(0, 0);
    // There is room at 0, so here the type itself is refused. The code is the same as for a read
    // past the end, and only the value, 0 instead of kBufferOutside, tells the two apart.
    ReadBack invalid = ReadValue(buffer, 14);
    EXPECT_EQ(invalid.code, kBufferFailed);
    EXPECT_EQ(invalid.value.get()->val, 0);
}

TEST(Buffer, HalfFloatsRoundToNearestAndOverflowToInfinity) {
    // 65504 is the largest finite half. The next step would be 65536, and 65520 lies midway: just
    // below it the value rounds down, from it on the result is infinity. At the small end 6e-8
    // rounds to the smallest subnormal, 2^-24, while 1e-9 is less than half of that and becomes 0.
    const struct {
        double written, expected;
    } cases[] = {{65519, 65504}, {65520, INFINITY},      {-70000, -INFINITY},           {1e-9, 0},
                 {1.0, 1.0},     {0.1, 0.0999755859375}, {6e-8, 5.9604644775390625e-08}};
    for (const auto& c : cases) {
        const float back = IBuffer_HalfToFloat(IBuffer_FloatToHalf(c.written));
        EXPECT_EQ(back, static_cast<float>(c.expected)) << c.written;
    }
    // A NaN is unequal to itself, so it needs isnan here and a comparison of bits below.
    EXPECT_TRUE(std::isnan(IBuffer_HalfToFloat(IBuffer_FloatToHalf(NAN))));
    EXPECT_EQ(IBuffer_FloatToHalf(NAN), 0x7E00);
    // Negative zero equals zero as a number, so only the bits can show that the sign was kept.
    EXPECT_EQ(IBuffer_FloatToHalf(-0.0), 0x8000);
}

// A text written into a growing buffer with the heap refused at each request, muted and raising: the
// string made for the write is released however the write ends.
TEST(Buffer, AWrittenTextKeepsNoStringWhenTheWriteIsRefused) {
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        // Declared outside the steps because one step makes the buffer, the next writes and the
        // last drops it. It starts with one byte, so the write needs memory for growth besides the
        // string.
        std::unique_ptr<Buffer_Standard> buffer;
        heapcountdown::EachRefusalFrom(
            [&] { buffer = std::make_unique<Buffer_Standard>(1, buffer_grow, 1); },
            // Either answer is sound under a refusal: what counts here is what the write keeps.
            [&] { (void)buffer->WriteString("a text longer than the buffer"); },
            [&](const heapcountdown::Run&) { buffer.reset(); }, answer);
    }
}

// A text whose copy is refused with errors muted is not written as an empty one: the write fails, or
// the whole text is there.
TEST(Buffer, ATextWriteWhoseCopyIsRefusedMutedFails) {
    // With 64 bytes there is room for the text without growth, so lack of space cannot explain a
    // failed write.
    Buffer_Standard buffer(64, buffer_fixed, 1);
    heapcountdown::EachSingleRefusal(
        [&] {
            buffer.Seek(0, 0);
            // The filler is nonzero, so the comparison below succeeds only if this run wrote the
            // text and its zero byte; nothing left from an earlier run can pass for them.
            std::memset(buffer.data, 0x55, 64);
            const int32_t code = buffer.WriteString("saved");
            if (code == kBufferDone)
                EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data), "saved");
            else
                EXPECT_EQ(code, kBufferFailed);
        },
        [](bool) {});
}

// Buffers made in the table with the heap refused at each request, muted: the answer is a new buffer or
// -1, never std::bad_alloc, and memory given to own is freed with a refusal.
TEST(Buffer, TableBuffersRefusedMutedAnswerNoBufferAndKeepNothing) {
    Buffer_DestroyIndex(Buffer_Create(8, buffer_grow, 1)); // the table's first segment stays
    for (const int32_t kind : {buffer_grow, buffer_fast}) {
        SCOPED_TRACE(kind);
        int32_t id = -1;
        void* given = nullptr;
        // Run after every attempt. A buffer that was made is destroyed here, and an id of -1 is
        // accepted only if a request really was refused.
        const auto check = [&](const heapcountdown::Run& run) {
            EXPECT_NE(run.ending, heapcountdown::Ending::BadAlloc) << "at request " << run.allowed;
            if (id >= 0)
                Buffer_DestroyIndex(id);
            else
                EXPECT_TRUE(run.refused);
        };
        heapcountdown::EachRefusal(
            [&] {
                // Cleared first, because an attempt that ends without assigning would leave the id
                // of the previous run, and the check would destroy that buffer a second time.
                id = -1;
                id = Buffer_Create(64, kind, 1);
            },
            check);
        // The block is allocated in the preparing step, apart from the call under test. The check
        // does not free it: with own set to true it belongs to the callee, whether or not a buffer
        // comes back.
        heapcountdown::EachRefusalFrom([&] { given = MemoryManager_Alloc(16, __FILE__, __LINE__, true); },
                                       [&] {
                                           id = -1;
                                           id = Buffer_CreateFromMemory(given, 16, true, kind, 1);
                                       },
                                       check);
    }
}

TEST(Buffer, StringsReadToTheirZeroByteOrTheEndOfTheBuffer) {
    Buffer_Standard buffer(8, buffer_fixed, 1);
    // Copies eight bytes and leaves out the literal's own closing zero, so the second string runs
    // up to the end of the buffer without a terminator.
    std::memcpy(buffer.data, "ab\0cdefg", 8);
    ReadBack first = ReadValue(buffer, buffer_text);
    EXPECT_STREQ(RValue_StringOrEmpty(first.value.get()), "ab");
    EXPECT_EQ(buffer.position, 3) << "past the zero byte";
    // Reads 3 to 7 and then steps over a zero byte that is not there, which is how the position
    // reaches 9 in a buffer of 8.
    ReadBack rest = ReadValue(buffer, buffer_string);
    EXPECT_STREQ(RValue_StringOrEmpty(rest.value.get()), "cdefg");
    EXPECT_EQ(buffer.position, 9) << "one past the size";
    EXPECT_EQ(buffer.WriteString(nullptr), kBufferNoSpace);
    buffer.Seek(0, 0);
    // A null text is not written as an empty one: it leaves the byte 4 followed by a zero.
    EXPECT_EQ(buffer.WriteString(nullptr), kBufferDone);
    EXPECT_EQ(buffer.data[0], 4);
    EXPECT_EQ(buffer.data[1], 0);
    buffer.Seek(0, 3);
    // ReadString hands over a heap copy that the caller must release with MemoryManager_Free.
    char* text = buffer.ReadString();
    EXPECT_STREQ(text, "cdefg");
    MemoryManager_Free(text);
}

TEST(Buffer, PeekAndPokeNeverMoveThePositionAndIgnoreWhatIsOutside) {
    Buffer_Standard buffer(4, buffer_fixed, 4);
    const RValue value = Real(0x0201);
    // The alignment of 4 would move a Write to 4; a Poke stays at the offset it is given. It
    // raises usedSize to 3, the end of its last byte.
    buffer.Poke(1, buffer_u16, &value);
    EXPECT_EQ(BufferBytes(buffer), (std::vector<uint8_t>{0, 1, 2, 0})) << "no alignment";
    EXPECT_EQ(buffer.usedSize, 3);
    // A u16 at 3 would need bytes 3 and 4. It is dropped whole, so byte 3 keeps its 0.
    buffer.Poke(3, buffer_u16, &value);
    buffer.Poke(-1, buffer_u8, &value);
    EXPECT_EQ(BufferBytes(buffer), (std::vector<uint8_t>{0, 1, 2, 0}));
    Held peeked;
    buffer.Peek(3, buffer_u16, peeked.get());
    EXPECT_EQ(RValue_GetKind(peeked.get()), RVK_UNDEFINED);
    buffer.Peek(1, buffer_u16, peeked.get());
    EXPECT_EQ(peeked.get()->v32, 0x0201);
    EXPECT_EQ(buffer.position, 0);

    Buffer_Standard wrap(4, buffer_wrap, 1);
    // Offset 7 is 3 modulo 4, so the low byte 1 lands at 3 and the high byte 2 wraps to 0.
    wrap.Poke(7, buffer_u16, &value);
    EXPECT_EQ(BufferBytes(wrap), (std::vector<uint8_t>{2, 0, 0, 1}));
}

TEST(Buffer, ResizeKeepsTheBytesAndRestartsAPositionPastTheNewEnd) {
    Buffer_Standard buffer(8, buffer_fixed, 1);
    std::memcpy(buffer.data, "abcdefgh", 8);
    buffer.Seek(0, 6);
    // Resize answers the position it leaves. Position 6 lies outside the new size 4 and goes back
    // to 0, not to the new end.
    EXPECT_EQ(buffer.Resize(4), 0);
    EXPECT_EQ(buffer.position, 0);
    EXPECT_EQ(BufferBytes(buffer), (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
    buffer.Seek(0, 3);
    // Position 3 still fits and is kept, and the two added bytes are zero.
    EXPECT_EQ(buffer.Resize(6), 3);
    EXPECT_EQ(BufferBytes(buffer), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 0, 0}));
    // A negative size changes nothing, and the answer is again the current position.
    EXPECT_EQ(buffer.Resize(-1), 3);
    EXPECT_EQ(buffer.size, 6);
}

TEST(Buffer, RawTransfersCutFixedBuffersGrowGrowBuffersExactlyAndWrapWrapBuffers) {
    Buffer_Standard fixed(4, buffer_fixed, 1);
    fixed.Seek(0, 2);
    // Two of the four bytes fit from position 2, and the count returned is what was really
    // transferred.
    EXPECT_EQ(fixed.WriteBytes("abcd", 1, 4), 2);
    EXPECT_EQ(fixed.usedSize, 4);
    Buffer_Standard grow;
    grow.Seek(0, 3);
    // Two elements of two bytes from position 3 end at 7, and the size becomes exactly that. A
    // typed Write would have doubled it to 8.
    EXPECT_EQ(grow.WriteBytes("abcd", 2, 2), 4);
    EXPECT_EQ(grow.size, 7);
    Buffer_Standard wrap(4, buffer_wrap, 1);
    wrap.Seek(0, 3);
    EXPECT_EQ(wrap.WriteBytes("abc", 1, 3), 3);
    EXPECT_EQ(BufferBytes(wrap), (std::vector<uint8_t>{'b', 'c', 0, 'a'}));
    EXPECT_EQ(wrap.position, 2);
    char out[6] = {};
    wrap.Seek(0, 3);
    // Asking for more than the size goes round again: the six bytes come from 3, 0, 1, 2, 3 and 0.
    EXPECT_EQ(wrap.ReadBytes(out, 1, 6), 6);
    // The expected text contains a zero byte, so both strings are built with an explicit length.
    EXPECT_EQ(std::string(out, 6), std::string("abc\0ab", 6));
    fixed.Seek(0, 3);
    EXPECT_EQ(fixed.ReadBytes(out, 1, 6), 1);
    EXPECT_EQ(fixed.position, 4);
}

TEST(Buffer, AFastBufferTakesBytesOnly) {
    Buffer_Fast fast(2, 8);
    // 513 is 2 * 256 + 1, so a byte write keeps 1, the value read back below.
    const RValue value = Real(513);
    EXPECT_EQ(fast.Write(buffer_s16, &value), kBufferByteOnly);
    EXPECT_EQ(fast.Write(buffer_u8, &value), kBufferDone);
    EXPECT_EQ(fast.Write(buffer_u8, &value), kBufferDone);
    EXPECT_EQ(fast.Write(buffer_u8, &value), kBufferNoSpace);
    EXPECT_EQ(fast.usedSize, 2);
    fast.Seek(0, 0);
    ReadBack read = ReadValue(fast, buffer_u8);
    EXPECT_EQ(RValue_GetKind(read.value.get()), RVK_NUMBER) << "bytes read as numbers";
    EXPECT_EQ(read.value.get()->val, 1);
    EXPECT_EQ(ReadValue(fast, buffer_u16).code, kBufferByteOnly);
    Held peeked;
    // Offset 5 is outside the two bytes; the result holds 0 where a Buffer_Standard would leave
    // undefined.
    fast.Peek(5, buffer_u8, peeked.get());
    EXPECT_EQ(peeked.get()->val, 0);
    EXPECT_EQ(fast.alignment, 8);
}
