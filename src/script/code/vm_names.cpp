#include "script/code/vm_names.h"

#include "runtime/registries/code_variable.h"
#include "script/code/byte_code.h"

const char* VM_VariableName(const char* codeName, int32_t scope, int32_t id) {
    // Local ids are slot indices of the locals object, not variable ids: the shared tables would
    // answer a built-in variable's name for them.
    if (scope == VMSCOPE_LOCAL) return Code_LocalName(codeName, id);
    return Code_Variable_GetName(id);
}
