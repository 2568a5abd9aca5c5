// The asynchronous dialogs: each request is an entry of the asynchronous result queue, answered as
// Other event 63 ("dialog"). At most one is on screen; the others wait in the dialog queue, oldest
// first. The one on screen is polled in every asynchronous phase; once answered, the phase builds its
// result map, takes it off the dialog queue and shows the next one before its event runs. A request
// that cannot be shown here (no display, no dialog program) is answered Cancel in the next phase,
// after one line on the debug console. Each request keeps its own state, so modal dialogs shown
// meanwhile change nothing of it. Requests still waiting when a game ended (the asynchronous queue is
// emptied at shut-down) are deleted when the next request is made. Main thread only.
//
// Result maps: input and question {"id", "result" (the answer text), "value" (the answer read as a
// real, 0 when it does not start with a number), "status"}; message {"id", "status"}; login {"id",
// "username", "password", "status"}. Answers: input OK the entered text, status 1, Cancel "" and 0;
// question Yes "1" and 1, No "" and 0; message "OK" and 1; login the byte length of the user name plus
// 1 (0 for an empty name) with both texts, Cancel "" and 0. The password is wiped once its map is
// built.
#pragma once

#include <cstdint>
#include <string>

// Texts longer than the dialog buffers are cut at a character boundary: entered texts at 4,096
// UTF-16 units, and every text at 8,193 bytes.
constexpr size_t kDialogTextMax = 8193;
constexpr size_t kDialogEnteredUnitsMax = 4096;
std::string Dialog_CutText(const std::string& text, size_t maxUnits, size_t maxBytes);

// Queue a request and answer its id; the first one on an empty queue is shown at once.
int32_t InputQuery_StartAsync(const char* caption, const char* message, const char* defaultText);
int32_t InputQuery_StartQuestion(const char* caption, const char* message);
int32_t InputQuery_StartMessage(const char* caption, const char* message);
int32_t InputQuery_StartLogin(const char* userName, const char* password);

// The number of requests queued, the one on screen included.
int32_t InputQuery_Count();
// Deletes the requests that the asynchronous queue dropped when a game ended (Async_DropAll): they are
// nobody's but the dialog queue's. Runs at the next request and at shut-down.
void InputQuery_DropEnded();

// One line on the debug console for a dialog that could not be shown here.
void Dialog_LogUnavailable(const char* what);
// The debug console's line for a question answered Yes ("Finished dialog - IDOK") or No
// ("Finished dialog - IDCANCEL").
void Dialog_LogQuestionFinished(bool yes);
