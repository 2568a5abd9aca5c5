/*
 * Runs text input dialogs one after another from a linked queue of requests. A script call adds a
 * request at the head, and the oldest one, at the tail, has its dialog open. The dialog's answer
 * is stored in the request, which is marked finished but stays queued. Its completion callback
 * then builds the result map, unlinks the request and opens the dialog of the new tail.
 */
#include "io/input_query.h"

#include "base/memory_manager.h"
#include "builtins/ds_map.h"
#include "io/async_queue.h"
#include "platform/dialog_input_async.h"
#include "runtime/arg_access.h"
#include "runtime/code_function.h"
#include "runtime/compiled_code.h"
#include "runtime/general_header.h"
#include "runtime/rvalue.h"
#include "runtime/value_text.h"

#include <cstdlib>
#include <string>

namespace {

constexpr int32_t kDialogEvent = 63;

class DIALOG_REQ_CONTEXT final : public HTTP_REQ_CONTEXT {
  public:
    DIALOG_REQ_CONTEXT(const char* captionText, const char* messageText, const char* defaultText);
    ~DIALOG_REQ_CONTEXT() override;

    DIALOG_REQ_CONTEXT* nextInQueue = nullptr;
    char* caption;
    char* message;
    char* defaultValue;
    std::string answer;
    int32_t kind = 0; // input
};

// The dialog queue, newest first; the tail is the dialog on screen.
DIALOG_REQ_CONTEXT* g_Queue = nullptr;

DIALOG_REQ_CONTEXT* Tail() {
    DIALOG_REQ_CONTEXT* entry = g_Queue;
    while (entry != nullptr && entry->nextInQueue != nullptr)
        entry = entry->nextInQueue;
    return entry;
}

void ShowNext() {
    if (const DIALOG_REQ_CONTEXT* entry = Tail())
        Dialog_CreateInputAsync(entry->caption, entry->message, entry->defaultValue, entry->id);
}

// Walks the links rather than the entries, so the head needs no special case. A request that is no
// longer queued changes nothing, which lets both OnInputDone and the destructor call this.
void RemoveFromQueue(const DIALOG_REQ_CONTEXT* request) {
    for (DIALOG_REQ_CONTEXT** link = &g_Queue; *link != nullptr; link = &(*link)->nextInQueue)
        if (*link == request) {
            *link = request->nextInQueue;
            return;
        }
}

// "value" comes from atof, so "12abc" gives 12 and "abc" gives 0.
int32_t OnInputDone(HTTP_REQ_CONTEXT* entry, void*, int32_t* asyncMap) {
    auto* request = static_cast<DIALOG_REQ_CONTEXT*>(entry);
    *asyncMap =
        DsMap_CreateFromPairs(4, "id", static_cast<double>(request->id), nullptr, "result", 0.0,
                              request->answer.c_str(), "value", std::atof(request->answer.c_str()), nullptr,
                              "status", static_cast<double>(request->status.load()), nullptr);
    // Must come before ShowNext: while this request is still the tail, its own dialog would open
    // again.
    RemoveFromQueue(request);
    ShowNext();
    return kDialogEvent;
}

// The texts are duplicated because a request can wait long after the caller's strings are gone;
// the destructor frees them.
DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(const char* captionText, const char* messageText,
                                       const char* defaultText)
    : HTTP_REQ_CONTEXT(nullptr, 0, OnInputDone, nullptr, nullptr, false), caption(VM_StrDup(captionText)),
      message(VM_StrDup(messageText)), defaultValue(VM_StrDup(defaultText)) {}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT() {
    // Keeps g_Queue from pointing at a deleted request when it is destroyed without passing
    // through OnInputDone.
    RemoveFromQueue(this);
    MemoryManager_Free(caption);
    MemoryManager_Free(message);
    MemoryManager_Free(defaultValue);
}

// The default text of the input built-ins: any value in its text form.
std::string TextForm(const RValue* value) {
    size_t cursor = 0;
    size_t capacity = 0;
    char* buffer = nullptr;
    RValue_ToString(&cursor, &buffer, &capacity, value);
    std::string text = buffer != nullptr ? buffer : "";
    MemoryManager_Free(buffer);
    return text;
}

void F_GetStringAsync(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const std::string message = Arg_GetString(args, 0);
    const std::string defaultText = TextForm(&args[1]);
    const char* caption = g_GeneralHeader.displayName != nullptr ? g_GeneralHeader.displayName : "";
    RValue_ReplaceWithReal(result, InputQuery_StartAsync(caption, message.c_str(), defaultText.c_str()));
}

} // namespace

int32_t InputQuery_StartAsync(const char* caption, const char* message, const char* defaultText) {
    auto* request = new DIALOG_REQ_CONTEXT(caption, message, defaultText);
    request->nextInQueue = g_Queue;
    g_Queue = request;
    // Only a request that found the queue empty opens at once. With A, B and C started in turn,
    // the list is C, B, A: A is on screen, and B opens once A is removed.
    if (request->nextInQueue == nullptr) ShowNext();
    return request->id;
}

void InputQuery_PostResult(int32_t id, int32_t status, const char* answer) {
    HttpMutexLock lock;
    for (DIALOG_REQ_CONTEXT* entry = g_Queue; entry != nullptr; entry = entry->nextInQueue) {
        if (entry->id != id) continue;
        entry->status = status;
        entry->answer = answer != nullptr ? answer : "";
        // Set last, after the status and answer that OnInputDone reads.
        entry->state = ASYNC_STATE_FINISHED;
        return;
    }
}

void InputQuery_InitFunctions() {
    Dialog_SetAnswerHandler(InputQuery_PostResult);
    Function_Add("get_string_async", F_GetStringAsync, 2);
}
