// The counters that a running game advances without end, in the forms they take:
//
// - CIdCounter hands out the ids of one range [first, last]: one after the other and, past the last,
//   the first again, passing over every id that the owner's test reports in use, so that a record
//   that lives on keeps its id to itself. A narrow range serves stamps that are only compared for
//   equality and must never reach a sentinel below it.
// - CWrapCounter is a 32-bit stamp whose width a stored field fixes: it wraps in two's complement, and
//   stamps are ordered by their signed difference (Stamp32_IsAfter), which is right while the stamps
//   compared lie less than 2^31 apart.
// - Stamps, serials and frame counts that no field holds to 32 bits are 64-bit integers: one a
//   microsecond would take 292,000 years to reach 2^63.
//
// A counter is no lock: its owner guards it.
#pragma once

#include <cstdint>

class CIdCounter {
  public:
    // first must not be negative: -1 is the answer "no id".
    explicit constexpr CIdCounter(int32_t first, int32_t last = INT32_MAX)
        : m_first(first), m_last(last), m_next(first) {}

    // The next id for which inUse(id) is false, the counter moved past it; -1 when every id of the
    // range is in use (only a narrow range can be full: the holders of an id are records in memory).
    template <typename InUse> [[nodiscard]] int32_t Take(InUse&& inUse) {
        const int32_t id = Seek(inUse);
        if (id >= 0) m_next = After(id);
        return id;
    }
    // The id that Take(inUse) would answer now, the counter moved up to it, not past it.
    template <typename InUse> int32_t Seek(InUse&& inUse) {
        const int32_t start = Peek();
        int32_t id = start;
        while (inUse(id)) {
            id = After(id);
            if (id == start) return -1;
        }
        m_next = id;
        return id;
    }
    // The next id, taken without a test.
    int32_t Take() {
        return Take([](int32_t) { return false; });
    }

    // The id Take tries first (the first of the range when the counter was set outside it).
    int32_t Peek() const { return m_next < m_first || m_next > m_last ? m_first : m_next; }
    // The id before that one: the last taken, as a loader gives it back to SetLast.
    int32_t Last() const { return Peek() - 1; }
    // The next id will be tried from id on (loaders and tests); outside the range, from the first.
    void SetNext(int32_t id) { m_next = id; }
    // The next id will be tried from the one after id: the first of the range when id is the last of
    // it or outside it.
    void SetLast(int32_t id) { m_next = After(id); }
    // SetLast(id) when id lies at or after the id Take tries next: a record that brings its own id
    // makes the counter go on above it.
    void PassOver(int32_t id) {
        if (id >= Peek()) SetLast(id);
    }
    // The stored next id itself, for a native extension that takes ids of the same count: it reads
    // the value as its id and adds one. Any value it leaves is taken as SetNext takes it.
    int32_t* NextField() { return &m_next; }

  private:
    int32_t After(int32_t id) const { return id < m_first || id >= m_last ? m_first : id + 1; }

    int32_t m_first;
    int32_t m_last;
    int32_t m_next;
};

// How far stamp a lies after stamp b (negative: before), both of one 32-bit count that wraps.
inline int32_t Stamp32_Diff(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline bool Stamp32_IsAfter(int32_t a, int32_t b) {
    return Stamp32_Diff(a, b) > 0;
}
// The later of two stamps.
inline int32_t Stamp32_Later(int32_t a, int32_t b) {
    return Stamp32_IsAfter(b, a) ? b : a;
}
// The stamp just before this one.
inline int32_t Stamp32_Before(int32_t stamp) {
    return static_cast<int32_t>(static_cast<uint32_t>(stamp) - 1u);
}
// A 32-bit stamp as a 64-bit count: the count nearest to near whose low 32 bits are the stamp's (near
// is a 64-bit count of the same events; it must lie below 2^63 - 2^31).
inline int64_t Stamp32_Widen(int32_t stamp, int64_t near) {
    return near + Stamp32_Diff(stamp, static_cast<int32_t>(static_cast<uint32_t>(near)));
}

class CWrapCounter {
  public:
    explicit constexpr CWrapCounter(int32_t start) : m_value(start) {}

    // The current value; the counter moves on by one (past INT32_MAX to INT32_MIN).
    int32_t Take() {
        const int32_t value = m_value;
        m_value = static_cast<int32_t>(static_cast<uint32_t>(value) + 1u);
        return value;
    }
    // The value Take hands out next.
    int32_t Now() const { return m_value; }
    // For a new game, a loaded state and tests.
    void Set(int32_t value) { m_value = value; }

  private:
    int32_t m_value;
};
