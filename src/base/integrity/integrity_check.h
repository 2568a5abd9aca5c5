// The integrity check: every family of records the engine keeps (instances, layers and their elements,
// sequences, particle systems, voices, ds structures, buffers, the collector's generations ...) has a
// checker beside its own code that walks the family's records and reports each rule their links break:
// a record listed where it should not be or missing where it should be, a count above the chain it
// counts, parallel arrays of different lengths, a guard left set. A family registers its checker when
// its subsystem installs; Integrity_Check runs every registered family.
//
// A checker states only what its family guarantees at rest: between frames, after a built-in call has
// returned, after a refused request has been answered. A rule that a step may break meanwhile is checked
// where that step ends, not here. A checker runs no script code and changes nothing; it may read every
// table of its family, and its reports are the only memory it keeps.
//
// Main thread only; every entry here pauses the calling thread's heap test switches (refusals,
// countdowns and the allocation sites of memory_manager_control.h and allocation_sites.h) while it runs,
// so that the check is never refused and never lists its own requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One broken rule: the family, the record's id (its table index, its script id, or -1 for the family as
// a whole) and the rule, in words.
struct IntegrityFault {
    const char* family = "";
    int64_t id = -1;
    std::string rule;
};

// What a checker reports into.
class IntegrityReport {
  public:
    // Record id of the family being checked breaks a rule, described by format.
    void Broken(int64_t id, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Only for the check's driver: the family the next reports belong to, and the reports so far.
    void SetFamily(const char* family) { m_family = family; }
    std::vector<IntegrityFault>& Faults() { return m_faults; }

  private:
    const char* m_family = "";
    std::vector<IntegrityFault> m_faults;
};

using IntegrityChecker = void (*)(IntegrityReport& report);

// Registers a family by name (a text that lives as long as the process) with its checker. Registering a
// name again replaces its checker and keeps its place; families run in the order of their first
// registration. At most 64.
void Integrity_AddFamily(const char* family, IntegrityChecker check);

// The registered families' names, in order.
std::vector<const char*> Integrity_Families();

// Runs every family's checker (or only the named one); the broken rules, none when every record is whole.
std::vector<IntegrityFault> Integrity_Check(const char* family = nullptr);

// The report as printed: a heading naming where the check ran and how many rules broke, then one line a
// fault ("family #id: rule"), at most `most` of them and a count of the rest.
std::string Integrity_Describe(const char* where, const std::vector<IntegrityFault>& faults, size_t most = 40);

// Runs the check; when a rule is broken, prints the report to the error stream and ends the process by
// abort(), as a sanitizer report ends a run. `where` names the place in the report ("the frame's end").
void Integrity_Enforce(const char* where);

// While one lives, the checks run at a frame's end, where the steps that span an event phase (the
// instance changes a phase records, applied when it ends) have ended too: a rule of such a step is
// checked only there (Integrity_AtFrameEnd answers true).
class IntegrityFrameEndScope {
  public:
    IntegrityFrameEndScope();
    ~IntegrityFrameEndScope();
    IntegrityFrameEndScope(const IntegrityFrameEndScope&) = delete;
    IntegrityFrameEndScope& operator=(const IntegrityFrameEndScope&) = delete;

  private:
    bool m_was;
};
bool Integrity_AtFrameEnd();

// Whether the frame's end runs Integrity_Enforce: off unless a test, a fuzz target or a tool switches it
// on (or the environment variable HC_INTEGRITY_FRAMES is set to 1 when the process starts).
void Integrity_SetFrameChecks(bool on);
bool Integrity_FrameChecks();
