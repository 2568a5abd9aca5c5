/*
 * Gives scripts read access to extension packages and their options. Each built-in passes its
 * arguments through one helper, which checks the count and turns the package name into an index.
 * The extension layer then answers for that index, and the built-in shapes the result.
 * Registration at the end makes the functions callable by name.
 */
#include "script/builtins/extension_option_builtins.h"

#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"
#include "script/extensions/extension_options.h"
#include "script/extensions/extension_setup.h"

namespace {

// The first argument as a package index; raises message when the count is not expected.
int32_t PackageArgument(const char* message, int32_t argc, int32_t expected, RValue* args) {
    // The count is tested before args is read. Callers take -2 to mean that the error is already
    // raised and return at once; any other negative index means no such package.
    if (argc != expected) {
        Code_RaiseErrorText(message);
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

void F_ExtensionGetOptionCount(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    // The result becomes an int64 zero before the argument check, so a call with the wrong count
    // leaves 0 behind.
    RValue_Free(result);
    result->v64 = 0;
    result->flags = 0;
    result->kind = RVK_INT64;
    const int32_t package = PackageArgument(
        "extension_get_option_count() - requires one argument to be passed in", argc, 1, args);
    if (package == -2) return;
    const int32_t count = Extension_GetOptionCount(package);
    // A negative count is no number of options, so the script gets undefined instead; a package
    // with no options still answers 0.
    if (count < 0)
        RValue_SetUndefined(result);
    else
        result->v64 = count;
}

void F_ExtensionGetOptionNames(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const int32_t package = PackageArgument(
        "extension_get_option_names() - requires one argument to be passed in", argc, 1, args);
    if (package == -2) return;
    // Undefined is what the script sees unless the next call fills the result.
    RValue_FreeAndSetUndefined(result);
    Extension_GetOptionNames(package, result);
}

void F_ExtensionGetOptionValue(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const int32_t package = PackageArgument(
        "extension_get_option_value() - requires two arguments to be passed in", argc, 2, args);
    if (package == -2) return;
    // Reading the second argument is sound only because the helper has checked for exactly two.
    Extension_GetOptionValue(package, Arg_GetString(args, 1), result);
}

void F_ExtensionGetOptions(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const int32_t package =
        PackageArgument("extension_get_options() - requires one argument to be passed in", argc, 1, args);
    if (package == -2) return;
    RValue_FreeAndSetUndefined(result);
    Extension_GetOptions(package, result);
}

} // namespace

// The number given with each function matches the count that its own check expects.
void Extension_InitOptionFunctions() {
    Function_Add("extension_exists", F_ExtensionExists, 1);
    Function_Add("extension_get_option_count", F_ExtensionGetOptionCount, 1);
    Function_Add("extension_get_option_names", F_ExtensionGetOptionNames, 1);
    Function_Add("extension_get_option_value", F_ExtensionGetOptionValue, 2);
    Function_Add("extension_get_options", F_ExtensionGetOptions, 1);
}
