// A debugger for the link's tests: a plain TCP client on 127.0.0.1 that does the connection handshake,
// sends requests and reads replies. Each wait calls pump between tries (the game side serving the link
// on the same thread) and gives up after ten seconds.
#pragma once

#include "io/net/net_packet.h"
#include "support/debug_request_bytes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace debugtest {

using Words = RequestBytes;

// A whole request: the 16-byte header (with the size word given, or the true size) and the data.
inline std::vector<uint8_t> Request(uint32_t command, const Words& data = {}, int64_t sizeWord = -1) {
    Words packet;
    packet.U32(kDebugPacketMagic).U32(kDebugPacketHeaderWord);
    packet.U32(sizeWord >= 0 ? static_cast<uint32_t>(sizeWord)
                             : static_cast<uint32_t>(16 + data.bytes.size()));
    packet.U32(command);
    packet.bytes.insert(packet.bytes.end(), data.bytes.begin(), data.bytes.end());
    return packet.bytes;
}

// Reads little-endian values of a reply in order.
struct ReplyReader {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    bool Has(size_t n) const { return at + n <= bytes.size(); }
    uint32_t U32() {
        uint32_t value = 0;
        if (Has(4)) std::memcpy(&value, bytes.data() + at, 4);
        at += 4;
        return value;
    }
    uint64_t U64() {
        const uint64_t low = U32();
        return low | static_cast<uint64_t>(U32()) << 32;
    }
    uint16_t U16() {
        uint16_t value = 0;
        if (Has(2)) std::memcpy(&value, bytes.data() + at, 2);
        at += 2;
        return value;
    }
    float F32() {
        float value = 0;
        if (Has(4)) std::memcpy(&value, bytes.data() + at, 4);
        at += 4;
        return value;
    }
    std::string String() {
        const uint32_t length = U32();
        std::string text;
        if (length > 0 && Has(length))
            text.assign(reinterpret_cast<const char*>(bytes.data() + at), length - 1);
        at += length;
        return text;
    }
};

class DebugClient {
  public:
    using Pump = std::function<void()>;

    ~DebugClient() { Close(); }

    // Connects and completes the handshake; false when either failed in time.
    bool Connect(int port, const Pump& pump) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        // Small requests go out at once, as a debugger's do.
        const int on = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
        std::vector<uint8_t> greeting;
        if (!ReadExactly(kHandshakeGreetingSize, &greeting, pump)) return false;
        uint8_t answer[kHandshakeAnswerSize];
        NetPacket_MakeHandshakeAnswer(answer);
        SendRaw(std::vector<uint8_t>(answer, answer + sizeof answer));
        std::vector<uint8_t> reply;
        return ReadExactly(kHandshakeReplySize, &reply, pump) &&
               NetPacket_ReadWord(reply.data()) == kHandshakeReplyWord1;
    }

    void SendRaw(const std::vector<uint8_t>& bytes) const {
        if (m_fd >= 0) (void)send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    void Send(uint32_t command, const Words& data = {}) const { SendRaw(Request(command, data)); }

    // One whole reply (its 12-byte header included: magic, size, command); false when none came.
    bool Receive(std::vector<uint8_t>* reply, const Pump& pump) {
        if (!ReadExactly(8, reply, pump) || NetPacket_ReadWord(reply->data()) != kDebugPacketMagic)
            return false;
        const uint32_t size = NetPacket_ReadWord(reply->data() + 4);
        std::vector<uint8_t> rest;
        if (size < 8 || !ReadExactly(size - 8, &rest, pump)) return false;
        reply->insert(reply->end(), rest.begin(), rest.end());
        return true;
    }

    // Sends the request and reads its reply.
    bool Exchange(uint32_t command, const Words& data, std::vector<uint8_t>* reply, const Pump& pump) {
        Send(command, data);
        return Receive(reply, pump);
    }

    // Whether the server closed the connection (pumping until it did, or the time ran out).
    bool ClosedByPeer(const Pump& pump) {
        return Wait(pump, [&] {
            uint8_t byte = 0;
            const ssize_t got = recv(m_fd, &byte, 1, MSG_DONTWAIT);
            return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        });
    }

    // Whether nothing arrives while pump runs n times.
    bool Silent(const Pump& pump, int n = 20) {
        for (int i = 0; i < n; ++i) {
            if (pump) pump();
            uint8_t byte = 0;
            if (recv(m_fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) > 0) return false;
        }
        return true;
    }

    void Close() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

  private:
    template <typename Done> static bool Wait(const Pump& pump, Done&& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            if (pump)
                pump();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    bool ReadExactly(size_t n, std::vector<uint8_t>* out, const Pump& pump) {
        out->clear();
        bool failed = false;
        const bool done = Wait(pump, [&] {
            while (out->size() < n) {
                uint8_t block[4096];
                const ssize_t got = recv(m_fd, block, std::min(sizeof block, n - out->size()), MSG_DONTWAIT);
                if (got == 0) failed = true;
                if (got <= 0) break;
                out->insert(out->end(), block, block + got);
            }
            return out->size() >= n || failed;
        });
        return done && !failed;
    }

    int m_fd = -1;
};

} // namespace debugtest
