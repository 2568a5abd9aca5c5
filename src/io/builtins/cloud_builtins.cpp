#include "io/builtins/cloud_builtins.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "io/async_queue.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"
#include "storage/load_save.h"

namespace {

// Raises the argument errors of the two save built-ins; false when one was raised.
bool CheckSaveArguments(int32_t argc, const RValue* args) {
    if (argc != 2) {
        Code_RaiseError("Illegal argument count");
        return false;
    }
    if (RValue_GetKind(&args[0]) != RVK_STRING && RValue_GetKind(&args[1]) != RVK_STRING) {
        Code_RaiseError("Illegal argument type");
        return false;
    }
    return true;
}

void F_CloudFileSave(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0);
    if (!CheckSaveArguments(argc, args)) return;
    const char* name = RValue_StringOrEmpty(&args[0]);
    uint8_t* bytes = LoadSave_ReadSaveFile(name, nullptr);
    if (bytes == nullptr) bytes = LoadSave_ReadBundleFile(name, nullptr);
    if (bytes == nullptr) {
        DebugConsole().Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    MemoryManager_Free(bytes);
    RValue_SetReal(result, Async_PeekNextId());
}

void F_CloudStringSave(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0);
    if (!CheckSaveArguments(argc, args)) return;
    RValue_SetReal(result, Async_PeekNextId());
}

void F_CloudSynchronise(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, Async_PeekNextId());
}

} // namespace

void Cloud_InitFunctions() {
    Function_Add("cloud_file_save", F_CloudFileSave, 2);
    Function_Add("cloud_string_save", F_CloudStringSave, 2);
    Function_Add("cloud_synchronise", F_CloudSynchronise, 0);
}
