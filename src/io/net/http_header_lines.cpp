/*
 * Cuts the text in one forward pass over views of the input; only a stored line is copied into
 * strings.
 */
#include "io/net/http_header_lines.h"

#include <algorithm>

std::vector<std::pair<std::string, std::string>> HttpHeaders_Split(std::string_view raw) {
    std::vector<std::pair<std::string, std::string>> lines;
    raw = raw.substr(0, raw.find('\0'));
    size_t at = 0;
    while (at < raw.size()) {
        const size_t end = std::min(raw.find_first_of("\r\n", at), raw.size());
        const std::string_view line = raw.substr(at, end - at);
        // When only breaks are left this gives npos, turned into the size so that the loop ends.
        at = raw.find_first_not_of("\r\n", end);
        if (at == std::string_view::npos) at = raw.size();
        // "A: b: c" gives "A" and "b: c".
        const size_t split = line.find(": ");
        if (split == std::string_view::npos) continue;
        lines.emplace_back(line.substr(0, split), line.substr(split + 2));
    }
    return lines;
}
