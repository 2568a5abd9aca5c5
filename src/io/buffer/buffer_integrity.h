// The integrity check of the buffers (family "buffers"): the buffer table against its buffers, each
// buffer's sizes within its block, and the asynchronous saves and loads against the holds they count.
//
// Rules at rest: no slot is taken without a buffer, a slot's serial is its buffer's, and no buffer sits in
// two slots. A buffer's kind is one of the five (a buffer_fast is a Buffer_Fast and no other is), its
// alignment a power of two from 1 to 1024 with its phase below it; its data lies inside its block, with
// 0 <= used size <= size and a position of 0 or more (a buffer without data has size 0); its hold counts
// are not negative, and a destruction that waits for them names its own id and still has a hold. Each
// buffer's pending loads are exactly the load entries (gathered or queued, not yet delivered) that name
// it. Outside a group nothing is gathered, a group gathers saves or loads but not both, every entry has
// its file name, a save holds its bytes when it has a size, and a load names a live buffer.
#pragma once

#include <cstdint>

class IBuffer;
class IntegrityReport;

// The rules of one buffer's own fields (kind, alignment and phase, sizes within its block, position),
// reported under id with what naming the buffer; for the buffers that other records own too.
void Buffer_CheckShape(IntegrityReport& report, int64_t id, const char* what, const IBuffer& buffer);

// Reports every broken rule of the family; takes "HttpMutex" while it reads the queued requests.
void Buffer_CheckIntegrity(IntegrityReport& report);
