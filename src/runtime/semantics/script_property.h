// Named properties of script objects: the default hooks every plain struct carries and the
// [[Get]]/[[Put]]-style walks along prototype chains.
//
// A property's attributes live in the flags word of its stored value: 1 enumerable, 2 configurable,
// 4 writable. An accessor pair is an object of kind 2 whose slot 0 holds the getter and slot 1 the
// setter (method objects, or unset when absent). Objects of class "Array" and "Arguments" keep their
// elements in an element object (kind 5) in their slot 1: its dense values are the elements, its
// dense count the length.
//
// Values written to out parameters are counted copies that the caller releases; out is
// overwritten without being released. Main thread only.
#pragma once

#include <cstdint>

class QXObjectBase;
struct RValue;

// Property attribute bits of a stored value's flags word.
enum PropertyFlags : uint32_t {
    PROPERTY_ENUMERABLE = 1,
    PROPERTY_CONFIGURABLE = 2,
    PROPERTY_WRITABLE = 4,
    PROPERTY_ALL = 7,
};

// Variable ids of the element object of "Array" and "Arguments" objects, of a function object's
// prototype and of the two sides of an accessor pair.
constexpr int32_t kElementsSlot = 1;
constexpr int32_t kPrototypeSlot = 0;
constexpr int32_t kGetterSlot = 0;
constexpr int32_t kSetterSlot = 1;

// The default get hook: out = a copy of the own slot of the name's id (registered when new), flags
// included; unset when there is none.
void JS_DefaultGet(QXObjectBase* object, RValue* out, const char* name);
// The get hook of "Arguments" objects: a digits-only name below the element count reads that
// element; any other name goes to JS_DefaultGet.
void JS_ArgumentsGet(QXObjectBase* object, RValue* out, const char* name);
// The default delete hook; out becomes a bool. An element of an "Array" or "Arguments" object (a
// digits-only name) inside the length becomes undefined (true); outside it, false. Otherwise a
// missing or unset slot gives true, a non-configurable one false (raising "Trying to delete a
// non-configurable variable in a strict mode script." first when strict), and any other slot is
// released and left unset (true).
void JS_DefaultDelete(QXObjectBase* object, RValue* out, const char* name, bool strict);
// The default define hook: defines name as a copy of value, whose flags are the wanted attributes,
// by the redefinition rules of non-configurable and non-writable properties. Answers 1 when done,
// 0 when rejected (2 when rejected and throwOnReject is set); a rejection changes nothing and
// reports nothing. Two accessor pairs raise "these are both accessors i guess??".
int JS_DefaultDefine(QXObjectBase* object, const char* name, RValue* value, bool throwOnReject);

// out = the answer of the first get hook found on the object or its prototypes, called for the
// object; unset when there is none.
void Script_CallGetHook(QXObjectBase* object, RValue* out, const char* name);
// [[Get]]: for the object and then each prototype in turn, the first get hook found from there
// upward is called for that object; the first answer that is not unset wins; unset when none.
void Script_GetProperty(QXObjectBase* object, RValue* out, const char* name);

// Whether the object's own answer is set or a [[Get]] from its prototype finds the name.
bool JS_HasProperty(QXObjectBase* object, const char* name);
// [[Get]], with an accessor pair replaced by its getter's result (undefined without a getter),
// the getter called with the object as self. Answers the getter's status.
int JS_GetMethod(QXObjectBase* object, RValue* out, const char* name);
// Whether a put of name may proceed: an own accessor pair needs a setter, own data its writable
// bit; an inherited accessor pair or nothing at all needs the object to be extensible, inherited
// data its writable bit.
bool JS_CanPut(QXObjectBase* object, const char* name);
// [[Put]]: when JS_CanPut refuses, nothing happens (with throwOnReject, "NoMessage" is raised).
// A setter found along the chain is called; a new property is defined with flags 7; an own data
// property keeps its flags. "Array" and "Arguments" objects store digits-only names as elements:
// an array grows (capacity x 3/2 or to the index), fills the gap up to the index with undefined and
// takes the index + 1 as its length. Answers the setter's status, or JS_DONE.
int JS_PutValue(QXObjectBase* object, const RValue* value, const char* name, bool throwOnReject);

// An indexed or named read: false when objectValue holds no object. "Array": out = the element at
// the key truncated to an integer, undefined past the length or for an undefined key; true. Other
// classes: the own slot named by the key's text (true), false when there is none.
bool JS_GetElement(const RValue* objectValue, const RValue* key, RValue* out);

// The accessor pair (object kind 2) that a value holds, or null; the value may be of kind object
// or accessor.
QXObjectBase* JS_AccessorPairOf(const RValue* value);
// Whether name is a non-empty run of decimal digits; *index receives its value when it fits below
// 2^31 - 1 (false otherwise).
bool JS_ParseIndexName(const char* name, int32_t* index);
