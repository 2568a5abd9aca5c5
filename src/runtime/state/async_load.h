// What the read-only built-in variable async_load answers (script/builtins/script_variables.h): the id
// of the ds_map that describes the asynchronous result being delivered, -1 outside asynchronous
// events. The asynchronous queue sets it around each event; the shut-down of the data structures sets
// it back to -1. Main thread only.
#pragma once

#include <cstdint>

extern int32_t g_AsyncLoadMap;
