// The link's own state, shared by its sources (one per process).
#pragma once

#include "debug/link/debug_link.h"

#include <cstdint>
#include <string>
#include <vector>

class qxServer;
class qxSocket;
struct Thread;

struct DebugLinkState {
    qxServer* server = nullptr;
    bool connected = false;
    bool quitRequested = false;
    bool restartPending = false;
    bool breakpointsReceived = false;
    bool waitForDebugger = false;
    bool pinging = false;
    // The server is being served: a watch run from one of its packets does not serve it again.
    bool serving = false;
    qxSocket* pingSocket = nullptr;
    std::string pingAddress;
    int32_t pingPort = 0;
    int64_t lastPing = 0;
    int64_t lastPoll = 0;
    // Frame samples: fps_real per unpaused frame (newer layout, at most 128), else a sum and a count.
    std::vector<float> samples;
    double fpsSum = 0;
    int64_t fpsCount = 0;
    int32_t pickedId = -1;
    bool lastMouseHeld = false;
    Thread* modalThread = nullptr;
    int32_t firstLocalVariableId = 0;
};

extern DebugLinkState g_DebugLink;
const DebugLinkHooks& Debug_LinkHooks();

constexpr int32_t kDebugMaxSamples = 128;

// Commands acted on without a reply (pause, resume, step, breakpoints, restart, quit).
void Debug_Pause();
void Debug_Resume();
void Debug_Step(int32_t mode);
void Debug_Restart();
void Debug_Quit();
// Sets and clears breakpoints from a request at in's position; false when it runs past the packet.
[[nodiscard]] bool Debug_SetBreakpoints(IBuffer* in);

// The replies built whole by the link: game data (2) and the symbol file (21).
void Debug_SendGameData(qxSocket* client, IBuffer* reply);
void Debug_SendSymbolFile(qxSocket* client, IBuffer* reply);
// The status reply's data (1) from the request at in's position; false when it is malformed.
[[nodiscard]] bool Debug_WriteStatus(IBuffer* in, IBuffer* out);
// A frame sample of the frame just run.
void Debug_AddFrameSample();

// Sends the reply buffer's bytes up to its position on the client.
void Debug_SendReply(qxSocket* client, IBuffer* reply);
// Picks the instance under a new left click.
void Debug_Pick();
// Serves the debug server once: accept, handshake, packets.
void Debug_ServeServer();
