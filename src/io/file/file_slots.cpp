/*
 * Defines both slot tables; their default initialisers start every slot closed and empty.
 */
#include "io/file/file_slots.h"

BinaryFileSlot g_BinaryFileSlots[kFileSlots];
TextFileSlot g_TextFileSlots[kFileSlots];
