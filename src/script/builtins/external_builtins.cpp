/*
 * Lets scripts bind a function of a native library, call it by number and release the library.
 * Defining checks the script's argument list, turns the argument kinds into a string mask and gets
 * a slot from DLL_Define; that slot is what a later external_call must pass first. The slot is the
 * only link between the two calls, and -1 stands for no function.
 */
#include "script/builtins/external_builtins.h"

#include "base/console/console.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"
#include "script/extensions/dll_function.h"

#include <cstring>
#include <string>

namespace {

// external_define (library, function, calling convention, return kind, n, n argument kinds).
void F_ExternalDefine(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    // Stored before the checks, so each refusal below leaves -1 as the answer.
    RValue_ReplaceWithReal(result, -1);
    if (argc <= 4) {
        Code_RaiseError("Wrong number of arguments to external_define()");
        return;
    }
    // The arguments first to last.
    const char* library = Arg_GetString(args, 0);
    const char* function = Arg_GetString(args, 1);
    const int32_t callingConvention = Arg_GetInt32(args, 2);
    const bool returnsString = Arg_GetInt32(args, 3) == 1;
    // Five fixed arguments come before the kinds: with 8 passed, the fifth must be 3.
    if (int64_t{argc} - 5 != Arg_GetInt32(args, 4)) {
        Code_RaiseError("Wrong number of arguments to external_define()");
        return;
    }
    const int32_t count = argc - 5;
    if (count > DLL_MAX_ARGUMENTS) {
        Code_RaiseError("DLL functions can have at most 16 arguments");
        return;
    }
    bool mask[DLL_MAX_ARGUMENTS + 1] = {};
    for (int32_t i = 0; i < count; ++i) {
        const int32_t kind = Arg_GetInt32(args, 5 + i);
        // Up to four arguments may mix strings and numbers; from five on, one nonzero kind refuses
        // the whole definition.
        if (count > 4 && kind != 0) {
            Code_RaiseError("DLL functions with more than 4 arguments cannot have string arguments");
            return;
        }
        mask[i] = kind == 1;
    }
    if (std::strpbrk(library, "/\\") != nullptr) {
        // Only a bare file name of the game's folder names a library: a folder part is never followed.
        DebugConsole().Output("external_define: library \"%s\" refused: give the file name alone\n", library);
        Code_RaiseError("Error defining an external function.");
        return;
    }
    const int32_t slot = DLL_Define(library, function, callingConvention, count, mask, returnsString);
    RValue_SetReal(result, slot);
    if (slot == -1) Code_RaiseError("Error defining an external function.");
}

// external_call (slot, arguments...).
void F_ExternalCall(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    // A call without arguments takes the same path as a negative slot: it answers -1 and reaches
    // no library.
    const int32_t slot = argc > 0 ? Arg_GetInt32(args, 0) : -1;
    if (slot < 0) {
        RValue_ReplaceWithReal(result, -1);
        return;
    }
    // The slot is stripped off, so the native function sees only its own arguments.
    Extension_CallDLL(self, other, slot, argc - 1, args + 1, result);
}

// external_free (library): frees the library that the file name (or its loaded path) names.
void F_ExternalFree(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    if (name == nullptr || name[0] == '\0') return;
    const std::string path = DLL_LibraryPath(name);
    // When no path is found for the name, the name itself is passed on, which covers a script that
    // gives the loaded path.
    DLL_Free(path.empty() ? name : path.c_str());
}

} // namespace

void External_InitFunctions() {
    Function_Add("external_define", F_ExternalDefine, -1);
    Function_Add("external_call", F_ExternalCall, -1);
    Function_Add("external_free", F_ExternalFree, 1);
}
