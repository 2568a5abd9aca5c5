// The client side of TLS over a connected, non-blocking stream socket (OpenSSL). The peer's certificate
// chain is verified against the trusted authorities (tls_trust.h) and must name the host. Calls never
// block: each answers that it wants the socket readable or writable before it can go on. One stream
// is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

class PlatformTlsStream;

enum class PlatformTlsResult {
    Done,       // the call did its work (a read or write moved bytes)
    WantRead,   // wait until the socket is readable, then call again
    WantWrite,  // wait until the socket is writable, then call again
    Closed,     // the peer ended the session
    Failed,     // an error; PlatformTls_Error tells it
};

// A session over the socket for the host name (sent as the server name and checked against the
// certificate); null, with the reason in *error, when it cannot be made. The socket stays the caller's.
[[nodiscard]] PlatformTlsStream* PlatformTls_Create(int socket, const std::string& host, std::string* error);
void PlatformTls_Destroy(PlatformTlsStream* stream);

// Runs the handshake on; Done once it is complete.
[[nodiscard]] PlatformTlsResult PlatformTls_Handshake(PlatformTlsStream* stream);
// Reads at most size bytes; Done with *done bytes.
[[nodiscard]] PlatformTlsResult PlatformTls_Read(PlatformTlsStream* stream, void* block, int32_t size, int32_t* done);
// Writes at most size bytes; Done with *done bytes (a write that wants to be repeated must be given the
// same bytes again).
[[nodiscard]] PlatformTlsResult PlatformTls_Write(PlatformTlsStream* stream, const void* bytes, int32_t size, int32_t* done);
// The reason of the last failure (verification included).
std::string PlatformTls_Error(PlatformTlsStream* stream);
