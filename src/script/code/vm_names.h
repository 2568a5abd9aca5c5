// Names of the variables an instruction refers to, for error texts and the listing.
#pragma once

#include <cstdint>

// The name of variable id in scope: a local slot is named by the running code's own locals table
// (codeName is the code's name, null when unknown); every other scope by the variable-name tables.
const char* VM_VariableName(const char* codeName, int32_t scope, int32_t id);
