/*
 * Feeds byte chunks to a packet stream and checks which pieces come out and how many bytes stay
 * held for the next chunk. Packets are built by small helpers, and the case tables run once with
 * framing and once as a raw stream, where short rests are treated differently. The last tests
 * cover a callback that stops the feed and the handshake messages.
 */
#include "io/net/net_packet.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// The length is given explicitly because the words contain zero bytes, which would end a C string
// early.
std::string Header(uint32_t magic, uint32_t second, uint32_t third) {
    uint8_t bytes[12];
    NetPacket_WriteWord(bytes, magic);
    NetPacket_WriteWord(bytes + 4, second);
    NetPacket_WriteWord(bytes + 8, third);
    return std::string(reinterpret_cast<char*>(bytes), 12);
}

// The second word equals the 12 bytes of the header and the third counts the payload alone:
// "hello" gives 12 + 5 = 17 bytes.
std::string Packet(const std::string& payload) {
    return Header(kPacketMagic, 12, static_cast<uint32_t>(payload.size())) + payload;
}

// The pieces that feeding the chunks one after another gives.
std::vector<std::string> Split(PacketStream& stream, const std::vector<std::string>& chunks, bool framed = true) {
    // The stream is passed by reference, so bytes held from one chunk are joined with the next.
    // Returning true from the callback lets the feed go on.
    std::vector<std::string> pieces;
    for (const std::string& chunk : chunks)
        stream.Feed(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), framed, [&](const uint8_t* bytes, int32_t n) {
            pieces.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
            return true;
        });
    return pieces;
}

TEST(PacketStream, SplitsStreamsIntoPackets) {
    const std::string a = Packet("hello"), b = Packet("world!"), debug = Header(kDebugPacketMagic, 44, 16) + "abcd";
    // As a signed 32-bit number this size is -1, so the header cannot describe a packet.
    const std::string negative = Header(kPacketMagic, 12, 0xFFFFFFFFu) + "xyz";
    // The size alone fits, but adding the 12 header bytes passes INT32_MAX, so the sum must not be
    // trusted to wrap.
    const std::string huge = Header(kPacketMagic, 12, INT32_MAX) + "xyz";
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> pieces;
        size_t held;
    };
    // With framing, a rest that could still become a header is held: 5 bytes of one stay back,
    // while "\xDE\xC0x" departs from the magic at its third byte and is delivered at once. A
    // complete header waits for its payload: 14 of the 18 bytes of b are held.
    const std::vector<Case> cases = {
        {"two packets in one read", {a + b}, {a, b}, 0},
        {"one packet split in two", {a.substr(0, 14), a.substr(14)}, {a}, 0},
        {"split inside the header", {a.substr(0, 3), a.substr(3)}, {a}, 0},
        {"split inside the header's size", {a.substr(0, 9), a.substr(9)}, {a}, 0},
        {"header start held", {b + a.substr(0, 5)}, {b}, 5},
        {"short rest that starts no header", {b + "\xDE\xC0x"}, {b, "\xDE\xC0x"}, 0},
        {"raw five bytes", {"12345"}, {"12345"}, 0},
        {"raw data then nothing held", {"not a packet at all"}, {"not a packet at all"}, 0},
        {"incomplete packet waits", {a + b.substr(0, 14)}, {a}, 14},
        {"debugger packet stays whole", {debug + a}, {debug, a}, 0},
        {"negative size is raw data", {negative}, {negative}, 0},
        {"total past 32 bits is raw data", {huge}, {huge}, 0},
        {"packet then a short rest", {a + "xy"}, {a, "xy"}, 0},
        {"empty payload", {Packet("")}, {Packet("")}, 0},
    };
    for (const Case& test : cases) {
        // A new stream for each case, so held bytes cannot leak into the next.
        PacketStream stream;
        EXPECT_EQ(Split(stream, test.chunks), test.pieces) << test.name;
        EXPECT_EQ(stream.Held(), test.held) << test.name;
    }

    // A raw stream's peer sends what it likes: a short rest is data at once, whatever it begins with;
    // whole packets are still cut out.
    const std::vector<Case> raw = {
        {"one byte of the magic", {"\xDE", "next"}, {"\xDE", "next"}, 0},
        {"a header's start after a packet", {b + a.substr(0, 5)}, {b, a.substr(0, 5)}, 0},
        {"a header cut by the transport", {a.substr(0, 3), a.substr(3)}, {a.substr(0, 3), a.substr(3)}, 0},
        {"incomplete packet waits", {a + b.substr(0, 14)}, {a}, 14},
    };
    for (const Case& test : raw) {
        PacketStream stream;
        // Without framing, a cut inside the header gives two pieces of 3 and 14 bytes instead of
        // one packet of 17. Once all 12 header bytes are there, as in the last case, the packet is
        // still waited for.
        EXPECT_EQ(Split(stream, test.chunks, false), test.pieces) << test.name;
        EXPECT_EQ(stream.Held(), test.held) << test.name;
    }
}

TEST(PacketStream, StoppingDropsTheRest) {
    PacketStream stream;
    const std::string bytes = Packet("one") + Packet("two");
    int seen = 0;
    // Returning false ends the feed after the first packet. The second is complete in the same
    // buffer, yet it is neither delivered nor held.
    stream.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true, [&](const uint8_t*, int32_t) {
        ++seen;
        return false;
    });
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(stream.Held(), 0u);
}

TEST(PacketStream, HandshakeMessagesHaveTheirSizes) {
    uint8_t answer[kHandshakeAnswerSize], reply[kHandshakeReplySize];
    NetPacket_MakeHandshakeAnswer(answer);
    NetPacket_MakeHandshakeReply(reply);
    EXPECT_TRUE(NetPacket_IsHandshakeAnswer(answer, sizeof answer));
    EXPECT_FALSE(NetPacket_IsHandshakeAnswer(reply, sizeof reply));
    EXPECT_EQ(kHandshakeGreeting[17], 0);
    // Building the string stops at the first zero byte, so a size of 17 shows there is none before
    // the terminator at index 17.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kHandshakeGreeting)).size(), 17u);
}

} // namespace
