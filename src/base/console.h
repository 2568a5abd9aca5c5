// The engine's output consoles: the release console writes to standard output; the debug console stays
// silent until the command line asks for debug output.
#pragma once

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
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void SetAvailable(bool available) { m_available = available; }

  private:
    bool m_available;
};

TConsole& DebugConsole();
TConsole& ReleaseConsole();
