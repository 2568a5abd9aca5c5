// Fatal-signal handling for the crash report, and the few async-signal-safe services that a handler
// may use: writes to a descriptor, number formatting, file creation, folder creation, a fresh UUID
// and the native backtrace. Nothing here allocates once PlatformCrash_Install has run.
#pragma once

#include <cstddef>
#include <cstdint>

// Runs on the failing thread (on an alternate stack, so a stack overflow is reported too) with the
// signal number and the faulting address; it must not return.
using PlatformCrashHandler = void (*)(int signal, const void* address);

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT. A second fatal signal inside
// the handler ends the process the default way. False when the system refuses.
bool PlatformCrash_Install(PlatformCrashHandler handler);
// Puts back the signal actions and the alternate stack that were in force before the install.
void PlatformCrash_Uninstall();
// The signal's name ("SIGSEGV", ...), or "signal".
const char* PlatformCrash_SignalName(int signal);

// Writes the whole text (or the bytes) to the descriptor; errors are ignored.
void PlatformCrash_Write(int fd, const char* text);
void PlatformCrash_WriteBytes(int fd, const char* bytes, size_t count);
// Decimal and "0x"-less lower-case hexadecimal of at least width digits.
void PlatformCrash_WriteDecimal(int fd, int64_t value);
void PlatformCrash_WriteHex(int fd, uint64_t value, int width);
// Creates (or empties) the file for writing; answers the descriptor, or -1 with *error set.
[[nodiscard]] int PlatformCrash_CreateFile(const char* path, int* error);
void PlatformCrash_Close(int fd);
// Creates the folder and its missing parents; errors are ignored. The path must fit 4096 bytes.
void PlatformCrash_MakeFolders(const char* path);
// 36 characters of a random (version 4) UUID and a NUL; false when no random bytes can be read.
[[nodiscard]] bool PlatformCrash_NewUuid(char text[37]);
// The calling thread's native backtrace, one frame a line.
void PlatformCrash_WriteBacktrace(int fd);
// Copies the file's contents to the descriptor (the process's memory map, for instance).
void PlatformCrash_CopyFile(const char* path, int fd);
// Ends the process at once with the code, running no exit handlers.
[[noreturn]] void PlatformCrash_Exit(int code);
