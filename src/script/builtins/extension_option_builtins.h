// The extension built-ins: whether a package exists and its options (script/extensions/extension_options.h).
#pragma once

// Registers extension_exists, extension_get_option_count, extension_get_option_names,
// extension_get_option_value and extension_get_options.
void Extension_InitOptionFunctions();
