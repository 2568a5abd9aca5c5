// show_debug_message: one value printed on the release console.
#pragma once

struct RValue;

// Prints the value's text (a string's own text, any other value's text form) on the release console,
// in pieces of 1,023 characters when it is longer than 1,024, the last piece ending the line.
void Debug_PrintValue(const RValue* value);

// Registers show_debug_message (any number of arguments; the first alone is printed).
void Debug_InitMessageFunctions();
