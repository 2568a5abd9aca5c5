/*
 * Runs a table of named checkers and gathers the rules they report as broken. Subsystems register
 * first; Integrity_Check then passes one report through the table in order, and Integrity_Enforce
 * prints the result and aborts if it is not empty. Two separate flags, for frame checks and for
 * being at a frame's end, are only stored and answered here.
 */
#include "base/integrity/integrity_check.h"

#include "base/memory/memory_manager_control.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

struct Family {
    // Kept as a pointer, not copied, so the text must outlive the table.
    const char* name;
    IntegrityChecker check;
};

constexpr int32_t kMaxFamilies = 64;
Family s_families[kMaxFamilies];
int32_t s_familyCount = 0;

bool FramesAskedByEnvironment() {
    const char* value = std::getenv("HC_INTEGRITY_FRAMES");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// The environment is read once, during static initialisation; Integrity_SetFrameChecks can
// override it later.
bool s_frameChecks = FramesAskedByEnvironment();
bool s_atFrameEnd = false;

} // namespace

void IntegrityReport::Broken(int64_t id, const char* format, ...) {
    char rule[512];
    va_list args;
    va_start(args, format);
    // A rule longer than 511 characters is cut; the fault then keeps its own copy of the text.
    std::vsnprintf(rule, sizeof rule, format, args);
    va_end(args);
    m_faults.push_back(IntegrityFault{m_family, id, rule});
}

void Integrity_AddFamily(const char* family, IntegrityChecker check) {
    for (int32_t i = 0; i < s_familyCount; ++i) {
        if (std::strcmp(s_families[i].name, family) != 0) continue;
        // Replacing in place keeps the family's position and uses no new slot, so repeated
        // registration cannot fill the table.
        s_families[i].check = check;
        return;
    }
    if (s_familyCount == kMaxFamilies) {
        std::fprintf(stderr, "integrity check: no room for the family \"%s\"\n", family);
        std::abort();
    }
    s_families[s_familyCount++] = Family{family, check};
}

std::vector<const char*> Integrity_Families() {
    std::vector<const char*> names;
    for (int32_t i = 0; i < s_familyCount; ++i)
        names.push_back(s_families[i].name);
    return names;
}

std::vector<IntegrityFault> Integrity_Check(const char* family) {
    // Declared before the report, so it is destroyed after it and also covers the release of the
    // report's memory.
    MemoryManagerTestSwitchesPause pause;
    IntegrityReport report;
    for (int32_t i = 0; i < s_familyCount; ++i) {
        if (family != nullptr && std::strcmp(family, s_families[i].name) != 0) continue;
        report.SetFamily(s_families[i].name);
        s_families[i].check(report);
    }
    // Faults() answers a reference to a member, so without the move the whole list would be
    // copied.
    return std::move(report.Faults());
}

std::string Integrity_Describe(const char* where, const std::vector<IntegrityFault>& faults, size_t most) {
    MemoryManagerTestSwitchesPause pause;
    char line[768];
    std::snprintf(line, sizeof line, "==INTEGRITY== after %s: %zu broken rule%s\n", where, faults.size(),
                  faults.size() == 1 ? "" : "s");
    std::string text = line;
    for (size_t i = 0; i < faults.size() && i < most; ++i) {
        std::snprintf(line, sizeof line, "  %s #%lld: %s\n", faults[i].family,
                      static_cast<long long>(faults[i].id), faults[i].rule.c_str());
        text += line;
    }
    // With 42 faults and most at 40, the loop prints 40 lines and this adds "... and 2 more".
    if (faults.size() > most) {
        std::snprintf(line, sizeof line, "  ... and %zu more\n", faults.size() - most);
        text += line;
    }
    return text;
}

void Integrity_Enforce(const char* where) {
    const std::vector<IntegrityFault> faults = Integrity_Check();
    if (faults.empty()) return;
    const std::string text = Integrity_Describe(where, faults);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    std::abort();
}

// The previous value is restored on exit, so a nested scope does not end the outer one's state.
IntegrityFrameEndScope::IntegrityFrameEndScope() : m_was(s_atFrameEnd) {
    s_atFrameEnd = true;
}

IntegrityFrameEndScope::~IntegrityFrameEndScope() {
    s_atFrameEnd = m_was;
}

bool Integrity_AtFrameEnd() {
    return s_atFrameEnd;
}

void Integrity_SetFrameChecks(bool on) {
    s_frameChecks = on;
}

bool Integrity_FrameChecks() {
    return s_frameChecks;
}
