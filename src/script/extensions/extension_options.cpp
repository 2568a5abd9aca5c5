/*
 * Reads the options stored in extension packages and turns them into script values. The lookups by
 * package name resolve the name to an index and then share Extension_GetOptionValue, which finds
 * the option, decodes its Base64 text through the decoder in the extension services and converts
 * it by the option's type. The text and real forms convert that value once more and release it
 * before they return.
 */
#include "script/extensions/extension_options.h"

#include "runtime/conversions/arg_access.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "script/extensions/extension_package.h"
#include "script/extensions/extension_services.h"
#include "script/extensions/extension_setup.h"
#include "script/vm/compiled_calls.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The option's Base64 value decoded into a terminated text; false without a decoder.
bool DecodedText(const CExtensionOption* option, std::string* text) {
    const ExtensionServices& services = Extension_Services();
    if (services.base64Decode == nullptr) return false;
    const char* encoded = option->value != nullptr ? option->value : "";
    // Base64 turns 4 characters into at most 3 bytes, and the 4 extra bytes leave room for the
    // terminator: 8 characters give at most 6 bytes and a buffer of 10.
    const size_t size = std::strlen(encoded) * 3 / 4 + 4;
    std::vector<uint8_t> buffer(size, 0);
    // Terminated inside the buffer, so the parse below never reads past the decoded bytes.
    services.base64Decode(encoded, static_cast<int64_t>(size), buffer.data(), true);
    // Copies up to the first zero byte, so an option text cannot carry embedded zeros.
    text->assign(reinterpret_cast<const char*>(buffer.data()));
    return true;
}

// Leaves result alone without a decoder or for an unknown type, so the caller must have set it to
// undefined first.
void ReadOption(const CExtensionOption* option, RValue* result) {
    std::string text;
    if (!DecodedText(option, &text)) return;
    switch (option->type) {
    case 0:
        // The comparison is exact: "true" and "1" both give false.
        RValue_SetBool(result, text == "True");
        break;
    case 1:
        // A text that starts with no number gives 0. "0.1" becomes about 0.10000000149, the
        // nearest single-precision value.
        RValue_SetReal(result, static_cast<double>(std::strtof(text.c_str(), nullptr)));
        break;
    case 2:
        RValue_SetString(result, text.c_str());
        break;
    default:
        break;
    }
}

const CExtensionPackage* PackageAt(int32_t package) {
    return Extension_GetPackage(package);
}

} // namespace

int32_t Extension_GetOptionCount(int32_t package) {
    const CExtensionPackage* record = PackageAt(package);
    return record != nullptr ? record->optionCount : -1;
}

void Extension_GetOptionNames(int32_t package, RValue* result) {
    const CExtensionPackage* record = PackageAt(package);
    if (record == nullptr) return;
    RValue_FreeAndSetUndefined(result);
    result->arr = RefArray_New();
    result->kind = RVK_ARRAY;
    // The last name first: its write sizes the array, and a refused one leaves the array empty.
    bool written = true;
    for (int32_t i = record->optionCount - 1; written && i >= 0; --i) {
        RValue name;
        RValue_SetUndefined(&name);
        // An option without a name still takes its place as "", which keeps array indexes equal to
        // option indexes.
        RValue_SetString(&name, record->options[i]->name != nullptr ? record->options[i]->name : "");
        // hazards: no-script: the array is new: neither it nor its items hold an accessor.
        written = RValue_ArraySetValue(result, &name, nullptr, i);
        RValue_Free(&name);
    }
}

void Extension_GetOptionValue(int32_t package, const char* option, RValue* result) {
    RValue_FreeAndSetUndefined(result);
    const CExtensionOption* record = Extension_PackageFindOption(PackageAt(package), option);
    if (record != nullptr) ReadOption(record, result);
}

void Extension_GetOptions(int32_t package, RValue* result) {
    const CExtensionPackage* record = PackageAt(package);
    if (record == nullptr) return;
    RValue_FreeAndSetUndefined(result);
    QXObjectBase* object = VM_CreateStruct(result);
    for (int32_t i = 0; i < record->optionCount; ++i) {
        const char* name = record->options[i]->name;
        // No member can be made without a name, so the struct can have fewer members than
        // Extension_GetOptionCount reports.
        if (name == nullptr) continue;
        RValue value;
        RValue_SetUndefined(&value);
        // Looks the value up by name, not by i: with two options called "a", both turns write the
        // first one's value.
        Extension_GetOptionValue(package, name, &value);
        object->AddRValue(name, &value, 0);
        RValue_FreeAndSetUndefined(&value);
    }
}

void Extension_OptionValueByName(RValue* out, const char* package, const char* option) {
    Extension_GetOptionValue(Extension_FindPackage(package), option, out);
}

const char* Extension_OptionTextByName(const char* package, const char* option) {
    // Outlives the call because value, which may own the text, is released before the return. Each
    // call overwrites it, so a caller that needs two texts must copy the first.
    static std::string s_text;
    RValue value;
    RValue_SetUndefined(&value);
    Extension_OptionValueByName(&value, package, option);
    s_text = RValue_GetKind(&value) == RVK_UNDEFINED ? "" : Arg_GetString(&value, 0);
    RValue_FreeAndSetUndefined(&value);
    return s_text.c_str();
}

double Extension_OptionRealByName(const char* package, const char* option) {
    RValue value;
    RValue_SetUndefined(&value);
    Extension_OptionValueByName(&value, package, option);
    // The payload is a number only for the boolean and real types. A text option answers 0 even
    // when its text is "12".
    const double number =
        RValue_GetKind(&value) == RVK_UNDEFINED || RValue_GetKind(&value) == RVK_STRING ? 0 : value.val;
    RValue_FreeAndSetUndefined(&value);
    return number;
}
