/*
 * Separates instances from other script objects by their kind tag, and writes an instance or its
 * absence as a script result.
 */
#include "instance/builtins/builtin_support.h"

#include "instance/instances/instance.h"
#include "instance/instances/instance_ref.h"
#include "runtime/values/rvalue.h"

// The tag is tested first because static_cast checks nothing.
CInstance* Builtin_SelfInstance(QXObjectBase* object) {
    return object && object->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(object) : nullptr;
}

void Builtin_AnswerInstance(RValue* result, const CInstance* instance) {
    if (instance)
        Instance_SetRef(result, instance->id);
    else
        RValue_ReplaceWithReal(result, -4);
}
