// Globals that compiled game functions set and the value layer reads.
#pragma once

class QXObjectBase;

// The instance or struct whose code runs now. Compiled functions set it on entry and restore it on
// exit; unowned arrays take it as their owner.
extern QXObjectBase* g_pCurrentSelf;
