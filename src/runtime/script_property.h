// Reading a named property of a script object through the property hooks of its prototype chain.
#pragma once

class QXObjectBase;
struct RValue;

// [[Get]]: for the object and then each prototype in turn, the first get hook found from there
// upward is called for that object; the first answer that is not unset wins. out is overwritten
// without being released; it stays unset when no hook answers.
void Script_GetProperty(QXObjectBase* object, RValue* out, const char* name);
