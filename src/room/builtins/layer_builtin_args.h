// The prologue that the layer and element built-ins share: the count test with its message, the room
// they act on (the layer target room's template when it names a room, else the current room; possibly
// none), a layer argument (a string is a layer name compared without ASCII case, anything else a layer
// id) and an element argument (an id, through the room's one-entry cache and element map).
//
// The element setters and getters of the background, sprite and tile families follow one pattern: a
// setter answers -1 and stores its converted argument into the field of an element of its kind; a
// getter answers -1 on a count error, else its not-found value unless the element is found, and then
// the field as a number (flags 1 or 0, colours unsigned). The general layer getters follow it over a
// layer's fields, answering their not-found value on a count error too. Main thread only.
#pragma once

#include "runtime/values/rvalue.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

class CLayer;
class CRoom;
class QXObjectBase;
struct CLayerElement;

// A built-in's name as a template argument.
template <size_t N> struct LayerBuiltinName {
    constexpr LayerBuiltinName(const char (&name)[N]) { std::copy_n(name, N, text); }
    char text[N];
};

// True when argc is the expected count; else raises "<name>() - wrong number of arguments" (the name
// between double quotes when quoted is set).
bool LayerArgs_Count(const char* name, int32_t argc, int32_t expected, bool quoted = false);
CRoom* LayerArgs_Room();
CLayer* LayerArgs_Layer(CRoom* room, const RValue* args, int32_t index);
// The element of the id argument; with kind above 0 only an element of that kind.
CLayerElement* LayerArgs_Element(CRoom* room, const RValue* args, int32_t index, int32_t kind = 0);

// The result as a built-in's default number.
inline void LayerArgs_Default(RValue* result, double value) {
    RValue_ReplaceWithReal(result, value);
}

// A field converted from argument index: floats as 32-bit floats, flags as booleans, integers as 32-bit
// integers, and colours (unsigned) as the low 32 bits of the number truncated to 64 bits.
void LayerArgs_Store(float& field, const RValue* args, int32_t index);
void LayerArgs_Store(uint8_t& field, const RValue* args, int32_t index);
void LayerArgs_Store(int32_t& field, const RValue* args, int32_t index);
void LayerArgs_Store(uint32_t& field, const RValue* args, int32_t index);
// A field as the number a getter answers.
inline double LayerArgs_Load(float field) {
    return field;
}
inline double LayerArgs_Load(uint8_t field) {
    return field ? 1 : 0;
}
inline double LayerArgs_Load(int32_t field) {
    return field;
}
inline double LayerArgs_Load(uint32_t field) {
    return field;
}

// Argument 0 as a finder reads it, with a struct converted to its number once: the finder may be asked
// again after the other arguments were read, and converting a struct runs script code.
RValue LayerArgs_Target(const RValue* args);

// The built-in pair over one field of an element record: Find (room, args) answers the record or null.
// The setter converts its value before it takes the record (the conversion may run script code that
// removes the element or destroys the layer); a missing record is found first, and nothing is converted.
template <LayerBuiltinName Name, auto Find, auto Field, bool Quoted = false>
void LayerArgs_Setter(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, -1);
    if (!LayerArgs_Count(Name.text, argc, 2, Quoted)) return;
    CRoom* room = LayerArgs_Room();
    const RValue target[1] = {LayerArgs_Target(args)};
    auto* found = Find(room, target);
    if (found == nullptr) return;
    std::remove_cvref_t<decltype(found->*Field)> value{};
    LayerArgs_Store(value, args, 1);
    if (auto* record = Find(room, target)) record->*Field = value;
}

// CountError: the answer after a count error (-1 in the element families; the general layer getters
// answer their not-found value).
template <LayerBuiltinName Name, auto Find, auto Field, int NotFound, bool Quoted = false, int CountError = -1>
void LayerArgs_Getter(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    LayerArgs_Default(result, CountError);
    if (!LayerArgs_Count(Name.text, argc, 1, Quoted)) return;
    LayerArgs_Default(result, NotFound);
    if (auto* record = Find(LayerArgs_Room(), args)) LayerArgs_Default(result, LayerArgs_Load(record->*Field));
}
