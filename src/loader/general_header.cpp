#include "loader/general_header.h"

GeneralHeader g_GeneralHeader;
int32_t g_ByteCodeVersion = 17;
