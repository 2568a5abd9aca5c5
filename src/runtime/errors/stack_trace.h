// The script stack trace of compiled code and the current self.
//
// Every compiled function keeps one StackTraceFrame as a local: on entry it saves the current self,
// links its frame in front of the head (*g_ppStackTraceHead) and makes its own self current; it stores the
// source line before each statement; on exit (normal or by a script exception passing through) it releases
// its locals, pops its frame and restores the saved self, in that order. StackFrameScope does the
// entry and the two exit steps for C++ code: declared first in the function, it is destroyed after
// every local declared later, also during unwinding.
#pragma once

#include <cstdint>

#include "runtime/values/compiled_code.h"

class QXObjectBase;

struct StackTraceFrame {
    StackTraceFrame* previous; // the caller's frame, or null
    const char* name; // "kvl_Object_<object>_<event>", "kvl_Script_<name>", "kvl_GlobalScript_<name>"
    int32_t line;     // the source line being run, 0 on entry

    // The unwind step: the head goes back to the saved previous frame.
    static void Pop(StackTraceFrame* const* savedPrevious);
};

// The newest frame, null when no compiled function runs. The error report and the call-stack
// built-ins walk it through previous.
extern StackTraceFrame* g_pStackTraceHead;
// Where the newest frame is kept: &g_pStackTraceHead, or the head that the compiled game's link
// record hands over when it keeps its own. Frames are pushed and walked through it.
extern StackTraceFrame** g_ppStackTraceHead;

class StackFrameScope {
  public:
    StackFrameScope(const char* name, QXObjectBase* self) : m_savedSelf(g_pCurrentSelf) {
        frame.previous = *g_ppStackTraceHead;
        frame.name = name;
        frame.line = 0;
        *g_ppStackTraceHead = &frame;
        g_pCurrentSelf = self;
    }
    ~StackFrameScope() {
        StackTraceFrame::Pop(&frame.previous);
        RestoreSelf(&m_savedSelf);
    }
    StackFrameScope(const StackFrameScope&) = delete;
    StackFrameScope& operator=(const StackFrameScope&) = delete;

    void SetLine(int32_t line) { frame.line = line; }

    // The unwind step: the current self goes back to the saved one.
    static void RestoreSelf(QXObjectBase* const* savedSelf) { g_pCurrentSelf = *savedSelf; }

    StackTraceFrame frame;

  private:
    QXObjectBase* m_savedSelf;
};

inline void StackTraceFrame::Pop(StackTraceFrame* const* savedPrevious) {
    *g_ppStackTraceHead = *savedPrevious;
}
