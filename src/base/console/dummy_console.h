// A console that discards everything written to it: the loader console until the command line
// asks for debug output.
#pragma once

#include "base/console/console.h"

class DummyConsole final : public tagIConsole {
  public:
    bool IsAvailable() const override { return true; }
    void Output(const char*, ...) override __attribute__((format(printf, 2, 3))) {}
};
