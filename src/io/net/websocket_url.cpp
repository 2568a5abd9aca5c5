/*
 * Splits a WebSocket address into secure flag, host, port and path, reading from left to right.
 * Each step cuts what it has read off the front of one view, so the order matters: the scheme
 * settles the default port, and what follows the port must be the path. Only the host and the path
 * are copied out of the caller's text.
 */
#include "io/net/websocket_client_api.h"

#include <cstring>
#include <string_view>

namespace {

bool Clean(std::string_view part) {
    // The explicit length 5 keeps the zero byte and the characters after it in the set; a plain
    // literal would end at the zero.
    return part.find_first_of(std::string_view("\r\n\0 \t", 5)) == std::string_view::npos;
}

} // namespace

bool WebSocketURL::Parse(const char* text, bool secureByDefault, WebSocketURL* url) {
    if (text == nullptr) return false;
    std::string_view rest(text);
    url->secure = secureByDefault ? 1 : 0;
    if (rest.size() >= 3) {
        if (const size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
            const std::string_view name = rest.substr(0, scheme);
            if (name == "ws")
                url->secure = 0;
            else if (name == "wss")
                url->secure = 1;
            else
                return false;
            rest.remove_prefix(scheme + 3);
            while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        }
    }
    const size_t hostEnd = std::min(rest.find_first_of(":/"), rest.size());
    url->host.assign(rest.data(), hostEnd);
    rest.remove_prefix(hostEnd);
    if (url->host.empty() || !Clean(url->host)) return false;
    url->port = url->secure != 0 ? 443 : 80;
    if (!rest.empty() && rest.front() == ':') {
        rest.remove_prefix(1);
        uint32_t port = 0;
        size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
            port = port * 10 + static_cast<uint32_t>(rest[digits] - '0');
            // Tested after each digit, so the value never passes 65535 * 10 + 9 and cannot wrap:
            // "70000" is refused at its fifth digit.
            if (port > 65535) return false;
            ++digits;
        }
        if (digits == 0) return false;
        url->port = static_cast<uint16_t>(port);
        rest.remove_prefix(digits);
    }
    if (rest.empty()) {
        url->path = "/";
        return true;
    }
    // Text left over after the port digits ends here: "host:80x" leaves "x", which is no path.
    if (rest.front() != '/' || !Clean(rest)) return false;
    url->path.assign(rest.data(), rest.size());
    return true;
}
