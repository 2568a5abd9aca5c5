// The buffer table: buffer ids are indices of one growable table of buffers. Ids are handed out lowest
// free first and reused at once after a delete; the table starts empty, first grows to 32 slots and
// then doubles.
//
// Two locks: "Buffer_Alloc" guards the search for a free slot and the growth of the table;
// "g_pBufferMutex" (g_BufferMutex) guards buffer contents against other threads. The frame holds it
// from the audio tick to the end of Draw, so the extension entries below, which take it, wait for the
// frame. The built-ins run inside the frame and do not take it.
//
// Slots never move once made (the table grows by adding segments), so looking an id up is sound on any
// thread while another one creates buffers; using the buffer found is what g_BufferMutex guards.
#pragma once

#include "base/threads/mutex.h"
#include "io/buffer/buffer.h"

#include <cstdint>

// The buffer lock ("g_pBufferMutex"): the frame holds it from the audio tick to the end of the pending
// room action, so that threads and extension callbacks that touch buffers wait for the frame.
extern Mutex g_BufferMutex;

// The lowest empty slot, marked taken (the table grows when there is none); -1 when it cannot grow.
[[nodiscard]] int32_t Buffer_AllocSlot();
// A new buffer of the kind in a new slot: kinds 0, 1, 2 and 4 make a Buffer_Standard, 3 a Buffer_Fast.
// Any other kind raises "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap,
// buffer_fast, buffer_vbuffer" and takes no slot. -1 when no buffer was made (also when its memory
// cannot be had).
[[nodiscard]] int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
// A buffer holding size bytes of memory, all counted as used: buffer_fast copies them in (position at
// the end), other kinds are made over the memory itself (position 0). With owns set the memory is the
// call's from then on: freed with the buffer, or at once when the copy is made or no buffer is (also
// when a refusal throws). -1 when no slot or buffer could be had.
[[nodiscard]] int32_t Buffer_CreateFromMemory(void* memory, int32_t size, bool owns, int32_t kind, int32_t alignment);
// Puts a buffer made elsewhere into the lowest empty slot and answers its id; -1, with the buffer
// destroyed, when the table cannot grow.
[[nodiscard]] int32_t Buffer_Add(IBuffer* buffer);
// The buffer of the id; null outside the table and for an empty slot. Any thread.
IBuffer* Buffer_GetFromIndex(int32_t id);
// The serial of the id's buffer (IBuffer::serial), read without touching the buffer; 0 when there is
// none. Any thread.
uint64_t Buffer_SerialAt(int32_t id);
// The id's buffer while it is still the buffer of that serial (a holder that keeps an id and its serial
// leaves alone a buffer made later under the same id); null otherwise and for serial 0. Any thread.
IBuffer* Buffer_GetWithSerial(int32_t id, uint64_t serial);
// Whether the id's slot is taken but holds no buffer yet (between Buffer_AllocSlot and its filling).
bool Buffer_SlotTaken(int32_t id);
// Destroys the id's buffer (if any) and empties the slot, without further checks.
void Buffer_DestroyIndex(int32_t id);
// The holds that keep the buffer from being deleted: its users and its pending loads.
inline int32_t Buffer_HoldCount(const IBuffer& buffer) {
    return buffer.users + buffer.pendingLoads;
}
// Destroys the id's buffer, when it is still the buffer of that serial, as Buffer_DestroyIndex does; a
// buffer with holds stays until the last one is given back. Main thread.
void Buffer_DestroyWhenUnused(int32_t id, uint64_t serial);
// Gives back one hold on the buffer (users - 1; at 0 already, "Decrementing buffer ref count to less than
// zero" is written to the console and it stays 0). A buffer whose destruction waited for its holds is
// destroyed when the last one is given back: the caller does not touch it afterwards. Main thread.
void Buffer_EndUse(IBuffer* buffer);
// The same for a pending load's hold (pendingLoads - 1).
void Buffer_EndLoad(IBuffer* buffer);
// Destroys every buffer (at shut-down).
void Buffer_FreeAll();
// The number of live buffers; *highest is the highest live id (-1 when none), *capacity the table's
// slot count.
int32_t Buffer_Count(int32_t* highest, int32_t* capacity);

// The code of IBuffer::Write (and of WriteBlock with buffer_u8) on the id's buffer; an invalid id raises
// "Illegal Buffer Index %d" and gives -1.
int32_t Buffer_WriteByIndex(int32_t id, int32_t type, const RValue* value);
int32_t Buffer_WriteBlockByIndex(int32_t id, const void* bytes, int32_t count);

// Creates the two locks.
void Buffer_InitMutexes();

// The runner interface's buffer entries for native extensions, safe from any thread. Buffer_Create for
// a library: on another thread than the main one an unknown kind answers -1 without a script error
// (none can be raised there).
int32_t Buffer_ExtensionCreate(int32_t size, int32_t kind, int32_t alignment);
// These hold the buffer mutex: a new memory-manager block with a copy of the used bytes in *data and their
// count in *size (false, with null and 0, for an invalid id or a copy the heap refused; an empty buffer
// gives null and 0) ...
[[nodiscard]] bool Buffer_ExtensionCopyOut(int32_t id, void** data, int32_t* size);
// ... and size bytes written at offset with IBuffer_CopyBlock, with the grow and destination wrap flags
// as given: the offset after them, or -1 for an invalid id or when nothing could be written.
int32_t Buffer_ExtensionWrite(int32_t id, int32_t offset, const void* bytes, int32_t size, bool grow,
                              bool wrap);
