// The digest and Base64 built-ins over texts: md5_string_utf8, md5_string_unicode, sha1_string_utf8,
// sha1_string_unicode, base64_encode and base64_decode; and the analytics built-ins, which only check
// their arguments on this platform. Digests answer lower-case hexadecimal (MD5 32 digits, SHA-1 40).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The 16-bit little-endian units that the _unicode digests hash: one per code point below 0x10000;
// for one at or above it its low 16 bits, then the value shifted right by 16 (not a surrogate pair).
std::vector<uint8_t> Digest_UnicodeUnits(const char* text);

std::string Digest_MD5Hex(const void* bytes, size_t count);
std::string Digest_SHA1Hex(const void* bytes, size_t count);
// The same for bytes that come in pieces: a context started and fed by the caller (md5.h, sha1.h),
// finished here.
struct MD5Context;
struct SHA1Context;
std::string Digest_MD5HexFinish(MD5Context* context);
std::string Digest_SHA1HexFinish(SHA1Context* context);

// Registers the six text built-ins and analytics_event and analytics_event_ext; the platform family
// binds them by name.
void DigestText_InitFunctions();
