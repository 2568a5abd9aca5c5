// Splitting at delimiters, joining with a delimiter, and concatenating.
#include "builtins/arrays/array_support.h"
#include "builtins/strings/string_functions.h"
#include "builtins/strings/string_text.h"

#include <vector>

#include "runtime/conversions/arg_access.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

namespace stringfn {

namespace {

// A half-open byte range that borrows from the text being split, so that text must stay in place
// until StorePieces has copied the bytes out.
struct Piece {
    const char* begin;
    const char* end;
};

// Reads the optional remove-empty flag (argument 2) and maximum number of splits (argument 3).
void ReadSplitOptions(int32_t argc, const RValue* args, bool* removeEmpty, int32_t* maximum) {
    *removeEmpty = argc > 2 && Arg_GetBool(args, 2);
    *maximum = argc > 3 ? Arg_GetInt32(args, 3) : INT32_MAX;
}

// result := an array of the pieces, filled from the last so that it grows once: a refused growth
// leaves it empty.
void StorePieces(RValue* result, const std::vector<Piece>& pieces) {
    RefDynamicArrayOfRValue* array = arrays::NewResult(result);
    bool written = true;
    // Three pieces are written at indices 2, 1 and 0. The comparison happens before the decrement,
    // so index 0 is still written and the unsigned i is not used after it wraps. With no pieces
    // the result stays an empty array.
    for (size_t i = pieces.size(); written && i-- > 0;) {
        arrays::HeldValue piece;
        RValue_SetString(&piece.value, std::string(pieces[i].begin, pieces[i].end).c_str());
        written = arrays::WriteDirect(array, static_cast<int32_t>(i), &piece.value);
    }
}

// The split walk: at each character start, delimiterAt answers the length of the delimiter that
// matches there, 0 for none, or -1 when none can be tried any more (the walk ends).
template <typename DelimiterAt>
std::vector<Piece> SplitText(const char* text, bool removeEmpty, int32_t maximum, DelimiterAt delimiterAt) {
    std::vector<Piece> pieces;
    const char* pieceStart = text;
    int32_t splits = 0;
    // Splitting "a,,b" at "," gives "a", "" and "b". With a maximum of 1 the walk ends after the
    // first comma and leaves "a" and ",b".
    for (const char* p = text; *p != '\0' && splits < maximum;) {
        const int64_t length = delimiterAt(p);
        if (length < 0) break;
        if (length == 0) {
            p = strtext::Next(p);
            continue;
        }
        if (p > pieceStart || !removeEmpty) pieces.push_back({pieceStart, p});
        // The search resumes right after the delimiter, so matches do not overlap: "aaa" split at
        // "aa" gives "" and "a".
        p += length;
        pieceStart = p;
        // A split counts even when its empty piece was dropped: ",a,b" with removeEmpty and a
        // maximum of 1 gives the single piece "a,b".
        ++splits;
    }
    // The walk may have stopped well before the NUL, so the last piece is measured from
    // pieceStart, not from p. An empty text gives one empty piece, or none with removeEmpty.
    const char* end = pieceStart + std::strlen(pieceStart);
    if (end > pieceStart || !removeEmpty) pieces.push_back({pieceStart, end});
    return pieces;
}

// The delimiter goes between texts only, and empty texts keep theirs: "a", "" and "b" with "-"
// give "a--b". No texts give "".
std::string Joined(const std::vector<const char*>& texts, const char* delimiter) {
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += delimiter;
        out += texts[i];
    }
    return out;
}

// The joined texts of the selected range of an array (offset and length from args[offsetIndex], read
// before the array's length).
std::string RangeJoined(const RefDynamicArrayOfRValue* array, int32_t argc, const RValue* args, int32_t offsetIndex,
                        const char* delimiter) {
    // A null array takes 0 in its place, but the offset and length arguments are still read.
    const arrays::Range range = array != nullptr ? arrays::ReadRange(array, argc, args, offsetIndex)
                                                 : arrays::ReadRange(0, argc, args, offsetIndex);
    // This object has to outlive the call to Joined, since the texts may borrow from the copies it
    // holds.
    const ElementTexts texts(array, range);
    return Joined(texts.Texts(), delimiter);
}

} // namespace

ElementTexts::ElementTexts(const RefDynamicArrayOfRValue* array, const arrays::Range& range) {
    // Elements are indexed without a bounds check, so the range must have been made for this
    // array's current length. The texts follow the order that range.At gives.
    for (int32_t k = 0; array != nullptr && k < range.count; ++k)
        m_copies.Add(&array->items[range.At(k)]);
    for (int32_t i = 0; i < m_copies.Count(); ++i)
        m_texts.push_back(Arg_GetString(m_copies.At(i), 0));
}

void Split(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (!Arg_CountAtLeast(argc, 2)) return;
    const char* text = Arg_GetString(args, 0);
    const char* delimiter = Arg_GetString(args, 1);
    bool removeEmpty = false;
    int32_t maximum = 0;
    ReadSplitOptions(argc, args, &removeEmpty, &maximum);
    const size_t m = std::strlen(delimiter);
    // SplitText takes a length of 0 as no match, so an empty delimiter is answered here. The array
    // then holds the first argument as it was given, not its text form, and removeEmpty has no
    // effect.
    if (maximum <= 0 || m == 0) {
        RefDynamicArrayOfRValue* array = arrays::NewResult(result);
        (void)arrays::WriteDirect(array, 0, &args[0]); // a refused growth leaves the answer empty
        return;
    }
    const char* end = text + std::strlen(text);
    StorePieces(result, SplitText(text, removeEmpty, maximum, [&](const char* p) -> int64_t {
                    // With fewer than m bytes left no later position can match either, so the walk
                    // ends and the rest becomes the last piece. The test also keeps memcmp inside
                    // the text.
                    if (static_cast<size_t>(end - p) < m) return -1;
                    return std::memcmp(p, delimiter, m) == 0 ? static_cast<int64_t>(m) : 0;
                }));
}

// Delimiters are tried in array order at each position; the first that matches wins.
void SplitExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (!Arg_CountAtLeast(argc, 2)) return;
    const char* text = Arg_GetString(args, 0);
    if (RValue_GetKind(&args[1]) != RVK_ARRAY) {
        Code_RaiseErrorText("string_split_ext :: argument 1 is not an array");
        return;
    }
    const RefDynamicArrayOfRValue* array = args[1].arr;
    std::vector<std::string> delimiters;
    // Printing an element may run a toString that changes the array, so the length and items are
    // read anew on each pass and the delimiters are copied into strings of their own.
    for (int32_t i = 0; array != nullptr && i < array->length; ++i)
        delimiters.emplace_back(Arg_GetString(array->items, i));
    bool removeEmpty = false;
    int32_t maximum = 0;
    ReadSplitOptions(argc, args, &removeEmpty, &maximum);
    if (maximum <= 0) {
        RefDynamicArrayOfRValue* single = arrays::NewResult(result);
        (void)arrays::WriteDirect(single, 0, &args[0]); // a refused growth leaves the answer empty
        return;
    }
    const char* end = text + std::strlen(text);
    StorePieces(result, SplitText(text, removeEmpty, maximum, [&](const char* p) -> int64_t {
                    bool tried = false;
                    // An empty delimiter would compare equal with length 0 and hide the ones after
                    // it, so it is skipped. Order decides between overlapping ones: "a" before
                    // "ab" splits "abc" into "" and "bc".
                    for (const std::string& delimiter : delimiters) {
                        if (delimiter.empty() || static_cast<size_t>(end - p) < delimiter.size()) continue;
                        tried = true;
                        if (std::memcmp(p, delimiter.data(), delimiter.size()) == 0)
                            return static_cast<int64_t>(delimiter.size());
                    }
                    // If no delimiter fitted in the remaining bytes, none will fit further on, and
                    // the walk ends. A missing or empty list ends it at the first character,
                    // leaving the whole text as one piece.
                    return tried ? 0 : -1;
                }));
}

// (delimiter, values ...)
void Join(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    // A delimiter without values gives an empty text, not an error.
    if (argc < 2) {
        SetText(result, "");
        return;
    }
    const char* delimiter = Arg_GetString(args, 0);
    std::vector<const char*> texts;
    for (int32_t i = 1; i < argc; ++i)
        texts.push_back(Arg_GetString(args, i));
    SetText(result, Joined(texts, delimiter));
}

// (delimiter, array, [offset], [length])
void JoinExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc < 2) {
        SetText(result, "");
        return;
    }
    const char* delimiter = Arg_GetString(args, 0);
    if (RValue_GetKind(&args[1]) != RVK_ARRAY) {
        Code_RaiseErrorText("string_build_ext :: argument 1 is not an array");
        return;
    }
    // The optional offset and length are args[2] and args[3], after the delimiter and the array.
    SetText(result, RangeJoined(args[1].arr, argc, args, 2, delimiter));
}

void Concat(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    // Unlike Join, a call without arguments raises an error and leaves result unwritten.
    if (argc < 1) {
        Code_RaiseErrorText("string_contact :: needs at least 1 argument to operate on");
        return;
    }
    std::string out;
    for (int32_t i = 0; i < argc; ++i)
        out += Arg_GetString(args, i);
    SetText(result, out);
}

// (array, [offset], [length])
void ConcatExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    // The count is tested first so that args[0] is not read when there are no arguments.
    if (argc < 1 || RValue_GetKind(&args[0]) != RVK_ARRAY) {
        Code_RaiseErrorText("string_build_ext :: argument 0 is not an array");
        return;
    }
    // This is JoinExt's path with an empty delimiter, and the offset sits at index 1 because no
    // delimiter argument precedes the array. "a", "b" and "c" with offset 1 and length 2 give
    // "bc".
    SetText(result, RangeJoined(args[0].arr, argc, args, 1, ""));
}

} // namespace stringfn
