// Runs the hostile-values sweep in child processes: this test program again, filtered to the calling
// test, with the batch named in the environment. A run may take a share of the sweep alone
// (HC_SWEEP_SHARE, "s/m": the places that are s - 1 modulo m), which CTest's entries of a sweep split
// it into so that they run side by side; batch k of n takes the share's places whose rank in the share
// is k modulo n, from a first place on; a batch announces each built-in it starts
// ("sweep-at <place> <name>"), each finding that does not end it ("sweep-finding <text>", reported
// together, sorted, when every batch is done), each line of a table it makes ("sweep-table <line>",
// kept for the caller: SweepBatchRunner::Table), notes ("sweep-note <text>", printed together, sorted,
// when every batch is done), the allocation sites a built-in reached and those it ran ("sweep-sites
// <reached> <run>", printed summed) and its end ("sweep-done"). A batch that dies is a
// failure reported with the end of its output, and the rest of its share goes on in a new child from
// the built-in after the one it died in, so one run shows every finding, each named by the call it
// died in (SweepCallRecord). The batches run side by side.
#pragma once

#include "game/hostile_sweep_watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

inline constexpr const char* kSweepBatchVariable = "HC_HOSTILE_SWEEP_BATCH";
inline constexpr const char* kSweepShareVariable = "HC_SWEEP_SHARE";

// The share of the sweep this run takes: share (0-based) of shares, from HC_SWEEP_SHARE ("s/m", s from 1
// to m); the whole sweep when it is unset, and a failure when it is malformed.
struct SweepShare {
    int32_t share = 0, shares = 1;

    static SweepShare FromEnvironment() {
        SweepShare taken;
        const char* text = std::getenv(kSweepShareVariable);
        if (text == nullptr || text[0] == '\0') return taken;
        int32_t s = 0, m = 0;
        char rest = 0;
        if (std::sscanf(text, "%d/%d%c", &s, &m, &rest) != 2 || m < 1 || s < 1 || s > m) {
            ADD_FAILURE() << kSweepShareVariable << " is \"" << text << "\": it takes \"s/m\", 1 <= s <= m";
            return taken;
        }
        taken.share = s - 1;
        taken.shares = m;
        return taken;
    }
    bool Takes(int32_t place) const { return place % shares == share; }
    // The place's rank among the share's places.
    int32_t Rank(int32_t place) const { return place / shares; }
};

// The batch this process runs, from the environment; false in the parent.
struct SweepBatch {
    int32_t index = 0, count = 1, firstPlace = 0;
    std::string callFile; // where the call under way is recorded
    SweepShare share;

    static bool FromEnvironment(SweepBatch* batch) {
        const char* text = std::getenv(kSweepBatchVariable);
        char path[256] = {};
        if (text == nullptr ||
            std::sscanf(text, "%d %d %d %255s", &batch->index, &batch->count, &batch->firstPlace, path) != 4)
            return false;
        batch->callFile = path;
        batch->share = SweepShare::FromEnvironment();
        // A batch ends with the sweep that started it (a test run's time limit ends the sweep alone).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() == 1) std::_Exit(1);
        return true;
    }
    // The built-ins of the batch: places of the share from firstPlace on, their ranks k modulo n.
    bool Takes(int32_t place) const {
        return place >= firstPlace && share.Takes(place) && share.Rank(place) % count == index;
    }
};

class SweepBatchRunner {
  public:
    // Runs batches 0..count-1 of the test named filter (suite.test) to their ends.
    static void Run(const std::string& filter, int32_t count) {
        Findings().clear();
        TableLines().clear();
        Notes().clear();
        Sites() = {0, 0};
        std::vector<Child> children;
        for (int32_t k = 0; k < count; ++k)
            children.push_back(Spawn(filter, {k, count, 0, {}, {}}));
        while (!children.empty()) {
            std::vector<pollfd> polls;
            for (const Child& child : children)
                polls.push_back({child.output, POLLIN, 0});
            if (poll(polls.data(), polls.size(), -1) < 0 && errno != EINTR) FAIL() << "poll failed";
            for (size_t i = children.size(); i-- > 0;) {
                if (polls[i].revents == 0) continue;
                Child& child = children[i];
                if (Read(child)) continue;
                const std::string outcome = Finish(child);
                if (outcome.empty()) {
                    children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
                ADD_FAILURE() << "batch " << child.batch.index << " ended " << outcome << " " << child.call
                              << "\n" << child.tail;
                if (child.lastPlace < 0) {
                    // Died before its first built-in: a new child would only die the same way.
                    children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
                const SweepBatch rest{child.batch.index, child.batch.count, child.lastPlace + 1, {}, {}};
                children[i] = Spawn(filter, rest);
            }
        }
        std::sort(Notes().begin(), Notes().end());
        for (const std::string& note : Notes())
            std::printf("%s\n", note.c_str());
        if (Sites()[0] > 0)
            std::printf("allocation sites: %lld reached, %lld run\n", Sites()[0], Sites()[1]);
        std::fflush(stdout);
        if (Findings().empty()) return;
        std::sort(Findings().begin(), Findings().end());
        std::string list;
        for (const std::string& finding : Findings())
            list += finding + "\n";
        ADD_FAILURE() << Findings().size() << " findings:\n" << list;
    }

    // The table lines the batches of the last run wrote, in the order they came.
    static const std::vector<std::string>& Table() { return TableLines(); }

  private:
    static constexpr size_t kTailBytes = 24 * 1024;

    static std::vector<std::string>& TableLines() {
        static std::vector<std::string> lines;
        return lines;
    }

    static std::vector<std::string>& Findings() {
        static std::vector<std::string> findings;
        return findings;
    }

    static std::vector<std::string>& Notes() {
        static std::vector<std::string> notes;
        return notes;
    }

    static std::array<long long, 2>& Sites() {
        static std::array<long long, 2> sites = {0, 0};
        return sites;
    }

    struct Child {
        SweepBatch batch;
        pid_t pid = -1;
        int output = -1;
        std::string pending; // the unfinished last line
        std::string tail;    // the end of the output
        int32_t lastPlace = -1;
        bool done = false;
        std::string call; // the call it ended in, once reaped
    };

    // The record of the child's call under way, and its removal.
    static std::string MakeCallFile() {
        char path[] = "/tmp/hc_sweep_call_XXXXXX";
        const int file = mkstemp(path);
        if (file < 0) return "";
        const bool sized = ftruncate(file, SweepCallRecord::kBytes) == 0;
        close(file);
        return sized ? path : "";
    }
    static std::string CallOf(const Child& child) {
        char bytes[SweepCallRecord::kBytes] = {};
        if (FILE* file = std::fopen(child.batch.callFile.c_str(), "rb")) {
            const size_t got = std::fread(bytes, 1, sizeof bytes - 1, file);
            std::fclose(file);
            if (got > 1 && bytes[0] == 1) return std::string("during ") + (bytes + 1);
        }
        return "between calls";
    }

    static Child Spawn(const std::string& filter, const SweepBatch& batch) {
        Child child;
        child.batch = batch;
        child.batch.callFile = MakeCallFile();
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe failed";
            return child;
        }
        const std::string filterArgument = "--gtest_filter=" + filter;
        char self[] = "/proc/self/exe";
        char* const arguments[] = {self, const_cast<char*>(filterArgument.c_str()), nullptr};
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (std::strncmp(*entry, kSweepBatchVariable, std::strlen(kSweepBatchVariable)) != 0 &&
                std::strncmp(*entry, "UBSAN_OPTIONS=", 14) != 0 && std::strncmp(*entry, "TMPDIR=", 7) != 0)
                environment.emplace_back(*entry);
        environment.push_back(std::string(kSweepBatchVariable) + "=" + std::to_string(batch.index) + " " +
                              std::to_string(batch.count) + " " + std::to_string(batch.firstPlace) + " " +
                              child.batch.callFile);
        // A report of undefined behaviour names the code that reached it.
        environment.push_back("UBSAN_OPTIONS=print_stacktrace=1");
        // The save area in memory where there is such a folder: the sweep opens and closes its files
        // again and again, and each close of a written file waits for the disk.
        if (access("/dev/shm", W_OK) == 0) environment.push_back("TMPDIR=/dev/shm");
        std::vector<char*> pointers;
        for (std::string& entry : environment)
            pointers.push_back(entry.data());
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
        const int spawned = posix_spawn(&child.pid, self, &actions, nullptr, arguments, pointers.data());
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        child.output = ends[0];
        if (spawned != 0) ADD_FAILURE() << "could not start batch " << batch.index;
        return child;
    }

    // Takes what the child wrote; false at the end of its output.
    static bool Read(Child& child) {
        char bytes[65536];
        const ssize_t got = read(child.output, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR) return true;
        if (got <= 0) return false;
        child.pending.append(bytes, static_cast<size_t>(got));
        size_t start = 0;
        for (size_t end; (end = child.pending.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = child.pending.substr(start, end - start);
            int32_t place = 0;
            long long reached = 0, run = 0;
            if (std::sscanf(line.c_str(), "sweep-at %d", &place) == 1) child.lastPlace = place;
            if (std::sscanf(line.c_str(), "sweep-sites %lld %lld", &reached, &run) == 2) {
                Sites()[0] += reached;
                Sites()[1] += run;
            }
            if (line == "sweep-done") child.done = true;
            // Findings are reported together; the tail keeps the rest of what the child wrote.
            if (line.rfind("sweep-finding ", 0) == 0)
                Findings().push_back(line.substr(14));
            else if (line.rfind("sweep-table ", 0) == 0)
                TableLines().push_back(line.substr(12));
            else if (line.rfind("sweep-note ", 0) == 0)
                Notes().push_back(line.substr(11));
            else
                child.tail.append(line).append("\n");
        }
        child.pending.erase(0, start);
        if (child.tail.size() > 2 * kTailBytes) child.tail.erase(0, child.tail.size() - kTailBytes);
        return true;
    }

    // Reaps the child: "" when it finished its batch and passed, else how it ended.
    static std::string Finish(Child& child) {
        close(child.output);
        int status = 0;
        while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
        child.tail += child.pending;
        if (child.tail.size() > kTailBytes) child.tail.erase(0, child.tail.size() - kTailBytes);
        child.call = CallOf(child);
        std::remove(child.batch.callFile.c_str());
        if (WIFSIGNALED(status)) return "by signal " + std::to_string(WTERMSIG(status));
        if (WEXITSTATUS(status) != 0) return "with exit status " + std::to_string(WEXITSTATUS(status));
        if (!child.done) return "before its end";
        return "";
    }
};
