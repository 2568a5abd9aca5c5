/*
 * Routes fatal signals to one handler and gives that handler output helpers built on system calls
 * and stack buffers. PlatformCrash_Install saves the current alternate stack and signal actions
 * before OnSignal takes over, and PlatformCrash_Uninstall puts them back. The state is plain
 * globals without a lock, so the two must not run at the same time on different threads. The text,
 * number and file-copy writers all go through PlatformCrash_WriteBytes.
 */
#include "platform/system/crash_signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Deeper frames are left out of the written backtrace.
constexpr int kBacktraceDepth = 64;
// Helpers called from the handler put their buffers on this stack, such as the 4096 bytes of
// PlatformCrash_CopyFile.
constexpr size_t kAltStackSize = 256 * 1024;

PlatformCrashHandler g_handler = nullptr;
alignas(16) char g_altStack[kAltStackSize];
bool g_installed = false;
stack_t g_previousStack{};
// Index i belongs to kSignals[i].
struct sigaction g_previousActions[std::size(kSignals)];

void OnSignal(int signal, siginfo_t* info, void*) {
    g_handler(signal, info != nullptr ? info->si_addr : nullptr);
}

} // namespace

bool PlatformCrash_Install(PlatformCrashHandler handler) {
    // Set before any action goes in, because OnSignal calls it without a null check.
    g_handler = handler;
    // The first backtrace loads the unwinder, which allocates: do it now, not in the handler.
    void* frames[2];
    backtrace(frames, 2);
    // Undoes an earlier install first; otherwise the saved actions would be this code's own
    // OnSignal and the ones before it would be lost.
    PlatformCrash_Uninstall();
    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    if (sigaltstack(&stack, &g_previousStack) != 0) return false;
    g_installed = true;
    struct sigaction action {};
    action.sa_sigaction = OnSignal;
    // SA_ONSTACK lets OnSignal run when the normal stack is used up. SA_RESETHAND restores the
    // default action on entry, so the same signal is not handled twice.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        if (sigaction(kSignals[i], &action, &g_previousActions[i]) != 0) {
            PlatformCrash_Uninstall();
            return false;
        }
    }
    return true;
}

void PlatformCrash_Uninstall() {
    if (!g_installed) return;
    // The actions go back before the stack does, so OnSignal is out of use when its stack is
    // withdrawn.
    for (size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &g_previousActions[i], nullptr);
    sigaltstack(&g_previousStack, nullptr);
    g_installed = false;
}

const char* PlatformCrash_SignalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

void PlatformCrash_WriteBytes(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        // Gives up on any other error, and on a write of 0 bytes, which could otherwise loop
        // forever. A short write goes on below with the remaining bytes.
        if (written <= 0) return;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
}

void PlatformCrash_Write(int fd, const char* text) {
    if (text != nullptr) PlatformCrash_WriteBytes(fd, text, std::strlen(text));
}

void PlatformCrash_WriteDecimal(int fd, int64_t value) {
    char digits[24];
    int at = sizeof digits;
    // Negating as unsigned keeps the smallest int64_t defined: its magnitude 9223372036854775808
    // has 19 digits, which fit in digits together with the sign.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[--at] = '-';
    PlatformCrash_WriteBytes(fd, digits + at, sizeof digits - static_cast<size_t>(at));
}

// Fills digits from the end: 0x1f with width 4 gives "001f", and 0 with width 0 still gives "0".
// The width must not exceed 16, the size of digits.
void PlatformCrash_WriteHex(int fd, uint64_t value, int width) {
    char digits[16];
    int at = sizeof digits;
    do {
        digits[--at] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0 || static_cast<int>(sizeof digits) - at < width);
    PlatformCrash_WriteBytes(fd, digits + at, sizeof digits - static_cast<size_t>(at));
}

int PlatformCrash_CreateFile(const char* path, int* error) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) *error = errno;
    return fd;
}

void PlatformCrash_Close(int fd) {
    close(fd);
}

void PlatformCrash_MakeFolders(const char* path) {
    char partial[4096];
    const size_t length = std::strlen(path);
    if (length == 0 || length >= sizeof partial) return;
    std::memcpy(partial, path, length + 1);
    // Cuts the path at each slash in turn: "/a/b" stops at 2 and 4, making "/a" and then "/a/b".
    // Starting at 1 passes over the root's slash. mkdir fails harmlessly for folders that exist.
    for (size_t i = 1; i <= length; ++i) {
        if (partial[i] != '/' && partial[i] != '\0') continue;
        const char kept = partial[i];
        partial[i] = '\0';
        mkdir(partial, 0777);
        partial[i] = kept;
    }
}

bool PlatformCrash_NewUuid(char text[37]) {
    unsigned char bytes[16];
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t got = 0;
    // A read may bring fewer bytes than asked for, so it repeats until all 16 are there.
    while (got < sizeof bytes) {
        const ssize_t n = read(fd, bytes + got, sizeof bytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (got < sizeof bytes) return false;
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    int at = 0;
    for (int i = 0; i < 16; ++i) {
        // Dashes before these bytes give groups of 8, 4, 4, 4 and 12 digits; 32 digits, 4 dashes
        // and the NUL fill the 37 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) text[at++] = '-';
        text[at++] = "0123456789abcdef"[bytes[i] >> 4];
        text[at++] = "0123456789abcdef"[bytes[i] & 0xF];
    }
    text[at] = '\0';
    return true;
}

void PlatformCrash_WriteBacktrace(int fd) {
    void* frames[kBacktraceDepth];
    const int count = backtrace(frames, kBacktraceDepth);
    // Writes straight to the descriptor, where backtrace_symbols would allocate its texts.
    backtrace_symbols_fd(frames, count, fd);
}

void PlatformCrash_CopyFile(const char* path, int fd) {
    const int in = open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    char block[4096];
    for (;;) {
        const ssize_t n = read(in, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        PlatformCrash_WriteBytes(fd, block, static_cast<size_t>(n));
    }
    close(in);
}

void PlatformCrash_Exit(int code) {
    _exit(code);
}
