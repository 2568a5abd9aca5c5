// The default dialog back end: SDL message boxes for messages and modal questions, zenity processes
// for the rest, and the switch to another back end.
#include "platform/window/dialog.h"

#include "platform/system/stop_signals.h"
#include "platform/window/window_sdl.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Whether a desktop can show a window: a display is named and SDL is not set to a virtual driver.
bool HasDisplay() {
    const char* driver =
        SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetCurrentVideoDriver() : SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// A dialog program running as a child, its standard output read through a pipe.
class Child {
  public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Stop(); }

    // Starts the program arguments[0] from the search path; false when it cannot start.
    bool Start(const std::vector<std::string>& arguments) {
        int pipeEnds[2];
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        if (spawned != 0) {
            close(pipeEnds[0]);
            m_pid = -1;
            return false;
        }
        m_output = pipeEnds[0];
        fcntl(m_output, F_SETFL, fcntl(m_output, F_GETFL) | O_NONBLOCK);
        m_read.clear();
        return true;
    }

    bool Running() const { return m_pid > 0; }

    // Waits up to the time for output from the child (or its end).
    void Wait(int milliseconds) const {
        pollfd output{m_output, POLLIN, 0};
        poll(&output, 1, milliseconds);
    }

    // Whether the child has ended; its exit status and output then.
    bool Ended(int* status, std::string* output) {
        if (m_pid <= 0) return false;
        for (;;) {
            Drain();
            int raw = 0;
            const pid_t got = waitpid(m_pid, &raw, WNOHANG);
            if (got == 0) return false;
            if (got < 0 && errno == EINTR) continue;
            Drain();
            *status = got > 0 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            *output = std::move(m_read);
            Close();
            return true;
        }
    }

    // Ends a child still running.
    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        Close();
    }

  private:
    void Drain() {
        char buffer[4096];
        for (;;) {
            const ssize_t got = read(m_output, buffer, sizeof buffer);
            if (got > 0) {
                m_read.append(buffer, static_cast<size_t>(got));
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else {
                return;
            }
        }
    }
    void Close() {
        if (m_output >= 0) close(m_output);
        m_output = -1;
        m_pid = -1;
    }

    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_read;
};

// Runs zenity with the arguments to its end; false when it cannot start. A stop signal closes it as
// cancelled, so that the process can end.
bool RunZenity(const std::vector<std::string>& arguments, int* status, std::string* output) {
    constexpr int kPollMs = 20;
    constexpr int kCancelled = 1;
    Child child;
    if (!child.Start(arguments)) return false;
    while (!child.Ended(status, output)) {
        if (PlatformStopSignals_Pending()) {
            child.Stop();
            *status = kCancelled;
            output->clear();
            return true;
        }
        child.Wait(kPollMs);
    }
    return true;
}

// A message box with the buttons; the index pressed (-1 when closed otherwise), or -2 when none shows.
int MessageBox(Uint32 flags, const std::string& title, const std::string& text,
               const std::vector<const char*>& buttons) {
    if (!HasDisplay()) return -2;
    std::vector<SDL_MessageBoxButtonData> data;
    for (size_t i = 0; i < buttons.size(); ++i)
        data.push_back(SDL_MessageBoxButtonData{i == 0 ? Uint32{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT} : 0u,
                                                static_cast<int>(i), buttons[i]});
    SDL_MessageBoxData box{};
    box.flags = flags | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.title = title.c_str();
    box.message = text.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    int pressed = -1;
    return SDL_ShowMessageBox(&box, &pressed) == 0 ? pressed : -2;
}

class DesktopDialogs final : public DialogBackEnd {
  public:
    DialogOutcome ShowMessage(const std::string& title, const std::string& text) override {
        return MessageBox(SDL_MESSAGEBOX_INFORMATION, title, text, {"OK"}) == -2 ? DIALOG_UNAVAILABLE
                                                                                 : DIALOG_ANSWERED;
    }

    DialogOutcome RunModal(const DialogRequest& request, DialogAnswer* answer) override {
        if (request.kind == DIALOG_QUESTION) {
            const int pressed =
                MessageBox(SDL_MESSAGEBOX_INFORMATION, request.title, request.message, {"Yes", "No"});
            if (pressed == -2) return DIALOG_UNAVAILABLE;
            *answer = DialogAnswer{pressed == 0, "", ""};
            return DIALOG_ANSWERED;
        }
        int status = 0;
        std::string output;
        if (!HasDisplay() || !RunZenity(PlatformDialog_ZenityArguments(request), &status, &output))
            return DIALOG_UNAVAILABLE;
        *answer = PlatformDialog_ZenityAnswer(request.kind, status, output);
        if (request.kind == DIALOG_LOGIN) {
            const DialogAnswer name = *answer;
            if (name.ok && !RunZenity(PlatformDialog_ZenityPasswordArguments(request), &status, &output))
                status = -1;
            *answer = PlatformDialog_ZenityLoginAnswer(name, status, output);
        }
        return DIALOG_ANSWERED;
    }

    DialogOutcome StartModeless(const DialogRequest& request) override {
        m_modeless.Stop();
        m_kind = request.kind;
        m_title = request.title;
        m_name.reset();
        return HasDisplay() && m_modeless.Start(PlatformDialog_ZenityArguments(request)) ? DIALOG_ANSWERED
                                                                                         : DIALOG_UNAVAILABLE;
    }

    // A login's user-name step, once answered OK, is followed by its password step; a password step
    // that cannot start answers Cancel.
    bool PollModeless(DialogAnswer* answer) override {
        int status = 0;
        std::string output;
        if (!m_modeless.Ended(&status, &output)) return false;
        if (m_name) {
            *answer = PlatformDialog_ZenityLoginAnswer(*m_name, status, output);
            m_name.reset();
            return true;
        }
        *answer = PlatformDialog_ZenityAnswer(m_kind, status, output);
        if (m_kind != DIALOG_LOGIN || !answer->ok) return true;
        DialogRequest passwordStep;
        passwordStep.title = m_title;
        if (!m_modeless.Start(PlatformDialog_ZenityPasswordArguments(passwordStep))) {
            *answer = DialogAnswer{};
            return true;
        }
        m_name = *answer;
        return false;
    }

    DialogOutcome ChooseFile(const FileDialogRequest& chooser, std::optional<std::string>* path) override {
        FileDialogRequest request = chooser;
        for (;;) {
            int status = 0;
            std::string output;
            if (!HasDisplay() || !RunZenity(PlatformDialog_ZenityFileArguments(request), &status, &output))
                return DIALOG_UNAVAILABLE;
            path->reset();
            if (!output.empty() && output.back() == '\n') output.pop_back();
            if (status != 0 || output.empty()) return DIALOG_ANSWERED;
            if (!request.save) {
                *path = output;
                return DIALOG_ANSWERED;
            }
            // The name is completed before the overwrite question, so that the question is about the
            // file that will be written.
            const std::string written = PlatformDialog_SavePath(request.filter, output);
            if (access(written.c_str(), F_OK) != 0) {
                *path = written;
                return DIALOG_ANSWERED;
            }
            int answer = 0;
            std::string ignored;
            if (!RunZenity(PlatformDialog_ZenityOverwriteArguments(written), &answer, &ignored))
                return DIALOG_ANSWERED; // a question that cannot be asked replaces nothing
            if (answer == 0) {
                *path = written;
                return DIALOG_ANSWERED;
            }
            // No: the chooser opens again on the name, as the player left it.
            request.folder.reset();
            request.defaultName = written;
        }
    }

  private:
    Child m_modeless;
    DialogKind m_kind = DIALOG_MESSAGE;
    std::string m_title;
    std::optional<DialogAnswer> m_name; // a login's user-name step, answered: its password step runs
};

DialogBackEnd* s_backEnd = nullptr;

} // namespace

void PlatformDialog_SetBackEnd(DialogBackEnd* backEnd) {
    s_backEnd = backEnd;
}

DialogBackEnd& PlatformDialog_BackEnd() {
    static DesktopDialogs desktop;
    return s_backEnd != nullptr ? *s_backEnd : desktop;
}
