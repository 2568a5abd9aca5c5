// The built-ins that define, call and free native library functions from scripts: external_define,
// external_call and external_free.
#pragma once

void External_InitFunctions();
