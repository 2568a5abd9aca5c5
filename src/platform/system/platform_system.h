// Facts about the machine the engine runs on.
#pragma once

#include <string>

// The machine's identifier: the first line of /etc/machine-id (else /var/lib/dbus/machine-id),
// without its line end. Empty when neither can be read or both are empty.
std::string PlatformSystem_GetMachineId();
