// Plain-argument entry points for code outside the interpreter (native extensions through the runner
// interface, the network layer) to build maps and lists, from any thread. Each takes DsMutex around its
// work. Texts are the caller's and are copied.
//
// An id that is not live raises "Data structure with index does not exist." (a list id given as a
// map's value "Invalid list index for value") on the main thread; on any other thread, where a script
// error has no script to unwind to, the message is logged on the release console instead and the entry
// returns having done nothing.
#pragma once

#include <cstdint>

// key -> number / string / int64 added to the map (a present key keeps its value); true when added,
// false when the key was present or the id is not live (which raises nothing).
bool DsMap_AddDoubleLocked(int32_t mapId, const char* key, double number);
bool DsMap_AddStringLocked(int32_t mapId, const char* key, const char* text);
bool DsMap_AddInt64Locked(int32_t mapId, const char* key, int64_t number, int32_t ignored);

// A new empty list, exactly as ds_list_create makes it; its id.
int32_t DsList_CreateNew();
// key -> the list id, marked: the map owns the list (a present key keeps its value).
void DsMap_AddListLocked(int32_t mapId, const char* key, int32_t listId);
// Appends the map id, marked: the list owns the map (the map id is not tested).
void DsList_AddMapLocked(int32_t listId, int32_t mapId);
// Clears the container, destroying the nested containers it owns.
void DsMap_ClearLocked(int32_t mapId);
void DsList_ClearLocked(int32_t listId);
// Appends an int64 value.
void DsList_AddInt64(int32_t listId, int64_t number);
