/*
 * Answers questions about the options of extension packages, both to scripts and to native code.
 * The script functions turn a package name into an index and pass it to the Extension_GetOption
 * functions; the ByName functions do the same for native callers. A value is stored as Base64 text
 * and is decoded and converted by the option's type at each read, so nothing is cached. Decoding
 * needs the base64Decode service; without it values read as undefined.
 */
#include "script/extension_options.h"

#include "runtime/arg_access.h"
#include "runtime/code_error.h"
#include "runtime/code_function.h"
#include "runtime/qx_object.h"
#include "runtime/ref_array.h"
#include "runtime/rvalue.h"
#include "script/compiled_calls.h"
#include "script/extension_package.h"
#include "script/extension_services.h"
#include "script/extension_setup.h"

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
    // Four Base64 characters carry three bytes, and 4 bytes are spare: 8 characters give a buffer
    // of 10 for at most 6 decoded bytes.
    const size_t size = std::strlen(encoded) * 3 / 4 + 4;
    std::vector<uint8_t> buffer(size, 0);
    // Terminated inside the buffer, so the parse below never reads past the decoded bytes.
    services.base64Decode(encoded, static_cast<int64_t>(size), buffer.data(), true);
    // Copies up to the first zero byte, so a decoded value that holds a zero is cut there.
    text->assign(reinterpret_cast<const char*>(buffer.data()));
    return true;
}

// Leaves result as it was when there is no decoder or the type is none of the three.
// Extension_GetOptionValue has made it undefined by then, so the script sees undefined.
void ReadOption(const CExtensionOption* option, RValue* result) {
    std::string text;
    if (!DecodedText(option, &text)) return;
    switch (option->type) {
    case 0:
        // The match is exact: "true" and "1" both give false.
        RValue_SetBool(result, text == "True");
        break;
    case 1:
        // Parsed in float precision and then widened, so "0.1" becomes about 0.10000000149. Text
        // that does not start with a number gives 0.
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

// The first argument as a package index; raises message when the count is not expected.
int32_t PackageArgument(const char* message, int32_t argc, int32_t expected, RValue* args) {
    if (argc != expected) {
        Code_RaiseErrorText(message);
        // -2 tells the callers that the error has been raised, so that they return at once instead
        // of looking up a package.
        return -2;
    }
    return Extension_FindPackage(Arg_GetString(args, 0));
}

void F_ExtensionExists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const int32_t package =
        PackageArgument("extension_exists() - requires one argument to be passed in", argc, 1, args);
    if (package == -2) return;
    RValue_ReplaceWithReal(result, package >= 0 ? 1 : 0);
}

// The result is a 64-bit 0 before the arguments are checked, so a wrong argument count leaves 0
// behind. An unknown package gives undefined, which keeps it apart from a package with 0 options.
void F_ExtensionGetOptionCount(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_Free(result);
    result->v64 = 0;
    result->flags = 0;
    result->kind = RVK_INT64;
    const int32_t package = PackageArgument(
        "extension_get_option_count() - requires one argument to be passed in", argc, 1, args);
    if (package == -2) return;
    const int32_t count = Extension_GetOptionCount(package);
    if (count < 0)
        RValue_SetUndefined(result);
    else
        result->v64 = count;
}

void F_ExtensionGetOptionNames(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const int32_t package = PackageArgument(
        "extension_get_option_names() - requires one argument to be passed in", argc, 1, args);
    if (package == -2) return;
    // Needed here because Extension_GetOptionNames returns without touching the result when the
    // package is unknown; the script then gets undefined.
    RValue_FreeAndSetUndefined(result);
    Extension_GetOptionNames(package, result);
}

void F_ExtensionGetOptionValue(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const int32_t package = PackageArgument(
        "extension_get_option_value() - requires two arguments to be passed in", argc, 2, args);
    if (package == -2) return;
    // An unknown package or option needs no test here: Extension_GetOptionValue makes the result
    // undefined before it looks anything up.
    Extension_GetOptionValue(package, Arg_GetString(args, 1), result);
}

void F_ExtensionGetOptions(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const int32_t package =
        PackageArgument("extension_get_options() - requires one argument to be passed in", argc, 1, args);
    if (package == -2) return;
    // As with the names, an unknown package must read as undefined, and Extension_GetOptions
    // leaves the result alone in that case.
    RValue_FreeAndSetUndefined(result);
    Extension_GetOptions(package, result);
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
    for (int32_t i = 0; i < record->optionCount; ++i) {
        RValue name;
        RValue_SetUndefined(&name);
        // A nameless option still takes its place as an empty text, so array index i stays the
        // index of option i.
        RValue_SetString(&name, record->options[i]->name != nullptr ? record->options[i]->name : "");
        RValue_ArraySetValue(result, &name, nullptr, i);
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
        // A struct member needs a name, so a nameless option is left out here, though the names
        // array keeps a place for it.
        if (name == nullptr) continue;
        RValue value;
        RValue_SetUndefined(&value);
        // The value is looked up by name, not by i, so options that share a name also share the
        // answer of that lookup.
        Extension_GetOptionValue(package, name, &value);
        object->AddRValue(name, &value, 0);
        RValue_FreeAndSetUndefined(&value);
    }
}

void Extension_OptionValueByName(RValue* out, const char* package, const char* option) {
    // Made undefined first because Extension_GetOptionValue frees what it is given; callers may
    // therefore pass a fresh RValue.
    RValue_SetUndefined(out);
    Extension_GetOptionValue(Extension_FindPackage(package), option, out);
}

// The text lies in one static string, so the pointer holds only until the next call. It is copied
// there before the value is freed. An undefined value gives an empty text.
const char* Extension_OptionTextByName(const char* package, const char* option) {
    static std::string s_text;
    RValue value;
    Extension_OptionValueByName(&value, package, option);
    s_text = RValue_GetKind(&value) == RVK_UNDEFINED ? "" : Arg_GetString(&value, 0);
    RValue_FreeAndSetUndefined(&value);
    return s_text.c_str();
}

double Extension_OptionRealByName(const char* package, const char* option) {
    RValue value;
    Extension_OptionValueByName(&value, package, option);
    // Text is not parsed: an option of type 2 that holds "12" reads as 0, just as an undefined one
    // does.
    const double number =
        RValue_GetKind(&value) == RVK_UNDEFINED || RValue_GetKind(&value) == RVK_STRING ? 0 : value.val;
    RValue_FreeAndSetUndefined(&value);
    return number;
}

// The number given with each function equals the argument count that its handler checks for
// itself.
void Extension_InitOptionFunctions() {
    Function_Add("extension_exists", F_ExtensionExists, 1);
    Function_Add("extension_get_option_count", F_ExtensionGetOptionCount, 1);
    Function_Add("extension_get_option_names", F_ExtensionGetOptionNames, 1);
    Function_Add("extension_get_option_value", F_ExtensionGetOptionValue, 2);
    Function_Add("extension_get_options", F_ExtensionGetOptions, 1);
}
