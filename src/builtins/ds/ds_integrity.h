// The integrity check of the data structures (family "ds"): the six id tables against their slots and
// marks, each container's own links, and "DsMutex" at rest.
//
// Rules at rest: a table's length lies within its capacity and its first-free mark within its length,
// with no free slot below that mark, and no container sits in two slots. A map's chains hold exactly
// its count of nodes, in bucket order, each chain starting at its bucket's head and each node carrying
// its key's hash; its lookup index, while it keeps one, holds every node; no refill keeps old content
// aside. A list or stack counts no more items than its capacity, a queue keeps 0 <= head <= end <=
// capacity, a priority queue's two arrays have one capacity that holds its count, and a grid has cells
// exactly when its width and height are both at least 1 (and no more than a 32-bit count of them). A
// container that holds a collectable value has its collector proxy, and a proxy names its own
// container and kind. No map or list is flagged as being walked by a clear, and the checking thread does
// not hold "DsMutex".
#pragma once

class IntegrityReport;

// Reports every broken rule of the family; takes "DsMutex" while it reads the map and list tables.
void DS_CheckIntegrity(IntegrityReport& report);
