#include "io/net/websocket_client.h"

#include "base/console/console.h"
#include "base/time/timing.h"
#include "builtins/digests/base64.h"
#include "io/net/websocket_answer.h"
#include "io/net/net_send_queue.h"
#include "io/net/websocket_frame.h"
#include "platform/net/platform_lookup.h"
#include "platform/net/platform_socket.h"
#include "platform/net/tls_stream.h"
#include "platform/system/platform_clock.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <random>
#include <vector>

namespace {

// The longest answer to the upgrade request that is read.
constexpr size_t kMaxAnswer = 16384;
constexpr size_t kReadPiece = 16384;
// The most a TLS record, held whole by the library before it is read, adds to what the socket holds.
constexpr int64_t kTlsRecordLimit = 16384 + 2048;
// Blocks of messages handed out that are kept for the next ones: how many, and the largest kept.
constexpr size_t kSpareBlocks = 4;
constexpr size_t kSpareBlockLimit = 1 << 20;

std::string NewKey() {
    std::random_device random;
    uint8_t bytes[16];
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    char text[25];
    Base64_Encode(bytes, sizeof bytes, text, sizeof text);
    return text;
}

class SocketWebSocketClient final : public WebSocketClient {
  public:
    SocketWebSocketClient(int32_t socketId, const WebSocketURL& url, const std::string& protocol)
        : m_socketId(socketId), m_url(url), m_protocol(protocol) {
        Connect();
    }
    ~SocketWebSocketClient() override {
        CloseHandles();
        PlatformLookup_Release(m_lookup);
    }

    int32_t PollConnected() override {
        Pump();
        if (m_stage == Stage::Open) return 1;
        if (m_stage == Stage::Failed) {
            CloseHandles();
            return 2;
        }
        return 0;
    }

    int32_t WaitConnected(int32_t milliseconds) override {
        const int64_t deadline = PlatformClock_Microseconds() + int64_t{milliseconds} * 1000;
        for (;;) {
            const int32_t state = PollConnected();
            if (state != 0) return state;
            const int64_t left = (deadline - PlatformClock_Microseconds()) / 1000;
            if (milliseconds >= 0 && left <= 0) return 0;
            WaitForSocket(static_cast<int32_t>(milliseconds < 0 ? 10 : std::min<int64_t>(left, 10)));
        }
    }

    bool Send(const void* bytes, int32_t size, bool text) override {
        if (GetState()) {
            DebugConsole().Output("Attempted to send packet on closed WebSocket\n");
            return false;
        }
        if (m_stage != Stage::Open || size < 0) return false;
        if (m_out.Refuses(static_cast<size_t>(WebSocket_FrameSize(size, true)))) {
            // The peer stopped reading: what was queued still goes out whole, then the Close, and the
            // connection ends once they are written.
            DebugConsole().Output("Socket(%d): the peer is not reading, %zu bytes wait to be sent: the connection "
                                  "closes once they are out\n",
                                  m_socketId, m_out.Size());
            QueueClose(kWsCloseNormal);
            if (!Flush()) MarkClosed();
            return false;
        }
        QueueFrame(text ? kWsText : kWsBinary, bytes, size);
        if (Flush()) return true;
        MarkClosed();
        return false;
    }

    bool Receive(const uint8_t** bytes, int32_t* size, bool* text) override {
        if (!m_inRound) {
            Pump();
            m_inRound = true;
        }
        if (m_messages.empty()) {
            m_inRound = false;
            return false;
        }
        // The block of the message handed out last is kept for a later message.
        if (m_current.bytes.capacity() > 0 && m_current.bytes.capacity() <= kSpareBlockLimit &&
            m_spare.size() < kSpareBlocks)
            m_spare.push_back(std::move(m_current.bytes));
        m_current = std::move(m_messages.front());
        m_messages.pop_front();
        *bytes = m_current.bytes.data();
        *size = static_cast<int32_t>(m_current.bytes.size());
        *text = m_current.text;
        return true;
    }

    // Lost, or ending: a Close of ours is on its way.
    bool GetState() override { return m_closed || m_closeSent; }

    // Our Close goes behind what is queued; then the connection ends as the server expects: once the
    // server has answered it or ended the stream (StepOpen), what it sends meanwhile being read and
    // dropped, since closing with unread bytes would reset the connection and lose what was still to go.
    bool Close() override {
        if (m_stage != Stage::Open || m_closed) return true;
        QueueClose(kWsCloseNormal);
        m_ending = true;
        StepOpen();
        return m_closed;
    }

    size_t Unsent() const override { return m_out.Size(); }

  private:
    enum class Stage { Resolving, Connecting, Securing, Requesting, Answering, Open, Failed };
    struct Message {
        std::vector<uint8_t> bytes;
        bool text = false;
    };

    // The host name is looked up off the main thread (Resolving); its addresses are then tried in turn.
    void Connect() {
        PlatformSocket_Startup();
        // A list of protocols ("chat, superchat") is sent as it stands; only a line break or a NUL, which
        // would end the header early, is refused.
        if (m_protocol.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            return Fail("the protocol text holds a line break");
        m_lookup = PlatformLookup_Start(m_url.host.c_str());
        if (m_lookup == nullptr) return Fail("the host name lookup could not start");
        m_stage = Stage::Resolving;
        StepResolve();
    }

    void StepResolve() {
        const int32_t found = PlatformLookup_Poll(m_lookup, &m_endpoints);
        if (found == 0) return;
        PlatformLookup_Release(m_lookup);
        m_lookup = nullptr;
        if (found < 0) return Fail("the host name does not resolve");
        m_nextEndpoint = 0;
        ConnectNext();
    }

    // Starts connecting to the next address not yet tried; fails once none is left.
    void ConnectNext() {
        CloseHandles();
        while (m_nextEndpoint < m_endpoints.size()) {
            const PlatformEndpoint& endpoint = m_endpoints[m_nextEndpoint++];
            m_socket = PlatformSocket_CreateStreamFor(endpoint);
            if (m_socket == kInvalidSocket || PlatformSocket_SetNonBlocking(m_socket, true) != 0) {
                CloseHandles();
                continue;
            }
            PlatformSocket_SetNoDelay(m_socket, true);
            if (PlatformSocket_ConnectEndpoint(m_socket, endpoint, m_url.port) == 0 ||
                PlatformSocket_LastError() == kSocketErrWouldBlock) {
                m_stage = Stage::Connecting;
                return;
            }
            CloseHandles();
        }
        Fail("the connection was refused");
    }

    void Fail(const char* what, const std::string& detail = "") {
        DebugConsole().Output("Socket(%d): Error opening WebSocket connection (%s%s%s)\n", m_socketId, what,
                              detail.empty() ? "" : ": ", detail.c_str());
        DebugConsole().Output("Socket(%d): WebSocket connection failed\n", m_socketId);
        m_stage = Stage::Failed;
    }

    void CloseHandles() {
        if (m_tls != nullptr) PlatformTls_Destroy(m_tls);
        m_tls = nullptr;
        if (m_socket != kInvalidSocket) PlatformSocket_Close(m_socket);
        m_socket = kInvalidSocket;
    }

    // Lost or ended: nothing more is read or written.
    void MarkClosed() {
        if (!m_closed && !m_ending)
            DebugConsole().Output("Socket(%d) - Lost connection to %s\n", m_socketId, m_url.host.c_str());
        m_closed = true;
        CloseHandles();
    }

    void WaitForSocket(int32_t milliseconds) {
        if (m_stage == Stage::Resolving) return Timing_Sleep(int64_t{milliseconds} * 1000, false);
        if (m_socket == kInvalidSocket) return;
        if (m_stage == Stage::Connecting || m_wantWrite) {
            PlatformSocket_WaitWritable(m_socket, milliseconds);
            return;
        }
        uint8_t readable = 0;
        PlatformSocket_PollReadable(&m_socket, 1, &readable, milliseconds);
    }

    // A TLS call's answer as a count: the bytes done, 0 to wait (noting a wanted write), -1 broken.
    int32_t TlsCount(PlatformTlsResult result, int32_t done) {
        switch (result) {
        case PlatformTlsResult::Done:
            return done;
        case PlatformTlsResult::WantRead:
            return 0;
        case PlatformTlsResult::WantWrite:
            m_wantWrite = true;
            return 0;
        default:
            return -1;
        }
    }

    // Bytes read into block: above 0 read, 0 none waiting, -1 ended or broken.
    int32_t ReadRaw(uint8_t* block, int32_t size) {
        if (m_tls != nullptr) {
            int32_t done = 0;
            const PlatformTlsResult result = PlatformTls_Read(m_tls, block, size, &done);
            return TlsCount(result, done);
        }
        const int32_t got = PlatformSocket_Recv(m_socket, block, size, 0);
        if (got > 0) return got;
        return got < 0 && PlatformSocket_LastError() == kSocketErrWouldBlock ? 0 : -1;
    }

    int32_t WriteRaw(const uint8_t* bytes, int32_t size) {
        if (m_tls != nullptr) {
            int32_t done = 0;
            const PlatformTlsResult result = PlatformTls_Write(m_tls, bytes, size, &done);
            return TlsCount(result, done);
        }
        const int32_t sent = PlatformSocket_Send(m_socket, bytes, size, 0);
        if (sent >= 0) return sent;
        if (PlatformSocket_LastError() != kSocketErrWouldBlock) return -1;
        m_wantWrite = true;
        return 0;
    }

    // Writes what is queued as far as the socket takes it; false when the connection broke.
    bool Flush() {
        m_wantWrite = false;
        return m_out.Flush([this](const uint8_t* bytes, int32_t size) { return WriteRaw(bytes, size); });
    }

    // A Close with the status code (none below 0) behind what is queued, once.
    void QueueClose(int32_t code) {
        if (m_closeSent) return;
        uint8_t status[2];
        QueueFrame(kWsClose, status, WebSocket_CloseStatus(status, code));
        m_closeSent = true;
    }

    void QueueFrame(int32_t opcode, const void* payload, int64_t size) {
        int64_t capacity = WebSocket_FrameSize(size, true);
        uint8_t* frame = m_out.AppendRoom(static_cast<size_t>(capacity));
        WebSocket_WriteFrameOpcode(frame, &capacity, opcode, payload, size, true);
    }

    void StartRequest() {
        m_key = NewKey();
        const bool defaultPort = m_url.port == (m_url.secure != 0 ? 443 : 80);
        std::string request = "GET " + m_url.path + " HTTP/1.1\r\nHost: " + m_url.host +
                              (defaultPort ? "" : ":" + std::to_string(m_url.port)) +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + m_key +
                              "\r\nSec-WebSocket-Version: 13\r\nUser-Agent: Kelvane\r\n";
        if (!m_protocol.empty()) request += "Sec-WebSocket-Protocol: " + m_protocol + "\r\n";
        request += "\r\n";
        m_out.Clear();
        m_out.Append(request.data(), request.size());
        m_stage = Stage::Requesting;
    }

    void Pump() {
        for (;;) {
            const Stage before = m_stage;
            switch (m_stage) {
            case Stage::Resolving:
                StepResolve();
                break;
            case Stage::Connecting:
                StepConnect();
                break;
            case Stage::Securing:
                StepSecure();
                break;
            case Stage::Requesting:
                if (!Flush()) return Fail("the request could not be sent");
                if (m_out.Empty()) m_stage = Stage::Answering;
                break;
            case Stage::Answering:
                StepAnswer();
                break;
            case Stage::Open:
                StepOpen();
                return;
            case Stage::Failed:
                return;
            }
            if (m_stage == before) return;
        }
    }

    void StepConnect() {
        const int32_t ready = PlatformSocket_WaitWritable(m_socket, 0);
        if (ready == 0) return;
        if (ready < 0 || PlatformSocket_PendingError(m_socket) != 0) return ConnectNext();
        if (m_url.secure == 0) return StartRequest();
        std::string reason;
        m_tls = PlatformTls_Create(m_socket, m_url.host, &reason);
        if (m_tls == nullptr) return Fail("TLS could not start", reason);
        m_stage = Stage::Securing;
    }

    void StepSecure() {
        m_wantWrite = false;
        switch (PlatformTls_Handshake(m_tls)) {
        case PlatformTlsResult::Done:
            return StartRequest();
        case PlatformTlsResult::WantRead:
            return;
        case PlatformTlsResult::WantWrite:
            m_wantWrite = true;
            return;
        default:
            return Fail("the secure connection failed", PlatformTls_Error(m_tls));
        }
    }

    void StepAnswer() {
        uint8_t piece[4096];
        for (;;) {
            const int32_t got = ReadRaw(piece, sizeof piece);
            if (got < 0) return Fail("the server closed the connection");
            if (got == 0) return;
            m_answer.append(reinterpret_cast<const char*>(piece), static_cast<size_t>(got));
            const size_t end = m_answer.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (m_answer.size() > kMaxAnswer) return Fail("the answer is too long");
                continue;
            }
            const char* failure =
                WebSocket_CheckUpgradeAnswer(m_answer.substr(0, end + 2), WebSocket_AcceptValue(m_key), m_protocol);
            if (failure != nullptr) {
                DebugConsole().Output("Socket(%d): WebSocket upgrade failed (%s)\n", m_socketId, failure);
                return Fail("bad answer");
            }
            // Frames the server sent right behind its answer.
            m_reader.Feed(reinterpret_cast<const uint8_t*>(m_answer.data()) + end + 4, m_answer.size() - end - 4);
            m_answer.clear();
            m_stage = Stage::Open;
            DebugConsole().Output("Socket(%d): WebSocket connection established\n", m_socketId);
            TakeFrames();
            return;
        }
    }

    void StepOpen() {
        if (m_closed) return;
        if (!Flush()) return MarkClosed();
        // Frames a full round left in the reader come first.
        if (!TakeFrames()) return;
        // At most what waited when the read began (under TLS, with the record the library may hold):
        // a server sending faster than the frame never keeps it here. One read at the least, which sees
        // the end of the stream. A full round reads no more: the rest waits in the socket.
        const int32_t waiting = PlatformSocket_BytesAvailable(m_socket);
        int64_t budget = std::max<int64_t>(waiting, 1) + (m_tls != nullptr ? kTlsRecordLimit : 0);
        while (budget > 0 && !RoundFull()) {
            // Read straight into the frame reader's block, as much as fits.
            size_t room = 0;
            uint8_t* at = m_reader.Reserve(kReadPiece, &room);
            const auto asked = static_cast<int32_t>(std::min<int64_t>({static_cast<int64_t>(room), budget, INT32_MAX}));
            const int32_t got = ReadRaw(at, asked);
            if (got < 0) return MarkClosed();
            if (got == 0) break;
            budget -= got;
            m_reader.Commit(static_cast<size_t>(got));
            if (!TakeFrames()) return;
            // A short plain read took all that was waiting; TLS hands out one record at a time.
            if (m_tls == nullptr && got < asked) break;
        }
        if (!Flush()) return MarkClosed();
        // Once our Close is written, a plain connection ends its sending side too (under TLS the stream
        // stays whole); the connection ends with the server's answer or its end of the stream.
        if (m_closeSent && m_out.Empty() && m_tls == nullptr && !m_sendShut) {
            PlatformSocket_ShutdownSend(m_socket);
            m_sendShut = true;
        }
    }

    // Sends a Close with the status code (unless ours went already) and ends the connection; false.
    bool EndWithClose(int32_t code) {
        QueueClose(code);
        Flush();
        MarkClosed();
        return false;
    }

    // Whether the messages waiting fill a round; behind our Close none are kept, so the reading that
    // ends the connection never stops for them.
    bool RoundFull() const { return !m_closeSent && m_messages.size() >= kWebSocketRoundMessages; }

    // Takes the reader's complete frames, until they fill a round (the rest stays in the reader);
    // false once the connection ended.
    bool TakeFrames() {
        for (;;) {
            if (RoundFull()) return true;
            const WebSocketEvent event = m_reader.Next();
            switch (event.kind) {
            case WebSocketEvent::kNeedMore:
                return true;
            case WebSocketEvent::kMessage: {
                // Messages behind our Close are not for the game any more.
                if (m_closeSent) break;
                Message message;
                if (!m_spare.empty()) {
                    message.bytes = std::move(m_spare.back());
                    m_spare.pop_back();
                }
                message.bytes.assign(event.payload, event.payload + event.size);
                message.text = event.text;
                m_messages.push_back(std::move(message));
                break;
            }
            case WebSocketEvent::kPing:
                // Nothing follows our Close.
                if (!m_closeSent) QueueFrame(kWsPong, event.payload, static_cast<int64_t>(event.size));
                break;
            case WebSocketEvent::kClose:
                // The close is answered with the peer's own status code before the connection ends.
                return EndWithClose(event.closeCode);
            case WebSocketEvent::kUnknownOpcode:
                // The reader dropped the frame's bytes, so nothing after them can be read as frames any
                // more: the connection fails with a protocol error, as the protocol asks.
                DebugConsole().Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n",
                                      m_socketId, event.opcode, event.firstByte, static_cast<int>(event.bytesLeft));
                m_reader.Clear();
                return EndWithClose(kWsCloseProtocolError);
            case WebSocketEvent::kTooLarge:
                DebugConsole().Output("Socket(%d): WebSocket message above %llu bytes, connection dropped\n",
                                      m_socketId, static_cast<unsigned long long>(kWebSocketMaxMessage));
                MarkClosed();
                return false;
            }
        }
    }

    const int32_t m_socketId;
    const WebSocketURL m_url;
    const std::string m_protocol;
    Stage m_stage = Stage::Failed;
    PlatformLookup* m_lookup = nullptr;
    std::vector<PlatformEndpoint> m_endpoints;
    size_t m_nextEndpoint = 0;
    PlatformSocketHandle m_socket = kInvalidSocket;
    PlatformTlsStream* m_tls = nullptr;
    bool m_wantWrite = false;
    bool m_closed = false;
    bool m_closeSent = false;
    bool m_sendShut = false; // our sending side has ended
    bool m_ending = false;   // the socket was destroyed: its end is no lost connection
    bool m_inRound = false;  // a round of Receive calls has read the connection and hands out its messages
    std::string m_key;
    std::string m_answer;
    SendQueue m_out;
    WebSocketFrameReader m_reader;
    std::deque<Message> m_messages;
    Message m_current;
    std::vector<std::vector<uint8_t>> m_spare; // blocks of messages handed out, for reuse
};

WebSocketClient* Create(int32_t socketId, const WebSocketURL& url, const std::string& protocol) {
    return new SocketWebSocketClient(socketId, url, protocol);
}

const WebSocketClientMaker s_maker{WebSocketURL::Parse, Create};

} // namespace

const WebSocketClientMaker* WebSocketClient_Maker() {
    return &s_maker;
}
