// The crash report: when the process dies of a fatal signal (a bad memory access, an illegal
// instruction, an arithmetic fault or an abort) it writes what it knows to standard output and to a
// text report, and ends with exit code 1.
//
// On standard output: "Exception detected during headless!", the script call stack as
// debug_get_callstack gives it, the failing function, where the report went, and
// "Exception happened code=<signal> address=<address>". The report "<uuid>.txt" goes to the
// -minidumpdir folder, else the save area (once known), else the working folder; it holds the
// signal, the address, the script call stack and the native backtrace, and with -fullminidump the
// process's memory map.
#pragma once

// True when crash reports are asked for: -minidump, -fullminidump or -headless.
bool Runner_CrashReportsEnabled();

// Installs the fatal-signal handler when crash reports are enabled; answers whether it did. Call on
// the main thread at start-up, after the command line is parsed.
bool Runner_InstallCrashHandlers();
// Puts back what the install replaced (at the end of the run).
void Runner_RemoveCrashHandlers();

// Writes the crash report for the signal and faulting address; async-signal-safe.
void Runner_WriteMinidump(int signal, const void* address);
