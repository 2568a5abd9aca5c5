// The link's life: start, the poll with its ping, the connection, the run-control commands, the
// paused loop and picking.
#include "debug/link/debug_link.h"
#include "debug/link/debug_link_state.h"
#include "debug/profiler.h"
#include "debug/query/debug_expression.h"
#include "debug/query/debug_queries.h"

#include "base/console/console.h"
#include "base/console/console_forwarding.h"
#include "base/scope/scoped_value.h"
#include "base/threads/thread.h"
#include "base/time/timing.h"
#include "input/input_access.h"
#include "input/input_hooks.h"
#include "instance/instances/instance.h"
#include "io/net/net_server.h"
#include "io/net/net_socket.h"
#include "io/net/net_table.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runtime/state/loaded_game.h"
#include "script/vm/vm_debugger.h"
#include "script/vm/vm_frame.h"
#include "sprite/skeleton/skeleton_instance.h"

bool g_DebuggerPaused = false;
DebugLinkState g_DebugLink;

namespace {

// In microseconds, the unit of Timing_GetMicroseconds, so pings are half a second apart.
constexpr int64_t kPingInterval = 500000;
constexpr char kPingText[] = "KVS:Ping";

// Debug_Shutdown leaves the hooks and the options as they are, so a later Debug_Start runs with
// the same ones.
DebugLinkHooks s_hooks{};
DebugLinkOptions s_options;

void PacketArrived(qxSocket* client, IBuffer* buffer, const uint8_t* bytes, int32_t size) {
    ProcessDebugPacket(client, buffer, bytes, size);
}

// A connection ends the ping for good: the ping socket is opened in Debug_Start, and a later
// disconnect does not bring it back.
void ClientConnected(qxSocket*) {
    DebuggerDestroyIPSocket();
    Debug_SetConnected(true);
}

// With the client gone nobody could resume the game, so the breakpoints are cleared and the pause
// is lifted. A paused loop then finds g_DebuggerPaused off and returns 0.
void ClientDisconnected(qxSocket*) {
    Debug_ResetFrameTable();
    Debug_SetPaused(false);
    Debug_SetConnected(false);
}

const NetDebuggerHooks kNetHooks{PacketArrived, ClientConnected, ClientDisconnected};

// A breakpoint condition: a failed evaluation leaves the error-seen flag set, which breaks.
void EvaluateCondition(const uint8_t* code, uint32_t length, RValue* result) {
    Debug_EvaluateExpression(code, length, result);
}

// A break in the interpreter holds the game: the profiler stops measuring until the debugger resumes.
void PausedLoopForInterpreter() {
    // A watch's code does not hold the game: its packet's serve is under way.
    if (g_DebugLink.serving) return;
    g_Profiler.Suspend(true);
    Debug_RunPausedLoop();
}

// The server with any client still held (one that never finished its handshake).
void DestroyServer() {
    qxServer* server = g_DebugLink.server;
    if (server == nullptr) return;
    SocketMutexLock lock;
    for (qxSocket* member : server->members)
        if (member != server->listener) delete member;
    delete server;
    // The null pointer is what turns the link off: the poll, the paused loop and the wait loop all
    // test it.
    g_DebugLink.server = nullptr;
}

void Ping() {
    DebugLinkState& link = g_DebugLink;
    SocketMutexLock lock;
    // Stamped before the socket is tested, so without a socket the console line still comes once
    // per interval and not on every poll.
    link.lastPing = Timing_GetMicroseconds();
    ReleaseConsole().Output("PingIP %s Port:%d\n", link.pingAddress.c_str(), link.pingPort);
    if (link.pingSocket == nullptr) return;
    // The size leaves out the terminating zero: the array has 9 bytes, 8 are sent.
    const int32_t sent = link.pingSocket->SendDatagram(link.pingAddress.c_str(), link.pingPort, kPingText,
                                                       static_cast<int32_t>(sizeof kPingText - 1), true);
    DebugConsole().Output("---sent= %d\n", sent);
}

// Without the hook this reports no quit, so the loops that call it end on their other conditions
// alone.
bool PumpMessages() {
    return s_hooks.pumpMessages != nullptr && s_hooks.pumpMessages();
}

} // namespace

void Debug_SetLinkHooks(const DebugLinkHooks& hooks) {
    s_hooks = hooks;
}

const DebugLinkHooks& Debug_LinkHooks() {
    return s_hooks;
}

DebugLinkOptions& Debug_Options() {
    return s_options;
}

bool Debug_Start() {
    DebugLinkState& link = g_DebugLink;
    // A second call while the server runs changes nothing and returns true; a disabled link
    // without a server returns false.
    if (!s_options.enabled || link.server != nullptr) return link.server != nullptr;
    auto* server = new qxServer(false);
    {
        SocketMutexLock lock;
        if (server->Start(eSocketType_tcp, s_options.port, 1, true) != 0) {
            ReleaseConsole().Output("Debugger: cannot listen on port %d\n", s_options.port);
            delete server;
            return false;
        }
    }
    // Stored once listening has succeeded, so a failed start leaves the link off and installs none
    // of the hooks below.
    link.server = server;
    // The server's own port is printed because the option may be 0, which asks for any free one.
    ReleaseConsole().Output("Debugger listening on port %d\n", server->port);
    Network_SetDebuggerHooks(&kNetHooks);
    VM_SetDebuggerHooks(
        {Debug_IsConnected, Debug_Poll, PausedLoopForInterpreter, EvaluateCondition, Debug_ExpressionString});
    Console_SetForwarding(Debug_QueueConsoleText);
    // The link's copy is cleared by the first unpaused poll. The option itself stays set, and
    // Debug_StartPausedIfWaited tests that one.
    link.waitForDebugger = s_options.waitForDebugger;
    if (s_options.pingPort >= 0) {
        auto* socket = new qxSocket(eSocketType_udp);
        if (socket->CreateHandle() != 0) {
            delete socket;
            socket = nullptr;
        }
        link.pingSocket = socket;
        link.pingAddress = "127.0.0.1";
        link.pingPort = s_options.pingPort;
        link.pinging = true;
        // Set back by a full interval so that the first poll pings at once: at 2,000,000 this
        // stores 1,500,000, and the next poll already finds 500,000 elapsed.
        link.lastPing = Timing_GetMicroseconds() - kPingInterval;
    }
    return true;
}

void Debug_Shutdown() {
    // The modal thread serves the server, so it must have ended before the server is deleted.
    Debugger_StopModalThread();
    DestroyServer();
    DebuggerDestroyIPSocket();
    Network_SetDebuggerHooks(nullptr);
    VM_SetDebuggerHooks({});
    // Forwarding ends before the queue is emptied below, otherwise new console lines could fill it
    // again.
    Console_SetForwarding(nullptr);
    Debug_ResetFrameTable();
    std::string dropped;
    Debug_TakeConsoleText(&dropped);
    Debug_LastErrorText().clear();
    // The pointers in the state are overwritten, not freed, so the thread, the server and the ping
    // socket must be gone by now.
    g_DebugLink = DebugLinkState{};
    g_DebuggerPaused = false;
}

bool Debug_IsActive() {
    return g_DebugLink.server != nullptr;
}

int32_t Debug_Port() {
    return g_DebugLink.server != nullptr ? g_DebugLink.server->port : 0;
}

void Debug_ServeServer() {
    if (g_DebugLink.server == nullptr) return;
    SocketMutexLock lock;
    // A watch run from a packet may poll the link: its clients and buffers stay as the serve left them.
    if (g_DebugLink.serving) return;
    // Debug_Poll and the interpreter's paused loop test this flag too, so script code run by a
    // packet can neither serve again nor hold the game.
    const ScopedValue<bool> serving(g_DebugLink.serving, true);
    g_DebugLink.server->Process();
}

void Debug_Poll() {
    DebugLinkState& link = g_DebugLink;
    if (link.server == nullptr || link.serving) return;
    const int64_t now = Timing_GetMicroseconds();
    link.lastPoll = now;
    g_VMDebugState.lastServed = now;
    // Packets are served with the breakpoint patches taken out, since a packet may change the
    // breakpoints or run script code. While a restart is pending they stay out until
    // Debug_ApplyPendingRestart.
    VM_RemoveBreakpointPatches();
    Debug_ServeServer();
    if (!link.restartPending) VM_ApplyBreakpointPatches();
    if (link.waitForDebugger && !g_DebuggerPaused) link.waitForDebugger = false;
    // The clock is read again because the serve may have taken time. A client that connected
    // during it has already switched pinging off.
    if (link.pinging && Timing_GetMicroseconds() - link.lastPing >= kPingInterval) Ping();
    if (g_DebuggerPaused)
        Debug_Pick();
    else
        Debug_AddFrameSample();
    // The quit command only sets a flag, and the server is destroyed here, after the serve and
    // once the client has left. Its handler therefore never deletes the server that is calling it.
    if (!link.connected && link.quitRequested) {
        ReleaseConsole().Output("Killing debug server\n");
        link.quitRequested = false;
        DestroyServer();
    }
}

void Debug_AddFrameSample() {
    DebugLinkState& link = g_DebugLink;
    const double fpsReal = s_hooks.fpsReal != nullptr ? s_hooks.fpsReal() : 0.0;
    if (g_LoadedGame.newerLayout) {
        // Once 128 samples wait, further ones are dropped until a status reply empties the list.
        if (link.samples.size() < kDebugMaxSamples) link.samples.push_back(static_cast<float>(fpsReal));
    } else {
        link.fpsSum += fpsReal;
        ++link.fpsCount;
    }
}

void Debug_Pick() {
    DebugLinkState& link = g_DebugLink;
    const bool held = IO_Button_Down(1, 0);
    // Only a change of the button counts, so holding it down picks once and the release picks
    // nothing.
    if (held == link.lastMouseHeld) return;
    link.lastMouseHeld = held;
    if (!held) return;
    // Reset before the search, so a click that hits no instance, or comes without a room, reports
    // -1.
    link.pickedId = -1;
    int32_t x = 0, y = 0;
    IO_WindowToRoom(IO_GetDeviceX(0), IO_GetDeviceY(0), &x, &y);
    CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr) return;
    // The interpreter may be stopped at a break: skeletons are tested as last posed, which runs none of
    // their animation events' scripts.
    const SkeletonPosesHeldScope posesHeld;
    for (CInstance* instance = room->active.head; instance != nullptr; instance = instance->roomNext) {
        // hazards: no-script: with poses held no animation event runs.
        if (instance->IsLive() &&
            instance->CollisionPoint(static_cast<float>(x), static_cast<float>(y), true)) {
            link.pickedId = instance->id;
            // The first hit in the room's active list wins; later instances under the same point
            // are not tested.
            return;
        }
    }
}

int32_t Debug_RunPausedLoop() {
    DebugLinkState& link = g_DebugLink;
    g_DebuggerPaused = true;
    // Clears any earlier step, so a mode other than -1 below can only come from a packet served in
    // this loop.
    VM_SetStepRequest(-1);
    for (;;) {
        Debug_Pick();
        link.lastPoll = Timing_GetMicroseconds();
        const bool quit = PumpMessages();
        VM_RemoveBreakpointPatches();
        Debug_ServeServer();
        if (!link.restartPending) VM_ApplyBreakpointPatches();
        // Tested before the pause flag, because Debug_Step clears that flag as well and a step
        // would otherwise return 0.
        if (g_VMDebugState.stepMode != -1) return 1;
        if (!g_DebuggerPaused || quit || link.server == nullptr) break;
        Thread_Sleep(1);
    }
    return 0;
}

bool Debug_WaitingForDebugger() {
    return g_DebugLink.server != nullptr && g_DebugLink.waitForDebugger;
}

void Debug_WaitForDebugger() {
    DebugLinkState& link = g_DebugLink;
    if (!Debug_WaitingForDebugger()) return;
    ReleaseConsole().Output("Waiting for debugger to connect...\n");
    // The first unpaused poll clears waitForDebugger, so in practice the breakpoints end the wait.
    // The server is tested on each turn because a poll may destroy it after a quit command.
    while (link.server != nullptr && (link.waitForDebugger || !link.breakpointsReceived)) {
        Debug_Poll();
        if (PumpMessages()) break;
        Thread_Sleep(1);
    }
}

void Debug_StartPausedIfWaited() {
    if (g_DebugLink.server == nullptr || !s_options.waitForDebugger) return;
    ReleaseConsole().Output("...Waiting for debugger to connect...\n");
    Debug_Pause();
}

bool Debug_IsConnected() {
    return g_DebugLink.connected;
}

void Debug_SetConnected(bool connected) {
    g_DebugLink.connected = connected;
    ReleaseConsole().Output(connected ? "Debugger connected\n" : "Debugger disconnected\n");
    if (connected) return;
    // Status requests may have turned the frame pacing off and the profiler on; with no debugger
    // left to undo that, both go back here.
    if (s_hooks.setFrameLimiting != nullptr) s_hooks.setFrameLimiting(true);
    g_Profiler.Enable(false);
}

void Debug_SetPaused(bool paused) {
    if (paused)
        Debug_Pause();
    else
        Debug_Resume();
}

void Debug_Pause() {
    g_Profiler.Suspend(true);
    g_DebuggerPaused = true;
    VM_SetStepRequest(-1);
    // Inside a running script the interpreter holds at its next instruction.
    if (g_pCurrentExecContext != nullptr) g_VMDebugState.pauseRequested = true;
}

void Debug_Resume() {
    g_Profiler.Suspend(false);
    g_DebuggerPaused = false;
    // A pause may have been asked for without the interpreter having reached it; left set, it
    // would stop the script after the resume.
    g_VMDebugState.pauseRequested = false;
    VM_SetStepRequest(-1);
    if (s_hooks.bringWindowToFront != nullptr) s_hooks.bringWindowToFront();
}

// Unlike Debug_Resume this leaves the profiler suspended and the window where it is, since the
// game is expected to stop again shortly.
void Debug_Step(int32_t mode) {
    VM_SetStepRequest(mode);
    g_VMDebugState.pauseRequested = false;
    g_DebuggerPaused = false;
}

void Debug_Restart() {
    // Set before the packet returns, so the poll, paused loop or modal thread that served it does
    // not put the patches back.
    g_DebugLink.restartPending = true;
    VM_RemoveBreakpointPatches();
    if (s_hooks.requestRestart != nullptr) s_hooks.requestRestart();
    // The restart happens at the end of the frame, which a held script cannot reach until it is
    // let go.
    if (g_DebuggerPaused) Debug_Resume();
}

bool Debug_RestartPending() {
    return g_DebugLink.restartPending;
}

void Debug_ApplyPendingRestart() {
    if (!g_DebugLink.restartPending) return;
    g_DebugLink.restartPending = false;
    VM_ApplyBreakpointPatches();
}

void Debug_Quit() {
    g_DebugLink.quitRequested = true;
    ReleaseConsole().Output("Got Debugger quit command\n");
}

void DebuggerDestroyIPSocket() {
    DebugLinkState& link = g_DebugLink;
    // Cleared before the socket is tested, because pinging is on even when the socket could not be
    // opened.
    link.pinging = false;
    if (link.pingSocket == nullptr) return;
    ReleaseConsole().Output("DebuggerDestroyIPSocket %d\n", link.pingSocket->socketId);
    SocketMutexLock lock;
    delete link.pingSocket;
    link.pingSocket = nullptr;
}

void Debug_HoldOnScriptError(const char* text) {
    // The text is kept in place while the loop runs, so that queries served from it can report the
    // error.
    Debug_LastErrorText() = text != nullptr ? text : "";
    VM_SetStepRequest(-1);
    Debug_RunPausedLoop();
    Debug_LastErrorText().clear();
}
