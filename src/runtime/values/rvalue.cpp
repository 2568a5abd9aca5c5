/*
 * Releases, shares and builds the payloads of script values. Most string setters empty the target
 * through one helper and then attach a record; the constant-text setter overwrites without
 * releasing, and the replacing setter builds its string aside first. A string's record goes with
 * its last count, while an array only has its count lowered and stays for the collector. Sharing
 * an array or object also passes it through the collector's write barrier.
 */
#include "runtime/values/rvalue.h"

#include <cstring>
#include <memory>

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "runtime/values/compiled_code.h"
#include "runtime/gc/gc.h"
#include "runtime/values/ref_array.h"

namespace {

const char s_emptyString[] = "";

// A record's memory may come back from the pools as the last string left it: no hash kept there
// passes to the new text.
RefCountedString* NewRecord() {
    auto* record = static_cast<RefCountedString*>(
        MemoryManager_Alloc(sizeof(RefCountedString), __FILE__, __LINE__, false));
    if (record != nullptr) record->hashCache = 0;
    return record;
}

// Follows the release rule, so an owned pointer is dropped without being deleted: kind 3 tests bit
// 3 of 0x46, which is clear. Ending as undefined matters when a later allocation raises, because
// the value then holds nothing that could be released twice.
void ReleaseAndClear(RValue* value) {
    if (RValue_NeedsRelease(value->kind)) RValue_Free(value);
    value->ptr = nullptr;
    value->flags = 0;
    value->kind = RVK_UNDEFINED;
}

} // namespace

void RValue_FreeHeld(RValue* value) {
    switch (value->kind & RVK_MASK) {
    case RVK_STRING:
        RefCountedString_Release(value->str);
        value->str = nullptr;
        break;
    case RVK_ARRAY:
        if (RefDynamicArrayOfRValue* array = value->arr) {
            --array->refCount;
            if (array->owner == nullptr) array->owner = Array_CurrentOwner();
        }
        break;
    case RVK_PTR:
        if (value->flags & RVF_OWNED) delete static_cast<RValueOwnedObject*>(value->ptr);
        break;
    default:
        break;
    }
}

// Leaves the kind word and flags of dst to the caller. The old payload of dst is overwritten
// unreleased, so RValue_Copy passes a temporary here and releases the real target afterwards.
void RValue_CopyRefPayload(RValue* dst, const RValue* src) {
    switch (src->kind & RVK_MASK) {
    case RVK_STRING:
        dst->str = src->str;
        if (src->str != nullptr) RefCountedString_Share(src->str);
        break;
    case RVK_ARRAY:
        dst->arr = src->arr;
        if (RefDynamicArrayOfRValue* array = src->arr) {
            ++array->refCount;
            if (array->owner == nullptr) array->owner = Array_CurrentOwner();
            GC_WriteBarrier(GC_GetCurrentOwner(), array);
        }
        break;
    case RVK_OBJECT:
        dst->obj = src->obj;
        if (src->obj != nullptr) GC_WriteBarrier(GC_GetCurrentOwner(), src->obj);
        break;
    default:
        break;
    }
}

void RValue_CopyRefPayloadVM(RValue* dst, const RValue* src) {
    RValue_CopyRefPayload(dst, src);
}

const char* Code_GetEmptyString() {
    return s_emptyString;
}

// The pointer is borrowed: it lasts only while some holder keeps the string's record counted.
const char* RValue_StringOrEmpty(const RValue* value) {
    if (RValue_GetKind(value) == RVK_STRING && value->str != nullptr && value->str->text != nullptr)
        return value->str->text;
    return Code_GetEmptyString();
}

void RValue_SetConstString(RValue* value, const char* text) {
    RefCountedString* record = NewRecord();
    if (record != nullptr) {
        record->text = const_cast<char*>(text);
        record->refCount = 1;
        // "abc" gives 0x80000003: the top bit keeps the text from being freed, and
        // RefCountedString_Length masks it off to answer 3.
        record->length = text == nullptr ? 0 : static_cast<uint32_t>(std::strlen(text)) | RCS_CONSTANT_TEXT;
    }
    value->str = record;
    value->kind = RVK_STRING;
}

// text must not point into the string the value holds now, since that record may be freed before
// the copy is made.
void RValue_SetString(RValue* value, const char* text) {
    ReleaseAndClear(value);
    RefCountedString* record = NewRecord();
    // The record is the value's before its text is copied: when the copy's refusal raises, the value's
    // release frees the record.
    value->str = record;
    value->kind = RVK_STRING;
    if (record != nullptr) RefCountedString_Create(record, text);
}

void RValue_SetStringTaking(RValue* value, char* text) {
    if (text == nullptr)
        RValue_SetString(value, "");
    else
        RValue_SetStringTaking(value, text, std::strlen(text));
}

void RValue_SetStringTaking(RValue* value, char* text, size_t length) {
    // Freed also when the refusal of the record's memory raises.
    MemoryManagerPtr<char> taken(text);
    ReleaseAndClear(value);
    RefCountedString* record = NewRecord();
    if (record != nullptr) {
        // Ownership passes to the record here. When the record is null the guard still holds the
        // text and frees it on return, leaving a string value with a null payload.
        record->text = taken.release();
        record->refCount = 1;
        record->length = static_cast<uint32_t>(length);
    }
    value->str = record;
    value->kind = RVK_STRING;
}

bool RValue_ReplaceWithStringTaking(RValue* value, char* text, size_t length) {
    RValue made{};
    made.kind = RVK_UNDEFINED;
    RValue_SetStringTaking(&made, text, length);
    // The text is already freed at this point, and the value has not been touched.
    if (made.str == nullptr) return false;
    ReleaseAndClear(value);
    // The record's single count moves from the temporary to the value, so it is neither raised nor
    // released here.
    value->str = made.str;
    value->kind = RVK_STRING;
    return true;
}

// The old contents go before the new count is taken, so the caller needs a count of its own on the
// record in case the value holds the same one.
void RValue_SetStringRecord(RValue* value, RefCountedString* record) {
    ReleaseAndClear(value);
    value->kind = RVK_STRING;
    value->str = record;
    if (record != nullptr) RefCountedString_Share(record);
}
