// The integrity check (base/integrity/integrity_check.h) after the calls the sweeps make: a broken rule
// is a finding ("sweep-finding" line) that names the call (the built-in with its arguments, and for a
// refused call the site and the answer) and carries the check's report, its lines joined by " | ". The
// records left broken (by family and id) are reported by the first check that finds them so, not again
// by each later check while the same records stay broken. HC_SWEEP_INTEGRITY_EVERY=n (at most 64) runs
// the check after every n-th call only (and at the batch's end): a finding then names the calls since
// the last check.
// The time the checks take is counted and told at the batch's end (SweepIntegrity::Note). Main thread
// only.
#pragma once

#include "base/integrity/integrity_check.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class SweepIntegrity {
  public:
    // Notes the call, and runs the check when it is the n-th since the last; suffix follows the report on the finding's line (the tab and the
    // refused site's function, by which the allocation-site tool groups its findings). True when the
    // check found no broken rule.
    static bool After(const std::string& call, const std::string& suffix = "") {
        State& state = Get();
        // Kept in the state's own text block: the sweep counts the heap blocks a call leaves held.
        std::snprintf(state.pending[state.count], sizeof state.pending[0], "%s", call.c_str());
        if (++state.count < Every()) return true;
        return Check(suffix);
    }

    // Checks after the calls not yet checked (at the batch's end).
    static bool Flush() { return Get().count == 0 || Check(""); }

    // Tells how many checks ran and what they took (a "sweep-note" line).
    static void Note() {
        const State& state = Get();
        std::printf("sweep-note the integrity check: %lld runs in %.1f s (%zu families, after every %zu calls)\n",
                    static_cast<long long>(state.checks), state.seconds, Integrity_Families().size(), Every());
        std::fflush(stdout);
    }

    // Whether the check under way is one of these (a test's family may keep to them, away from the
    // frames' checks, which end the process on a broken rule).
    static bool Checking() { return Get().checking; }

  private:
    static constexpr size_t kMostEvery = 64;
    struct State {
        bool checking = false;
        std::string lastFaults;
        char pending[kMostEvery][200]; // the calls since the last check
        size_t count = 0;
        long long checks = 0;
        double seconds = 0;
    };
    static State& Get() {
        static State state;
        return state;
    }

    static size_t Every() {
        static const size_t every = [] {
            const char* text = std::getenv("HC_SWEEP_INTEGRITY_EVERY");
            const long n = text != nullptr ? std::strtol(text, nullptr, 10) : 1;
            return n > 1 ? std::min(static_cast<size_t>(n), kMostEvery) : size_t{1};
        }();
        return every;
    }

    static bool Check(const std::string& suffix) {
        const auto start = std::chrono::steady_clock::now();
        State& state = Get();
        std::string call = state.pending[state.count - 1];
        if (state.count > 1) {
            call += " (checked after the " + std::to_string(state.count) + " calls:";
            for (size_t i = 0; i < state.count; ++i)
                call += std::string(" ") + state.pending[i] + ";";
            call.back() = ')';
        }
        state.count = 0;
        state.checking = true;
        const std::vector<IntegrityFault> faults = Integrity_Check();
        state.checking = false;
        state.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++state.checks;
        std::string key;
        for (const IntegrityFault& fault : faults)
            key += std::string(fault.family) + "#" + std::to_string(fault.id) + "\n";
        const bool reported = key == state.lastFaults;
        state.lastFaults = key;
        if (faults.empty()) return true;
        if (reported) return false;
        std::string report = Integrity_Describe(call.c_str(), faults);
        while (!report.empty() && report.back() == '\n')
            report.pop_back();
        for (size_t at; (at = report.find('\n')) != std::string::npos;) {
            size_t end = at + 1;
            while (end < report.size() && report[end] == ' ')
                ++end;
            report.replace(at, end - at, " | ");
        }
        std::printf("sweep-finding %s: breaks the integrity check: %s%s\n", call.c_str(), report.c_str(),
                    suffix.c_str());
        std::fflush(stdout);
        return false;
    }
};
