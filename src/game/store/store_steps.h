// The steps that the store controllers' compiled events share: calls through the function records with
// argument lists, lookups in the async_load map, member reads of the structs the store returns and the
// "Async: " log line. Main thread only; every failure is the entry point's script error.
#pragma once

#include <initializer_list>

#include "game/game_symbols.h"

class QXObjectBase;
struct RValue;

// result (released first) = f (args...), through its record.
void Store_Call(QXObjectBase* self, QXObjectBase* other, RValue* result, GameFunction f,
                std::initializer_list<const RValue*> args);

// out = the game-wide built-in variable v (async_load, room_speed, room_height) read for self.
void Store_ReadBuiltIn(QXObjectBase* self, GameVariable v, RValue* out);

// out = ds_map_find_value (async_load, key).
void Store_AsyncValue(QXObjectBase* self, QXObjectBase* other, const RValue* key, RValue* out);

// out = holder.member. A holder that is not a struct raises "unable to read %s: the store's answer is
// not a struct" instead of reading anything.
void Store_ReadMember(const RValue* holder, GameVariable member, RValue* out);

// show_debug_message ("Async: " + json_encode (async_load)); prefix is the constant "Async: ".
void Store_LogAsync(QXObjectBase* self, QXObjectBase* other, const RValue* prefix);
