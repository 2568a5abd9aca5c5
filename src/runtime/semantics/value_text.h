// The text form of a value: what string(), show_debug_message and argument text print.
//
// Numbers print as integers when whole, else with two decimals; strings nested in an array or a
// struct are quoted; arrays print as "[ a,b ]"; a container met again while it is being printed
// prints a quoted warning instead of recursing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct RValue;

// Appends the text form of value at buffer[*cursor], growing the memory-manager block *buffer
// (capacity *capacity, may start null) to the larger of twice its capacity and the needed length
// plus one. The text stays NUL-terminated; *cursor ends on the terminator. A growth that memory refuses
// without raising drops the whole text: *buffer is freed and null, *cursor 0, and later appends add
// nothing to it (a null *buffer with a non-zero *capacity is a dropped text). Unset raises "STRING
// argument is unset"; vec3, vec4, vec44, accessor, null and iterator print nothing.
void RValue_ToString(size_t* cursor, char** buffer, size_t* capacity, const RValue* value);

// The text form of value as a standard string (raising as RValue_ToString does).
std::string RValue_ToStdString(const RValue* value);

// Appends raw text the same way (for printers of containers built on this one).
void TextForm_Append(size_t* cursor, char** buffer, size_t* capacity, const char* text);
// Drops the whole text as a refused growth does (for printers whose guard memory refused).
void TextForm_Drop(size_t* cursor, char** buffer, size_t* capacity);

// The number of values being printed now, scopes included: 0 outside any printing, also after one
// that raised.
int32_t TextForm_Depth();

// The recursion guard, shared with the struct printer: while a scope lives, its container counts as
// being printed and strings nested below it are quoted. Entered() is false when the container was
// already being printed further up; the scope then changes nothing. Refused() is true when memory
// refused the guard its note of the container (not entered either): the printer drops its text then,
// as a text whose recursion cannot be told is not printed.
class TextFormScope {
  public:
    explicit TextFormScope(const void* container);
    ~TextFormScope();
    TextFormScope(const TextFormScope&) = delete;
    TextFormScope& operator=(const TextFormScope&) = delete;

    bool Entered() const { return m_entered; }
    bool Refused() const { return m_refused; }

  private:
    const void* m_container;
    bool m_entered;
    bool m_refused;
};
