// Records the profiler sections that code opens and closes, in place of the profiler: for its scope the
// profiler counts as active and every section is written as "+id" when it opens and "-" when it closes.
#pragma once

#include "runtime/state/profiler_section.h"

#include <string>

class SectionRecorder {
  public:
    SectionRecorder() {
        Text().clear();
        Profiler_SetSectionHooks({[](int32_t, int32_t id) { Text() += "+" + std::to_string(id); },
                                  [] { Text() += "-"; }});
        g_ProfilerActive = true;
    }
    ~SectionRecorder() {
        g_ProfilerActive = false;
        Profiler_SetSectionHooks({});
    }
    SectionRecorder(const SectionRecorder&) = delete;
    SectionRecorder& operator=(const SectionRecorder&) = delete;

    // What was recorded since the last call.
    std::string Take() {
        std::string taken;
        taken.swap(Text());
        return taken;
    }

  private:
    static std::string& Text() {
        static std::string text;
        return text;
    }
};
