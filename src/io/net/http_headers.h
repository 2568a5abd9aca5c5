// The request's header lines of HTTP requests, built from a ds_map (the response's are cut by
// http_header_lines.h).
#pragma once

#include <cstdint>
#include <string>

// The request header text of a ds_map (empty for an id that is not live): one "key: value\r\n" line per
// pair in the map's order, both in their text form. *bodyLength comes in as the length of the body at
// hand (0 for none); a string key "Content-Length" in any case whose value, read as a decimal number,
// is smaller lowers it (not below 0). The key written exactly "Content-Length" is sent with the final
// length in place of its value, so it always tells the bytes sent; other spellings keep their value. A
// string key "Cookie" in any case sets *noCookies. Main thread; takes "DsMutex".
std::string HttpHeaders_FromMap(int32_t mapId, int64_t* bodyLength, bool* noCookies);
