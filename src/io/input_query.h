// get_string_async: an input dialog queued as an asynchronous request, answered as a Dialog event
// (Other 63) whose async_load map holds "id", "result" (the entered text, "" on Cancel), "value" (the
// text read as a number) and "status" (1 OK, 0 Cancel). One dialog is on screen at a time; the others
// wait in order and the next opens in the asynchronous phase that delivers the previous answer, before
// its event runs. Main thread only.
#pragma once

#include <cstdint>

// Queues an input request (caption, prompt, default text) and shows it when nothing else is on screen;
// answers its request id.
int32_t InputQuery_StartAsync(const char* caption, const char* message, const char* defaultText);

// Completes the request of that id with the status and answer; nothing when no request has the id.
void InputQuery_PostResult(int32_t id, int32_t status, const char* answer);

// Registers get_string_async (prompt, default).
void InputQuery_InitFunctions();
