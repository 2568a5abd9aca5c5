// The machine key of secure map files: 80 lower-case hexadecimal digits derived from the machine's
// identifier, the same on every call on one machine. It is a key that binds a file to the machine, not
// encryption.
#pragma once

// A new memory-manager block of 81 bytes: the 80 digits and a NUL. The caller frees it. Null when memory
// for the machine's id or the key is refused.
[[nodiscard]] char* DS_BuildSecureKey();

// Whether the first 80 characters of text equal a freshly built key.
bool DS_CheckSecureKey(const char* text);
