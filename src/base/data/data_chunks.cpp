/*
 * Notes where a u32 list lies and steps over its entries.
 */
#include "base/data/data_chunks.h"

DataList Chunk_ReadList(CDataReader& body) {
    DataList list;
    list.count = body.Count(4);
    list.first = body.Pos();
    // Count has checked that these bytes fit, so the product cannot wrap.
    body.Skip(4 * list.count);
    return list;
}
