// The OBJT chunk reader.
#pragma once

#include <cstdint>

class CDataReader;

// Fills the object table from the chunk: the count, then one record offset per object index.
// Objects are linked to their parents and given their inherited events; the internal object is
// appended at index = count. A fault (an offset outside the file, a parent chain that loops, memory
// refused for a record, an event, a link or an inherited event) is reported to the image and leaves the
// table empty.
void Object_Load(CDataReader& body);
// The marker bits taken off sprite indices while loading (read by the debug overlay).
uint32_t Object_GetSpriteMarkerWord();
