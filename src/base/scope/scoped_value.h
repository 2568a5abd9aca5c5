// A variable set for a scope and put back as it was when the scope ends, however it ends (a script
// error that passes included): for process-wide state that engine code sets around code that may run
// script code, where an exception must not leave the state set.
#pragma once

#include <utility>

template <typename T> class ScopedValue {
  public:
    ScopedValue(T& variable, T value) : m_variable(variable), m_saved(std::move(variable)) {
        m_variable = std::move(value);
    }
    ~ScopedValue() { m_variable = std::move(m_saved); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

    // The value the variable held when the scope began.
    const T& Saved() const { return m_saved; }

  private:
    T& m_variable;
    T m_saved;
};
