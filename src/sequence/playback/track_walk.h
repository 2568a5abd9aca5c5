// The stack of its own that a walk over a track tree keeps (the evaluation, the drawing and the
// resources' set-up): however deeply sub-tracks and nested sequences go, the walk takes no native stack
// per level. A frame is one track list being walked; it notes the evaluation stack's count at its start
// (its evalMark), before the objects its parent pushes for it, and popping it takes the evaluation stack
// back there. The walk's whole evaluation stack goes back to its start also when an error leaves it.
//
// Growth: a walk that may fail makes its first room with ReserveOrFail, before it changes anything, so
// that a refusal there fails it as any refused request does. Every other growth asks memory without
// raising: Reserve answers false, with nothing changed, when the stack cannot take one frame more, and
// the walk then leaves that level out whole. Main thread only.
#pragma once

#include "base/memory/memory_manager_control.h"
#include "sequence/objects/sequence_object.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

// Takes the evaluation stack back to count entries (nothing when it holds no more).
inline void TrackWalk_UnwindEvalStack(int32_t count) {
    while (Sequence_EvalStackCount() > count)
        Sequence_EvalStackPop();
}

template <typename Frame> class TrackWalkStack {
  public:
    TrackWalkStack() : m_base(Sequence_EvalStackCount()) {}
    ~TrackWalkStack() { TrackWalk_UnwindEvalStack(m_base); }
    TrackWalkStack(const TrackWalkStack&) = delete;
    TrackWalkStack& operator=(const TrackWalkStack&) = delete;

    // Room for one frame more; false when memory is refused (the stack as it was).
    [[nodiscard]] bool Reserve() {
        if (m_frames.size() < m_frames.capacity()) return true;
        const MemoryManagerUnraisedScope unraised;
        try {
            m_frames.reserve(std::max<size_t>(8, m_frames.capacity() * 2));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // Room for the first frames, asked as any request is: a refusal raises the out-of-memory error or
    // throws std::bad_alloc.
    void ReserveOrFail() { m_frames.reserve(8); }

    // After a Reserve that answered true: the frame goes on top, its evalMark the evaluation stack's
    // count now, and the objects pushed on the evaluation stack for it (innermost last).
    template <typename... Held> Frame& Push(Frame frame, Held*... held) {
        frame.evalMark = Sequence_EvalStackCount();
        (Sequence_EvalStackPush(held), ...);
        m_frames.push_back(std::move(frame));
        return m_frames.back();
    }

    Frame& Top() { return m_frames.back(); }
    bool Empty() const { return m_frames.empty(); }

    void Pop() {
        TrackWalk_UnwindEvalStack(m_frames.back().evalMark);
        m_frames.pop_back();
    }

  private:
    int32_t m_base;
    std::vector<Frame> m_frames;
};
