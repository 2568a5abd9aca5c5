// The shared prototype of method values, and what every new method value takes from it.
#pragma once

class CScriptRef;
class QXObjectBase;

// The prototype of method values: a struct of class "[[Method]]" whose prototype is the shared
// Function prototype, extensible, with the default get hook and one member "toString" (configurable,
// writable) that answers "function" and, when the method has a function name, a space and that name.
// Made on the first call and kept by the collector's root container; without a root container every
// call makes a new one that nothing keeps.
QXObjectBase* Method_GetPrototype();

// Gives a new method object the class "method" and the shared prototype (with the write barrier).
void Method_InitObject(CScriptRef* method);
