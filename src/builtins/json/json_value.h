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
// than kJsonMaxNesting. A map's pairs and a list's items are copied under DsMutex before any is
// written, and nested containers are found again by id, so that script code run by the writing (a
// struct key's toString, a member's getter) may change or destroy them; DsMutex is not held while it
// runs.
//
// Reading: true and false become the numbers 1 and 0, integers numbers clamped to 32 bits, the token
// strings the values they stand for, objects structs of class "___struct___", arrays arrays, and JSON
// null (or a missing value) a null pointer.
#pragma once

#include <cstdint>
#include <functional>

struct RValue;
struct json_object;

constexpr int32_t kJsonMaxNesting = 256;

// A new json-c tree of the value (null stands for JSON null); the caller puts it.
json_object* Json_FromValue(const RValue* value);

// Calls use(tree) with a new json-c tree of the map of id: a member per pair in the map's iteration
// order, named by the key's text (a string key) or its text form (any other key), so that keys whose
// names coincide leave the later pair's value. String keys are named in place and held until use
// returns: print the tree within use; it is use's to put (putting never reads those names), on any
// thread: nothing else holds its nodes. False, without a call, when id names no map.
bool Json_WithMapTree(int32_t id, const std::function<void(json_object* tree)>& use);

// *out (released first) := the value of a json-c tree.
void Json_ToValue(RValue* out, json_object* json);
// *out (released first) := a scalar json-c value: bools as 1 and 0, numbers, the string tokens, other
// strings; null, missing or any other value a null pointer.
void Json_ScalarToValue(json_object* json, RValue* out);
