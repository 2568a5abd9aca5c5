// A scenario of the allocation-site tool (tools/alloc-sites/run): a piece of the engine's work that the
// tool runs again and again, the main thread's heap refused at one allocation site each time.
//
// The program (sites_main.cpp) runs a scenario in three parts. Prepare makes what the step works on, with
// the site switch off. Step runs with the switch on: listing the sites it reaches, or refusing the first
// request of one (src/base/memory/allocation_sites.h). Check, with the switch off again, judges how the
// step ended (the refusal answered as a failure where the system reports one, or absorbed where the
// step has a fallback), walks what the step touched, runs on a little with it under the sanitizers and
// ends what the scenario made, so that the leak check at the process's exit sees only what was lost.
//
// Adding a scenario: a source file in this folder with a class derived from SitesScenario and one line
// SITES_SCENARIO("name", "what it runs", Class); the build takes every source of the folder, and the
// driver finds the scenario by its name (tools/alloc-sites/run --scenarios lists them).
#pragma once

#include <memory>
#include <string>

enum class StepEnding { Completed, BadAlloc, ScriptError, Failed };

// How the run went: whether the refusal was made in the step, and how it was answered.
struct StepRun {
    bool refused = false;
    bool muted = false;
};

struct StepResult {
    StepEnding ending = StepEnding::Completed;
    // The script error's message, or what the step's failure result said.
    std::string detail;
};

class SitesScenario {
  public:
    virtual ~SitesScenario() = default;
    // Makes what the step needs; false when the scenario cannot run (the reason reported as a problem).
    virtual bool Prepare() = 0;
    // The step. A std::bad_alloc or a script error that leaves it ends it as BadAlloc or ScriptError.
    virtual StepResult Step() = 0;
    // Judges the step's ending, checks that what it touched is whole, and ends the scenario's world.
    // Reports each problem with SitesScenario_Problem.
    virtual void Check(const StepResult& result, const StepRun& run) = 0;
};

// Reports a problem of the run, which then fails.
void SitesScenario_Problem(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints a line of the scenario's state that every run must end with alike, refused or not: the driver
// compares it with the listing run's (a reload after a failed load, say).
void SitesScenario_State(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Whether a message is the out-of-memory error's.
bool SitesScenario_IsOutOfMemory(const std::string& message);
// Judges a step that ended with its failure result: a problem when nothing was refused, or when a raised
// refusal failed it without the out-of-memory error ("what" names the step in the report).
void SitesScenario_CheckFailure(const char* what, const StepResult& result, const StepRun& run);
// The name of an ending, as the program prints it.
const char* SitesScenario_EndingName(StepEnding ending);

using SitesScenarioMaker = std::unique_ptr<SitesScenario> (*)();
bool SitesScenario_Register(const char* name, const char* summary, SitesScenarioMaker make);

#define SITES_SCENARIO(name, summary, Class)                                                                 \
    static const bool s_registered##Class =                                                                  \
        SitesScenario_Register(name, summary, [] { return std::unique_ptr<SitesScenario>(new Class()); })
