// Flush-to-zero for the mixing: while a FlushToZeroScope lives, the thread's floating-point unit
// turns subnormal results and operands into zero, so decaying filter, delay and reverb states reach
// zero instead of lingering as slow subnormals.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

class FlushToZeroScope {
  public:
    FlushToZeroScope() {
#if defined(__x86_64__) || defined(__i386__)
        m_saved = _mm_getcsr();
        _mm_setcsr(m_saved | kFlushToZero | kDenormalsAreZero);
#elif defined(__aarch64__)
        __asm__ volatile("mrs %0, fpcr" : "=r"(m_saved));
        __asm__ volatile("msr fpcr, %0" : : "r"(m_saved | kFlushToZeroAarch64));
#endif
    }
    ~FlushToZeroScope() {
#if defined(__x86_64__) || defined(__i386__)
        _mm_setcsr(m_saved);
#elif defined(__aarch64__)
        __asm__ volatile("msr fpcr, %0" : : "r"(m_saved));
#endif
    }
    FlushToZeroScope(const FlushToZeroScope&) = delete;
    FlushToZeroScope& operator=(const FlushToZeroScope&) = delete;

  private:
#if defined(__x86_64__) || defined(__i386__)
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned m_saved = 0;
#else
    static constexpr uint64_t kFlushToZeroAarch64 = uint64_t{1} << 24;
    uint64_t m_saved = 0;
#endif
};
