/*
 * Shows dialogs one after another without blocking the game. Start places each request in s_queue
 * and sets Poll as its work; the asynchronous queue then calls Poll until the front request has an
 * answer. Post stores that answer and marks the request finished, after which the request's
 * completion callback builds the result map and calls Finish, which unlinks it and shows the next.
 * s_queue decides the order on screen, while live requests belong to the asynchronous queue.
 */
#include "io/dialog/input_query.h"

#include "base/console/console.h"
#include "base/text/utf8.h"
#include "builtins/ds/ds_map.h"
#include "io/async_queue.h"
#include "platform/window/dialog.h"

#include <cstdlib>
#include <deque>

namespace {

constexpr int32_t kDialogEvent = 63;

class DIALOG_REQ_CONTEXT final : public HTTP_REQ_CONTEXT {
  public:
    DIALOG_REQ_CONTEXT(AsyncProcessCallback done, DialogRequest request)
        : HTTP_REQ_CONTEXT(nullptr, 0, done, nullptr, nullptr, false), request(std::move(request)) {}
    ~DIALOG_REQ_CONTEXT() override {
        // The preset password of a login request lives until here. The answer may already have
        // been wiped by OnLoginDone, and wiping an empty text does nothing.
        Wipe(request.password);
        Wipe(answer);
    }

    static void Wipe(std::string& text) {
        // Writing through a volatile pointer keeps the zeroing from being optimised away as stores
        // nobody reads. The clear comes last because the loop needs the size.
        volatile char* bytes = text.data();
        for (size_t i = 0; i < text.size(); ++i)
            bytes[i] = 0;
        text.clear();
    }

    DialogRequest request;
    bool unavailable = false; // could not be shown: answered Cancel at the next poll
    std::string answer;       // the answer text; login: user name, '#', password
    // Needed because a user name may itself hold a '#': "a#b" with password "c" gives "a#b#c", and
    // only the length 3 tells where the password starts.
    size_t nameLength = 0;    // login: the user name's bytes
};

// These pointers do not own live requests; only InputQuery_DropEnded deletes through them, once
// the asynchronous queue has let go.
std::deque<DIALOG_REQ_CONTEXT*> s_queue; // oldest first; the front is on screen

const char* KindName(DialogKind kind) {
    switch (kind) {
    case DIALOG_INPUT:
        return "input";
    case DIALOG_QUESTION:
        return "question";
    case DIALOG_MESSAGE:
        return "message";
    case DIALOG_LOGIN:
        return "login";
    }
    return "";
}

void ShowNext() {
    if (s_queue.empty()) return;
    DIALOG_REQ_CONTEXT* entry = s_queue.front();
    // A dialog that cannot start stays at the front with its flag set, so it is answered by the
    // same path as the others and its turn ends in order.
    entry->unavailable = PlatformDialog_BackEnd().StartModeless(entry->request) == DIALOG_UNAVAILABLE;
    if (entry->unavailable) Dialog_LogUnavailable(KindName(entry->request.kind));
}

// Completes the request with the dialog's answer.
void Post(DIALOG_REQ_CONTEXT* entry, const DialogAnswer& answer) {
    // The answer and status are written before the state turns to finished, all under the lock, so
    // a reader holding it never finds a finished request with half an answer.
    HttpMutexLock lock;
    int32_t status = 0;
    switch (entry->request.kind) {
    case DIALOG_INPUT:
        entry->answer = answer.ok ? Dialog_CutText(answer.text, kDialogEnteredUnitsMax, kDialogTextMax) : "";
        status = answer.ok ? 1 : 0;
        break;
    case DIALOG_QUESTION:
        entry->answer = answer.ok ? "1" : "";
        status = answer.ok ? 1 : 0;
        // An unavailable dialog already had its line from ShowNext, so this one is kept for
        // questions that were really shown.
        if (!entry->unavailable) Dialog_LogQuestionFinished(answer.ok);
        break;
    case DIALOG_MESSAGE:
        entry->answer = answer.ok ? "OK" : "";
        status = answer.ok ? 1 : 0;
        break;
    case DIALOG_LOGIN:
        if (answer.ok) {
            const std::string name = Dialog_CutText(answer.text, kDialogEnteredUnitsMax, kDialogTextMax);
            entry->answer =
                name + "#" + Dialog_CutText(answer.password, kDialogEnteredUnitsMax, kDialogTextMax);
            entry->nameLength = name.size();
            // For "bob" and "pw" the answer is "bob#pw" and the status 4, the index where the
            // password begins. An empty name gives 0, the same status as Cancel.
            status = name.empty() ? 0 : static_cast<int32_t>(name.size()) + 1;
        }
        break;
    }
    entry->status = status;
    entry->state = ASYNC_STATE_FINISHED;
}

// Every phase: the request on screen is polled, or answered Cancel when it could not be shown.
void Poll(HTTP_REQ_CONTEXT* base) {
    auto* entry = static_cast<DIALOG_REQ_CONTEXT*>(base);
    // Waiting requests are polled as well but return here, since only the front has a dialog. The
    // finished test keeps an answer from being posted twice before the callback runs.
    if (s_queue.empty() || s_queue.front() != entry || entry->state == ASYNC_STATE_FINISHED) return;
    DialogAnswer answer;
    // The flag is tested first so that the back end is not asked about a dialog that never
    // started; the untouched answer then counts as Cancel.
    if (entry->unavailable || PlatformDialog_BackEnd().PollModeless(&answer)) Post(entry, answer);
}

// Takes the answered request off the dialog queue and shows the next one.
void Finish(DIALOG_REQ_CONTEXT* entry) {
    for (auto at = s_queue.begin(); at != s_queue.end(); ++at)
        if (*at == entry) {
            // Only the place in the queue goes. The request itself is not deleted here, as its
            // callback is still using it.
            s_queue.erase(at);
            break;
        }
    ShowNext();
}

// Serves input and question alike, as both maps have the same keys. Pairs are given as key,
// number, text, with a null text for a number. The text "12abc" gives the value 12, and "abc"
// gives 0.
int32_t OnInputDone(HTTP_REQ_CONTEXT* base, void*, int32_t* asyncMap) {
    auto* entry = static_cast<DIALOG_REQ_CONTEXT*>(base);
    *asyncMap = DsMap_CreateFromPairs(4, "id", static_cast<double>(entry->id), nullptr, "result", 0.0,
                                      entry->answer.c_str(), "value", std::atof(entry->answer.c_str()),
                                      nullptr, "status", static_cast<double>(entry->status), nullptr);
    Finish(entry);
    return kDialogEvent;
}

int32_t OnMessageDone(HTTP_REQ_CONTEXT* base, void*, int32_t* asyncMap) {
    auto* entry = static_cast<DIALOG_REQ_CONTEXT*>(base);
    *asyncMap = DsMap_CreateFromPairs(2, "id", static_cast<double>(entry->id), nullptr, "status",
                                      static_cast<double>(entry->status), nullptr);
    Finish(entry);
    return kDialogEvent;
}

int32_t OnLoginDone(HTTP_REQ_CONTEXT* base, void*, int32_t* asyncMap) {
    auto* entry = static_cast<DIALOG_REQ_CONTEXT*>(base);
    const size_t n = entry->nameLength;
    const std::string name = entry->answer.substr(0, n);
    // After Cancel the answer is empty and n is 0, so an unguarded substr(1) would throw. The size
    // test also covers an empty password.
    std::string password = entry->answer.size() > n + 1 ? entry->answer.substr(n + 1) : "";
    *asyncMap = DsMap_CreateFromPairs(4, "id", static_cast<double>(entry->id), nullptr, "username", 0.0,
                                      name.c_str(), "password", 0.0, password.c_str(), "status",
                                      static_cast<double>(entry->status), nullptr);
    // Wiping has to follow the map, which is built from this very text.
    DIALOG_REQ_CONTEXT::Wipe(password);
    DIALOG_REQ_CONTEXT::Wipe(entry->answer);
    Finish(entry);
    return kDialogEvent;
}

} // namespace

void InputQuery_DropEnded() {
    HttpMutexLock http;
    // Looks each request up in the asynchronous list by pointer and deletes it only when it is
    // absent. The lock is held throughout so that the list cannot change during the walk.
    std::erase_if(s_queue, [](DIALOG_REQ_CONTEXT* entry) {
        for (const HTTP_REQ_CONTEXT* at = Async_ListHead(); at != nullptr; at = at->next)
            if (at == entry) return false;
        delete entry;
        return true;
    });
}

namespace {

int32_t Start(AsyncProcessCallback done, DialogRequest request) {
    InputQuery_DropEnded();
    // The dialog queue's place is taken first, so that a request is never in the asynchronous queue
    // without its place here (Poll would never answer it).
    s_queue.push_back(nullptr);
    DIALOG_REQ_CONTEXT* entry = nullptr;
    try {
        entry = new DIALOG_REQ_CONTEXT(done, std::move(request));
    } catch (...) {
        // A null left at the front would be dereferenced by the next ShowNext.
        s_queue.pop_back();
        throw;
    }
    s_queue.back() = entry;
    entry->work = Poll;
    // A size of 1 means nothing else is on screen; otherwise Finish shows this request when its
    // turn comes.
    if (s_queue.size() == 1) ShowNext();
    return entry->id;
}

DialogRequest Request(DialogKind kind, const char* caption, const char* message, const char* text) {
    DialogRequest request;
    request.kind = kind;
    request.title = caption != nullptr ? caption : "";
    request.message = message != nullptr ? message : "";
    // A preset text is bounded in bytes alone, so the unit limit is lifted with SIZE_MAX.
    request.text = Dialog_CutText(text != nullptr ? text : "", SIZE_MAX, kDialogTextMax);
    return request;
}

} // namespace

std::string Dialog_CutText(const std::string& text, size_t maxUnits, size_t maxBytes) {
    const char* start = text.c_str();
    const char* cursor = start;
    size_t units = 0, kept = 0;
    while (static_cast<size_t>(cursor - start) < text.size()) {
        const uint32_t c = UTF8_DecodeChar(&cursor);
        if (c == 0) break;
        units += c >= 0x10000 ? 2 : 1;
        const size_t bytes = static_cast<size_t>(cursor - start);
        // The cursor has already passed the whole character, but kept moves on only if it fits, so
        // none is split. With maxUnits 2, "a" followed by a character above 0xFFFF needs 3 units,
        // and only the 1 byte of "a" is kept.
        if (units > maxUnits || bytes > maxBytes) break;
        kept = bytes;
    }
    return text.substr(0, kept);
}

int32_t InputQuery_StartAsync(const char* caption, const char* message, const char* defaultText) {
    return Start(OnInputDone, Request(DIALOG_INPUT, caption, message, defaultText));
}

int32_t InputQuery_StartQuestion(const char* caption, const char* message) {
    return Start(OnInputDone, Request(DIALOG_QUESTION, caption, message, nullptr));
}

int32_t InputQuery_StartMessage(const char* caption, const char* message) {
    return Start(OnMessageDone, Request(DIALOG_MESSAGE, caption, message, nullptr));
}

int32_t InputQuery_StartLogin(const char* userName, const char* password) {
    DialogRequest request = Request(DIALOG_LOGIN, "Login", "", userName);
    request.password = Dialog_CutText(password != nullptr ? password : "", SIZE_MAX, kDialogTextMax);
    return Start(OnLoginDone, std::move(request));
}

// Requests dropped at a game's end still count until InputQuery_DropEnded runs.
int32_t InputQuery_Count() {
    return static_cast<int32_t>(s_queue.size());
}

void Dialog_LogUnavailable(const char* what) {
    DebugConsole().Output(
        "Dialog: no %s dialog can be shown here (no display or no zenity); answered Cancel.\n", what);
}

void Dialog_LogQuestionFinished(bool yes) {
    DebugConsole().Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
}
