// The engine's output consoles. Every diagnostic line goes through one of three global consoles: the
// debug console, the release console and the loader console (base/console/loader_console.h). A line written
// by Output goes to the standard output, to the system's debug log while that copy is on (standard error
// here), and to the log file of the console's kind when one is named: the debug kind appends to the
// debug log file, the release kind to the release log file. Each log line opens, appends and closes
// the file, so the log survives a crash up to its last line.
//
// Lines are formatted into 4,096 bytes (4,095 characters) in every target but one: games of the older
// layout print to the standard output straight from the format, in full. Games of the newer layout
// print the cut line with each "\r\n" and "\n\r" collapsed to "\n". A null format prints nothing.
//
// Output may be called from any thread: each call formats into its own buffer and writes each target
// in one locked write, so lines of different threads never mix inside a line. The switches are set at
// start, before other threads log (the system-log copy may change at any time).
#pragma once

#include <cstdarg>
#include <cstdio>

class tagIConsole {
  public:
    virtual ~tagIConsole() = default;
    virtual bool IsAvailable() const = 0;
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class TConsole final : public tagIConsole {
  public:
    constexpr explicit TConsole(bool debugKind) : m_debugKind(debugKind) {}
    // True unless the standard output of the console was muted.
    bool IsAvailable() const override { return m_available; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    // Output with the arguments in a va_list (which it consumes).
    void OutputList(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    // Mutes (false) or restores (true) the console's standard output; the other targets keep their
    // lines. Programs that embed the engine (tests, fuzzers) use it to keep their output readable.
    void SetAvailable(bool available) { m_available = available; }
    bool IsDebugKind() const { return m_debugKind; }

  private:
    bool m_debugKind;
    bool m_available = true;
};

TConsole& DebugConsole();
TConsole& ReleaseConsole();

// Names the log file of the debug kind (-debugoutput) or of the release kind (-output); null or an
// empty name: none. A file that cannot be opened skips the line.
void Console_SetLogFile(bool debugKind, const char* name);
// On: every console line is also written to the system's debug log (standard error).
void Console_SetSystemLog(bool on);
// The game's layout: true for the newer layout, whose lines reach the standard output cut and with
// their line-end pairs collapsed.
void Console_SetNewFormat(bool newFormat);

// Copies text into out (at least as large as text) with each "\r\n" and "\n\r" made one "\n".
void Console_CollapseLineEnds(const char* text, char* out);
