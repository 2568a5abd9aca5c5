#include "script/vm_frame.h"

VMExecContext* g_pCurrentExecContext = nullptr;
