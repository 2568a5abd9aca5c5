// A world for the network tests: the network built-ins registered once per program, plain loopback
// peers, and the network events read straight from the asynchronous queue's maps (then delivered, which
// frees them and their buffers). Everything is torn down after each test.
#pragma once

#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "io/async_queue.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/builtins/net_builtins.h"
#include "io/net/net_packet.h"
#include "io/net/net_rudp.h"
#include "io/net/net_socket.h"
#include "io/net/net_table.h"
#include "io/net/websocket_frame.h"
#include "platform/net/platform_socket.h"
#include "support/builtin_by_name.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

struct NetEvent {
    int type = 0;
    int id = -1;
    int socket = -1;
    int port = 0;
    int otherPort = 0;
    int succeeded = -1;
    int messageType = -1;
    int size = -1;
    std::string ip;
    std::string bytes;   // the data event's buffer
    int bufferSize = -1; // its size and used size
    int bufferUsed = -1;
};

inline const DsPair* Find(const CDS_Map* map, const char* key) {
    testvalues::Held text = testvalues::Held::Text(key);
    return map->Find(text.get());
}

inline int Number(const CDS_Map* map, const char* key, int fallback = -1) {
    const DsPair* pair = Find(map, key);
    return pair != nullptr ? static_cast<int>(pair->value.val) : fallback;
}

// The network events waiting in the queue, in posting order; delivered (and freed) afterwards.
inline std::vector<NetEvent> TakeEvents() {
    std::vector<NetEvent> events;
    int32_t highest = -1, length = 0;
    DS_CountMaps(&highest, &length);
    for (int32_t id = 0; id <= highest; ++id) {
        const CDS_Map* map = DS_MapTable.Get(id);
        if (map == nullptr || Find(map, "type") == nullptr) continue;
        NetEvent event;
        event.type = Number(map, "type");
        event.id = Number(map, "id");
        event.socket = Number(map, "socket");
        event.port = Number(map, "port", 0);
        event.otherPort = Number(map, "other_port", 0);
        event.succeeded = Number(map, "succeeded");
        event.messageType = Number(map, "message_type");
        event.size = Number(map, "size");
        if (const DsPair* ip = Find(map, "ip")) event.ip = testvalues::TextOf(ip->value);
        if (event.type == 3) {
            const IBuffer* buffer = Buffer_GetFromIndex(Number(map, "buffer"));
            if (buffer != nullptr) {
                event.bufferSize = buffer->size;
                event.bufferUsed = buffer->usedSize;
            }
            if (buffer != nullptr && event.size > 0)
                event.bytes.assign(reinterpret_cast<const char*>(buffer->data), static_cast<size_t>(event.size));
        }
        events.push_back(event);
    }
    HTTP_ProcessAsync();
    return events;
}

// What a peer received on a stream of engine packets or WebSocket frames: the payloads of the whole
// packets or messages in order, the status code of a Close frame (-1 when none came), and the bytes
// after the last whole one (a cut packet or frame).
struct ReceivedStream {
    std::vector<std::string> payloads;
    int closeCode = -1;
    size_t cut = 0;
};

inline ReceivedStream SplitPackets(const std::string& bytes) {
    ReceivedStream stream;
    PacketStream packets;
    packets.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true, [&](const uint8_t* piece, int32_t size) {
        int32_t payload = 0;
        if (NetPacket_IsEnginePacket(piece, static_cast<size_t>(size), &payload))
            stream.payloads.emplace_back(reinterpret_cast<const char*>(piece) + kPacketHeaderSize, static_cast<size_t>(payload));
        else
            stream.cut += static_cast<size_t>(size);
        return true;
    });
    stream.cut += packets.Held();
    return stream;
}

inline ReceivedStream SplitFrames(const std::string& bytes) {
    ReceivedStream stream;
    WebSocketFrameReader reader;
    reader.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    for (;;) {
        const WebSocketEvent event = reader.Next();
        if (event.kind == WebSocketEvent::kMessage) {
            stream.payloads.emplace_back(reinterpret_cast<const char*>(event.payload), event.size);
            continue;
        }
        if (event.kind == WebSocketEvent::kClose) stream.closeCode = event.closeCode;
        if (event.kind == WebSocketEvent::kNeedMore) stream.cut = reader.Held();
        return stream;
    }
}

class NetWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        if (Function_FindBuiltin("network_create_socket") < 0) Network_InitFunctions();
        Network_ConnectSettings() = NetworkConnectSettings{};
        Winsock_Init();
    }
    void TearDown() override {
        Network_Shutdown();
        Network_SetClock(nullptr);
        DestroyBuffers();
        HTTP_ProcessAsync();
        for (int fd : m_plain)
            PlatformSocket_Close(fd);
        DS_FreeAll();
    }

    // Runs the network's frame work n times, a millisecond apart.
    static void Pump(int n = 1) {
        for (int i = 0; i < n; ++i) {
            Network_Process();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Pumps until the condition holds (for at most twenty seconds: a loaded machine is slow to start a
    // peer); whether it held.
    template <typename F> static bool PumpUntil(F&& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            Pump();
        }
        return done();
    }

    static PlatformAddress Loopback(int port) {
        uint32_t ip = 0;
        PlatformSocket_Resolve("127.0.0.1", &ip);
        return PlatformAddress{ip, static_cast<uint16_t>(port)};
    }
    // The port a server of the table listens on.
    static int ServerPort(int id) { return Socket_Find(id)->port; }

    // A plain blocking TCP connection to the loopback port (closed after the test).
    int PlainConnect(int port) {
        const int fd = PlatformSocket_Create(true);
        EXPECT_EQ(PlatformSocket_Connect(fd, Loopback(port)), 0);
        PlatformSocket_SetReadTimeout(fd, 3000);
        m_plain.push_back(fd);
        return fd;
    }
    int PlainUdp() {
        const int fd = PlatformSocket_Create(false);
        EXPECT_EQ(PlatformSocket_Bind(fd, Loopback(0)), 0);
        PlatformSocket_SetReadTimeout(fd, 3000);
        m_plain.push_back(fd);
        return fd;
    }
    void ClosePlain(int fd) {
        PlatformSocket_Close(fd);
        std::erase(m_plain, fd);
    }
    static int LocalPort(int fd) {
        PlatformAddress local;
        PlatformSocket_LocalAddress(fd, &local);
        return local.port;
    }
    // Reads exactly n bytes (pumping the network between reads); what came.
    static std::string ReadPlain(int fd, size_t n) {
        std::string got;
        for (int i = 0; i < 2000 && got.size() < n; ++i) {
            char block[65536];
            const int32_t available = PlatformSocket_BytesAvailable(fd);
            if (available > 0) {
                const int32_t read =
                    PlatformSocket_Recv(fd, block, static_cast<int32_t>(std::min(n - got.size(), sizeof block)), 0);
                if (read <= 0) break;
                got.append(block, static_cast<size_t>(read));
            } else {
                Pump();
            }
        }
        return got;
    }
    static void SendPlain(int fd, const std::string& bytes) {
        ASSERT_EQ(PlatformSocket_Send(fd, bytes.data(), static_cast<int32_t>(bytes.size()), 0),
                  static_cast<int32_t>(bytes.size()));
    }
    // A plain client's side of the engine's handshake.
    static void AnswerHandshake(int fd) {
        const std::string greeting = ReadPlain(fd, kHandshakeGreetingSize);
        ASSERT_EQ(greeting, std::string(reinterpret_cast<const char*>(kHandshakeGreeting), kHandshakeGreetingSize));
        uint8_t answer[kHandshakeAnswerSize];
        NetPacket_MakeHandshakeAnswer(answer);
        SendPlain(fd, std::string(reinterpret_cast<char*>(answer), sizeof answer));
        ASSERT_EQ(ReadPlain(fd, kHandshakeReplySize).size(), kHandshakeReplySize);
    }

    static std::string Packet(const std::string& payload) {
        uint8_t header[kPacketHeaderSize];
        NetPacket_WriteHeader(header, static_cast<int32_t>(payload.size()));
        return std::string(reinterpret_cast<char*>(header), sizeof header) + payload;
    }

    // One masked binary frame, as a WebSocket client sends it.
    static std::string MaskedFrame(const std::string& payload) {
        std::string frame(
            static_cast<size_t>(WebSocket_FrameSize(static_cast<int64_t>(payload.size()), true)), '\0');
        int64_t capacity = static_cast<int64_t>(frame.size());
        EXPECT_TRUE(WebSocket_WriteFrame(reinterpret_cast<uint8_t*>(frame.data()), &capacity, payload.data(),
                                         static_cast<int64_t>(payload.size()), true, false));
        return frame;
    }

    // A buffer holding the bytes; its id (destroyed with the queue's buffers at the end).
    int Buffer(const std::string& bytes) {
        const int32_t id = Buffer_Create(static_cast<int32_t>(std::max<size_t>(bytes.size(), 1)), buffer_fixed, 1);
        std::memcpy(Buffer_GetFromIndex(id)->data, bytes.data(), bytes.size());
        m_buffers.push_back(id);
        return id;
    }
    void DestroyBuffers() {
        for (int id : m_buffers)
            Buffer_DestroyIndex(id);
        m_buffers.clear();
    }

    RValue Text(const char* text) {
        m_texts.push_back(testvalues::Held::Text(text));
        return *m_texts.back().get();
    }

  private:
    std::vector<int> m_plain;
    std::vector<int> m_buffers;
    std::vector<testvalues::Held> m_texts;
};

} // namespace nettest
