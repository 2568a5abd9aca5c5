// The machine's identifier for the engine: what os_get_info reports as the device's id and one input
// of the protected data-structure storage's key.
#pragma once

// A new memory-manager text (the caller frees it): the host's machine id, or "NOT SUPPORTED" when the
// host has none.
[[nodiscard]] char* Platform_GetMachineGuid();
