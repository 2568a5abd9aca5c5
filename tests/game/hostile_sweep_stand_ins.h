// What the hostile-values sweep puts in place of the services that would block the sweep, leave the
// machine or run programs, and the table of built-ins that get a stand-in argument for the same
// reasons. Installed for the life of a sweep batch.
#pragma once

#include "io/net/http_request.h"
#include "io/net/websocket_client_api.h"
#include "io/url_open.h"
#include "platform/window/dialog.h"
#include "runner/errors/error_dialog.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

// Modal dialogs wait for the player: each answers at once, as a player pressing OK with the default
// text would; a modeless dialog is answered at its first poll; a file chooser is cancelled.
class SweepDialogs final : public DialogBackEnd {
  public:
    DialogOutcome ShowMessage(const std::string&, const std::string&) override { return DIALOG_ANSWERED; }
    DialogOutcome RunModal(const DialogRequest& request, DialogAnswer* answer) override {
        answer->ok = true;
        answer->text = request.text;
        return DIALOG_ANSWERED;
    }
    DialogOutcome StartModeless(const DialogRequest& request) override {
        m_pending = request;
        return DIALOG_ANSWERED;
    }
    bool PollModeless(DialogAnswer* answer) override {
        if (!m_pending) return false;
        answer->ok = true;
        answer->text = m_pending->text;
        m_pending.reset();
        return true;
    }
    DialogOutcome ChooseFile(const FileDialogRequest&, std::optional<std::string>* path) override {
        path->reset();
        return DIALOG_ANSWERED;
    }

  private:
    std::optional<DialogRequest> m_pending;
};

// A built-in argument that names a host: whatever the sweep would pass there, the call gets
// "127.0.0.1", so that no look-up or packet leaves the machine. Or an argument pinned to a value
// that names nothing, where any live value would send off the machine.
struct SweepPinnedArgument {
    const char* builtin;
    int32_t position;
    const char* text; // null: the number below
    double number;
    const char* reason;
};

inline constexpr SweepPinnedArgument kSweepPinnedArguments[] = {
    {"network_connect", 1, "127.0.0.1", 0, "connects to the host (a name is looked up)"},
    {"network_connect_async", 1, "127.0.0.1", 0, "connects to the host (a name is looked up)"},
    {"network_connect_raw", 1, "127.0.0.1", 0, "connects to the host (a name is looked up)"},
    {"network_connect_raw_async", 1, "127.0.0.1", 0, "connects to the host (a name is looked up)"},
    {"network_send_udp", 1, "127.0.0.1", 0, "sends a datagram to the host (a name is looked up)"},
    {"network_send_udp_raw", 1, "127.0.0.1", 0, "sends a datagram to the host (a name is looked up)"},
    {"network_resolve", 0, "127.0.0.1", 0, "looks the name up"},
    {"network_send_broadcast", 0, nullptr, -1, "sends to the local network's broadcast address"},
};

inline const SweepPinnedArgument* SweepPinnedArgumentOf(const char* builtin, int32_t position) {
    for (const SweepPinnedArgument& pinned : kSweepPinnedArguments)
        if (pinned.position == position && std::strcmp(pinned.builtin, builtin) == 0) return &pinned;
    return nullptr;
}

// HTTP requests, URLs, WebSocket clients and the "Code Error" dialog, each with its stand-in; the
// dialogs with SweepDialogs.
class SweepStandIns {
  public:
    SweepStandIns() {
        PlatformDialog_SetBackEnd(&m_dialogs);
        m_savedErrorBox = g_ErrorDialogBox;
        g_ErrorDialogBox = IgnoreError;
        OS_SetURLLauncher(OpenNothing);
        // A request whose thread cannot start is dropped without an event: nothing is sent.
        HTTP_SetThreadStarter(StartNoThread);
        WebSocket_SetClientMaker(&kNoWebSocket);
    }
    ~SweepStandIns() {
        WebSocket_SetClientMaker(nullptr);
        HTTP_SetThreadStarter(nullptr);
        OS_SetURLLauncher(nullptr);
        g_ErrorDialogBox = m_savedErrorBox;
        PlatformDialog_SetBackEnd(nullptr);
    }
    SweepStandIns(const SweepStandIns&) = delete;
    SweepStandIns& operator=(const SweepStandIns&) = delete;

  private:
    // Closed without a button: answered as Ignore.
    static int IgnoreError(const char*, const char*, const char* const*, int) { return -1; }
    static bool OpenNothing(const std::vector<std::string>&) { return true; }
    static bool StartNoThread(Thread*, ThreadFunction, void*) { return false; }
    static WebSocketClient* NoClient(int32_t, const WebSocketURL&, const std::string&) { return nullptr; }
    static constexpr WebSocketClientMaker kNoWebSocket{WebSocketURL::Parse, NoClient};

    SweepDialogs m_dialogs;
    ErrorDialogBox m_savedErrorBox = nullptr;
};
