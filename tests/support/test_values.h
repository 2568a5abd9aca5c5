// Values for tests: small constructors and a holder that releases what it holds.
#pragma once

#include <cstdint>

#include "runtime/values/rvalue.h"

#include <string>
#include <utility>
#include <vector>

namespace testvalues {

inline RValue Make(uint32_t kind) {
    RValue value{};
    value.kind = kind;
    return value;
}
inline RValue Real(double x) {
    RValue value = Make(RVK_NUMBER);
    value.val = x;
    return value;
}
inline RValue Bool(double x) {
    RValue value = Make(RVK_BOOL);
    value.val = x;
    return value;
}
inline RValue Int32(int32_t x) {
    RValue value = Make(RVK_INT32);
    value.v32 = x;
    return value;
}
inline RValue Ref(int32_t x) {
    RValue value = Make(RVK_REF);
    value.v32 = x;
    return value;
}
inline RValue Int64(int64_t x) {
    RValue value = Make(RVK_INT64);
    value.v64 = x;
    return value;
}
inline RValue Ptr(void* p) {
    RValue value = Make(RVK_PTR);
    value.ptr = p;
    return value;
}

// Owns one value and releases it at the end of its scope.
class Held {
  public:
    Held() : m_value(Make(RVK_UNDEFINED)) {}
    explicit Held(const RValue& value) : m_value(value) {}
    static Held Text(const char* text);
    Held(Held&& other) noexcept : m_value(other.m_value) { other.m_value = Make(RVK_UNDEFINED); }
    Held& operator=(Held&& other) noexcept {
        std::swap(m_value, other.m_value);
        return *this;
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held();
    RValue* get() { return &m_value; }
    const RValue* get() const { return &m_value; }
    RValue& operator*() { return m_value; }
    RValue* operator->() { return &m_value; }
    const RValue* operator->() const { return &m_value; }

  private:
    RValue m_value;
};

// A new array of numbers (count 1, no owner), held.
Held Numbers(const std::vector<double>& numbers);

// The text form of a value, as RValue_ToString prints it.
std::string TextOf(const RValue& value);

} // namespace testvalues
