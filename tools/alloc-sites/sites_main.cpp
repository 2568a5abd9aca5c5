// The allocation-site tool's scenario program: runs one scenario (sites_scenario.h) once, listing the
// sites its step reaches or with the first request of one site refused, and prints how it went.
//
//   alloc_sites --scenarios                                   the scenarios, a line each
//   alloc_sites <scenario> --list <file>                      lists the step's sites into the file
//   alloc_sites <scenario> --refuse <key> --answer raising|muted
//
// Lines for the driver start with "alloc-sites: ": "step" when the step starts, "refused yes|no" and
// "ending <kind> <detail>" after it, "checking" before the check, "state <text>" for each state line,
// "fault <text>" for each problem, and "passed" at the end of a run without one. Exit code 0 when the run
// passed, 3 when it found problems, 2 for a wrong command line; a game that ends itself ends the process
// with its own code.
//
// Every run checks the integrity of every record family (base/integrity/integrity_check.h) where the
// records are at rest: each broken rule after the step, and after the scenario's check has ended its
// world, is a problem of the run; the frames run with the frame checks on, so that a frame of the check
// that ends with a broken rule ends the process with the integrity report, as a sanitizer's report does.
//
// HC_ALLOC_SITES_BROKEN_RULE=step|frames (for the tool's own test, tools/alloc-sites/integrity-wiring):
// a fixture family that reports a broken rule to the check after the step, or from then on to every
// check but that one (the check's frames, the shut-down, the check after the check).
#include "sites_scenario.h"

#include "base/integrity/integrity_check.h"
#include "base/memory/allocation_sites.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace {

struct Entry {
    const char* name;
    const char* summary;
    SitesScenarioMaker make;
};

std::vector<Entry>& Entries() {
    static std::vector<Entry> entries;
    return entries;
}

int s_problems = 0;

// The upper layers' generic helpers: their requests belong to the engine code that calls them. The
// tests' and tools' code (the game driver, the data file writer, this program) is plumbing too, so that
// what it asks for itself is never a site of the engine's.
constexpr const char* kHelpers[] = {"src/runtime/values/", "src/runtime/gc/", "src/runtime/errors/compiled_code.cpp",
                                    "tests/", "tools/"};

// The message of a script error's value: the exception object's "message", or the value as text.
std::string MessageOf(const QXKVLException& exception) {
    const RValue& value = exception.Value();
    if (RValue_GetKind(&value) == RVK_OBJECT && value.obj != nullptr) {
        const RValue* message = value.obj->FindVariable("message");
        return message != nullptr ? RValue_StringOrEmpty(message) : "";
    }
    return RValue_StringOrEmpty(&value);
}

StepResult RunStep(SitesScenario& scenario) {
    StepResult result;
    try {
        result = scenario.Step();
    } catch (const std::bad_alloc&) {
        result = {StepEnding::BadAlloc, "std::bad_alloc"};
    } catch (const QXKVLException& exception) {
        result = {StepEnding::ScriptError, MessageOf(exception)};
    } catch (...) {
        SitesScenario_Problem("an exception of another kind than the answers to refused memory left the step");
    }
    return result;
}

// Whether the site is the engine's: its file, or its frame's function's file, lies under src/.
bool IsEngineSite(const AllocationSite& site) {
    return std::strncmp(site.key, "src/", 4) == 0 || std::strstr(site.where, "(src/") != nullptr;
}

bool WriteSites(const char* path) {
    FILE* file = std::fopen(path, "w");
    if (file == nullptr) return false;
    int32_t engine = 0, outside = 0;
    uint64_t requests = 0;
    for (int32_t i = 0; i < MemoryManager_SiteCount(); ++i) {
        AllocationSite site;
        MemoryManager_GetSite(i, &site);
        if (!IsEngineSite(site)) {
            ++outside;
            continue;
        }
        ++engine;
        requests += site.requests;
        std::fprintf(file, "%s\t%llu\t%s\n", site.key, static_cast<unsigned long long>(site.requests), site.where);
    }
    std::printf("alloc-sites: listed %d sites of the engine (%llu requests), %d outside it%s\n", engine,
                static_cast<unsigned long long>(requests), outside,
                MemoryManager_SitesOverflowed() ? "; more sites than the list holds" : "");
    if (MemoryManager_SitesOverflowed()) SitesScenario_Problem("the step reaches more sites than the list holds");
    return std::fclose(file) == 0;
}

// Reports each rule the record families break as a problem of the run.
void CheckIntegrity(const char* where) {
    for (const IntegrityFault& fault : Integrity_Check())
        SitesScenario_Problem("the integrity check after %s: %s #%lld: %s", where, fault.family,
                              static_cast<long long>(fault.id), fault.rule.c_str());
}

// The fixture family of the tool's own test: broken once armed.
bool s_fixtureArmed = false;

void CheckFixture(IntegrityReport& report) {
    if (s_fixtureArmed) report.Broken(-1, "the tool's test broke this rule");
}

// The point at which the fixture family breaks (HC_ALLOC_SITES_BROKEN_RULE), or null.
const char* FixtureBreaks() {
    const char* point = std::getenv("HC_ALLOC_SITES_BROKEN_RULE");
    return point != nullptr && (std::strcmp(point, "step") == 0 || std::strcmp(point, "frames") == 0) ? point
                                                                                                        : nullptr;
}

int Usage() {
    std::fprintf(stderr, "usage: alloc_sites --scenarios\n"
                         "       alloc_sites <scenario> [--list <file> | --refuse <key> --answer raising|muted]\n");
    return 2;
}

} // namespace

void SitesScenario_Problem(const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::printf("alloc-sites: fault %s\n", text);
    std::fflush(stdout);
    ++s_problems;
}

void SitesScenario_State(const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::printf("alloc-sites: state %s\n", text);
    std::fflush(stdout);
}

bool SitesScenario_IsOutOfMemory(const std::string& message) {
    return message.find("Memory allocation failed") != std::string::npos;
}

void SitesScenario_CheckFailure(const char* what, const StepResult& result, const StepRun& run) {
    if (!run.refused)
        SitesScenario_Problem("%s failed: %s", what, result.detail.c_str());
    else if (!run.muted && !SitesScenario_IsOutOfMemory(result.detail))
        SitesScenario_Problem("%s failed without the out-of-memory error: %s", what, result.detail.c_str());
}

const char* SitesScenario_EndingName(StepEnding ending) {
    switch (ending) {
    case StepEnding::Completed:
        return "completed";
    case StepEnding::BadAlloc:
        return "bad_alloc";
    case StepEnding::ScriptError:
        return "script-error";
    case StepEnding::Failed:
        return "failed";
    }
    return "?";
}

bool SitesScenario_Register(const char* name, const char* summary, SitesScenarioMaker make) {
    Entries().push_back({name, summary, make});
    return true;
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--scenarios") == 0) {
        for (const Entry& entry : Entries())
            std::printf("%s\t%s\n", entry.name, entry.summary);
        return 0;
    }
    if (argc < 2) return Usage();
    const Entry* entry = nullptr;
    for (const Entry& candidate : Entries())
        if (std::strcmp(candidate.name, argv[1]) == 0) entry = &candidate;
    const char* listPath = nullptr;
    const char* key = nullptr;
    const char* answer = nullptr;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--list") == 0)
            listPath = argv[i + 1];
        else if (std::strcmp(argv[i], "--refuse") == 0)
            key = argv[i + 1];
        else if (std::strcmp(argv[i], "--answer") == 0)
            answer = argv[i + 1];
        else
            return Usage();
    }
    if (entry == nullptr || argc % 2 != 0 || (listPath != nullptr && key != nullptr) || (key != nullptr) != (answer != nullptr))
        return Usage();
    SiteRefusal refusal = SiteRefusal::Raising;
    if (answer != nullptr && std::strcmp(answer, "muted") == 0)
        refusal = SiteRefusal::Muted;
    else if (answer != nullptr && std::strcmp(answer, "raising") != 0)
        return Usage();

    MemoryManager_AddSiteHelpers(kHelpers, static_cast<int32_t>(std::size(kHelpers)));
    const char* fixture = FixtureBreaks();
    if (fixture != nullptr) Integrity_AddFamily("alloc-sites fixture", CheckFixture);
    Integrity_SetFrameChecks(true);
    std::unique_ptr<SitesScenario> scenario = entry->make();
    if (!scenario->Prepare()) {
        SitesScenario_Problem("the scenario could not be prepared");
        return 3;
    }
    const bool switched = listPath != nullptr ? MemoryManager_ListThreadSites()
                          : key != nullptr    ? MemoryManager_RefuseThreadSite(key, refusal)
                                              : true;
    if (!switched) {
        std::fprintf(stderr, "alloc_sites: no such site: %s\n", key != nullptr ? key : "");
        return 2;
    }
    std::printf("alloc-sites: step\n");
    std::fflush(stdout);
    const StepResult result = RunStep(*scenario);
    MemoryManager_StopThreadSites();
    const StepRun run{MemoryManager_ThreadSiteRefused(), refusal == SiteRefusal::Muted};
    std::printf("alloc-sites: refused %s\nalloc-sites: ending %s %s\n", run.refused ? "yes" : "no",
                SitesScenario_EndingName(result.ending), result.detail.c_str());
    if (listPath != nullptr && !WriteSites(listPath)) SitesScenario_Problem("the list could not be written");
    std::printf("alloc-sites: checking\n");
    std::fflush(stdout);
    s_fixtureArmed = fixture != nullptr && std::strcmp(fixture, "step") == 0;
    CheckIntegrity("the step");
    s_fixtureArmed = fixture != nullptr && std::strcmp(fixture, "frames") == 0;
    scenario->Check(result, run);
    scenario.reset();
    CheckIntegrity("the check");
    if (s_problems == 0) std::printf("alloc-sites: passed\n");
    std::fflush(stdout);
    return s_problems == 0 ? 0 : 3;
}
