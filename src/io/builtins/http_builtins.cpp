#include "io/builtins/http_builtins.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "builtins/ds/ds_map.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_copy.h"
#include "io/buffer/buffer_table.h"
#include "io/net/http_headers.h"
#include "io/net/http_request.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"
#include "storage/load_save.h"
#include "storage/save_path.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kHttpKind = 62;
constexpr size_t kPathSize = 1024;

bool IsHttpUrl(const char* url) {
    return std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0;
}

double ReceivedStatus(const HTTP_REQ_CONTEXT* entry) {
    return entry->bytesReceived > 0 ? 0 : -1;
}

// The body as text: the received bytes up to the first zero byte.
int32_t OnTextDone(HTTP_REQ_CONTEXT* entry, void*, int32_t* asyncMap) {
    std::string text(reinterpret_cast<const char*>(entry->data), static_cast<size_t>(entry->bytesReceived.load()));
    text.resize(std::strlen(text.c_str()));
    *asyncMap = DsMap_CreateFromPairs(6, "id", static_cast<double>(entry->id), nullptr, "url", 0.0, entry->url,
                                      "result", 0.0, text.c_str(), "http_status",
                                      static_cast<double>(entry->status.load()), nullptr, "response_headers",
                                      static_cast<double>(entry->headerMap), nullptr, "status",
                                      ReceivedStatus(entry), nullptr);
    return kHttpKind;
}

// The user data of a file result is its full save-area path (a memory-manager text).
int32_t OnFileDone(HTTP_REQ_CONTEXT* entry, void* userData, int32_t* asyncMap) {
    const auto* path = static_cast<const char*>(userData);
    const bool written =
        LoadSave_WriteSaveFile(path, entry->data, static_cast<uint32_t>(entry->bytesReceived.load()));
    *asyncMap = DsMap_CreateFromPairs(6, "id", static_cast<double>(entry->id), nullptr, "url", 0.0, entry->url,
                                      "result", 0.0, path, "http_status",
                                      static_cast<double>(entry->status.load()), nullptr, "response_headers",
                                      static_cast<double>(entry->headerMap), nullptr, "status",
                                      written ? 0.0 : -1.0, nullptr);
    return kHttpKind;
}

void FreeUserData(HTTP_REQ_CONTEXT* entry) {
    MemoryManager_Free(entry->userData);
    entry->userData = nullptr;
}

// The buffer a response is written into, held in use while the request runs. It is found again by id and
// serial when the response is in; the hold is given back then, or by the clean-up when the request ends
// without its event (its thread could not start).
struct BufferTarget {
    int32_t id;
    uint64_t serial;
    bool held = true;
};

IBuffer* TargetBuffer(const BufferTarget& target) {
    IBuffer* buffer = Buffer_GetFromIndex(target.id);
    return buffer != nullptr && buffer->serial == target.serial ? buffer : nullptr;
}

int32_t OnBufferDone(HTTP_REQ_CONTEXT* entry, void* userData, int32_t* asyncMap) {
    auto* target = static_cast<BufferTarget*>(userData);
    IBuffer* buffer = TargetBuffer(*target);
    const int32_t received = entry->bytesReceived;
    int32_t position = 0;
    if (buffer != nullptr) {
        // The request's own hold does not keep a grow buffer from growing to take the response.
        --buffer->users;
        // Nothing copied (nothing received, or nothing that fits) leaves the position at 0.
        const int64_t end = received > 0 ? IBuffer_CopyBlock(buffer, entry->data, received, 0, received,
                                                             buffer->position, true, buffer->kind == buffer_wrap, false)
                                         : -1;
        buffer->position = end < 0 ? 0 : static_cast<int32_t>(end);
        ++buffer->users;
        position = buffer->position;
        target->held = false;
        Buffer_EndUse(buffer);
    }
    *asyncMap = DsMap_CreateFromPairs(
        8, "id", static_cast<double>(entry->id), nullptr, "url", 0.0, entry->url, "result",
        static_cast<double>(position), nullptr, "http_status", static_cast<double>(entry->status.load()),
        nullptr, "response_headers", static_cast<double>(entry->headerMap), nullptr, "status",
        ReceivedStatus(entry), nullptr, "contentLength", static_cast<double>(received), nullptr,
        "sizeDownloaded", static_cast<double>(received), nullptr);
    return kHttpKind;
}

void FreeBufferTarget(HTTP_REQ_CONTEXT* entry) {
    auto* target = static_cast<BufferTarget*>(entry->userData);
    if (target->held) {
        if (IBuffer* buffer = TargetBuffer(*target)) Buffer_EndUse(buffer);
    }
    delete target;
    entry->userData = nullptr;
}

// The URL argument of a starting built-in, or null (result -1) when it is no http or https URL.
const char* StartingUrl(RValue* result, RValue* args) {
    HTTP_EnableLogging();
    RValue_SetReal(result, -1);
    const char* url = Arg_GetString(args, 0);
    return IsHttpUrl(url) ? url : nullptr;
}

void F_HttpGet(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (const char* url = StartingUrl(result, args))
        RValue_SetReal(result, LoadSave_HttpGet(url, OnTextDone, nullptr, nullptr));
}

void F_HttpGetFile(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* url = StartingUrl(result, args);
    if (url == nullptr) return;
    // The path block is the request's only once a request can be made.
    if (!HTTP_OpenService()) {
        RValue_SetReal(result, Async_PeekNextId());
        return;
    }
    const char* name = Arg_GetString(args, 1);
    // The block is the request's once the request is made; freed here when memory refused on the way
    // raises.
    MemoryManagerPtr<char> path(static_cast<char*>(MemoryManager_Alloc(kPathSize, __FILE__, __LINE__, true)));
    if (path == nullptr) return; // refused with errors muted: no request, -1
    LoadSave_MakeSavePath(path.get(), kPathSize, name);
    LoadSave_CreateParentFolder(path.get());
    RValue_SetReal(result, LoadSave_HttpGet(url, OnFileDone, FreeUserData, path.get()));
    path.release();
}

void F_HttpPostString(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* given = StartingUrl(result, args);
    if (given == nullptr) return;
    const std::string url = given;
    // A body whose text form the heap refused is not sent as an empty one: no request, -1.
    const char* body = Arg_GetString(args, 1);
    if (Arg_StringRefused(args, 1, body)) return;
    RValue_SetReal(result, LoadSave_HttpPost(url.c_str(), body, OnTextDone, nullptr, nullptr));
}

// The header map is read (its structs' toString run) before the body's buffer is taken, so that no
// script code runs while the buffer's bytes are held.
void F_HttpRequest(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* given = StartingUrl(result, args);
    if (given == nullptr) return;
    const std::string url = given;
    const std::string method = Arg_GetString(args, 1);
    const std::vector<HttpHeaderPair> headerPairs = HttpHeaders_ReadMap(Arg_GetInt32(args, 2));
    const RValue* body = &args[3];
    const bool textBody = RValue_GetKind(body) == RVK_STRING;
    const int32_t bufferId = textBody ? -1 : Arg_GetInt32(args, 3);
    const uint8_t* bytes = nullptr;
    int64_t length = 0;
    IBuffer* target = nullptr;
    std::string text;
    if (textBody) {
        text = RValue_StringOrEmpty(body);
        bytes = reinterpret_cast<const uint8_t*>(text.data());
        length = static_cast<int64_t>(text.size());
    } else if (IBuffer* buffer = Buffer_GetFromIndex(bufferId); buffer != nullptr) {
        if (buffer->usedSize > 0) {
            bytes = buffer->data;
            length = buffer->usedSize;
        } else {
            target = buffer;
        }
    }
    bool noCookies = false;
    const std::string headers = HttpHeaders_Text(headerPairs, &length, &noCookies);
    if (target == nullptr) {
        RValue_SetReal(result, LoadSave_HttpRequest(url.c_str(), method.c_str(), headers.c_str(), bytes, OnTextDone,
                                                    nullptr, nullptr, static_cast<int32_t>(length), noCookies));
        return;
    }
    // The buffer is held in use only once the request can be made.
    if (!HTTP_OpenService()) {
        RValue_SetReal(result, Async_PeekNextId());
        return;
    }
    // The target and its hold are the request's once it is made; a refusal on the way gives both back.
    auto user = std::make_unique<BufferTarget>(BufferTarget{bufferId, target->serial});
    ++target->users;
    int32_t id = -1;
    try {
        id = LoadSave_HttpRequest(url.c_str(), method.c_str(), headers.c_str(), nullptr, OnBufferDone,
                                  FreeBufferTarget, user.get(), 0, noCookies);
    } catch (...) {
        Buffer_EndUse(target);
        throw;
    }
    user.release();
    RValue_SetReal(result, id);
}

void F_HttpGetRequestCrossOrigin(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetString(result, "");
}

void F_HttpSetRequestCrossOrigin(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {}

} // namespace

void Http_InitFunctions() {
    Function_Add("http_post_string", F_HttpPostString, 2);
    Function_Add("http_get", F_HttpGet, 1);
    Function_Add("http_get_file", F_HttpGetFile, 2);
    Function_Add("http_request", F_HttpRequest, 4);
    Function_Add("http_get_request_crossorigin", F_HttpGetRequestCrossOrigin, 0);
    Function_Add("http_set_request_crossorigin", F_HttpSetRequestCrossOrigin, 1);
}
