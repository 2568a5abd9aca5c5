// How compiled game code calls the functions and reaches the globals that its name records name.
// Main thread only.
#pragma once

#include <cstdint>

#include "game/game_symbols.h"

class QXObjectBase;
struct RValue;

// Calls the function of record f: a built-in through VM_CallBuiltin, a store extension function
// (ids 500000 and up) through Extension_CallFunction. A record that the loader left at -1 (no
// function of that name in this program) raises the run-time error "unable to call %s: no such
// function" with the record's name, and result stays as it was. Answers result.
RValue* Game_Call(QXObjectBase* self, QXObjectBase* other, RValue* result, GameFunction f, int32_t argc,
                  RValue** args);

// The global object's own slot of variable v, made when missing (for writes in place).
RValue* Game_GlobalSlot(GameVariable v);

// Reads global v into out (element index, or ARRAY_INDEX_NONE for the whole value), releasing what
// out held; out becomes unset when nothing holds it.
void Game_GetGlobal(GameVariable v, int32_t index, RValue* out);
