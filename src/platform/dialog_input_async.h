// The modeless input dialog of the asynchronous input built-ins: one dialog on screen at a time, with a
// caption, a prompt and a default text, answered later with OK (status 1 and the entered text) or
// Cancel (status 0 and ""). The answer goes to the handler installed by the engine, on the main thread.
//
// This layer keeps the request that is on screen and hands its answer on; the window that shows it
// and lets the player type belongs to the dialog back end of the window system. Main thread only.
#pragma once

#include <cstdint>

using DialogAnswerHandler = void (*)(int32_t id, int32_t status, const char* answer);

// Installs the handler that receives every answer.
void Dialog_SetAnswerHandler(DialogAnswerHandler handler);

// Shows the input dialog of request id (replacing any one on screen).
void Dialog_CreateInputAsync(const char* caption, const char* message, const char* defaultText, int32_t id);

// The dialog on screen: its request id (-1 when none) and prompt.
int32_t Dialog_InputAsyncId();
const char* Dialog_InputAsyncPrompt();

// Answers the dialog on screen, as its OK (status 1, the entered text) or Cancel (status 0) button does,
// and closes it; nothing when no dialog is on screen.
void Dialog_AnswerInputAsync(int32_t status, const char* text);
