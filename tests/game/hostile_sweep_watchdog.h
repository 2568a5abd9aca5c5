// The hostile-values sweep's record of the call under way, and the watchdog over it: a call that runs
// or waits for 2 s (a frame between calls: 30 s) ends the process with the call's description. Time the
// machine gives to other processes is not counted (the sweep runs beside the other suites), nor the
// time the disk takes: only the calling thread's own processor time, and while it sleeps or waits, the
// processor time of the process's other threads when one of them is ready to run (the work it waits
// for, which a loaded machine runs later), else the time it sleeps; the sanitizer's report of a fault
// raised on the thread then shows where it is stuck. A sanitizer's
// fatal report and an exit from inside a call print the description too.
#pragma once

#include <sanitizer/common_interface_defs.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

// The call under way, kept in a file that the parent maps too (SweepCallRecord::kBytes: a flag byte,
// 1 while a call runs, then the description), so that the parent can name the call whatever way the
// process ends.
class SweepCallRecord {
  public:
    static constexpr size_t kBytes = 512;

    // Keeps the record in the file from now on.
    void MapTo(const char* path) {
        const int file = ::open(path, O_RDWR);
        if (file < 0) return;
        void* mapped = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
        ::close(file);
        if (mapped != MAP_FAILED) m_bytes = static_cast<char*>(mapped);
    }
    // The call about to run, and the seconds it may take; ends with Finish.
    void Begin(const char* description, double limitSeconds) {
        m_limit.store(limitSeconds);
        std::snprintf(m_bytes + 1, kBytes - 1, "%s", description);
        std::atomic_ref<char>(m_bytes[0]).store(1);
        m_serial.fetch_add(1, std::memory_order_acq_rel);
    }
    void Finish() { std::atomic_ref<char>(m_bytes[0]).store(0); }
    bool InCall() const { return std::atomic_ref<char>(m_bytes[0]).load() != 0; }
    uint64_t Serial() const { return m_serial.load(std::memory_order_acquire); }
    const char* Text() const { return m_bytes + 1; }
    double Limit() const { return m_limit.load(); }

  private:
    char m_local[kBytes] = {};
    char* m_bytes = m_local;
    std::atomic<uint64_t> m_serial{0};
    std::atomic<double> m_limit{0};
};

inline SweepCallRecord g_SweepCall;

inline void SweepPrintCurrentCall(const char* what) {
    if (g_SweepCall.InCall()) std::fprintf(stderr, "\nhostile sweep: %s during %s\n", what, g_SweepCall.Text());
    std::fflush(stderr);
}

class SweepWatchdog {
  public:
    // What a built-in call may take.
    static constexpr double kCallSeconds = 2.0;
    // What a call may take whose allocation sites are listed or refused: the frames of each request's
    // stack are looked up by the symbolizer, which a loaded machine answers slowly.
    static constexpr double kSitesCallSeconds = 30.0;
    // What a frame may take: it draws whatever the built-ins before it stored, on the software renderer.
    static constexpr double kFrameSeconds = 30.0;

    // Watches the calling thread's calls.
    SweepWatchdog() : m_thread(static_cast<pid_t>(::syscall(SYS_gettid))), m_watched(pthread_self()) {
        pthread_getcpuclockid(pthread_self(), &m_clock);
        __sanitizer_set_death_callback([] { SweepPrintCurrentCall("a sanitizer report"); });
        std::atexit([] { SweepPrintCurrentCall("the process ended"); });
        m_watcher = std::thread([this] { Watch(); });
    }
    ~SweepWatchdog() {
        m_stop.store(true);
        m_watcher.join();
    }
    SweepWatchdog(const SweepWatchdog&) = delete;
    SweepWatchdog& operator=(const SweepWatchdog&) = delete;

  private:
    static constexpr auto kPoll = std::chrono::milliseconds(50);

    double ThreadSeconds() const {
        timespec now{};
        clock_gettime(m_clock, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }
    static double ProcessSeconds() {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }
    // A thread's state letter from its stat line ('R' runs or is ready to, 'S' sleeps or waits, 'D' waits
    // for the disk: a save's flush waits as long as the other processes' writes keep the disk busy); 0
    // when it is gone.
    static char StateOf(const std::string& task) {
        std::ifstream stat("/proc/self/task/" + task + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos || close + 2 >= line.size()) return 0;
        return line[close + 2];
    }
    // Whether a thread of the process other than the watched one and this one is ready to run.
    bool OthersReady() const {
        DIR* tasks = ::opendir("/proc/self/task");
        if (tasks == nullptr) return false;
        const std::string watched = std::to_string(m_thread);
        const std::string self = std::to_string(static_cast<pid_t>(::syscall(SYS_gettid)));
        bool ready = false;
        while (const dirent* task = ::readdir(tasks)) {
            const std::string name = task->d_name;
            if (name[0] == '.' || name == watched || name == self) continue;
            if (StateOf(name) == 'R') {
                ready = true;
                break;
            }
        }
        ::closedir(tasks);
        return ready;
    }
    void Watch() {
        uint64_t serial = 0;
        double startProcessor = 0, waited = 0;
        double lastThread = ThreadSeconds(), lastProcess = ProcessSeconds();
        while (!m_stop.load()) {
            std::this_thread::sleep_for(kPoll);
            const double thread = ThreadSeconds(), process = ProcessSeconds();
            // The processor time the other threads took since the last look.
            const double others = std::max(0.0, (process - thread) - (lastProcess - lastThread));
            lastThread = thread;
            lastProcess = process;
            if (!g_SweepCall.InCall() || g_SweepCall.Serial() != serial) {
                serial = g_SweepCall.Serial();
                startProcessor = thread;
                waited = 0;
                continue;
            }
            if (StateOf(std::to_string(m_thread)) == 'S')
                waited += OthersReady() ? others : std::chrono::duration<double>(kPoll).count();
            if (thread - startProcessor + waited > g_SweepCall.Limit()) {
                std::fprintf(stderr, "\nhostile sweep: no answer within %.0f s from %s\n", g_SweepCall.Limit(),
                             g_SweepCall.Text());
                std::fflush(stderr);
                // The sanitizer's report of a fault on the watched thread shows where it is stuck.
                pthread_kill(m_watched, SIGSEGV);
                std::this_thread::sleep_for(std::chrono::seconds(20));
                std::_Exit(3);
            }
        }
    }

    pid_t m_thread;
    pthread_t m_watched;
    clockid_t m_clock{};
    std::atomic<bool> m_stop{false};
    std::thread m_watcher;
};
