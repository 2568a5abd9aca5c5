/*
 * Passes cloud save and synchronise requests from scripts to a replaceable hook, and turns a
 * finished request into the map a script receives. The hook is the one piece of shared state. Each
 * built-in gives it Cloud_AsyncResult, which the back end attaches to its asynchronous entry and
 * which later splits the received bytes into description and payload.
 */
#include "io/builtins/cloud_builtins.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "builtins/ds/ds_map.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"
#include "storage/load_save.h"

#include <algorithm>
#include <string>

namespace {

constexpr int32_t kCloudEvent = 67;

void NoCloud(CloudRequest, const char*, const char*, AsyncProcessCallback) {}

// Never null: it starts as NoCloud, and Cloud_SetHook puts NoCloud back when given null, so the
// built-ins call it without a test.
CloudHook s_hook = NoCloud;

// Raises the argument errors of the two save built-ins; false when one was raised.
bool CheckSaveArguments(int32_t argc, const RValue* args) {
    // The count is checked first because the next test reads args[0] and args[1].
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
    // The bundle is tried only when no save file is found, so a saved file takes precedence over a
    // bundled one of the same name.
    if (bytes == nullptr) bytes = LoadSave_ReadBundleFile(name, nullptr);
    if (bytes == nullptr) {
        DebugConsole().Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    s_hook(CloudRequest::FileSave, reinterpret_cast<const char*>(bytes), RValue_StringOrEmpty(&args[1]),
           Cloud_AsyncResult);
    // The block lives only until the hook returns, so a back end that needs the data later must
    // take its own copy.
    MemoryManager_Free(bytes);
    RValue_SetReal(result, Async_PeekNextId());
}

void F_CloudStringSave(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0);
    if (!CheckSaveArguments(argc, args)) return;
    s_hook(CloudRequest::StringSave, RValue_StringOrEmpty(&args[0]), RValue_StringOrEmpty(&args[1]),
           Cloud_AsyncResult);
    RValue_SetReal(result, Async_PeekNextId());
}

void F_CloudSynchronise(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    s_hook(CloudRequest::Synchronise, nullptr, nullptr, Cloud_AsyncResult);
    RValue_SetReal(result, Async_PeekNextId());
}

} // namespace

void Cloud_SetHook(CloudHook hook) {
    s_hook = hook != nullptr ? hook : NoCloud;
}

int32_t Cloud_AsyncResult(HTTP_REQ_CONTEXT* entry, void* userData, int32_t* asyncMap) {
    // A missing block or a negative count is treated as no bytes, which keeps the string
    // construction below within the data.
    const int32_t size = entry->data != nullptr ? std::max(entry->bytesReceived.load(), 0) : 0;
    const int32_t offset = userData != nullptr ? static_cast<const CloudReply*>(userData)->offset : 0;
    const auto* bytes = reinterpret_cast<const char*>(entry->data);
    const std::string received = size > 0 ? std::string(bytes, static_cast<size_t>(size)) : std::string();
    DebugConsole().Output("CloudFuncAsync. nDownloadBufferSize: %d. nDownloadOffset: %d. Buffer: %s.\n", size,
                          offset, received.c_str());
    // The received bytes are the back end's: an offset outside them splits at their nearer end.
    const size_t split = static_cast<size_t>(std::clamp(offset, 0, size));
    // With 10 bytes and offset 4, the description is the first 4 bytes and the payload the other
    // 6. With offset 12 the split stops at 10, so the payload is empty.
    const std::string description = received.substr(0, split);
    const std::string payload = received.substr(split);
    // Compares with the raw offset: when it equals or exceeds size, both text entries get null and
    // hold 0. A status above 0 also leaves both at 0, but keeps the description.
    const bool hasPayload = size > offset;
    const int32_t status = entry->status.load();
    *asyncMap = DsMap_CreateFromPairs(5, "id", static_cast<double>(entry->id), nullptr, "errorString", 0.0,
                                      status < 0 && hasPayload ? payload.c_str() : nullptr, "resultString",
                                      0.0, status == 0 && hasPayload ? payload.c_str() : nullptr, "status",
                                      static_cast<double>(status), nullptr, "description", 0.0,
                                      status >= 0 ? description.c_str() : nullptr);
    return kCloudEvent;
}

void Cloud_InitFunctions() {
    Function_Add("cloud_file_save", F_CloudFileSave, 2);
    Function_Add("cloud_string_save", F_CloudStringSave, 2);
    Function_Add("cloud_synchronise", F_CloudSynchronise, 0);
}
