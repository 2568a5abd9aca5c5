// The message pump of the main thread.
//
// The main loop, the precise sleep's spin, the byte-code interpreter's long loops and the start-up
// pump here so that the window stays alive: pending window-system events are read and each is handed
// to the main window's procedure, then a posted quit request ends the pumping and the main loop.
#pragma once

struct PlatformWindow;
struct WindowEvent;

// The main window's message handler.
using WindowProcedure = void (*)(const WindowEvent& event);

// The window whose events are pumped and the procedure that receives them; null while the main
// window does not exist (then only quit requests are pumped).
void Runner_SetMainWindow(PlatformWindow* window, WindowProcedure procedure);

// On the main thread only (elsewhere it returns false at once): hands every pending window event to
// the procedure, and a stop signal's request as a close of the window; then, when a quit was posted, takes it, clears Runner_Running, sets Runner_QuitSeen
// and answers true. Answers false when no quit was found.
bool Runner_ProcessMessages();

// Posts the quit request that the next pump on the main thread takes; safe on any thread.
void Runner_PostQuit();
