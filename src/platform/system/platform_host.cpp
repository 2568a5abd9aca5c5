/*
 * Answers questions about the host through SDL, the interface list, the environment and uname, and
 * starts child programs. Only PlatformHost_Start keeps state: it adds each child's pid to
 * s_started, and ReapEnded removes the ended ones at the next start, so that they do not pile up
 * as zombies.
 */
#include "platform/system/platform_host.h"

#include <SDL.h>
#include <cerrno>
#include <cstdlib>
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>

extern char** environ;

bool PlatformHost_GetDpi(float* x, float* y) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    float diagonal = 0, horizontal = 0, vertical = 0;
    if (SDL_GetDisplayDPI(0, &diagonal, &horizontal, &vertical) != 0) return false;
    *x = horizontal;
    *y = vertical;
    return true;
}

bool PlatformHost_IsNetworkConnected() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    for (const ifaddrs* entry = list; entry != nullptr && !connected; entry = entry->ifa_next)
        connected =
            entry->ifa_addr != nullptr && (entry->ifa_flags & IFF_UP) && !(entry->ifa_flags & IFF_LOOPBACK);
    freeifaddrs(list);
    return connected;
}

std::string PlatformHost_GetLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable set to an empty text counts as unset, and the next one decides.
        if (value != nullptr && value[0] != '\0') return value;
    }
    return std::string();
}

std::string PlatformHost_GetKernelRelease() {
    utsname names{};
    if (uname(&names) != 0) return std::string();
    return names.release;
}

namespace {

// The programs PlatformHost_Start started that have not been reaped yet.
std::vector<pid_t> s_started;

void ReapEnded() {
    std::erase_if(s_started, [](pid_t child) {
        pid_t got = 0;
        do {
            got = waitpid(child, nullptr, WNOHANG);
        } while (got < 0 && errno == EINTR);
        // 0 means the child still runs, so it stays listed. Its pid means it has just been reaped,
        // and -1 that it cannot be waited for; both drop it.
        return got != 0;
    });
}

} // namespace

bool PlatformHost_Start(const std::vector<std::string>& arguments) {
    ReapEnded();
    if (arguments.empty()) return false;
    std::vector<char*> argv;
    // argv borrows the texts of arguments, which outlive the spawn call; posix_spawnp does not
    // change them, so the const_cast does no harm.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    s_started.push_back(child);
    return true;
}
