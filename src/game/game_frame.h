// The frame of every compiled game function.
//
// Declared first in the function, a GameFrame saves the current self and the stack-trace head,
// pushes a frame with the function's name (line 0) and makes self current. Its N temporaries start
// unset. However the function is left, by its return or by a script exception passing through, the
// guard releases the temporaries that hold a string, array or object, pops the frame and restores the
// saved self, in that order. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/errors/stack_trace.h"
#include "runtime/values/rvalue.h"
#include "script/calls/compiled_operators.h"

template <int32_t N> class GameFrame {
  public:
    GameFrame(const char* name, QXObjectBase* self) : m_scope(name, self) {
        for (RValue& value : m_temps)
            RValue_SetUnset(&value);
    }
    ~GameFrame() {
        for (RValue& value : m_temps)
            RValue_ReleaseTemp(&value);
        // m_scope pops the frame and restores self when it goes, after the temporaries.
    }
    GameFrame(const GameFrame&) = delete;
    GameFrame& operator=(const GameFrame&) = delete;

    // Stores the source line of the statement about to run.
    void Line(int32_t line) { m_scope.SetLine(line); }

    RValue* Temp(int32_t i) { return &m_temps[i]; }

  private:
    StackFrameScope m_scope;
    RValue m_temps[N > 0 ? N : 1];
};
