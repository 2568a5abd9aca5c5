// SkeletonListFill: the values a skeleton built-in puts in a script's ds list, made aside and appended
// all at once. The list grows to take them all before the first is appended, and appending is then a
// step that asks for no memory, so the list gets every value or none. A refusal that raises leaves
// with the values released and the maps made for them destroyed; one answered with null stops the
// making, and AppendTo reports it. Called under DsMutex, with no script code run between the making
// and the append.
#pragma once

#include "runtime/values/held_value.h"

#include <cstdint>
#include <memory>

class CDS_List;

class SkeletonListFill {
  public:
    // Room for count values.
    explicit SkeletonListFill(int32_t count);
    // Releases the values and destroys the maps made for them, unless a list took them.
    ~SkeletonListFill();
    SkeletonListFill(const SkeletonListFill&) = delete;
    SkeletonListFill& operator=(const SkeletonListFill&) = delete;

    // The next value := a new string of text.
    void AddText(const char* text);
    // The next value := the id of a new ds map {"name": name, "bone": bone, "attachment": attachment,
    // or "(none)" for a null or empty one}.
    void AddSlotMap(const char* name, const char* bone, const char* attachment);

    // Appends the count values to list, after its items or, with replace, in their place, and answers
    // true. When a value or the list's growth was refused, raises "Out of memory: skeleton list not
    // filled" (seen where errors are muted) and answers false with the list as it was.
    bool AppendTo(CDS_List* list, bool replace = false);

  private:
    std::unique_ptr<HeldValue[]> m_values;
    int32_t m_count;
    int32_t m_made = 0;
    bool m_refused = false;
    bool m_maps = false; // the values are ids of maps made for the list
    bool m_taken = false;
};
