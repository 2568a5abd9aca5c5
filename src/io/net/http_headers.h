// Header texts of HTTP requests: the response's raw header lines cut into names and values, and the
// request's header lines built from a ds_map.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The header lines of a raw response header text, in order. Every CR and LF ends a line, and a run of
// them counts as one break. A line is stored only when it holds ": " (a colon and one blank): the name
// is everything before the first such pair (empty when the line starts with it), the value everything
// after it; nothing is trimmed and case is kept. The status line and "Name:value" lines are skipped. A
// zero byte ends the text.
std::vector<std::pair<std::string, std::string>> HttpHeaders_Split(std::string_view raw);

// The request header text of a ds_map (empty for an id that is not live): one "key: value\r\n" line per
// pair in the map's order, both in their text form. *bodyLength comes in as the length of the body at
// hand (0 for none); a string key "Content-Length" in any case whose value, read as a decimal number,
// is smaller lowers it (not below 0). The key written exactly "Content-Length" is sent with the final
// length in place of its value, so it always tells the bytes sent; other spellings keep their value. A
// string key "Cookie" in any case sets *noCookies. Main thread; takes "DsMutex".
std::string HttpHeaders_FromMap(int32_t mapId, int64_t* bodyLength, bool* noCookies);
