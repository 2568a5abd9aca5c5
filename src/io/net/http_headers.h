// The request's header lines of HTTP requests, built from a ds_map (the response's are cut by
// http_header_lines.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The request header pairs of a ds_map, in the map's order: each key and value in their text form.
// The pairs are copied under DsMutex and printed after it is left, since printing runs a struct's
// toString, script code that may change or destroy the map. None for an id that is not live.
struct HttpHeaderPair {
    bool stringKey; // the key is a string, whose text is the key's name
    std::string key;
    std::string value;
};
std::vector<HttpHeaderPair> HttpHeaders_ReadMap(int32_t mapId);

// The request header text of the pairs: one "key: value\r\n" line per pair. *bodyLength comes in as the
// length of the body at hand (0 for none); a string key "Content-Length" in any case whose value, read
// as a decimal number, is smaller lowers it (not below 0). The key written exactly "Content-Length" is
// sent with the final length in place of its value, so it always tells the bytes sent; other spellings
// keep their value. A string key "Cookie" in any case sets *noCookies.
std::string HttpHeaders_Text(const std::vector<HttpHeaderPair>& pairs, int64_t* bodyLength, bool* noCookies);
