/*
 * Checks frame writing, frame reading and the HTTP upgrade against byte strings built in memory,
 * without a socket. Bytes come either from the production writer or from a small hand-written
 * frame builder, which can also make fragments and undefined opcodes. They go into a
 * WebSocketFrameReader by Feed, or by Reserve and Commit, and Next then hands out events until it
 * reports kNeedMore. A reader keeps unfinished bytes and message fragments between calls, so the
 * order of feeding and draining decides what a test sees.
 */
#include "io/net/websocket_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Builds the frame byte by byte without the production writer, so a mistake there can't hide in
// the reader tests. The opcode isn't checked: Frame(3, "x", true, false) gives 0x83 0x01 'x'.
std::string Frame(int opcode, const std::string& payload, bool final, bool masked) {
    std::string frame;
    frame += static_cast<char>((final ? 0x80 : 0) | opcode);
    const size_t n = payload.size();
    // The mask flag is the top bit of the second byte and shares it with the 7-bit length: 12
    // masked bytes give 0x80 | 12 = 0x8C.
    const char maskBit = masked ? static_cast<char>(0x80) : 0;
    if (n <= 125) {
        frame += static_cast<char>(maskBit | static_cast<char>(n));
    } else if (n <= 65535) {
        // 126 announces a 16-bit length, high byte first: 5000 follows as 0x13 0x88.
        frame += static_cast<char>(maskBit | 126);
        frame += static_cast<char>(n >> 8);
        frame += static_cast<char>(n);
    } else {
        frame += static_cast<char>(maskBit | 127);
        // Widened to 64 bits before shifting, since a shift by 56 is undefined where size_t has
        // only 32.
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += static_cast<char>(static_cast<uint64_t>(n) >> shift);
    }
    const char key[4] = {0x11, 0x22, 0x33, 0x44};
    // The key sits between the length and the payload, and i & 3 below repeats it every four
    // bytes, so payload[4] meets key[0] again.
    if (masked) frame.append(key, 4);
    for (size_t i = 0; i < n; ++i)
        frame += masked ? static_cast<char>(payload[i] ^ key[i & 3]) : payload[i];
    return frame;
}

void Feed(WebSocketFrameReader& reader, const std::string& bytes) {
    reader.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Copies by the event's size rather than up to a zero byte, so binary payloads compare in full.
std::string PayloadOf(const WebSocketEvent& event) {
    return std::string(reinterpret_cast<const char*>(event.payload), event.size);
}

// Key and answer are the sample pair of RFC 6455; the upgrade response at the end of these tests
// expects the same answer.
TEST(WebSocketFrame, AcceptValueOfTheProtocolsExample) {
    EXPECT_EQ(WebSocket_AcceptValue("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketFrame, WritesTheThreeLengthForms) {
    struct Case {
        int64_t size;
        int64_t header;
        uint8_t lengthByte;
    };
    // The sizes sit on both sides of each switch of form: 125 is the last that fits the length
    // byte, 126 to 65535 take two more bytes, and 65536 is the first to take eight. The headers of
    // 2, 4 and 10 bytes hold for unmasked frames only; a key would add 4.
    for (const Case test : {Case{125, 2, 125}, Case{126, 4, 126}, Case{200, 4, 126}, Case{65535, 4, 126},
                            Case{65536, 10, 127}, Case{70000, 10, 127}}) {
        const std::string payload(static_cast<size_t>(test.size), 'p');
        int64_t capacity = 0;
        // With no room the writer fails but leaves the needed size in capacity, which the
        // allocation and the second call depend on.
        EXPECT_FALSE(WebSocket_WriteFrame(nullptr, &capacity, payload.data(), test.size, false, false));
        ASSERT_EQ(capacity, test.header + test.size);
        std::vector<uint8_t> block(static_cast<size_t>(capacity));
        ASSERT_TRUE(WebSocket_WriteFrame(block.data(), &capacity, payload.data(), test.size, false, true));
        // 0x81 is the final bit 0x80 plus the text opcode 1, chosen by the last argument.
        EXPECT_EQ(block[0], 0x81);
        EXPECT_EQ(block[1], test.lengthByte) << test.size;
        uint64_t length = test.lengthByte;
        if (test.header == 4) length = static_cast<uint64_t>(block[2]) << 8 | block[3];
        if (test.header == 10) {
            length = 0;
            for (int i = 2; i < 10; ++i)
                length = length << 8 | block[i];
        }
        EXPECT_EQ(length, static_cast<uint64_t>(test.size));
        // The reader takes back what the writer wrote.
        WebSocketFrameReader reader;
        reader.Feed(block.data(), block.size());
        const WebSocketEvent event = reader.Next();
        ASSERT_EQ(event.kind, WebSocketEvent::kMessage);
        EXPECT_EQ(PayloadOf(event), payload);
        EXPECT_TRUE(event.text);
    }
}

TEST(WebSocketFrame, MaskedFramesRoundTrip) {
    const std::string payload = "masked bytes";
    std::vector<uint8_t> block(64);
    int64_t capacity = static_cast<int64_t>(block.size());
    // The frame takes 18 of the block's 64 bytes: 2 of header, 4 of key and 12 of payload.
    ASSERT_TRUE(WebSocket_WriteFrame(block.data(), &capacity, payload.data(), 12, true, false));
    EXPECT_EQ(block[1], 0x80 | 12);
    WebSocketFrameReader reader;
    reader.Feed(block.data(), static_cast<size_t>(capacity));
    const WebSocketEvent event = reader.Next();
    ASSERT_EQ(event.kind, WebSocketEvent::kMessage);
    EXPECT_EQ(PayloadOf(event), payload);
    EXPECT_FALSE(event.text);
}

// Masking runs in wide words with a byte-wise tail: every size around those widths comes back whole.
TEST(WebSocketFrame, MaskedPayloadsOfEverySizeAroundTheWordWidths) {
    // The 16 sizes yield 16 keys, and the check at the end asks for 15 different ones, so a single
    // chance repeat doesn't fail the test.
    std::set<uint32_t> keys;
    for (const size_t size : {0, 1, 3, 4, 7, 8, 9, 31, 32, 33, 63, 64, 65, 127, 1000, 70001}) {
        std::string payload(size, '\0');
        // Neighbouring bytes differ and the pattern repeats only after 256, so bytes that are
        // shifted or swapped show up.
        for (size_t i = 0; i < size; ++i)
            payload[i] = static_cast<char>(i * 7 + 1);
        std::vector<uint8_t> block(static_cast<size_t>(WebSocket_FrameSize(static_cast<int64_t>(size), true)));
        int64_t capacity = static_cast<int64_t>(block.size());
        ASSERT_TRUE(WebSocket_WriteFrame(block.data(), &capacity, payload.data(), static_cast<int64_t>(size), true, true));
        // Counted back from the end, so it holds for any length form: 127 bytes make a block of
        // 135, and the key starts at 135 - 127 - 4 = 4.
        const size_t keyAt = block.size() - size - 4;
        uint32_t key;
        std::memcpy(&key, block.data() + keyAt, 4);
        keys.insert(key);
        // Compares with plain byte-wise masking. The round trip alone would miss an error that
        // writer and reader share, because the two would cancel out.
        for (size_t i = 0; i < size; ++i)
            ASSERT_EQ(block[keyAt + 4 + i], static_cast<uint8_t>(payload[i] ^ block[keyAt + (i & 3)])) << size << " " << i;
        WebSocketFrameReader reader;
        reader.Feed(block.data(), block.size());
        const WebSocketEvent event = reader.Next();
        ASSERT_EQ(event.kind, WebSocketEvent::kMessage) << size;
        EXPECT_EQ(PayloadOf(event), payload) << size;
    }
    // Each frame draws its own key from the batch.
    EXPECT_GE(keys.size(), 15u);
}

// Bytes read straight into the reader's block, in reads of any size: several frames in one read, a
// frame (or its header) cut across reads, and a held frame start that has to move when room runs out.
TEST(WebSocketFrame, ReadingStraightIntoTheBlockInPiecesOfAnySize) {
    const std::vector<std::string> payloads = {"one", std::string(40000, 'L'), "", std::string(200, 'm'), "end"};
    std::string stream;
    // Even indexes are text, which the reading loop uses to check the kind. The empty payload at
    // index 2 goes unmasked, so its frame is just two bytes.
    for (size_t i = 0; i < payloads.size(); ++i)
        stream += Frame(i % 2 == 0 ? kWsText : kWsBinary, payloads[i], true, i != 2);
    // The stream is 40236 bytes. Single bytes cut every header; with 20000, the third read brings
    // the end of the long frame and the three frames behind it; the full size brings all five at
    // once.
    for (const size_t piece : {size_t{1}, size_t{3}, size_t{1000}, size_t{16384}, size_t{20000}, stream.size()}) {
        WebSocketFrameReader reader;
        std::vector<std::string> got;
        for (size_t at = 0; at < stream.size(); at += piece) {
            const size_t take = std::min(piece, stream.size() - at);
            size_t room = 0;
            // Reserve must come before the copy and Commit after it, with the count that really
            // arrived; room may be larger than what was asked for.
            uint8_t* space = reader.Reserve(take, &room);
            ASSERT_GE(room, take);
            std::memcpy(space, stream.data() + at, take);
            reader.Commit(take);
            for (WebSocketEvent event = reader.Next(); event.kind != WebSocketEvent::kNeedMore; event = reader.Next()) {
                ASSERT_EQ(event.kind, WebSocketEvent::kMessage);
                // got.size() is still the index of this message, because the push comes
                // afterwards.
                EXPECT_EQ(event.text, got.size() % 2 == 0);
                got.push_back(PayloadOf(event));
            }
        }
        EXPECT_EQ(got, payloads) << piece;
        EXPECT_EQ(reader.Held(), 0u) << piece;
    }
}

// The ping arrives between fragments and comes out first, since the message isn't complete until
// "three". The continuation frames carry no kind of their own, so text comes from the first
// fragment. The pong produces no event: "bin" follows the message directly.
TEST(WebSocketFrame, AssemblesFragmentsAndAnswersPings) {
    WebSocketFrameReader reader;
    Feed(reader, Frame(kWsText, "one ", false, true) + Frame(kWsPing, "are you there", true, true) +
                     Frame(kWsContinuation, "two ", false, true) + Frame(kWsContinuation, "three", true, true) +
                     Frame(kWsPong, "", true, true) + Frame(kWsBinary, "bin", true, false));
    WebSocketEvent event = reader.Next();
    ASSERT_EQ(event.kind, WebSocketEvent::kPing);
    EXPECT_EQ(PayloadOf(event), "are you there");
    event = reader.Next();
    ASSERT_EQ(event.kind, WebSocketEvent::kMessage);
    EXPECT_EQ(PayloadOf(event), "one two three");
    EXPECT_TRUE(event.text);
    event = reader.Next();
    ASSERT_EQ(event.kind, WebSocketEvent::kMessage);
    EXPECT_EQ(PayloadOf(event), "bin");
    EXPECT_FALSE(event.text);
    EXPECT_EQ(reader.Next().kind, WebSocketEvent::kNeedMore);
}

TEST(WebSocketFrame, IncompleteFramesWaitForTheirRest) {
    const std::string frame = Frame(kWsBinary, std::string(5000, 'x'), true, true);
    WebSocketFrameReader reader;
    // The frame has 4 + 4 + 5000 = 5008 bytes, so seven pieces of 700 leave it incomplete and the
    // eighth, of 108 bytes, finishes it.
    for (size_t at = 0; at < frame.size(); at += 700) {
        Feed(reader, frame.substr(at, 700));
        const WebSocketEvent event = reader.Next();
        if (at + 700 < frame.size()) {
            ASSERT_EQ(event.kind, WebSocketEvent::kNeedMore) << at;
        } else {
            ASSERT_EQ(event.kind, WebSocketEvent::kMessage);
            EXPECT_EQ(event.size, 5000u);
        }
    }
}

TEST(WebSocketFrame, CloseUnknownAndOversizedFrames) {
    WebSocketFrameReader reader;
    // A Close carries its code high byte first: 0x03 0xE9 is 1001. The text frame behind it in the
    // same feed must not come out as a message.
    Feed(reader, Frame(kWsClose, std::string("\x03\xe9", 2), true, true) + Frame(kWsText, "after", true, true));
    WebSocketEvent event = reader.Next();
    EXPECT_EQ(event.kind, WebSocketEvent::kClose);
    EXPECT_EQ(event.closeCode, 1001);
    EXPECT_EQ(reader.Next().kind, WebSocketEvent::kNeedMore);

    // The same reader goes on with newly fed bytes after the Close. Here too, what was fed behind
    // the unknown opcode yields no event.
    Feed(reader, Frame(3, "x", true, false) + Frame(kWsText, "lost", true, false));
    event = reader.Next();
    EXPECT_EQ(event.kind, WebSocketEvent::kUnknownOpcode);
    EXPECT_EQ(event.opcode, 3);
    EXPECT_EQ(reader.Next().kind, WebSocketEvent::kNeedMore);

    // Only a header: final binary, unmasked, with a 64-bit length one above the limit. The reader
    // has to refuse it by the announced length, without waiting for a payload.
    std::string oversized = "\x82\x7f";
    for (int shift = 56; shift >= 0; shift -= 8)
        oversized += static_cast<char>((kWebSocketMaxMessage + 1) >> shift);
    Feed(reader, oversized);
    EXPECT_EQ(reader.Next().kind, WebSocketEvent::kTooLarge);
}

TEST(WebSocketFrame, UpgradeRequestsAreChecked) {
    const std::string good = "GET /chat HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    // A null failure means the request is accepted; the key is compared only then.
    struct Case {
        std::string request;
        const char* failure;
        std::string key;
    };
    // The cases pin down how strict the check is: lines may end in a bare \n, header names must
    // match in case ("connection" counts as not sent), and Upgrade may be one entry of a
    // Connection list.
    const std::vector<Case> cases = {
        {good, nullptr, "dGhlIHNhbXBsZSBub25jZQ=="},
        {"GET / HTTP/1.1\nUpgrade: websocket\nConnection: Upgrade\nSec-WebSocket-Key: k\n\n", nullptr, "k"},
        {"POST / HTTP/1.1\r\n\r\n", "first packet isn't a HTTP request", ""},
        {"GE", "first packet isn't a HTTP request", ""},
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nconnection: Upgrade\r\nSec-WebSocket-Key: k\r\n\r\n",
         "'Connection' was not sent", ""},
        {"GET / HTTP/1.1\r\nUpgrade: h2c\r\nConnection: Upgrade\r\nSec-WebSocket-Key: k\r\n\r\n",
         "'Upgrade' is not 'websocket'", ""},
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: keep-alive\r\nSec-WebSocket-Key: k\r\n\r\n",
         "'Connection' does not contain 'Upgrade'", ""},
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", "'Sec-WebSocket-Key' was not sent", ""},
        {"GET / HTTP/1.1\r\nConnection: Upgrade\r\nSec-WebSocket-Key: k\r\n\r\n", "'Upgrade' was not sent", ""},
        // A value that would start past its line is empty, not the next line.
        {"GET / HTTP/1.1\r\nSec-WebSocket-Key:\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", nullptr, ""},
    };
    for (const Case& test : cases) {
        std::string key;
        const char* failure =
            WebSocket_CheckUpgrade(reinterpret_cast<const uint8_t*>(test.request.data()), test.request.size(), &key);
        // EXPECT_STREQ takes two null pointers as equal and null as different from any string, so
        // one line covers accepted and refused requests.
        EXPECT_STREQ(failure, test.failure) << test.request;
        if (test.failure == nullptr) {
            EXPECT_EQ(key, test.key) << test.request;
        }
    }
    EXPECT_EQ(WebSocket_UpgradeResponse("dGhlIHNhbXBsZSBub25jZQ=="),
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
}

} // namespace
