/*
 * Defines the one shared copy of the byte-code version, initially 17.
 */
#include "core/general_header.h"

int32_t g_ByteCodeVersion = 17;
