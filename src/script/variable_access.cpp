/*
 * Defines the state shared by variable accesses, initially with none under way.
 */
#include "script/variable_access.h"

QXObjectBase* g_pAccessedObject = nullptr;
bool g_VariableNoInstance = false;
