// The named options of extension packages, as scripts and native extensions read them. An option's
// value is stored as Base64 text and read by its type: 0 the boolean true exactly when the text is
// "True", 1 the text as a single-precision number widened, 2 the text. Main thread only.
#pragma once

#include <cstdint>

struct RValue;

// The option count of package index, -1 for a bad index.
int32_t Extension_GetOptionCount(int32_t package);
// result (released first) becomes a new array of the option names in order; a bad index leaves it as
// it was.
void Extension_GetOptionNames(int32_t package, RValue* result);
// result (released first) becomes the value of the package's first option of that name; undefined for
// a bad index, a missing option or an unknown type.
void Extension_GetOptionValue(int32_t package, const char* option, RValue* result);
// result (released first) becomes a new struct with one member per option, in order, each holding the
// value of the first option of its name; a bad index leaves it as it was.
void Extension_GetOptions(int32_t package, RValue* result);

// The same by package name, for native extensions: the value (into out, released first, as the other
// entries that make a library's value release it), its text form (valid until the next call), and its
// payload as a double.
void Extension_OptionValueByName(RValue* out, const char* package, const char* option);
const char* Extension_OptionTextByName(const char* package, const char* option);
double Extension_OptionRealByName(const char* package, const char* option);
