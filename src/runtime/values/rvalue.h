// RValue: the one dynamic value of the script runtime.
//
// The 16-byte layout is an interface shared with compiled game code, the interpreter and native
// extensions: payload at 0, flags at 8, kind word at 12. Only the low 24 bits of the kind word are
// the kind.
//
// Release rule: a value holds something to release when bit (kind & 31) is set in 0x46, that is for
// strings, arrays and objects. Every writer tests the old contents with RValue_NeedsRelease before
// overwriting them. Strings are shared and counted; arrays are counted for copy-on-write but freed
// only by the collector; objects belong to the collector. An owned pointer (kind ptr with
// RVF_OWNED) is deleted only by a direct RValue_Free, never through the release rule.
//
// Copy and free of numbers, bools, integers and undefined are inline and make no call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/values/ref_string.h"

class QXObjectBase;
class RefDynamicArrayOfRValue;

enum RValueKind : uint32_t {
    RVK_NUMBER = 0,
    RVK_STRING = 1,
    RVK_ARRAY = 2,
    RVK_PTR = 3,
    RVK_VEC3 = 4,
    RVK_UNDEFINED = 5,
    RVK_OBJECT = 6,
    RVK_INT32 = 7,
    RVK_VEC4 = 8,
    RVK_VEC44 = 9,
    RVK_INT64 = 10,
    RVK_ACCESSOR = 11,
    RVK_NULL = 12,
    RVK_BOOL = 13,
    RVK_ITERATOR = 14,
    RVK_REF = 15,
    RVK_UNSET = 0xFFFFFF, // never assigned: fresh locals, missing arguments, empty slots
};

constexpr uint32_t RVK_MASK = 0xFFFFFF;
constexpr uint32_t RVK_RELEASE_MASK = 0x46; // bits of the kinds string, array and object

// Flags word: bits 1, 2 and 4 are property attributes kept for the object layer.
constexpr uint32_t RVF_OWNED = 8; // the pointer of a pointer-kind value is owned

struct RValue {
    union {
        double val;
        int32_t v32;
        int64_t v64;
        void* ptr;
        RefCountedString* str;
        RefDynamicArrayOfRValue* arr;
        QXObjectBase* obj;
    };
    uint32_t flags;
    uint32_t kind;
};

static_assert(sizeof(RValue) == 16);
static_assert(offsetof(RValue, v64) == 0);
static_assert(offsetof(RValue, flags) == 8);
static_assert(offsetof(RValue, kind) == 12);

// The pointee of an owned pointer-kind value: RValue_Free deletes it through this destructor.
class RValueOwnedObject {
  public:
    virtual ~RValueOwnedObject() = default;
};

inline uint32_t RValue_GetKind(const RValue* value) {
    return value->kind & RVK_MASK;
}

// The release rule on a kind word; the unset marker gives bit 31 and never needs releasing.
inline bool RValue_NeedsRelease(uint32_t kindWord) {
    return (RVK_RELEASE_MASK >> (kindWord & 31)) & 1;
}

// The out-of-line part of RValue_Free: strings, arrays and owned pointers.
void RValue_FreeHeld(RValue* value);

// Releases what the value holds: a string is uncounted (freed at count 0) and its payload nulled;
// an array is uncounted and given the current self as owner when it has none, never freed; an owned
// pointer is deleted. The kind word and flags are left for the caller to reset.
inline void RValue_Free(RValue* value) {
    const uint32_t kind = value->kind & RVK_MASK;
    if (kind == RVK_STRING || kind == RVK_ARRAY || (kind == RVK_PTR && (value->flags & RVF_OWNED)))
        RValue_FreeHeld(value);
}

// Set a number, a bool (1 or 0), undefined or the unset marker without releasing the old contents;
// flags become 0.
inline void RValue_SetReal(RValue* value, double number) {
    value->val = number;
    value->flags = 0;
    value->kind = RVK_NUMBER;
}
inline void RValue_SetBool(RValue* value, bool truth) {
    value->val = truth ? 1.0 : 0.0;
    value->flags = 0;
    value->kind = RVK_BOOL;
}
inline void RValue_SetUndefined(RValue* value) {
    value->ptr = nullptr;
    value->flags = 0;
    value->kind = RVK_UNDEFINED;
}
inline void RValue_SetUnset(RValue* value) {
    value->ptr = nullptr;
    value->flags = 0;
    value->kind = RVK_UNSET;
}

// A built-in's result: releases what the value holds, then makes it the number or the bool.
inline void RValue_ReplaceWithReal(RValue* value, double number) {
    RValue_Free(value);
    RValue_SetReal(value, number);
}
inline void RValue_ReplaceWithBool(RValue* value, bool truth) {
    RValue_Free(value);
    RValue_SetBool(value, truth);
}

// Applies the release rule, then leaves the value undefined with flags 0.
inline void RValue_FreeAndSetUndefined(RValue* value) {
    if (RValue_NeedsRelease(value->kind)) RValue_Free(value);
    RValue_SetUndefined(value);
}

// Shares src's string, array or object payload into dst (payload only): string counts are raised
// without the string lock; an array is counted, owned by the current self when unowned, and passed
// through the write barrier, as is an object. The three forms behave identically: the inline one is
// for compiled game code, the VM one for the interpreter.
void RValue_CopyRefPayload(RValue* dst, const RValue* src);
void RValue_CopyRefPayloadVM(RValue* dst, const RValue* src);
inline void RValue_CopyRefPayloadInline(RValue* dst, const RValue* src) {
    if ((src->kind & RVK_MASK) == RVK_STRING) {
        dst->str = src->str;
        if (src->str != nullptr) RefCountedString_Share(src->str);
    } else {
        RValue_CopyRefPayload(dst, src);
    }
}

// dst := src, sharing strings, arrays and objects. The new contents are taken before the old ones
// are released, so copying a value into itself (or into a value that holds the last count of the
// same string) keeps it intact.
inline void RValue_Copy(RValue* dst, const RValue* src) {
    RValue copy = *src;
    if (RValue_NeedsRelease(copy.kind)) RValue_CopyRefPayloadInline(&copy, src);
    if (RValue_NeedsRelease(dst->kind)) RValue_Free(dst);
    *dst = copy;
}

// The shared empty text "".
const char* Code_GetEmptyString();

// The text of a string value, or "" for any other value, a null record or a record without text.
const char* RValue_StringOrEmpty(const RValue* value);

// Makes the value a string over text it does not own (string literals): a new record, count 1, the
// length with RCS_CONSTANT_TEXT set (0 for null text). The old contents are not released and the
// flags are kept. When the record cannot be allocated the payload is null.
void RValue_SetConstString(RValue* value, const char* text);

// Releases the old contents and makes the value a string holding a new copy of text (null text
// gives a record without text). Flags become 0.
void RValue_SetString(RValue* value, const char* text);

// Releases the old contents and makes the value a string whose new record takes over text: a
// memory-manager block holding length bytes without a NUL among them, then a NUL. The record frees
// it; so does a refusal of the record's memory, raised or not. Flags become 0.
void RValue_SetStringTaking(RValue* value, char* text, size_t length);
// The same for a NUL-ended text; null text gives the empty string.
void RValue_SetStringTaking(RValue* value, char* text);

// Makes a string over text as RValue_SetStringTaking does, aside, and only once its record is made
// releases the value's old contents and moves the string in (flags 0): a refusal of the record, raised
// or answered with null, leaves the value as it was (and frees the text). False when it was refused
// with a null answer.
[[nodiscard]] bool RValue_ReplaceWithStringTaking(RValue* value, char* text, size_t length);

// Releases the old contents and makes the value share an engine-held record (count raised).
void RValue_SetStringRecord(RValue* value, RefCountedString* record);
