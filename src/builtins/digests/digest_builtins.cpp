/*
 * Gives scripts MD5, SHA-1 and base64 over strings, and provides the hex digest helpers behind
 * them. A whole block goes through init, FeedAll and a Finish helper; the Finish helpers stand
 * apart, so a context fed piece by piece can be ended the same way. Script text is handled as C
 * strings, so an input stops at its first zero byte. The two analytics built-ins only read or
 * check their arguments.
 */
#include "builtins/digests/digest_builtins.h"

#include "base/text/utf8.h"
#include "builtins/digests/base64.h"
#include "builtins/digests/md5.h"
#include "builtins/digests/sha1.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Feeds count bytes in pieces the 32-bit updates take.
template <typename Update, typename Context>
void FeedAll(Update update, Context* context, const void* bytes, size_t count) {
    // The updates take a 32-bit length, so a larger block goes in over several calls. A count of 0
    // makes no call, so the pointer of an empty vector is not read.
    const uint8_t* at = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        const uint32_t piece =
            static_cast<uint32_t>(std::min<size_t>(count, std::numeric_limits<uint32_t>::max()));
        update(context, at, piece);
        at += piece;
        count -= piece;
    }
}

void F_MD5StringUTF8(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    RValue_SetString(result, Digest_MD5Hex(text, std::strlen(text)).c_str());
}

void F_MD5StringUnicode(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const std::vector<uint8_t> units = Digest_UnicodeUnits(Arg_GetString(args, 0));
    RValue_SetString(result, Digest_MD5Hex(units.data(), units.size()).c_str());
}

void F_SHA1StringUTF8(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    RValue_SetString(result, Digest_SHA1Hex(text, std::strlen(text)).c_str());
}

void F_SHA1StringUnicode(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const std::vector<uint8_t> units = Digest_UnicodeUnits(Arg_GetString(args, 0));
    RValue_SetString(result, Digest_SHA1Hex(units.data(), units.size()).c_str());
}

void F_Base64Encode(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    // Leaves room for the characters and the NUL despite the integer division: length 4 gives 5 +
    // 5 = 10, where 8 characters and the NUL need 9.
    std::vector<char> out(static_cast<size_t>(4 * length / 3 + 4 + 1), '\0');
    Base64_Encode(reinterpret_cast<const uint8_t*>(text), length, out.data(),
                  static_cast<int64_t>(out.size()));
    RValue_SetString(result, out.data());
}

void F_Base64Decode(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    // Eight characters give 10 bytes of room, for at most 6 decoded bytes and the NUL.
    std::vector<uint8_t> out(static_cast<size_t>(3 * length / 4 + 4), 0);
    Base64_Decode(text, static_cast<int64_t>(out.size()), out.data(), true);
    RValue_SetString(result, reinterpret_cast<const char*>(out.data()));
}

void F_AnalyticsEvent(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Arg_GetString(args, 0);
}

// name, then key and value pairs; a last key without its value is ignored.
bool IsNumber(const RValue* value) {
    const uint32_t kind = RValue_GetKind(value);
    return kind == RVK_NUMBER || kind == RVK_INT32 || kind == RVK_INT64;
}

void F_AnalyticsEventExt(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    bool malformed = false;
    // A key is visited only when its value exists: with argc 4 the pair at 1 and 2 is checked and
    // the lone key at 3 is skipped.
    for (int32_t key = 1; key + 1 < argc; key += 2)
        if (RValue_GetKind(&args[key]) != RVK_STRING || !IsNumber(&args[key + 1])) malformed = true;
    if (malformed) Code_RaiseError("malformed analytics parameter must be string, number pair");
}

} // namespace

// Code points below 0x10000 give two bytes, low byte first; larger ones give the four bytes of the
// code point itself, not a UTF-16 surrogate pair, so U+1F600 becomes 00 F6 01 00. The zero that
// ends the loop adds no bytes.
std::vector<uint8_t> Digest_UnicodeUnits(const char* text) {
    std::vector<uint8_t> units;
    const char* cursor = text;
    for (uint32_t c = UTF8_DecodeChar(&cursor); c != 0; c = UTF8_DecodeChar(&cursor)) {
        units.push_back(static_cast<uint8_t>(c));
        units.push_back(static_cast<uint8_t>(c >> 8));
        if (c >= 0x10000) {
            units.push_back(static_cast<uint8_t>(c >> 16));
            units.push_back(static_cast<uint8_t>(c >> 24));
        }
    }
    return units;
}

std::string Digest_MD5HexFinish(MD5Context* context) {
    MD5_Final(context);
    char hex[33];
    // Each call writes two digits and a NUL that the next call overwrites; the last NUL lands in
    // hex[32].
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", context->digest[i]);
    return hex;
}

std::string Digest_SHA1HexFinish(SHA1Context* context) {
    SHA1_Final(context);
    char hex[41];
    // The hash is five 32-bit words printed as numbers, so the text does not depend on the
    // machine's byte order.
    for (int i = 0; i < 5; ++i)
        std::snprintf(hex + 8 * i, 9, "%08x", context->hash[i]);
    return hex;
}

std::string Digest_MD5Hex(const void* bytes, size_t count) {
    MD5Context context;
    MD5_Init(&context);
    FeedAll(MD5_Update, &context, bytes, count);
    return Digest_MD5HexFinish(&context);
}

std::string Digest_SHA1Hex(const void* bytes, size_t count) {
    SHA1Context context;
    SHA1_Init(&context);
    FeedAll(SHA1_Update, &context, bytes, count);
    return Digest_SHA1HexFinish(&context);
}

void DigestText_InitFunctions() {
    Function_Add("base64_encode", F_Base64Encode, 1);
    Function_Add("base64_decode", F_Base64Decode, 1);
    Function_Add("md5_string_unicode", F_MD5StringUnicode, 1);
    Function_Add("md5_string_utf8", F_MD5StringUTF8, 1);
    Function_Add("sha1_string_unicode", F_SHA1StringUnicode, 1);
    Function_Add("sha1_string_utf8", F_SHA1StringUTF8, 1);
    Function_Add("analytics_event", F_AnalyticsEvent, 1);
    // Registered with -1 instead of a fixed count, since the body takes the number of pairs from
    // argc.
    Function_Add("analytics_event_ext", F_AnalyticsEventExt, -1);
}
