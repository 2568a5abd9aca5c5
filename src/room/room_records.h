// Checked access to the records of the ROOM chunk: every record and list that an offset of the chunk
// names must lie inside the chunk; anything else is a fault of the image naming what was read. Lists
// and fixed-size records are charged to the load's budget (CDataImage::Draw) each time they are read,
// so offsets that name one record many times cannot multiply it past the budget.
#pragma once

#include "base/data/data_image.h"

#include <cstdint>
#include <vector>

// A cursor over size bytes at offset, charged to the budget; an empty cursor and a fault when they do
// not lie inside the chunk or the budget cannot pay them.
CDataReader RoomRecordIn(CDataReader& chunk, uint32_t offset, uint32_t size, const char* what);
// A cursor from offset to the end of the chunk (a record of variable length); a fault when the offset
// lies outside it. Not charged: the reader charges what it draws from it.
CDataReader RoomRecordFrom(CDataReader& chunk, uint32_t offset, const char* what);
// The entry offsets of a list at offset: a count and that many offsets, inside the chunk, charged.
std::vector<uint32_t> RoomListIn(CDataReader& chunk, uint32_t offset, const char* what);
