// The engine's output consoles: the release console writes to standard output; the debug console stays
// silent until the command line asks for debug output. Either can also append every line it writes to
// a file, and every console line can be copied to the system's debug log (standard error here).
#pragma once

#include <cstdarg>
#include <cstdio>

class tagIConsole {
  public:
    virtual ~tagIConsole() = default;
    virtual bool IsAvailable() const = 0;
    // printf-style output; does nothing while the console is unavailable.
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class TConsole final : public tagIConsole {
  public:
    constexpr explicit TConsole(bool available) : m_available(available) {}
    bool IsAvailable() const override { return m_available; }
    // Writes to standard output while available; to the console's file (when one is set) whether or
    // not it is available.
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void SetAvailable(bool available) { m_available = available; }
    // Appends every later line to the file (created when missing); null, or a file that cannot be
    // opened, stops the appending. False when the file cannot be opened.
    bool SetOutputFile(const char* path);

  private:
    bool m_available;
    std::FILE* m_file = nullptr;
};

TConsole& DebugConsole();
TConsole& ReleaseConsole();

// On: every line a console writes is also written to the system's debug log (standard error).
void Console_SetSystemLog(bool on);
// Writes formatted text to the system's debug log while it is on (the consoles call it).
void Console_WriteSystemLog(const char* format, std::va_list args);
