// CSequenceBaseClass: the base of every script object of the sequence family (sequences, their
// instances, tracks, keyframe stores, keyframes, keys, animation curves, channels and points). The
// collector owns them all.
//
// Change stamps: one global change counter (1 at start) numbers every change. A new object takes the
// counter's value as its change stamp and its cache stamp and raises the counter; MarkChanged does
// the same for a change. A container notices a change deep inside through RebuildCache, which raises
// its own change stamp to the newest stamp among its changed children; IsChangedSince runs it at
// most once per counter value (the cache stamp). The counter is 32 bits wide and wraps: stamps are
// compared by their signed difference (Stamp32_IsAfter, Stamp32_Later), never with < or max. Main
// thread only; no lock.
#pragma once

#include "base/numbers/counters.h"
#include "runtime/values/qx_object.h"

#include <cstdint>

// The object kinds of the family (kind 17 is not used).
enum SequenceObjectKind : int32_t {
    OBJECT_KIND_SEQUENCE = 8,
    OBJECT_KIND_SEQUENCE_INSTANCE = 9,
    OBJECT_KIND_SEQUENCE_TRACK = 10,
    OBJECT_KIND_ANIMCURVE = 11,
    OBJECT_KIND_ANIMCURVE_CHANNEL = 12,
    OBJECT_KIND_ANIMCURVE_POINT = 13,
    OBJECT_KIND_KEYFRAME_STORE = 14,
    OBJECT_KIND_KEYFRAME = 15,
    OBJECT_KIND_KEY_DATA = 16,
    OBJECT_KIND_EVAL_NODE = 18,
};

// The global change counter.
int32_t Sequence_GetChangeCounter();
// Sets the counter (tests and a new game).
void Sequence_SetChangeCounter(int32_t value);

class CSequenceBaseClass : public QXObjectBase {
  public:
    // A registered object of kind 0 stamped with the counter, which then goes up by one.
    CSequenceBaseClass();

    // Brings the change stamp up to date with the children; nothing in the base.
    virtual void RebuildCache() {}
    // Rebuilds the cache once per counter value, then answers whether the change stamp lies after stamp.
    virtual bool IsChangedSince(int32_t stamp);
    // change stamp := counter; counter += 1.
    virtual void MarkChanged();

    int32_t changeStamp = 0;
    int32_t cacheStamp = 0;
};

// The object of a value when it is a struct value whose object has the kind, else null.
CSequenceBaseClass* Sequence_ObjectOfKind(const RValue* value, int32_t kind);

// The evaluation stack: the objects being evaluated, innermost last. Push doubles the capacity when
// full (0 becomes 1); Pop lowers the count when above 0.
void Sequence_EvalStackPush(QXObjectBase* object);
void Sequence_EvalStackPop();
int32_t Sequence_EvalStackCount();
QXObjectBase* Sequence_EvalStackAt(int32_t index);
// The stack's entries, bottom first (valid until the next push).
QXObjectBase** Sequence_EvalStackData();
// Whether the object is on the stack: a walker skips it, so that a tree that reaches itself is
// walked once.
bool Sequence_OnEvalStack(const QXObjectBase* object);

// Holds an object on the evaluation stack for the life of the scope. At its end the stack goes back
// to the count it had before, also when a script error leaves the scope, and a push that could not
// grow the stack takes no entry of the caller's with it.
class SequenceEvalScope {
  public:
    explicit SequenceEvalScope(QXObjectBase* object);
    ~SequenceEvalScope();
    SequenceEvalScope(const SequenceEvalScope&) = delete;
    SequenceEvalScope& operator=(const SequenceEvalScope&) = delete;

  private:
    int32_t m_count;
};
