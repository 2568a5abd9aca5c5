// The current ini file of the ini_* built-ins, and the entry points that compiled game scripts call
// directly (the game keeps its progress in "Hornclash.sav" this way).
//
// At most one ini file is current. Opening another, by name or from a text, first closes the current
// one as ini_close does: its text is built and, when it was changed, written into the save area. An
// ini file still open when the game ends is not written. Numbers are written as "%f" gives them in the
// C locale (3 is stored as 3.000000) and read with '.' as the decimal point, whatever the user's
// locale. Main thread only.
#pragma once

class IniFile;

// The current ini file, or null.
IniFile* Ini_Current();

// Closes the current ini file (when there is one) and opens the named one; an empty or null name does
// nothing. A file is current only once whole: one that is there but cannot be read or parsed whole
// (memory refused) leaves no file current, so that no later write cuts away what it lacked. A copy or
// entry that memory refused with a null answer then throws std::bad_alloc.
void Ini_Open(const char* fileName);
// Closes the current ini file and makes a new unnamed one (never written) from text (null: empty),
// current only once whole as above.
void Ini_OpenFromString(const char* text);
// Builds the current ini file's text (writing the file when changed), ends the file and answers the
// text as a new memory-manager block; null when no ini file is current. When the text of a changed
// file cannot be built (memory refused), nothing is written, the file stays current with its changes
// and the answer is null; opening another file then leaves it current too.
[[nodiscard]] char* Ini_Close();

// The key's value read as a number, or fallback when the key is missing. No current ini file raises
// "Trying to read from undefined INI file" (fallback when that returns).
double Ini_ReadReal(const char* section, const char* key, double fallback);
// Stores the number as "%f" text. No current ini file raises "Trying to write to undefined INI file".
void Ini_WriteReal(const char* section, const char* key, double value);

// The standard text-to-number reading with '.' as the decimal point: leading white space skipped, the
// longest leading number used (sign, digits, point, exponent, or inf and nan); 0 without one.
double Ini_TextToReal(const char* text);
