// The built-in variables over the input state.
#pragma once

#include <cstdint>

struct RValue;
class QXObjectBase;

// Registers mouse_x, mouse_y, mouse_button, mouse_lastbutton, keyboard_key, keyboard_lastkey,
// keyboard_lastchar and keyboard_string, in this order (a run of the game-wide list). mouse_x and
// mouse_y are read-only room positions of device 0; the numeric setters take the nearest integer;
// keyboard_lastchar reads as a one-character string and takes the first byte of a string value
// (other values are ignored); keyboard_string takes a string's text, any other value empties it.
void IO_RegisterVariables();

// The read-only browser_width and browser_height: the display back buffer's size, as reals.
bool IO_GetBrowserWidth(QXObjectBase* self, int32_t arrayIndex, RValue* out);
bool IO_GetBrowserHeight(QXObjectBase* self, int32_t arrayIndex, RValue* out);
