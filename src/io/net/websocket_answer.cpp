/*
 * Judges the answer in one pass: the status line first, then each header line, whose findings are
 * kept in flags and weighed only after the last line, so header order does not matter. The first
 * failed check in the fixed order at the end names the failure. Failures are string literals, so
 * the caller frees nothing.
 */
#include "io/net/websocket_answer.h"

#include <strings.h>

#include <algorithm>
#include <string_view>

namespace {

std::string Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return "";
    const size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// The end of the text closes the last item: "keep-alive, Upgrade" (19 characters) gives 0..10,
// then 11..19, and the next start, 20, ends the loop.
bool ContainsToken(const std::string& value, const char* token) {
    size_t at = 0;
    while (at <= value.size()) {
        const size_t end = std::min(value.find(',', at), value.size());
        if (strcasecmp(Trim(std::string_view(value).substr(at, end - at)).c_str(), token) == 0) return true;
        at = end + 1;
    }
    return false;
}

// Whether the server's choice is one of the comma-separated protocols asked for; protocol names compare
// with case.
bool IsAskedFor(const std::string& chosen, const std::string& asked) {
    // An empty list still yields one empty item, which equals no named protocol, so any choice is
    // refused when none was asked for.
    size_t at = 0;
    while (at <= asked.size()) {
        const size_t end = std::min(asked.find(',', at), asked.size());
        if (Trim(std::string_view(asked).substr(at, end - at)) == chosen) return true;
        at = end + 1;
    }
    return false;
}

} // namespace

const char* WebSocket_CheckUpgradeAnswer(const std::string& answer, const std::string& accept,
                                         const std::string& protocol) {
    const size_t firstEnd = answer.find("\r\n");
    const std::string status = answer.substr(0, firstEnd);
    // The prefix is 12 characters, so index 12 must be a space or the end: "HTTP/1.1 1010" is
    // refused.
    if (status.rfind("HTTP/1.1 101", 0) != 0 || (status.size() > 12 && status[12] != ' '))
        return "the server did not switch protocols";
    bool upgrade = false;
    bool connection = false;
    bool accepted = false;
    std::string chosen;
    for (size_t at = firstEnd; at != std::string::npos && at < answer.size();) {
        // Each round starts on a line break, which is stepped over here.
        at += 2;
        const size_t end = std::min(answer.find("\r\n", at), answer.size());
        const std::string_view line = std::string_view(answer).substr(at, end - at);
        // Moved on before the colon test, so a line without a colon cannot stall the loop.
        at = end;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string name = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        if (strcasecmp(name.c_str(), "Upgrade") == 0)
            upgrade = strcasecmp(value.c_str(), "websocket") == 0;
        else if (strcasecmp(name.c_str(), "Connection") == 0)
            connection = ContainsToken(value, "Upgrade");
        else if (strcasecmp(name.c_str(), "Sec-WebSocket-Accept") == 0)
            accepted = value == accept;
        else if (strcasecmp(name.c_str(), "Sec-WebSocket-Protocol") == 0)
            chosen = value;
    }
    if (!upgrade) return "'Upgrade' is not 'websocket'";
    if (!connection) return "'Connection' does not contain 'Upgrade'";
    if (!accepted) return "the accept value does not match the key";
    if (!chosen.empty() && !IsAskedFor(chosen, protocol))
        return "the server chose a protocol that was not asked for";
    return nullptr;
}
