// JSON onto data structures: an object becomes a ds_map, a nested object a nested ds_map and an array
// a ds_list, each stored marked in its holder, which owns it. Nested containers are built, and take
// their ids, before their holder. In a map a JSON null is a null pointer, in a list undefined; other
// scalars as Json_ScalarToValue (json_value.h) makes them. All of it holds DsMutex.
#pragma once

#include <cstdint>

struct json_object;
class CDS_List;
class CDS_Map;

// A new map of the object's members in a free map id; answers the id. New containers are made whole or
// not at all: a refusal of memory, muted, answers -1, raised raises, and neither keeps what it made.
[[nodiscard]] int32_t DsMap_FromJson(json_object* object);
// Adds the object's members to map in their order, up to a refusal of memory; a key already present
// keeps its value (and nothing is built for it).
void DsMap_FillFromJson(json_object* object, CDS_Map* map);
// A new list of the array's elements (of the member name of an object when name is given) in a free
// list id; answers the id, or -1 as DsMap_FromJson.
int32_t DsList_FromJson(json_object* value, const char* name);
// Appends the array's elements (or those of the object's member name) to list; nothing when that is
// not an array.
void DsList_FillFromJson(json_object* value, const char* name, CDS_List* list);

// For a live map id: frees the text *text holds and replaces it with a new memory-manager copy of the
// map's JSON in json-c's spaced form. Any other id leaves *text alone. False, with *text alone, when
// the copy's memory was refused muted.
[[nodiscard]] bool DsMap_ToJsonText(int32_t id, char** text);
// Parses text as JSON. For a negative id, a new map of the object's members; answers its id. For the
// id of a live map, adds the members to it (present keys keep their values); answers -1. Also -1 for
// text that does not parse, JSON that is not an object, or an id that names no map; and for a new map
// refused its memory muted, which sets *refused when given.
int32_t DsMap_FromJsonText(const char* text, int32_t id, bool* refused = nullptr);
