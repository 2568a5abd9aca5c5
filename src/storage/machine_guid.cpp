/*
 * Copies the host's machine id, or a fixed text when it is empty, for the caller.
 */
#include "storage/machine_guid.h"

#include "platform/system/platform_system.h"
#include "runtime/values/compiled_code.h"

#include <string>

char* Platform_GetMachineGuid() {
    const std::string id = PlatformSystem_GetMachineId();
    return VM_StrDup(id.empty() ? "NOT SUPPORTED" : id.c_str());
}
