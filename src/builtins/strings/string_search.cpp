// Searching at character starts, counting, prefix and suffix tests, and replacing.
#include "base/text/utf8.h"
#include "builtins/strings/string_builtins.h"
#include "builtins/strings/string_functions.h"
#include "builtins/strings/string_text.h"
#include "builtins/strings/text_builder.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/values/rvalue.h"

#include <algorithm>
#include <vector>

namespace {

struct Text {
    const char* begin;
    const char* end;
    size_t Size() const { return static_cast<size_t>(end - begin); }
};

Text TextOf(const RValue* args, int index) {
    const char* text = Arg_GetString(args, index);
    return {text, text + std::strlen(text)};
}

bool MatchesAt(const char* p, const char* end, const Text& needle) {
    return static_cast<size_t>(end - p) >= needle.Size() && std::memcmp(p, needle.begin, needle.Size()) == 0;
}

// The 1-based position of the first occurrence at or after the character start from (numbered
// number), or 0. An empty needle matches at once.
int64_t FirstFrom(const char* from, int64_t number, const Text& text, const Text& needle) {
    if (needle.Size() == 0) return number;
    int64_t passed = 0;
    const char* found = strtext::FindFrom(from, text.end, needle.begin, needle.Size(), &passed);
    return found != nullptr ? number + passed : 0;
}

// The 1-based position of the last occurrence at or before the character start from (numbered
// number), stepping back to the text's first character; 0 when none.
int64_t LastFrom(const char* from, int64_t number, const Text& text, const Text& needle) {
    for (const char* p = from;; p = strtext::Prev(text.begin, p), --number) {
        if (MatchesAt(p, text.end, needle)) return number;
        if (p == text.begin) return 0;
    }
}

// Calls found(q) for each occurrence q of needle (m > 0 bytes) at a character start from the character
// start from on, the search going on right after each one, until found answers false.
template <class Found>
void ForEachOccurrence(const char* from, const char* end, const char* needle, size_t m, bool startsKnown,
                       Found&& found) {
    for (const char* p = from; static_cast<size_t>(end - p) >= m;) {
        const char* q = startsKnown && !strtext::IsContinuation(*p)
                            ? strtext::FindBytes(p, end, needle, m)
                            : strtext::FindFrom(p, end, needle, m, nullptr);
        if (q == nullptr || !found(q)) return;
        p = q + m;
    }
}

} // namespace

void String_Replace(RValue* result, const char* text, const char* needle, const char* replacement,
                    bool every) {
    const size_t m = std::strlen(needle);
    const size_t replacementSize = std::strlen(replacement);
    const char* end = text + std::strlen(text);
    // In well-formed text a byte match is at a character start exactly when the search resumed at one
    // and the match is not on a continuation byte, which a needle that does not start with one never is;
    // the walk over the character starts is then not needed. The check costs a pass over the text, so
    // a single search walks instead.
    const bool startsKnown =
        every && m > 0 && !strtext::IsContinuation(needle[0]) && strtext::WellFormed(text, end);
    // The matches are counted first, so that the result is sized once: the text less the matches plus
    // their replacements. Those found first are kept (at most one for each 64 bytes of text, so that dense
    // matches cost no more memory than the text); the rest are searched for again.
    const size_t keep = std::max<size_t>(1024, static_cast<size_t>(end - text) / 64);
    std::vector<const char*> kept;
    size_t count = 0;
    if (m > 0) {
        ForEachOccurrence(text, end, needle, m, startsKnown, [&](const char* at) {
            if (kept.size() < keep) kept.push_back(at);
            ++count;
            return every;
        });
    }
    TextBuilder out(static_cast<size_t>(end - text) - count * m + count * replacementSize);
    const char* pending = text;
    const auto replace = [&](const char* at) {
        out.Append(pending, at);
        out.Append(replacement, replacementSize);
        pending = at + m;
        return every;
    };
    for (const char* at : kept)
        replace(at);
    if (count > kept.size()) ForEachOccurrence(pending, end, needle, m, startsKnown, replace);
    out.Append(pending, end);
    out.MoveTo(result);
}

namespace stringfn {

// (substring, text)
void Pos(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const Text needle = TextOf(args, 0);
    const Text text = TextOf(args, 1);
    RValue_ReplaceWithReal(result, text.Size() < needle.Size() ? 0 : FirstFrom(text.begin, 1, text, needle));
}

// (substring, text, start): from the start's character on, numbered from the start.
void PosExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const Text needle = TextOf(args, 0);
    const Text text = TextOf(args, 1);
    int32_t start = Arg_GetInt32(args, 2);
    RValue_ReplaceWithReal(result, 0);
    if (start < 0) return;
    if (start < 1) start = 1;
    int64_t walked = 0;
    const char* from = strtext::Advance(text.begin, start - 1, &walked);
    if (static_cast<size_t>(text.end - from) < needle.Size()) return;
    RValue_ReplaceWithReal(result, FirstFrom(from, 1 + walked, text, needle));
}

void LastPos(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const Text needle = TextOf(args, 0);
    const Text text = TextOf(args, 1);
    RValue_ReplaceWithReal(result, 0);
    if (text.Size() < needle.Size() || text.Size() == 0) return;
    RValue_ReplaceWithReal(
        result, LastFrom(strtext::Prev(text.begin, text.end), UTF8_Length(text.begin), text, needle));
}

// (substring, text, start): at or before the start's character; a start past the end counts as one
// past the last character, a start of 0 compares only at the first character and answers 0.
void LastPosExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const Text needle = TextOf(args, 0);
    const Text text = TextOf(args, 1);
    const int32_t start = Arg_GetInt32(args, 2);
    RValue_ReplaceWithReal(result, 0);
    if (start < 0 || text.Size() < needle.Size()) return;
    int64_t walked = 0;
    const char* from = strtext::Advance(text.begin, start > 1 ? start - 1 : 0, &walked);
    const int64_t number = start > 1 ? walked + 1 : start;
    RValue_ReplaceWithReal(result, LastFrom(from, number, text, needle));
}

// Overlapping occurrences count; an empty substring counts the characters.
void Count(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const Text needle = TextOf(args, 0);
    const Text text = TextOf(args, 1);
    if (needle.Size() == 0) {
        RValue_ReplaceWithReal(result, UTF8_Length(text.begin));
        return;
    }
    int64_t count = 0;
    for (const char* p = text.begin;;) {
        int64_t passed = 0;
        p = strtext::FindFrom(p, text.end, needle.begin, needle.Size(), &passed);
        if (p == nullptr) break;
        ++count;
        p = strtext::Next(p);
    }
    RValue_ReplaceWithReal(result, static_cast<double>(count));
}

void StartsWith(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const Text text = TextOf(args, 0);
    const Text prefix = TextOf(args, 1);
    RValue_ReplaceWithBool(result, MatchesAt(text.begin, text.end, prefix));
}

void EndsWith(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const Text text = TextOf(args, 0);
    const Text suffix = TextOf(args, 1);
    RValue_ReplaceWithBool(result,
                           text.Size() >= suffix.Size() &&
                               std::memcmp(text.end - suffix.Size(), suffix.begin, suffix.Size()) == 0);
}

// (text, substring, replacement)
void Replace(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    const char* needle = Arg_GetString(args, 1);
    String_Replace(result, text, needle, Arg_GetString(args, 2), false);
}

void ReplaceAll(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    const char* needle = Arg_GetString(args, 1);
    String_Replace(result, text, needle, Arg_GetString(args, 2), true);
}

} // namespace stringfn
