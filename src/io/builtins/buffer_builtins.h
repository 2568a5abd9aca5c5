// The buffer_* built-ins. Buffer_InitFunctions creates the buffer module's locks and registers them
// all, in table order: the core family here, then the range, asynchronous and vertex-buffer families.
#pragma once

#include <cstdint>

class IBuffer;

void Buffer_InitFunctions();

void BufferRange_InitFunctions();
void BufferAsync_InitFunctions();
void BufferVertex_InitFunctions();

// The buffer of a built-in's id argument; null, with "Illegal Buffer Index %d" raised, when the id
// names none.
IBuffer* Buffer_ForBuiltin(int32_t id);
