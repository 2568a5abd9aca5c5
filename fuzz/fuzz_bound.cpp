// The per-input bound of every fuzz target: an input's processor time, and the most bytes held at once
// while it runs beyond what was held when it began, must each stay within a + b x its size. The bound
// comes from HC_FUZZ_BOUND, four numbers that fuzz/targets.bash sets from the target's settings: the
// time's a in milliseconds and b in microseconds a byte, then the bytes' a in megabytes and b in bytes a
// byte; unset or empty, inputs are not bounded. An input past it is reported on the error stream and aborts, which libFuzzer keeps as a
// crash: past the bytes at the allocation that passes them (the stack shows where), past the time when
// the input returns. The bytes are those of every allocation of the process (the engine's, the
// libraries', other threads') while the input runs, counted by the sanitizer's allocation hooks.
//
// The programs are linked with --wrap=LLVMFuzzerTestOneInput: libFuzzer calls the function below, which
// runs the target's own. HC_FUZZ_BOUND_TRACE=1 prints each input's size, time and bytes, to calibrate
// the bounds.
//
// In the targets over the engine (HC_FUZZ_INTEGRITY, set by fuzz/CMakeLists.txt) every input ends with
// the integrity check of every record family (base/integrity/integrity_check.h), within its bound: a
// broken rule prints the integrity report and aborts, which libFuzzer keeps as a crash with the input.
// The frame checks are on, so that each frame an input runs ends with the check too.
// HC_FUZZ_INTEGRITY_FIXTURE=1 (to see the wiring work): a fixture family breaks a rule at the end of
// each input that begins with "integrity-fixture".
#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#ifdef HC_FUZZ_INTEGRITY
#include "base/integrity/integrity_check.h"
#endif

extern "C" int __real_LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

struct Settings {
    bool bounded = false, trace = false;
    double fixedMs = 0, usPerByte = 0, fixedMb = 0, bytesPerByte = 0;
};

// What the allocation hooks count while an input runs, and the bytes it may hold.
std::atomic<bool> s_counting{false};
std::atomic<int64_t> s_held{0}, s_peak{0};
int64_t s_bytesBound = INT64_MAX;
size_t s_size = 0;
char s_bytesRule[96] = "";

Settings Read() {
    Settings settings;
    const char* trace = std::getenv("HC_FUZZ_BOUND_TRACE");
    settings.trace = trace != nullptr && trace[0] == '1';
    const char* bound = std::getenv("HC_FUZZ_BOUND");
    if (bound == nullptr || bound[0] == '\0') return settings;
    if (std::sscanf(bound, "%lf %lf %lf %lf", &settings.fixedMs, &settings.usPerByte, &settings.fixedMb,
                    &settings.bytesPerByte) != 4) {
        std::fprintf(stderr, "fuzz bound: HC_FUZZ_BOUND '%s' is not four numbers\n", bound);
        std::abort();
    }
    settings.bounded = true;
    std::snprintf(s_bytesRule, sizeof s_bytesRule, "%g MB and %g bytes a byte", settings.fixedMb,
                  settings.bytesPerByte);
    return settings;
}

// Runs inside an allocation: writes without allocating.
void BytesPassed(int64_t held) {
    char text[256];
    const int length = std::snprintf(text, sizeof text,
                                     "fuzz bound: an input of %zu bytes holds %" PRId64
                                     " bytes, past its bound of %" PRId64 " bytes (%s)\n",
                                     s_size, held, s_bytesBound, s_bytesRule);
    if (length > 0) (void)!write(STDERR_FILENO, text, static_cast<size_t>(length));
    std::abort();
}

void OnAllocate(const volatile void*, size_t size) {
    if (!s_counting.load(std::memory_order_relaxed)) return;
    const auto bytes = static_cast<int64_t>(size);
    const int64_t held = s_held.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    int64_t peak = s_peak.load(std::memory_order_relaxed);
    while (held > peak && !s_peak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
    if (held > s_bytesBound) BytesPassed(held);
}

void OnFree(const volatile void* block) {
    if (!s_counting.load(std::memory_order_relaxed) || !__sanitizer_get_ownership(block)) return;
    s_held.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(block)), std::memory_order_relaxed);
}

double ProcessorMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

#ifdef HC_FUZZ_INTEGRITY
constexpr char kFixtureMark[] = "integrity-fixture";
bool s_fixtureInput = false;

void CheckFixture(IntegrityReport& report) {
    if (s_fixtureInput) report.Broken(-1, "the input broke this rule");
}

// Switches the frame checks on, and registers the fixture family when asked, once.
void PrepareIntegrity() {
    static const bool prepared = [] {
        Integrity_SetFrameChecks(true);
        const char* fixture = std::getenv("HC_FUZZ_INTEGRITY_FIXTURE");
        if (fixture != nullptr && fixture[0] == '1') Integrity_AddFamily("fuzz fixture", CheckFixture);
        return true;
    }();
    (void)prepared;
}
#endif

// The target's own entry, then the integrity check of the records the input left.
int RunInput(const uint8_t* data, size_t size) {
#ifdef HC_FUZZ_INTEGRITY
    PrepareIntegrity();
    const int result = __real_LLVMFuzzerTestOneInput(data, size);
    s_fixtureInput = size >= sizeof kFixtureMark - 1 && std::memcmp(data, kFixtureMark, sizeof kFixtureMark - 1) == 0;
    Integrity_Enforce("the input's end");
    return result;
#else
    return __real_LLVMFuzzerTestOneInput(data, size);
#endif
}

} // namespace

extern "C" int __wrap_LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Settings settings = Read();
    static const bool hooked = (settings.bounded || settings.trace) &&
                               __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree) != 0;
    if (!hooked) return RunInput(data, size);

    const double bytesBound =
        settings.fixedMb * 1048576.0 + settings.bytesPerByte * static_cast<double>(size);
    s_bytesBound = settings.bounded && bytesBound < 9e18 ? static_cast<int64_t>(bytesBound) : INT64_MAX;
    s_size = size;
    s_held.store(0, std::memory_order_relaxed);
    s_peak.store(0, std::memory_order_relaxed);
    const double start = ProcessorMs();
    s_counting.store(true, std::memory_order_relaxed);
    const int result = RunInput(data, size);
    s_counting.store(false, std::memory_order_relaxed);
    const double ms = ProcessorMs() - start;

    if (settings.trace)
        std::fprintf(stderr, "fuzz bound: %zu bytes in, %.1f ms, %" PRId64 " bytes held at most\n", size, ms,
                     s_peak.load(std::memory_order_relaxed));
    const double msBound = settings.fixedMs + settings.usPerByte * static_cast<double>(size) / 1e3;
    if (settings.bounded && ms > msBound) {
        std::fprintf(
            stderr,
            "fuzz bound: an input of %zu bytes took %.0f ms of processor time, past its bound of %.0f "
            "ms (%g ms and %g us a byte)\n",
            size, ms, msBound, settings.fixedMs, settings.usPerByte);
        std::abort();
    }
    return result;
}
