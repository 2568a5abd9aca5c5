// The hostile-values sweep's values and modes: the hostile numbers, texts, containers and destroying
// values each argument of a built-in takes in turn (what each stands for is made by SweepWorld,
// hostile_sweep_world.h), the values that fill a whole block, and the block of arguments a call gets.
#pragma once

#include "runtime/values/rvalue.h"
#include "support/test_values.h"

#include <cstdint>
#include <limits>
#include <memory>


enum class SweepMode { Raising, Muted, HeapFailing };

inline const char* SweepModeName(SweepMode mode) {
    switch (mode) {
    case SweepMode::Raising:
        return "raising";
    case SweepMode::Muted:
        return "muted";
    case SweepMode::HeapFailing:
        return "muted, heap failing";
    }
    return "";
}

enum class SweepKind { Number, Text, Undefined, Array, Struct, Method, Json, Destroyer, DestroyerInArray };

struct SweepValue {
    const char* name;
    SweepKind kind;
    double number;
};

inline constexpr double kSweepInf = std::numeric_limits<double>::infinity();

inline constexpr const char* kSweepGrown = "an array of it, grown to 100,000 by the conversion";
inline constexpr const char* kSweepGrownGlyphs =
    "draws the text of 100,000 entries, which the software renderer of the test build takes seconds over";
// Each takes each argument in turn, the others 0.
inline constexpr SweepValue kHostileValues[] = {
    {"NaN", SweepKind::Number, std::numeric_limits<double>::quiet_NaN()},
    {"+inf", SweepKind::Number, kSweepInf},
    {"-inf", SweepKind::Number, -kSweepInf},
    {"1e30", SweepKind::Number, 1e30},
    {"-1e30", SweepKind::Number, -1e30},
    {"2147483647", SweepKind::Number, 2147483647.0},
    {"2147483648", SweepKind::Number, 2147483648.0},
    {"-2147483648", SweepKind::Number, -2147483648.0},
    {"-2147483649", SweepKind::Number, -2147483649.0},
    {"4294967296", SweepKind::Number, 4294967296.0},
    {"2^53", SweepKind::Number, 9007199254740992.0},
    {"-1", SweepKind::Number, -1},
    {"0.5", SweepKind::Number, 0.5},
    {"a 1 MiB string", SweepKind::Text, 0},
    {"undefined", SweepKind::Undefined, 0},
    {"an array", SweepKind::Array, 0},
    {"a struct", SweepKind::Struct, 0},
    {"a method", SweepKind::Method, 0},
    // The number is what the array is resized to by the struct's conversion.
    {"a struct whose conversion destroys everything", SweepKind::Destroyer, 0},
    {"an array of it, emptied by the conversion", SweepKind::DestroyerInArray, 0},
    {kSweepGrown, SweepKind::DestroyerInArray, 100000},
};

// Whether the value runs the destroying conversion: raising and muted only, as its every call
// destroys and makes again every resource.
inline bool SweepDestroys(const SweepValue& value) {
    return value.kind == SweepKind::Destroyer || value.kind == SweepKind::DestroyerInArray;
}

// Each fills the whole block.
inline constexpr SweepValue kFillValues[] = {
    {"undefined", SweepKind::Undefined, 0},
    {"0", SweepKind::Number, 0},
    {"a JSON text", SweepKind::Json, 0},
};

// A block of exactly count values, released (whatever the call left in it) at the end.
class SweepBlock {
  public:
    explicit SweepBlock(int32_t count) : m_count(count), m_values(new RValue[static_cast<size_t>(count)]) {
        for (int32_t i = 0; i < count; ++i)
            m_values[i] = testvalues::Real(0);
    }
    ~SweepBlock() {
        for (int32_t i = 0; i < m_count; ++i)
            RValue_FreeAndSetUndefined(&m_values[i]);
    }
    SweepBlock(const SweepBlock&) = delete;
    SweepBlock& operator=(const SweepBlock&) = delete;
    void Set(int32_t i, const RValue& value) {
        RValue_FreeAndSetUndefined(&m_values[i]);
        RValue_Copy(&m_values[i], &value);
    }
    RValue* get() { return m_values.get(); }

  private:
    int32_t m_count;
    std::unique_ptr<RValue[]> m_values;
};
