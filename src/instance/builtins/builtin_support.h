// Small helpers shared by the instance built-ins.
#pragma once

class CInstance;
class QXObjectBase;
struct RValue;

// The object as an instance, or null for a struct (or none).
CInstance* Builtin_SelfInstance(QXObjectBase* object);
// result := the instance's reference, or the number -4 when there is none.
void Builtin_AnswerInstance(RValue* result, const CInstance* instance);
