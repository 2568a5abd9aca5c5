// The engine-internal script functions: built-ins named "@@...@@" (and a few test helpers) that the
// script compiler emits for object and array literals, `new`, `instanceof`, `typeof`, `delete`,
// `throw` and try blocks, self, other, the global object, instances, accessor properties and
// static structs. They are registered and called like every other built-in.
#pragma once

// Registers the internal functions with Function_Add, in their fixed order and with their
// registered argument counts (compiled code may pass more arguments than registered).
void Object_RegisterInternalFunctions();
