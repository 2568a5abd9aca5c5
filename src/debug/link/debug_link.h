// The debugger link: an external debugger attached over TCP (127.0.0.1 only) pauses, resumes and
// steps the interpreter, sets breakpoints, reads the game's description and polls a status record.
// The network layer does the sockets, the handshake and the stream reassembly and hands every
// debugger packet to ProcessDebugPacket; this layer owns the packets, the commands and the link's
// state. While no debug server exists every entry point returns at once.
//
// Main thread, except while a modal dialog blocks it: then the "Debugger Thread" serves the server
// and the main thread touches no link state. The console queue may be filled from any thread.
#pragma once

#include <cstdint>
#include <string>

class IBuffer;
class qxSocket;

// While set the frame runs only the profiler's frame calls and the poll, not the game step.
extern bool g_DebuggerPaused;

// What the link needs of the layers above it; the runner installs it. Each may be null.
struct DebugLinkHooks {
    // Pumps the main thread's window messages; true when the quit message arrived.
    bool (*pumpMessages)();
    // Brings the main window in front unless it is full screen (resume).
    void (*bringWindowToFront)();
    // The frame pacing on (true) or off.
    void (*setFrameLimiting)(bool on);
    // Asks the game to restart at the end of the frame.
    void (*requestRestart)();
    // fps_real and fps of the last frame.
    double (*fpsReal)();
    int32_t (*fps)();
};
void Debug_SetLinkHooks(const DebugLinkHooks& hooks);

// The command-line switches: -debugger <port> (0: any free port), -debuggerwait, -debuggerping
// <port>. Read by Debug_Start.
struct DebugLinkOptions {
    bool enabled = false;
    int32_t port = 0;
    bool waitForDebugger = false;
    int32_t pingPort = -1; // -1: no ping
};
DebugLinkOptions& Debug_Options();

// Starts the link as the options say: a debug server on 127.0.0.1 whose port goes to the release
// console ("Debugger listening on port %d\n"), the interpreter's and the network's hooks, console
// forwarding, and the ping when asked. False when the server could not be made (the link stays off).
bool Debug_Start();
// Destroys the server and every piece of link state (shut-down; tests).
void Debug_Shutdown();
// Whether a debug server exists; its port (0 without one).
bool Debug_IsActive();
int32_t Debug_Port();

// The network layer's entry for every debugger packet of a client, with the client's reply buffer
// positioned at 0. Packets whose size word is below 16, above the limit or not the packet's size close
// the client; malformed data inside drops the packet with one console line.
void ProcessDebugPacket(qxSocket* client, IBuffer* reply, const uint8_t* packet, int32_t size);
// Builds and sends the reply of a data command (1, 7, 8, 10-13, 15-18, and the batch 19).
void Debug_ReplyToCommand(int32_t command, qxSocket* client, IBuffer* reply, const uint8_t* packet,
                          int32_t size);
// Appends one command's reply data from the request at in's position; false when the request was
// malformed (its data runs past the packet).
[[nodiscard]] bool Debug_ReadCommand(int32_t command, IBuffer* in, IBuffer* out);

// Once per frame after the profiler's frame end, from the paused loop, while waiting for a debugger
// and from the interpreter during long scripts.
void Debug_Poll();
// Holds the game until the debugger resumes or steps: 1 when a step was requested, else 0.
int32_t Debug_RunPausedLoop();
// Whether the start waits for a debugger (-debuggerwait), until the first poll and a debugger has
// sent its breakpoints. Debug_WaitForDebugger writes "Waiting for debugger to connect...\n" and polls
// (bounded by the quit message) until then.
bool Debug_WaitingForDebugger();
void Debug_WaitForDebugger();
// At the main loop's start, when the start waited for a debugger: writes "...Waiting for debugger to
// connect...\n" and holds the game paused (as the pause command) until the debugger resumes it.
void Debug_StartPausedIfWaited();

bool Debug_IsConnected();
void Debug_SetConnected(bool connected);
// As the pause (on) or resume (off) commands.
void Debug_SetPaused(bool paused);
// Clears the breakpoint table (patches removed first).
void Debug_ResetFrameTable();
// After the requested restart was carried out: the patches come back.
void Debug_ApplyPendingRestart();
// Whether a restart asked for by the debugger has not been carried out yet.
bool Debug_RestartPending();
// Stops the ping and closes its socket.
void DebuggerDestroyIPSocket();

// Around a modal dialog while a debugger is connected: the "Debugger Thread" serves the link every
// 16 ms until stopped.
void Debugger_StartModalThread();
void Debugger_StopModalThread();

// A script error while connected: the text is kept as the last error text, the step request cleared
// and the paused loop run; afterwards the text is forgotten.
void Debug_HoldOnScriptError(const char* text);

// The console queue: lines of any console while forwarding is on, sent by the next status reply or
// paused-state query. A line that would take the queue past 32,766 bytes is dropped. Safe on any
// thread.
void Debug_QueueConsoleText(const char* line);
// Takes the queued text (emptying the queue); false when the queue was never allocated.
bool Debug_TakeConsoleText(std::string* text);
// The last error dialog text while the paused loop holds a script error (empty: none).
std::string& Debug_LastErrorText();

// The status figures: the C library heap's bytes in use less the memory manager's size-class pools, the
// value pool, the console queue and the reply and receive buffers (other), and the pools' bytes (pool).
void Debug_MemoryFigures(uint32_t* otherMemory, uint64_t* poolMemory);
// The id just past the global variables sent in the game-data reply.
int32_t Debug_FirstLocalVariableId();
