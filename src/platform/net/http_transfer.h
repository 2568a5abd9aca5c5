// One HTTP exchange, run synchronously on the calling thread (the request threads of the HTTP layer).
//
// Only http and https are spoken, also across redirects, which are followed; an "http" address whose
// port is 443 is spoken over TLS. Peers are verified against the trusted authorities (tls_trust.h).
// The sink sees the status and raw header lines of the final response once, before its first body
// bytes (or at the end when there are none), then the body in pieces. Cookies that responses set are
// kept for the process and sent with later requests, unless a request asks for no cookies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct PlatformHttpRequest {
    const char* url = nullptr;
    const char* method = "GET";      // sent unchanged
    const char* headerText = "";     // "Name: value\r\n" lines, sent as they are
    const uint8_t* body = nullptr;   // none when null
    size_t bodyLength = 0;
    bool formBody = false;           // the body is form data: "Content-Type: application/x-www-form-urlencoded"
    bool acceptAny = true;           // "Accept: */*"; without it no Accept line is sent
    bool noCookies = false;          // neither send stored cookies nor keep new ones
};

struct PlatformHttpSink {
    void* context = nullptr;
    // The final response's status (0 when unknown), announced body length (-1 when none) and its raw
    // header lines (status line first, each ended by CR LF).
    void (*headers)(void* context, int32_t status, int64_t contentLength, const std::string& raw) = nullptr;
    // A piece of the body; answering false stops the exchange with the error text the sink set.
    bool (*body)(void* context, const uint8_t* bytes, size_t size) = nullptr;
};

enum class PlatformHttpStage {
    Send, // the request was not answered: no connection, refused, TLS failure
    Read, // the response broke off, or the sink stopped it
};

// Opens the process-wide HTTP service (the cookie store among it); idempotent. False, with the reason
// in *error, when it cannot be opened. Call it on the main thread before the first exchange.
[[nodiscard]] bool PlatformHttp_Open(std::string* error);

// Runs the exchange. True when it ran to the end; else false with the stage and the reason.
[[nodiscard]] bool PlatformHttp_Perform(const PlatformHttpRequest& request, const PlatformHttpSink& sink,
                          PlatformHttpStage* stage, std::string* error);
