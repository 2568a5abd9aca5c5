// Script values to and from json-c trees.
//
// Writing: numbers become JSON doubles, NaN and the infinities the strings "@@nan$$",
// "@@infinity$$" and "@@-infinity$$"; int32 and refs JSON integers; an int64 a JSON integer inside
// -2147483647..2147483646, else a double when one holds it exactly, else the string
// "@i64@<hex>$i64$"; strings, bools and arrays as themselves; a struct an object of its named
// variables (own ones, then those of its prototypes that it does not shadow; unset variables and
// methods left out); a number marked as a nested ds_map or ds_list id that container. A container,
// array or struct met again while it is being written, a marked id that names nothing, undefined,
// null pointers and the kinds JSON has no form for become null, and so does anything nested deeper
// than kJsonMaxNesting. Writing holds DsMutex.
//
// Reading: true and false become the numbers 1 and 0, integers numbers clamped to 32 bits, the token
// strings the values they stand for, objects structs of class "___struct___", arrays arrays, and JSON
// null (or a missing value) a null pointer.
#pragma once

#include <cstdint>

struct RValue;
struct json_object;

constexpr int32_t kJsonMaxNesting = 256;

// A new json-c tree of the value (null stands for JSON null); the caller puts it. CDS_Map::ToJson
// writes a map the same way.
json_object* Json_FromValue(const RValue* value);

// *out (released first) := the value of a json-c tree.
void Json_ToValue(RValue* out, json_object* json);
// *out (released first) := a scalar json-c value: bools as 1 and 0, numbers, the string tokens, other
// strings; null, missing or any other value a null pointer.
void Json_ScalarToValue(json_object* json, RValue* out);
