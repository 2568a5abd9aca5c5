// What the hostile-values sweep puts in place of the services that would block the sweep, leave the
// machine or run programs, a capture device, and the table of built-ins that get a stand-in argument
// for the same reasons. Installed for the life of a sweep batch. Beside them: a local HTTP server that holds
// every request unanswered, so that one stays in flight, and the video clip the sweep plays.
#pragma once

#include "io/net/http_request.h"
#include "io/net/websocket_client_api.h"
#include "io/url_open.h"
#include "platform/window/dialog.h"
#include "runner/errors/error_dialog.h"
#include "support/fake_capture.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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
        // A request to another machine is dropped without an event: its thread does not start.
        HTTP_SetThreadStarter(StartLocalOnly);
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
    // Starts the thread of a request to this machine (the local server below) only.
    static bool StartLocalOnly(Thread* thread, ThreadFunction function, void* argument) {
        const char* url = static_cast<HTTP_REQ_CONTEXT*>(argument)->url;
        if (url == nullptr || std::strncmp(url, kLocalUrl, std::strlen(kLocalUrl)) != 0) return false;
        return thread->Start(function, argument, "HttpRequest", -1);
    }
    static constexpr const char* kLocalUrl = "http://127.0.0.1:";
    static WebSocketClient* NoClient(int32_t, const WebSocketURL&, const std::string&) { return nullptr; }
    static constexpr WebSocketClientMaker kNoWebSocket{WebSocketURL::Parse, NoClient};

    SweepDialogs m_dialogs;
    ErrorDialogBox m_savedErrorBox = nullptr;
    // One capture device, for the recording built-ins (the null audio device lists none).
    FakeCapture m_capture{{"sweep microphone"}};
};

// A server on 127.0.0.1 that takes every connection and reads what comes: a request for the answering
// path gets a short text and the connection closes; any other is never answered, so that it stays in
// flight, until the server ends and closes the connections (the requests then end with an error).
class SweepHeldRequests {
  public:
    SweepHeldRequests() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_address = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        m_thread = std::thread([this] { Serve(); });
    }
    ~SweepHeldRequests() {
        m_stop.store(true);
        if (m_thread.joinable()) m_thread.join();
        for (int connection : m_connections)
            ::close(connection);
        if (m_listener >= 0) ::close(m_listener);
    }
    SweepHeldRequests(const SweepHeldRequests&) = delete;
    SweepHeldRequests& operator=(const SweepHeldRequests&) = delete;

    // The address a request is held at, and the one that answers; "" when the server could not start.
    std::string Address() const { return m_address.empty() ? "" : m_address + "/held"; }
    std::string AnsweringAddress() const { return m_address.empty() ? "" : m_address + kAnswering; }

  private:
    void Serve() {
        while (!m_stop.load()) {
            std::vector<pollfd> polls{{m_listener, POLLIN, 0}};
            for (int connection : m_connections)
                polls.push_back({connection, POLLIN, 0});
            if (::poll(polls.data(), polls.size(), 50) <= 0) continue;
            if (polls[0].revents & POLLIN) {
                const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0) m_connections.push_back(connection);
            }
            char bytes[4096];
            for (size_t i = 1; i < polls.size(); ++i) {
                if (!(polls[i].revents & POLLIN)) continue;
                const ssize_t read = ::read(polls[i].fd, bytes, sizeof bytes - 1);
                if (read <= 0) {
                    // The client is gone: its connection would otherwise wake every poll at once.
                    ::close(polls[i].fd);
                    std::erase(m_connections, polls[i].fd);
                    continue;
                }
                bytes[read] = '\0';
                // The request line names the path: "METHOD /answer HTTP/1.1".
                if (std::strstr(bytes, (std::string(" ") + kAnswering + " ").c_str()) == nullptr) continue;
                static constexpr char kAnswer[] =
                    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nConnection: close\r\n\r\nsweep";
                (void)::write(polls[i].fd, kAnswer, sizeof kAnswer - 1);
                ::close(polls[i].fd);
                std::erase(m_connections, polls[i].fd);
            }
        }
    }

    static constexpr const char* kAnswering = "/answer";

    int m_listener = -1;
    std::string m_address;
    std::vector<int> m_connections;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A half-hour clip (64 x 48 at 5 frames a second, a colour and a tone) made with the ffmpeg program in a
// temporary folder, removed with the clip; no path when the program cannot make it. It outlasts a share
// of the sweep: the player posts its start event once, not at every loop, so no event of its thread
// lands between a call's digests.
class SweepVideoClip {
  public:
    SweepVideoClip() {
        m_folder = std::filesystem::temp_directory_path() / ("hc_sweep_video_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        const std::string path = (m_folder / "clip.mp4").string();
        const std::string command =
            "ffmpeg -loglevel error -y -f lavfi -i color=c=red:s=64x48:d=1800:r=5 -f lavfi "
            "-i sine=f=440:d=1800:sample_rate=8000 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -ac 1 "
            "-b:a 8k -shortest '" +
            path + "' < /dev/null";
        if (std::system(command.c_str()) == 0) m_path = path;
    }
    ~SweepVideoClip() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    SweepVideoClip(const SweepVideoClip&) = delete;
    SweepVideoClip& operator=(const SweepVideoClip&) = delete;

    const std::string& Path() const { return m_path; }

  private:
    std::filesystem::path m_folder;
    std::string m_path;
};
