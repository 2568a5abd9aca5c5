// Nested containers: a map or list whose id is stored, marked, in another map or list is owned by
// that holder and destroyed when the holder is cleared or destroyed.
//
// Only the holder that set a mark destroys through it: copying a container copies its marked values,
// but not the ownership, so a copy (or a second mark) never destroys a container that a newer one has
// reused the id of. A container is taken out of its slot before it is walked and is flagged while its
// values are walked, so a mark to itself, or a ring of containers marked into each other, destroys
// each of them once.
#pragma once

#include <cstdint>

struct RValue;

// The part of maps and lists that marks need.
struct DsNestable {
    DsNestable();
    DsNestable(const DsNestable&) = delete;
    DsNestable& operator=(const DsNestable&) = delete;

    const uint64_t serial;  // unique for the life of the process
    uint64_t markOwner = 0; // serial of the holder whose mark owns this container; 0 for none
    bool walking = false;   // its values are being walked by a clear
};

// The id that a marked value names: a number, bool, int32, int64 or ref converted as RValue_ToInt32
// does, a string whose text reads as a number; false, raising nothing, for anything else.
bool DS_NestedId(const RValue* value, int32_t* id);

// Sets mark (DS_MARK_MAP or DS_MARK_LIST) on a stored value and makes holder the one owner of the
// live container of that kind and id, if the value names one (DS_NestedId) and it is not holder
// itself (the latest mark owns). Any value takes the mark; nothing is raised. Under DsMutex.
void DS_MarkNested(RValue* stored, uint32_t mark, const DsNestable* holder);

// For a value of holder that carries a mark (the map mark wins over the list mark): when its id
// (DS_NestedId) names a live container of that kind that holder owns and that is not being walked, empties
// the slot and destroys the container. Ids that name nothing are skipped silently. Under DsMutex.
void DS_DestroyMarked(const RValue* value, const DsNestable* holder);

// ds_map_destroy and ds_list_destroy: under DsMutex, empties the slot of a live id first, then clears
// and deletes the container. Nothing for an id that is not live.
void DS_DestroyMap(int32_t id);
void DS_DestroyList(int32_t id);
