// The virtual key built-ins (input/virtual_keys.h).
#pragma once

// virtual_key_add, _delete, _show and _hide, each also under its maker's name.
void IO_VirtualKey_InitFunctions();
