/*
 * Drives CByteStream through growth, typed reads and writes, seeking, hex text and borrowed views,
 * then inflates zlib data through ZDecompressStream and ZInflateStream. One position serves both
 * reading and writing, so a test rewinds before it reads back what it wrote. Size counts the whole
 * buffer, including zero bytes added by growth, which is why results are often compared only over
 * the expected length. The last tests refuse memory on the current thread and check the status or
 * the number of blocks still held.
 */
#include "base/containers/byte_stream.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// Owns a text answered by the stream.
struct Text {
    char* text;
    explicit Text(char* t) : text(t) {}
    ~Text() { MemoryManager_Free(text); }
    // A copy would free the same block a second time.
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
};

// Copies all Size bytes, not just those up to the position, so the zero bytes left by growth are
// included.
std::vector<uint8_t> Bytes(const CByteStream& stream) {
    return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.Size());
}

// compressBound gives the worst-case length for the buffer; compress then overwrites length with
// the real one, and the vector is cut to it.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& plain) {
    uLongf length = compressBound(plain.size());
    std::vector<uint8_t> packed(length);
    EXPECT_EQ(compress(packed.data(), &length, plain.data(), plain.size()), Z_OK);
    packed.resize(length);
    return packed;
}

// A length word followed by the data, rewound: the layout ZDecompressStream reads.
void WriteLengthPrefixed(CByteStream& stream, const std::vector<uint8_t>& data, uint32_t length) {
    // The declared length is separate from the data's own size, so a test can declare more than it
    // supplies.
    stream.WriteInt(static_cast<int32_t>(length));
    stream.Write(data.data(), static_cast<int64_t>(data.size()));
    stream.Seek(0, 0);
}

// The shift changes the sequence every 256 bytes: index 0 gives 0, while index 256 gives 1. A
// plain multiple of 7 would repeat there, and a 16 KB chunk written in the wrong place could pass
// unnoticed.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> plain(size);
    for (size_t i = 0; i < size; ++i)
        plain[i] = static_cast<uint8_t>((i * 7) ^ (i >> 8));
    return plain;
}

} // namespace

TEST(ByteStream, GrowthDoublesAndHexCoversOnlyWhatWasWritten) {
    CByteStream stream;
    // The third write needs 12 bytes and the buffer holds 8, so it doubles to 16 and leaves four
    // zero bytes after the position. The hex text below has 24 digits, for the 12 written bytes
    // alone.
    const int64_t sizes[] = {4, 8, 16};
    for (int i = 0; i < 3; ++i) {
        stream.WriteInt(0x11223344 + i);
        EXPECT_EQ(stream.Size(), sizes[i]);
    }
    EXPECT_EQ(stream.Position(), 12);
    EXPECT_EQ(Bytes(stream)[12], 0);
    EXPECT_EQ(Bytes(stream)[15], 0);
    Text hex(stream.ToHex());
    EXPECT_STREQ(hex.text, "443322114533221146332211");
}

TEST(ByteStream, TypedValuesRoundTripLittleEndian) {
    // Two bytes are too few even for the first integer, so the round trip also crosses growth.
    CByteStream stream(2);
    stream.WriteInt(-5);
    stream.WriteInt64(0x0102030405060708LL);
    stream.WriteDouble(-3.25);
    stream.WriteString("h\xC3\xA9llo");
    stream.WriteString(nullptr);
    stream.WriteString("");

    EXPECT_EQ(Bytes(stream)[4], 0x08); // low byte of the 64-bit value first
    stream.Seek(0, 0);
    EXPECT_EQ(stream.ReadInt(), -5);
    EXPECT_EQ(stream.ReadInt64(), 0x0102030405060708LL);
    EXPECT_EQ(stream.ReadDouble(), -3.25);
    Text text(stream.ReadString());
    EXPECT_STREQ(text.text, "h\xC3\xA9llo");
    EXPECT_EQ(stream.ReadString(), nullptr); // null text
    EXPECT_EQ(stream.ReadString(), nullptr); // empty text
}

TEST(ByteStream, ReadsNearTheEndTakeWhatRemains) {
    CByteStream stream;
    const uint8_t bytes[] = {0xFF, 0xFE, 0x01};
    stream.Write(bytes, 3);

    // From offset 1 only FE 01 remain, which read in little-endian order make 0x01FE.
    stream.Seek(1, 0);
    EXPECT_EQ(stream.ReadInt(), 0x01FE); // missing high bytes are 0, never sign-extended
    EXPECT_EQ(stream.Position(), 3);

    stream.Seek(0, 2);
    EXPECT_EQ(stream.ReadInt(), 0);
    EXPECT_EQ(stream.ReadInt64(), 0);
    EXPECT_EQ(stream.ReadDouble(), 0.0);
    EXPECT_EQ(stream.Position(), stream.Size());

    stream.Seek(0, 0);
    EXPECT_EQ(stream.ReadInt64(), 0x01FEFF);
    uint8_t out[4];
    stream.Seek(1, 0);
    // The request is for 100 bytes but the array holds 4; the call must copy only the two that
    // remain, or it would write past the array.
    EXPECT_EQ(stream.Read(out, 100), 2);
    EXPECT_EQ(stream.Read(nullptr, 1), 0);
}

TEST(ByteStream, SeekOrigins) {
    // The stream is 16 bytes long. Origin 0 counts from the start, 1 from the current position (10
    // - 3 = 7) and 2 from the end (16 - 4 = 12, 16 + 20 = 36). A position past the end is kept,
    // and reading there gives 0.
    CByteStream stream(16);
    EXPECT_EQ(stream.Seek(10, 0), 10);
    EXPECT_EQ(stream.Seek(-3, 1), 7);
    EXPECT_EQ(stream.Seek(-4, 2), 12);
    EXPECT_EQ(stream.Seek(99, 3), 12); // unknown origin leaves the position
    EXPECT_EQ(stream.Seek(20, 2), 36); // no bound
    EXPECT_EQ(stream.ReadInt(), 0);
}

TEST(ByteStream, StringLengthFromTheDataIsCutToWhatRemains) {
    CByteStream stream;
    stream.WriteInt(-1); // declares 4 GiB
    stream.Write("abc", 3);
    stream.Seek(0, 0);
    uint64_t used, free, peakBefore, peakAfter;
    // The heap's peak is compared rather than its use, because a block of the declared size would
    // show there even if it had been freed again before the call returned.
    MemoryManager_GetHeapTotals(&used, &free, &peakBefore);
    Text text(stream.ReadString());
    MemoryManager_GetHeapTotals(&used, &free, &peakAfter);
    ASSERT_NE(text.text, nullptr);
    EXPECT_STREQ(text.text, "abc");
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_LT(peakAfter - peakBefore, 1u << 20);

    // A length word with nothing after it gives an empty text.
    CByteStream bare;
    bare.WriteInt(12);
    bare.Seek(0, 0);
    Text empty(bare.ReadString());
    // Unlike a stored length of zero, which reads back as null, a nonzero length with no data
    // gives an allocated empty text.
    ASSERT_NE(empty.text, nullptr);
    EXPECT_STREQ(empty.text, "");
}

TEST(ByteStream, NegativePositionReadsAndWritesNothing) {
    CByteStream stream;
    stream.WriteInt(0x01020304);
    const std::vector<uint8_t> before = Bytes(stream);
    // Seek keeps the negative position instead of clamping it, so each read, write and conversion
    // has to check for it; otherwise it would reach bytes in front of the buffer.
    stream.Seek(-2, 0);
    EXPECT_EQ(stream.ReadInt(), 0);
    uint8_t out[4];
    EXPECT_EQ(stream.Read(out, 4), 0);
    EXPECT_EQ(stream.ReadString(), nullptr);
    EXPECT_EQ(stream.Write("xy", 2), 0);
    stream.WriteInt64(-1);
    EXPECT_EQ(Bytes(stream), before);
    EXPECT_EQ(stream.ToHex(), nullptr);
}

TEST(ByteStream, HexText) {
    CByteStream empty;
    EXPECT_EQ(empty.ToHex(), nullptr);

    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    };
    // Digits of either case are taken in pairs. Conversion ends at the first incomplete or invalid
    // pair: "0aF" drops its last digit, and "0A1g99" stops at "1g" without reaching "99". With no
    // valid pair at all, "zz" leaves the stream empty.
    const Case cases[] = {
        {"0aFF", {0x0A, 0xFF}},         {"0aF", {0x0A}}, {"0A1g99", {0x0A}},
        {"00ff7E", {0x00, 0xFF, 0x7E}}, {"zz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CByteStream stream;
        // Eight FF bytes go in first, so any old content that outlived the conversion would show
        // in the comparison.
        stream.WriteInt64(-1);
        stream.FromHex(c.text);
        EXPECT_EQ(Bytes(stream), c.bytes);
        EXPECT_EQ(stream.Position(), 0);
    }

    CByteStream stream;
    stream.WriteInt(0x0A0BFF00);
    // An empty or null text changes neither the bytes nor the position, whereas "zz" above empties
    // the stream.
    stream.FromHex("");
    stream.FromHex(nullptr);
    EXPECT_EQ(stream.Position(), 4);
    Text hex(stream.ToHex());
    EXPECT_STREQ(hex.text, "00FF0B0A");

    // Positioned past the end, only the bytes that exist are converted.
    stream.Seek(10, 2);
    Text whole(stream.ToHex());
    EXPECT_STREQ(whole.text, "00FF0B0A");
}

TEST(ByteStream, ViewNeverChangesTheBytesItLooksAt) {
    uint8_t viewed[4] = {1, 2, 3, 4};
    {
        CByteStream stream;
        stream.AttachView(viewed, 4);
        EXPECT_EQ(stream.ReadInt(), 0x04030201);
        // Five bytes would not fit in the four-byte view, so the stream must have storage of its
        // own before it converts.
        stream.FromHex("AABBCCDDEE");
        EXPECT_FALSE(stream.IsView());
        EXPECT_EQ(Bytes(stream), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0xDD, 0xEE}));
    }
    {
        CByteStream stream;
        stream.AttachView(viewed, 4);
        // This write would fit in the viewed array, so it shows that the stream leaves the view on
        // any write, not only when it has to grow.
        stream.WriteInt(-1);
        stream.WriteInt(7);
        EXPECT_FALSE(stream.IsView());
        EXPECT_EQ(stream.Size(), 8);
    }
    // Both streams are already destroyed here, so the check covers their destructors as well as
    // their writes.
    EXPECT_EQ(viewed[0], 1);
    EXPECT_EQ(viewed[3], 4);
}

TEST(ByteStream, DecompressesZlibData) {
    const std::vector<uint8_t> plain = Pattern(100000); // several 16 KB chunks each way
    const std::vector<uint8_t> packed = Compress(plain);

    CByteStream source;
    WriteLengthPrefixed(source, packed, static_cast<uint32_t>(packed.size()));
    source.Write("tail", 4);
    source.Seek(0, 0);
    std::unique_ptr<CByteStream> result(ZDecompressStream(&source));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Position(), 0);
    EXPECT_EQ(source.Position(), 4 + static_cast<int64_t>(packed.size()));
    // The result's buffer may have grown beyond the data, so only the first plain.size() bytes are
    // compared.
    ASSERT_GE(result->Size(), static_cast<int64_t>(plain.size()));
    EXPECT_EQ(std::memcmp(result->Data(), plain.data(), plain.size()), 0);

    // Without a length word the whole stream is the zlib data.
    CByteStream bare(static_cast<int64_t>(packed.size()));
    bare.Write(packed.data(), static_cast<int64_t>(packed.size()));
    std::unique_ptr<CByteStream> whole(ZDecompressStream(&bare));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(std::memcmp(whole->Data(), plain.data(), plain.size()), 0);
    EXPECT_EQ(bare.Position(), bare.Size());
}

TEST(ByteStream, DecompressRefusesBadData) {
    const std::vector<uint8_t> plain = Pattern(5000);
    const std::vector<uint8_t> packed = Compress(plain);
    std::vector<uint8_t> corrupt = packed;
    // Flipping a byte in the middle leaves the zlib header valid, so the error appears only once
    // inflation is under way.
    corrupt[corrupt.size() / 2] ^= 0xFF;
    const std::vector<uint8_t> truncated(packed.begin(), packed.begin() + packed.size() / 2);

    std::vector<uint8_t> withDictionary(256);
    {
        z_stream deflater{};
        ASSERT_EQ(deflateInit(&deflater, Z_DEFAULT_COMPRESSION), Z_OK);
        const Bytef dictionary[] = "dictionary";
        // A preset dictionary is flagged in the zlib header, and inflate then asks for it. The
        // reader has none to give, so well-formed data must still be refused.
        deflateSetDictionary(&deflater, dictionary, sizeof dictionary);
        std::vector<uint8_t> in(plain.begin(), plain.begin() + 100);
        deflater.next_in = in.data();
        deflater.avail_in = static_cast<uInt>(in.size());
        deflater.next_out = withDictionary.data();
        deflater.avail_out = static_cast<uInt>(withDictionary.size());
        // One Z_FINISH call ends the stream only if the output has room for everything; 256 bytes
        // are ample for 100 bytes of input. avail_out then holds the unused part, which the resize
        // below cuts off.
        ASSERT_EQ(deflate(&deflater, Z_FINISH), Z_STREAM_END);
        withDictionary.resize(withDictionary.size() - deflater.avail_out);
        deflateEnd(&deflater);
    }

    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        uint32_t length;
    };
    const Case cases[] = {
        {"not zlib", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, 11},
        {"corrupt", corrupt, static_cast<uint32_t>(corrupt.size())},
        {"truncated", truncated, static_cast<uint32_t>(truncated.size())},
        {"length beyond the data", truncated, 0xFFFFFFF0u},
        {"preset dictionary", withDictionary, static_cast<uint32_t>(withDictionary.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CByteStream source;
        WriteLengthPrefixed(source, c.data, c.length);
        EXPECT_EQ(ZDecompressStream(&source), nullptr);
    }

    CByteStream empty;
    EXPECT_EQ(ZDecompressStream(&empty), nullptr);
    EXPECT_EQ(ZDecompressStream(nullptr), nullptr);

    CByteStream truncatedInput;
    truncatedInput.Write(truncated.data(), static_cast<int64_t>(truncated.size()));
    truncatedInput.Seek(0, 0);
    CByteStream out;
    // zlib's inflate does not call input that merely runs out a data error, so this status comes
    // from ZInflateStream itself.
    EXPECT_EQ(ZInflateStream(&truncatedInput, &out), Z_DATA_ERROR);
}

// zlib's allocations answer its own out-of-memory status: an error the out-of-memory handler raises
// never passes through zlib's frames, and the stream is ended.
TEST(ByteStream, InflatingWithoutMemoryAnswersTheMemoryError) {
    const std::vector<uint8_t> packed = Compress(Pattern(1000));
    CByteStream source;
    source.Write(packed.data(), static_cast<int64_t>(packed.size()));
    source.Seek(0, 0);
    CByteStream out(4096); // room for the output: only zlib's own blocks are asked for
    // The handler throws, so a zlib allocation that went through it would surface as an exception
    // below instead of a status.
    MemoryManager_SetOutOfMemoryHandler([](const char*, int number) { throw number; });
    // Set only after both streams have their buffers, so that the refusals fall on the inflation
    // alone.
    MemoryManager_SetThreadHeapFailure(true);
    int status = Z_OK;
    EXPECT_NO_THROW(status = ZInflateStream(&source, &out));
    MemoryManager_SetThreadHeapFailure(false);
    MemoryManager_SetOutOfMemoryHandler(nullptr);
    EXPECT_EQ(status, Z_MEM_ERROR);
}

// A bound on the output stops the inflation once the caller has what it reads: 8 MB of zeros give their
// first bytes, not a stream of 8 MB.
TEST(ByteStream, InflationStopsAtTheBytesTheCallerReads) {
    const std::vector<uint8_t> packed = Compress(std::vector<uint8_t>(8 << 20, 0));
    for (const int64_t most : {int64_t{0}, int64_t{6}, int64_t{40000}}) {
        SCOPED_TRACE(most);
        CByteStream source;
        WriteLengthPrefixed(source, packed, static_cast<uint32_t>(packed.size()));
        std::unique_ptr<CByteStream> result(ZDecompressStream(&source, most));
        ASSERT_NE(result, nullptr);
        // With a bound of 0 this allows a single 16 KB chunk, and with 40000 it allows 96,384
        // bytes, far below the 8 MB that the data holds.
        EXPECT_LE(result->Size(), 2 * most + (16 << 10)) << "the chunk that reached the bound, doubled at most";
        for (int64_t i = 0; i < std::min<int64_t>(most, result->Size()); ++i)
            ASSERT_EQ(result->Data()[i], 0);
    }
    // Data shorter than the bound ends as the stream ends.
    const std::vector<uint8_t> plain = Pattern(5000);
    CByteStream source;
    WriteLengthPrefixed(source, Compress(plain), static_cast<uint32_t>(Compress(plain).size()));
    std::unique_ptr<CByteStream> result(ZDecompressStream(&source, 1 << 20));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(std::memcmp(result->Data(), plain.data(), plain.size()), 0);
}

// A refusal that raises while the result grows leaves no result stream behind.
TEST(ByteStream, ARaisedRefusalWhileInflatingKeepsNothing) {
    const std::vector<uint8_t> packed = Compress(Pattern(100000));
    CByteStream source;
    WriteLengthPrefixed(source, packed, static_cast<uint32_t>(packed.size()));
    MemoryManager_SetOutOfMemoryHandler([](const char*, int number) { throw number; });
    bool completed = false;
    // Each pass grants one more request than the last, so the refusal moves through every
    // allocation until a pass completes. The limit of 1000 ends the loop if none does.
    for (int64_t allowed = 0; !completed && allowed < 1000; ++allowed) {
        const int64_t held = MemoryManager_ThreadBlocksHeld();
        // The attempt before may have moved the position, so each one starts again at the length
        // word.
        source.Seek(0, 0);
        std::unique_ptr<CByteStream> result;
        MemoryManager_SetThreadHeapCountdown(allowed);
        // A refusal may show as a null result, as the handler's int or as bad_alloc; each simply
        // leads to the next pass.
        try {
            result.reset(ZDecompressStream(&source));
            completed = result != nullptr;
        } catch (int) {
        } catch (const std::bad_alloc&) {
        }
        MemoryManager_SetThreadHeapCountdown(-1);
        // Frees the stream of the pass that succeeds, so the same block count is expected whether
        // or not the inflation completed.
        result.reset();
        EXPECT_EQ(MemoryManager_ThreadBlocksHeld(), held) << "refused at request " << allowed;
    }
    MemoryManager_SetOutOfMemoryHandler(nullptr);
    EXPECT_TRUE(completed);
}
