/*
 * Runs zenity as a child process with its output on a pipe and takes the printed path as the
 * answer. The order is fixed: spawn, read to the end, wait for the exit, then use the text.
 */
#include "platform/window/platform_file_dialog.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Reads the child's output to its end.
std::string ReadAll(int fd) {
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, got);
        } else if (got == 0 || errno != EINTR) {
            return output;
        }
    }
}

int WaitForExit(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // A child ended by a signal gives -1, which counts as cancelled.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

bool PlatformFileDialog_Open(std::string& path) {
    int output[2];
    // Close-on-exec keeps both pipe ends out of the child, except for the copy made as its
    // standard output.
    if (pipe2(output, O_CLOEXEC) != 0) return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    char program[] = "zenity";
    char mode[] = "--file-selection";
    char filter[] = "--file-filter=All Files (*.*) | *";
    char* arguments[] = {program, mode, filter, nullptr};
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, program, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end first, or ReadAll would never see the end of the output.
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        return false;
    }
    std::string chosen = ReadAll(output[0]);
    close(output[0]);
    // Waiting comes after reading, since a child blocked on a full pipe would never exit.
    if (WaitForExit(child) != 0) return false;
    if (!chosen.empty() && chosen.back() == '\n') chosen.pop_back();
    if (chosen.empty()) return false;
    path = chosen;
    return true;
}
