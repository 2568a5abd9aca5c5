/*
 * Defines the one shared current-self pointer, which starts as null.
 */
#include "script/compiled_code.h"

QXObjectBase* g_pCurrentSelf = nullptr;
