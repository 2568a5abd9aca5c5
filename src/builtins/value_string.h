// The text form of any value (runtime/value_text.h) as a standard string, for built-ins that keep or
// pass on the text of their argument.
#pragma once

#include "runtime/rvalue.h"

#include <string>

std::string RValue_ToStdString(const RValue* value);
