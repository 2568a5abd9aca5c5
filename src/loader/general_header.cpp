/*
 * Defines the shared header record, holding its defaults until a reading.
 */
#include "loader/general_header.h"

GeneralHeader g_GeneralHeader;
