// What gpu_get_state and gpu_set_state need of the ds_map container, which lives above the graphics code:
// the data-structure lock, making an empty map, adding a numbered pair, and visiting a map's pairs in the
// map's own order. The runner installs the container's functions; without them the state built-ins make
// no map (-1) and find none.
#pragma once

#include <cstdint>

struct StateMapLink {
    void (*lock)() = nullptr;
    void (*unlock)() = nullptr;
    // A new empty map's id, -1 when none can be made.
    int32_t (*create)() = nullptr;
    void (*addNumber)(int32_t map, const char* key, double value) = nullptr;
    // False for an id that names no map; otherwise visit is called with each pair: the key's text (null
    // for a key that is not a string) and the value as a number.
    bool (*visit)(int32_t map, void (*pair)(const char* key, double value, void* user), void* user) = nullptr;
};

void GR_SetStateMapLink(const StateMapLink& link);
const StateMapLink& GR_StateMapLink();
