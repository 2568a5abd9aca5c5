// The variable built-ins by name: variable_global_*, variable_instance_* and variable_struct_*. They
// turn a name into a variable id (a built-in variable's first, else the variable-name map's) and use
// the access rules by id. The struct forms with an instance twin share its function.
#pragma once

// Registers the family with the built-in function registry, in its registration order.
void Variable_InitFunctions();
