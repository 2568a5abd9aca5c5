/*
 * Chains three name lookups and stops at the first hit, so a script hides an extension function or
 * built-in of the same name.
 */
#include "script/extensions/function_lookup.h"

#include "runtime/registries/code_function.h"
#include "script/extensions/extension_package.h"
#include "script/code/script_table.h"

bool Function_Find(const char* name, int32_t* id) {
    *id = -1;
    if (name == nullptr || name[0] == '\0') return false;
    const int32_t scriptId = Script_FindByName(name);
    if (scriptId >= 0) {
        *id = scriptId;
        return true;
    }
    // Shifted by the extension base, extension id 3 becomes 500003.
    const int32_t extensionId = Extension_FindFunctionId(name);
    if (extensionId >= 0) {
        *id = FUNCTION_ID_EXTENSION_BASE + extensionId;
        return true;
    }
    *id = Function_FindBuiltin(name);
    return *id >= 0;
}
