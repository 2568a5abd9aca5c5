#include "io/net/net_rudp.h"

#include "base/numbers/crc32.h"
#include "io/net/net_world.h"
#include "support/console_capture.h"

namespace {

using nettest::NetEvent;
using nettest::TakeEvents;

int64_t s_now = 1000000;
int64_t FakeClock() {
    return s_now;
}

// A reliable-UDP socket of the table talking to a plain UDP peer, on a clock the test moves.
class ReliableUdp : public nettest::NetWorld {
  protected:
    void SetUp() override {
        NetWorld::SetUp();
        RUDP_Reset();
        s_now = 1000000;
        Network_SetClock(FakeClock);
        socket = static_cast<int>(CallBuiltinNumber("network_create_socket_ext", Reals({1, 0})));
        ASSERT_GE(socket, 0);
        CallBuiltin("network_set_config", Reals({2, double(socket)}));
        port = LocalPort(Socket_Find(socket)->handle);
        peer = PlainUdp();
    }
    void TearDown() override {
        RUDP_Reset();
        NetWorld::TearDown();
    }

    static std::string Datagram(uint32_t kind, uint32_t id, const std::string& body, bool goodCrc = true) {
        uint8_t head[12];
        NetPacket_WriteWord(head + 4, kind);
        NetPacket_WriteWord(head + 8, id);
        std::string bytes = std::string(reinterpret_cast<char*>(head), 12) + body;
        uint32_t crc = CRC32_Buffer(bytes.data() + 4, static_cast<int64_t>(bytes.size()) - 4);
        if (!goodCrc) crc ^= 1;
        NetPacket_WriteWord(reinterpret_cast<uint8_t*>(bytes.data()), crc);
        return bytes;
    }
    void FromPeer(int fd, const std::string& bytes) {
        ASSERT_EQ(PlatformSocket_SendTo(fd, bytes.data(), static_cast<int32_t>(bytes.size()), 0, Loopback(port)),
                  static_cast<int32_t>(bytes.size()));
    }
    // The datagrams waiting at the plain peer after a few frames.
    static std::vector<std::string> AtPeer(int fd) {
        Pump(3);
        std::vector<std::string> datagrams;
        while (PlatformSocket_NextDatagramSize(fd) >= 0) {
            char block[4096];
            const int32_t got = PlatformSocket_RecvFrom(fd, block, sizeof block, 0, nullptr);
            datagrams.emplace_back(block, static_cast<size_t>(got));
        }
        return datagrams;
    }
    double SendUdp(const std::string& payload, const char* address = "127.0.0.1") {
        return CallBuiltinNumber("network_send_udp",
                                 {testvalues::Real(socket), Text(address), testvalues::Real(LocalPort(peer)),
                                  testvalues::Real(Buffer(payload)),
                                  testvalues::Real(double(payload.size()))});
    }
    // The id of the buffer that holds exactly these bytes, -1 when none does.
    static int32_t BufferHolding(const std::string& bytes) {
        for (int32_t id = 0; id < 64; ++id) {
            const IBuffer* buffer = Buffer_GetFromIndex(id);
            if (buffer != nullptr && buffer->usedSize == static_cast<int32_t>(bytes.size()) &&
                std::memcmp(buffer->data, bytes.data(), bytes.size()) == 0)
                return id;
        }
        return -1;
    }
    static std::vector<uint32_t> AckedIds(const std::string& ack) {
        std::vector<uint32_t> ids;
        for (size_t at = 12; at + 4 <= ack.size(); at += 4)
            ids.push_back(NetPacket_ReadWord(reinterpret_cast<const uint8_t*>(ack.data()) + at));
        return ids;
    }

    int socket = -1;
    int port = 0;
    int peer = -1;
};

TEST_F(ReliableUdp, TenBytesTravelInATwentyTwoByteDatagram) {
    EXPECT_EQ(SendUdp("0123456789"), 10);
    const std::vector<std::string> datagrams = AtPeer(peer);
    ASSERT_EQ(datagrams.size(), 1u);
    const std::string& sent = datagrams[0];
    ASSERT_EQ(sent.size(), 22u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(sent.data());
    EXPECT_EQ(NetPacket_ReadWord(bytes), CRC32_Buffer(bytes + 4, 18));
    EXPECT_EQ(NetPacket_ReadWord(bytes + 4), 1u);
    EXPECT_EQ(NetPacket_ReadWord(bytes + 8), 1u);
    EXPECT_EQ(sent.substr(12), "0123456789");
}

TEST_F(ReliableUdp, PacketIdsPastTheLargestStartAgainAtOnePassingOverUnacknowledgedOnes) {
    RUDP_PacketIds().SetNext(INT32_MAX);
    SendUdp("a");
    RUDP_PacketIds().SetNext(INT32_MAX); // still waiting for its acknowledgement
    SendUdp("b");
    const std::vector<std::string> datagrams = AtPeer(peer);
    ASSERT_EQ(datagrams.size(), 2u);
    EXPECT_EQ(NetPacket_ReadWord(reinterpret_cast<const uint8_t*>(datagrams[0].data()) + 8), 0x7FFFFFFFu);
    EXPECT_EQ(NetPacket_ReadWord(reinterpret_cast<const uint8_t*>(datagrams[1].data()) + 8), 1u);
}

TEST_F(ReliableUdp, ReceivingChecksCrcDuplicatesAndShortDatagrams) {
    const std::string output = DebugConsoleOutput([&] {
        FromPeer(peer, Datagram(1, 5, "bad", false));
        FromPeer(peer, Datagram(1, 5, "once"));
        FromPeer(peer, Datagram(1, 5, "once"));
        FromPeer(peer, Datagram(0, 0, "").substr(0, 5));
        FromPeer(peer, Datagram(7, 9, "odd"));
        FromPeer(peer, Datagram(0, 0x64636261, "ef")); // kind 0: the payload starts at byte 8
        Pump(5);
    });
    const std::vector<NetEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].bytes, "once");
    EXPECT_EQ(events[1].bytes, "abcdef");
    const std::string from = "127.0.0.1:" + std::to_string(LocalPort(peer));
    EXPECT_NE(output.find("RELY: crc on incoming packet from " + from + " does not match, discarding!\n"),
              std::string::npos);
    const std::string duplicate = "Already received packet 5 from " + from + "\n";
    EXPECT_NE(output.find(duplicate), std::string::npos);
    EXPECT_EQ(output.find(duplicate), output.rfind(duplicate));
    const std::string malformed = "RELY: malformed packet from " + from + " (unknown type).  discarding!\n";
    EXPECT_NE(output.find(malformed), output.rfind(malformed)); // the short one and the unknown kind
}

TEST_F(ReliableUdp, OneAcknowledgementPerPeerEachSecond) {
    const int other = PlainUdp();
    FromPeer(peer, Datagram(1, 11, "a"));
    FromPeer(peer, Datagram(1, 12, "b"));
    FromPeer(other, Datagram(1, 11, "c"));
    Pump(3);
    EXPECT_TRUE(AtPeer(peer).empty());
    s_now += 1100000;
    const std::vector<std::string> acks = AtPeer(peer);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(NetPacket_ReadWord(reinterpret_cast<const uint8_t*>(acks[0].data()) + 4), 2u);
    EXPECT_EQ(AckedIds(acks[0]), (std::vector<uint32_t>{11, 12}));
    ASSERT_EQ(AtPeer(other).size(), 1u);
    s_now += 1100000;
    EXPECT_TRUE(AtPeer(peer).empty()); // nothing new pending
}

TEST_F(ReliableUdp, UnacknowledgedPacketsAreResentEveryThreeSeconds) {
    SendUdp("again");
    const std::string first = AtPeer(peer).at(0);
    s_now += 2000000;
    EXPECT_TRUE(AtPeer(peer).empty());
    s_now += 1100000;
    std::vector<std::string> resent = AtPeer(peer);
    ASSERT_EQ(resent.size(), 1u);
    EXPECT_EQ(resent[0], first);
    s_now += 3100000;
    ASSERT_EQ(AtPeer(peer).size(), 1u);

    // An acknowledgement from another sender frees nothing; the peer's own frees the packet.
    const int other = PlainUdp();
    uint8_t id[4];
    NetPacket_WriteWord(id, 1);
    FromPeer(other, Datagram(2, 100, std::string(reinterpret_cast<char*>(id), 4)));
    Pump(3);
    EXPECT_EQ(RUDP_PendingCount(), 1);
    FromPeer(peer, Datagram(2, 101, std::string(reinterpret_cast<char*>(id), 4)));
    Pump(3);
    EXPECT_EQ(RUDP_PendingCount(), 0);
}

// A pending packet's buffer lies in the script-visible table: a script that deleted it and got another
// buffer under its id has nothing of that buffer sent or freed, and a buffer in use when the packet is
// acknowledged stays until its last user lets go.
TEST_F(ReliableUdp, APendingPacketTouchesOnlyItsOwnBuffer) {
    SendUdp("first");
    const int32_t reused = BufferHolding(AtPeer(peer).at(0));
    ASSERT_GE(reused, 0);
    Buffer_DestroyIndex(reused);
    ASSERT_EQ(Buffer_Create(4, buffer_fixed, 1), reused) << "the script's new buffer takes the id";
    IBuffer* scripts = Buffer_GetFromIndex(reused);
    scripts->WriteBlock(buffer_u8, "mine", 4);
    s_now += 3100000;
    EXPECT_TRUE(AtPeer(peer).empty()) << "the script's buffer is not sent";
    EXPECT_EQ(RUDP_PendingCount(), 0);
    EXPECT_EQ(Buffer_GetFromIndex(reused), scripts);
    Buffer_DestroyIndex(reused);

    SendUdp("second");
    const std::string second = AtPeer(peer).at(0);
    const int32_t held = BufferHolding(second);
    ASSERT_GE(held, 0);
    IBuffer* buffer = Buffer_GetFromIndex(held);
    ++buffer->users; // a buffer sound playing it
    FromPeer(peer, Datagram(2, 200, second.substr(8, 4)));
    Pump(3);
    EXPECT_EQ(RUDP_PendingCount(), 0);
    ASSERT_EQ(Buffer_GetFromIndex(held), buffer) << "kept while in use";
    Buffer_EndUse(buffer);
    EXPECT_EQ(Buffer_GetFromIndex(held), nullptr) << "destroyed when its user let go";
}

// The acknowledgement comes from the address the host name resolved to.
TEST_F(ReliableUdp, APacketSentToAHostNameIsFreedByItsAcknowledgement) {
    SendUdp("named", "localhost");
    ASSERT_EQ(AtPeer(peer).size(), 1u);
    uint8_t id[4];
    NetPacket_WriteWord(id, 1);
    FromPeer(peer, Datagram(2, 100, std::string(reinterpret_cast<char*>(id), 4)));
    Pump(3);
    EXPECT_EQ(RUDP_PendingCount(), 0);
}

// A name the test's look-up answers with the loopback address, counting its look-ups.
int s_lookUps = 0;
int32_t CountingResolver(const char* name, uint32_t* ip) {
    if (std::string(name) != "peer.test") return PlatformSocket_Resolve(name, ip);
    ++s_lookUps;
    return PlatformSocket_Resolve("127.0.0.1", ip);
}

// A reliable packet's destination is looked up once, when it is first sent: its resends and the
// acknowledgement that frees it need no look-up under the socket lock.
TEST_F(ReliableUdp, TheDestinationIsLookedUpOnceForAllResends) {
    s_lookUps = 0;
    Socket_SetResolver(CountingResolver);
    SendUdp("named", "peer.test");
    ASSERT_EQ(AtPeer(peer).size(), 1u);
    for (int resend = 0; resend < 3; ++resend) {
        s_now += 3100000;
        ASSERT_EQ(AtPeer(peer).size(), 1u) << resend;
    }
    // The game's own send looks the name up as it sends; the queue and the resends add none.
    EXPECT_EQ(s_lookUps, 1);
    uint8_t id[4];
    NetPacket_WriteWord(id, 1);
    FromPeer(peer, Datagram(2, 100, std::string(reinterpret_cast<char*>(id), 4)));
    Pump(3);
    EXPECT_EQ(RUDP_PendingCount(), 0);
    Socket_SetResolver(nullptr);
}

TEST_F(ReliableUdp, AFullRingIsAcknowledgedAtOnce) {
    for (uint32_t id = 1; id <= 254; ++id)
        FromPeer(peer, Datagram(1, id, "x"));
    ASSERT_TRUE(PumpUntil([&] { return TakeEvents().size() > 0 && PlatformSocket_NextDatagramSize(peer) >= 0; }));
    const std::vector<std::string> acks = AtPeer(peer);
    ASSERT_EQ(acks.size(), 1u);
    const std::vector<uint32_t> ids = AckedIds(acks[0]);
    ASSERT_EQ(ids.size(), 254u);
    EXPECT_EQ(ids.front(), 1u);
    EXPECT_EQ(ids.back(), 254u);
}

} // namespace
