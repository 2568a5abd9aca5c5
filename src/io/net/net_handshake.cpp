// The client side of the engine's connection handshake.
#include "base/console/console.h"
#include "io/net/net_socket.h"
#include "io/net/websocket_client_api.h"

#include <cstring>

namespace {

// Times one handshake step, not the whole handshake: with a limit of 5000 ms, the greeting and the
// reply may each take 5,000,000 microseconds.
bool TimedOut(int64_t start) {
    return Network_Now() - start > static_cast<int64_t>(Network_ConnectSettings().timeoutMs) * 1000;
}

} // namespace

// Chooses the route by the kind of connection: the WebSocket client, a binary frame for a server's
// WebSocket client, or the plain stream. The result is the full size or -1, so callers need not
// handle a partial send.
int32_t qxSocket::SendHandshakeMessage(const void* bytes, int32_t size) {
    if (webSocketClient != nullptr) return webSocketClient->Send(bytes, size, false) ? size : -1;
    if (owningServer != nullptr && Socket_IsWebSocketType(type))
        return WriteWebSocketFrame(kWsBinary, bytes, size) ? size : -1;
    return SendWhole(bytes, size) ? size : -1;
}

// Answers 2 when the block is filled, 1 when the caller should try again later, and 0 on failure.
// The block may be used only after a 2.
int32_t qxSocket::ReadExact(uint8_t* block, int32_t n) {
    if (webSocketClient != nullptr) {
        const uint8_t* bytes = nullptr;
        int32_t size = 0;
        bool text = false;
        if (!webSocketClient->Receive(&bytes, &size, &text)) return webSocketClient->GetState() ? 0 : 1;
        // A WebSocket message must hold exactly one handshake message; pieces are not joined. A
        // 10-byte message fails where 18 bytes are expected.
        if (size != n) return 0;
        std::memcpy(block, bytes, static_cast<size_t>(n));
        return 2;
    }
    const int32_t available = BytesAvailable();
    if (available < 0) return 0;
    // Too few bytes are left unread, so a later call finds the message whole: with 10 of 18 there
    // the answer is 1, and once all 18 are there they are read together. A closed peer is a
    // failure only when nothing is waiting.
    if (available < n) {
        return available == 0 && PlatformSocket_PeerClosed(handle) ? 0 : 1;
    }
    return Read(block, n, 0) == n ? 2 : 0;
}

// Advances the handshake by at most one step per call, with handshakeStep and stepStartTime kept
// between calls. The caller sets the step to 0, calls until the answer is not kHandshakeRunning,
// and closes the connection itself on failure. The steps run 0, 1, 3; the last is handled by the
// default case.
int32_t qxSocket::ProcessKVSHandshake() {
    switch (handshakeStep) {
    case 0:
        stepStartTime = Network_Now();
        // A handshake nobody asked for counts as done, so a caller does not wait for a greeting.
        if (!handshakeWanted) {
            DebugConsole().Output("ProcessKVSHandshake shouldn't happen %d\n", socketId);
            return kHandshakeDone;
        }
        DebugConsole().Output("Starting KVS handshake for socket(%d) at t=%lld\n", socketId,
                              static_cast<long long>(stepStartTime));
        handshakeStep = 1;
        return kHandshakeRunning;
    case 1: {
        uint8_t greeting[kHandshakeGreetingSize];
        const int32_t read = ReadExact(greeting, kHandshakeGreetingSize);
        // The comparison covers all 18 bytes, the closing zero included. A read of 1 passes by and
        // meets the time check below.
        if (read == 0 || (read == 2 && std::memcmp(greeting, kHandshakeGreeting, kHandshakeGreetingSize) != 0)) {
            DebugConsole().Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", socketId);
            return kHandshakeFailed;
        }
        if (read == 2) {
            uint8_t answer[kHandshakeAnswerSize];
            NetPacket_MakeHandshakeAnswer(answer);
            if (SendHandshakeMessage(answer, kHandshakeAnswerSize) != static_cast<int32_t>(kHandshakeAnswerSize)) {
                DebugConsole().Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", socketId);
                return kHandshakeFailed;
            }
            DebugConsole().Output("Socket(%d): Handshake step 1 completed.\n", socketId);
            // Restarts the clock, so time spent waiting for the greeting is not taken from the
            // wait for the reply. The time check below then measures from this new start.
            stepStartTime = Network_Now();
            handshakeStep = 3;
        }
        if (TimedOut(stepStartTime)) {
            DebugConsole().Output("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n", socketId,
                                  static_cast<long long>(stepStartTime), static_cast<long long>(Network_Now()));
            return kHandshakeFailed;
        }
        return kHandshakeRunning;
    }
    default: {
        uint8_t reply[kHandshakeReplySize];
        const int32_t read = ReadExact(reply, kHandshakeReplySize);
        // The clock is checked only while the reply is incomplete; a complete reply is judged by
        // its content, even when late.
        if (read == 1) {
            if (TimedOut(stepStartTime)) {
                DebugConsole().Output("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n", socketId,
                                      static_cast<long long>(stepStartTime), static_cast<long long>(Network_Now()));
                return kHandshakeFailed;
            }
            return kHandshakeRunning;
        }
        if (read == 2) {
            const uint32_t first = NetPacket_ReadWord(reply), second = NetPacket_ReadWord(reply + 4),
                           size = NetPacket_ReadWord(reply + 8);
            // All three words must match, the last being the reply's own length, 12. A mismatch
            // logs the words and falls through to the failure below.
            if (first == kHandshakeReplyWord1 && second == kHandshakeReplyWord2 && size == kHandshakeReplySize) {
                DebugConsole().Output("ProcessKVSHandshakeData2 returning true %d\n", socketId);
                DebugConsole().Output("Socket(%d): Handshake completed.\n", socketId);
                return kHandshakeDone;
            }
            DebugConsole().Output("ProcessKVSHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", static_cast<int>(first),
                                  static_cast<int>(second), static_cast<int>(size));
        }
        DebugConsole().Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", socketId);
        return kHandshakeFailed;
    }
    }
}
