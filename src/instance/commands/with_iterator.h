// The `with` statement of compiled code: the instances a target names, visited one by one with each
// as self and the code's own self as other.
//
// Pattern: a WithIterator local; VM_WithBegin; when it answers above 0, run the body, then again
// while VM_WithNext answers true; then VM_WithEnd in every case. The list of instances is fixed
// when the statement begins: instances the body destroys are still visited. A script exception that
// leaves the body frees the list through the iterator's destructor.
#pragma once

#include <cstdint>

class QXObjectBase;
struct RValue;

struct WithIterator {
    WithIterator() = default;
    // Frees the list when there is one.
    ~WithIterator();
    WithIterator(const WithIterator&) = delete;
    WithIterator& operator=(const WithIterator&) = delete;

    QXObjectBase* savedSelf = nullptr;
    QXObjectBase* savedOther = nullptr;
    // Instances still to visit after the first, behind a null end mark at entry 0; null when the
    // statement visits nothing.
    QXObjectBase** list = nullptr;
    QXObjectBase** cursor = nullptr; // one past the next instance to visit
};

// Begins the statement: saves self and other and sets self to the first instance to visit and other
// to the saved self. Targets: -1 and -6 self, -2 other, -3 every live instance of the current room
// (visited from the last to the first), an object index (its live instances and those of its
// descendants, including instances changed into it or activated during this step, each once, in the
// reverse of the order collected), an instance id, a struct or instance value. Answers the number of
// instances to visit: -1 for -4, -5, -7 and undefined, 0 when nothing is visited. Kinds that name
// nothing (arrays, pointers, ...) raise "invalid with reference"; with errors muted they answer 0.
int32_t VM_WithBegin(WithIterator* iterator, QXObjectBase** self, QXObjectBase** other, const RValue* target);
// Sets self to the next instance to visit and answers true, or answers false when none is left.
bool VM_WithNext(WithIterator* iterator, QXObjectBase** self);
// Frees the list and restores self and other.
void VM_WithEnd(WithIterator* iterator, QXObjectBase** self, QXObjectBase** other);
