// The ini_* built-ins over the current ini file (ini_current.h).
#pragma once

void Ini_InitFunctions();
