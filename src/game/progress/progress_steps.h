// The steps that the compiled events of the tokens, the menu and the level start share: plain reads
// and writes of variables by record, number and value tests within the script epsilon, sounds, object
// creation through the compatibility script, the token's sprite draw and the save of the level
// counter. Main thread only; every failure is the entry point's script error.
#pragma once

#include <cstdint>

#include "game/game_frame.h"
#include "game/game_symbols.h"

class CInstance;
class QXObjectBase;
struct RValue;

// Reads variable v of object into out (released first); a member that nothing holds reads as unset.
void Progress_Read(QXObjectBase* object, GameVariable v, RValue* out);
// Writes value (still the caller's) into variable v of object, through the setter of a built-in.
void Progress_Write(QXObjectBase* object, GameVariable v, const RValue* value);
void Progress_WriteNumber(QXObjectBase* object, GameVariable v, double number);

// value = number, value > number and a = b with the comparison of compiled code (the global epsilon;
// values that cannot be ordered are never greater).
bool Progress_Equals(const RValue* value, double number);
bool Progress_Greater(const RValue* value, double number);
bool Progress_Same(const RValue* a, const RValue* b);

// audio_play_sound (sound, 0, loop) through its record; the result is dropped.
void Progress_PlaySound(CInstance* self, CInstance* other, double sound, bool loop = false);

// instance_create (x, y, object) through the compatibility script's body; the result is dropped.
void Progress_InstanceCreate(CInstance* self, CInstance* other, double x, double y, int32_t object);

// draw_sprite_ext (sprite, frame, x, y, 1, 1, 0, white, alpha) for self through the direct entry; a
// sprite that does not exist raises "Unable to render sprite %d".
void Progress_DrawSprite(CInstance* self, int32_t sprite, int32_t frame, const RValue* x, const RValue* y,
                         const RValue* alpha);

// The Draw of an appearing picture (the tokens, the ending): while Z > 0, lowers Z by 1 and draws frame 0
// of sprite four times, at (x - Z, y), (x + Z, y), (x, y - Z) and (x, y + Z), each with alpha 2 / Z
// read afresh (the frame that brings Z to 0 draws them at alpha 2 / 0, infinite, which draws as 1); once
// Z <= 0, the sprite at (x, y) with alpha 1. Uses the frame's four temporaries.
void Progress_DrawAppearing(GameFrame<4>& frame, CInstance* self, int32_t sprite);

// ini_open (fileName); ini_write_real (level, level, the counter as a number); ini_close () through
// its record: the save file holds the counter afterwards (the ini writer reports a failed write).
void Progress_SaveLevel(CInstance* self, CInstance* other, const RValue* fileName, const RValue* level,
                        const RValue* counter);
// The text of a string value (the game's literals), "" for any other value.
const char* Progress_Text(const RValue* value);
