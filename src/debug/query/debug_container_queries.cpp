// Commands 13 (data structures, paged), 16 (buffers in 1,024-byte blocks) and 17 (set element).
#include "base/console/console.h"
#include "builtins/ds/ds_grid.h"
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_priority.h"
#include "builtins/ds/ds_proxy.h"
#include "builtins/ds/ds_queue.h"
#include "builtins/ds/ds_stack.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds/ds_value.h"
#include "debug/debug_wire.h"
#include "debug/query/debug_query_commands.h"
#include "debug/debug_request.h"
#include "debug/query/debug_values.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"

#include <string>

namespace {

// The kinds of the debugger's data-structure requests.
enum DebugDsKind : uint32_t { kList = 0, kMap = 1, kStack = 2, kQueue = 3, kPriority = 4, kGrid = 5 };

// Sent in place of a structure's or buffer's contents when the index names none.
constexpr uint32_t kMissing = 0xFFFFFFFFu;
constexpr int32_t kBlockBytes = 1024;

// Indices arrive unsigned while the tables take signed ones; a value above INT32_MAX is refused
// before the cast could turn it negative.
template <typename T> T* Live(const DsIdTable<T>& table, uint32_t index) {
    return index <= INT32_MAX ? table.Get(static_cast<int32_t>(index)) : nullptr;
}

// Gives the priority as the double the reply carries. Kinds that hold no number become 0 instead
// of being converted, and 64-bit integers beyond 2^53 lose their lowest digits.
double PriorityNumber(const RValue* priority) {
    switch (RValue_GetKind(priority)) {
    case RVK_NUMBER:
    case RVK_BOOL:
        return priority->val;
    case RVK_INT32:
        return priority->v32;
    case RVK_INT64:
        return static_cast<double>(priority->v64);
    default:
        return 0;
    }
}

void WriteMap(IBuffer* out, uint32_t index, int32_t start) {
    // The lock is held for the whole walk, since the loop keeps a node pointer between steps and a
    // change to the table could leave it dangling.
    DsMutexLock lock;
    CDS_Map* map = Live(DS_MapTable, index);
    if (map == nullptr) {
        Debug_WriteU32(out, kMissing);
        return;
    }
    const int32_t size = map->Count();
    // start goes in by address, so the lines below use the value it holds after this call, and
    // following is the number of entries to send.
    const uint32_t following = Debug_WriteRangeHeader(out, static_cast<uint32_t>(size), &start);
    CDS_Map::Table::Node* node = map->table->First();
    // The table can only be walked from its first node, so reaching a page costs one step for each
    // entry before it. A start of 200 passes 200 nodes.
    for (int32_t skipped = 0; skipped < start && node != nullptr; ++skipped)
        node = map->table->Next(node);
    for (uint32_t n = 0; n < following; ++n) {
        if (node == nullptr) {
            DebugConsole().Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, start,
                                  static_cast<int32_t>(n));
            continue;
        }
        Debug_WriteValue(out, &node->data.key);
        Debug_WriteValue(out, &node->data.value);
        node = map->table->Next(node);
    }
}

// Writes one structure's page. A case that breaks out of the switch found no structure and ends in
// kMissing, while a case that returns has written its own answer. An unknown kind adds nothing
// after the words the caller has already echoed.
void WriteStructure(IBuffer* out, uint32_t kind, uint32_t index, int32_t start) {
    switch (kind) {
    case kList: {
        CDS_List* list = Live(DS_ListTable, index);
        if (list == nullptr) break;
        const uint32_t following = Debug_WriteRangeHeader(out, static_cast<uint32_t>(list->count), &start);
        for (uint32_t n = 0; n < following; ++n)
            Debug_WriteValue(out, &list->items[start + n]);
        return;
    }
    case kMap:
        WriteMap(out, index, start);
        return;
    case kStack: {
        CDS_Stack* stack = Live(DS_StackTable, index);
        if (stack == nullptr) break;
        const uint32_t following = Debug_WriteRangeHeader(out, static_cast<uint32_t>(stack->count), &start);
        // Entries go out from the top of the stack down. With 5 items and a start of 1, the first
        // one sent is items[3], just below the top.
        for (uint32_t n = 0; n < following; ++n)
            Debug_WriteValue(out, &stack->items[stack->count - 1 - start - static_cast<int32_t>(n)]);
        return;
    }
    case kQueue: {
        CDS_Queue* queue = Live(DS_QueueTable, index);
        if (queue == nullptr) break;
        const uint32_t following = Debug_WriteRangeHeader(out, static_cast<uint32_t>(queue->Size()), &start);
        // Positions count from the head, not from the start of the array. With the head at 3 and a
        // start of 2, the first one sent is items[5].
        for (uint32_t n = 0; n < following; ++n)
            Debug_WriteValue(out, &queue->items[queue->head + start + static_cast<int32_t>(n)]);
        return;
    }
    case kPriority: {
        CDS_Priority* priority = Live(DS_PriorityTable, index);
        if (priority == nullptr) break;
        const uint32_t following = Debug_WriteRangeHeader(out, static_cast<uint32_t>(priority->count), &start);
        for (uint32_t n = 0; n < following; ++n) {
            // Values and priorities are parallel arrays. Each entry sends the value and then its
            // priority, in stored order and not sorted by priority.
            Debug_WriteValue(out, &priority->values[start + n]);
            Debug_WriteF64(out, PriorityNumber(&priority->priorities[start + n]));
        }
        return;
    }
    case kGrid: {
        CDS_Grid* grid = Live(DS_GridTable, index);
        if (grid == nullptr) break;
        // A grid without cells counts as empty for the loops, although its own width and height
        // are still sent. The 64-bit type keeps the product below from overflowing.
        const int64_t width = grid->cells != nullptr ? grid->width : 0;
        const int64_t height = grid->cells != nullptr ? grid->height : 0;
        int64_t first = 0, columns = 0;
        if (start < 0) {
            // A negative start asks for the whole grid, which is sent only up to 400 cells: 20 by
            // 20 sends 20 columns, 21 by 20 sends none. A start of zero or more names a single
            // column, and one past the width sends none.
            columns = width * height <= 400 ? width : 0;
        } else if (start < width) {
            first = start;
            columns = 1;
        }
        Debug_WriteU32(out, static_cast<uint32_t>(grid->width));
        Debug_WriteU32(out, static_cast<uint32_t>(grid->height));
        Debug_WriteU32(out, static_cast<uint32_t>(columns));
        // Cells go out column by column, each from top to bottom, so the reader needs the height
        // to split them.
        for (int64_t x = first; x < first + columns; ++x)
            for (int64_t y = 0; y < height; ++y)
                Debug_WriteValue(out, grid->Cell(x, y));
        return;
    }
    default:
        return;
    }
    Debug_WriteU32(out, kMissing);
}

// The slot that set element writes, or null when the structure or the position does not exist.
// holder receives the structure's collector view.
RValue* ElementSlot(uint32_t kind, uint32_t index, uint32_t position, uint32_t row, DsHolder* holder) {
    // Positions mean the same here as in WriteStructure, so the debugger can send back the place
    // it was shown. Each case checks the position before it forms a pointer and fills holder only
    // on success. The slot points into the structure itself, so it has to be used before anything
    // can resize or free that structure.
    switch (kind) {
    case kList: {
        CDS_List* list = Live(DS_ListTable, index);
        if (list == nullptr || position >= static_cast<uint32_t>(list->count)) return nullptr;
        *holder = {&list->proxy, DS_KIND_LIST, list};
        return &list->items[position];
    }
    case kMap: {
        CDS_Map* map = Live(DS_MapTable, index);
        if (map == nullptr || position >= static_cast<uint32_t>(map->Count())) return nullptr;
        // The position counts nodes in the walk order WriteMap uses. Only the value can be set;
        // the key stays as it is.
        CDS_Map::Table::Node* node = map->table->First();
        for (uint32_t n = 0; n < position && node != nullptr; ++n)
            node = map->table->Next(node);
        if (node == nullptr) return nullptr;
        *holder = {&map->proxy, DS_KIND_MAP, map};
        return &node->data.value;
    }
    case kStack: {
        CDS_Stack* stack = Live(DS_StackTable, index);
        if (stack == nullptr || position >= static_cast<uint32_t>(stack->count)) return nullptr;
        *holder = {&stack->proxy, DS_KIND_STACK, stack};
        // Position 0 is the top of the stack: with 5 items, position 1 gives items[3].
        return &stack->items[stack->count - 1 - static_cast<int32_t>(position)];
    }
    case kQueue: {
        CDS_Queue* queue = Live(DS_QueueTable, index);
        if (queue == nullptr || position >= static_cast<uint32_t>(queue->Size())) return nullptr;
        *holder = {&queue->proxy, DS_KIND_QUEUE, queue};
        return &queue->items[queue->head + static_cast<int32_t>(position)];
    }
    case kPriority: {
        CDS_Priority* priority = Live(DS_PriorityTable, index);
        if (priority == nullptr || position >= static_cast<uint32_t>(priority->count)) return nullptr;
        *holder = {&priority->proxy, DS_KIND_PRIORITY, priority};
        // Only the value is replaced, so the entry keeps its priority.
        return &priority->values[position];
    }
    case kGrid: {
        CDS_Grid* grid = Live(DS_GridTable, index);
        // For a grid, position is the column and row the row; the other kinds ignore row.
        if (grid == nullptr || grid->cells == nullptr || position >= static_cast<uint32_t>(grid->width) ||
            row >= static_cast<uint32_t>(grid->height))
            return nullptr;
        *holder = {&grid->proxy, DS_KIND_GRID, grid};
        return grid->Cell(position, row);
    }
    default:
        return nullptr;
    }
}

} // namespace

bool Debug_QueryDataStructures(DebugRequest& in, IBuffer* out) {
    uint32_t count;
    // Each entry is three 4-byte fields, 12 bytes, so a count the request cannot hold is refused
    // before the reply is touched.
    if (!in.U32(&count) || !in.Fits(count, 12)) return false;
    Debug_WriteU32(out, count);
    for (uint32_t n = 0; n < count; ++n) {
        uint32_t kind, index;
        int32_t start;
        if (!in.U32(&kind) || !in.U32(&index) || !in.S32(&start)) return false;
        Debug_WriteU32(out, kind);
        Debug_WriteU32(out, index);
        // The reply shows a negative start as 0, but WriteStructure gets the original, because a
        // grid reads a negative start as a request for all its cells.
        Debug_WriteU32(out, start < 0 ? 0 : static_cast<uint32_t>(start));
        WriteStructure(out, kind, index, start);
    }
    return true;
}

bool Debug_QueryBuffers(DebugRequest& in, IBuffer* out, const IBuffer* request) {
    int32_t count;
    if (!in.S32(&count)) return false;
    // A negative count is taken as an empty list, which also makes the unsigned casts below valid.
    if (count < 0) count = 0;
    if (!in.Fits(static_cast<uint32_t>(count), 8)) return false;
    Debug_WriteU32(out, static_cast<uint32_t>(count));
    for (int32_t n = 0; n < count; ++n) {
        int32_t id;
        uint32_t block;
        if (!in.S32(&id) || !in.U32(&block)) return false;
        Debug_WriteU32(out, static_cast<uint32_t>(id));
        IBuffer* buffer = Buffer_GetFromIndex(id);
        // The buffer passed as request is answered like an id that does not exist.
        if (buffer == nullptr || buffer == request) {
            Debug_WriteU32(out, kMissing);
            continue;
        }
        const int64_t size = buffer->data != nullptr ? buffer->size : 0;
        int64_t offset = int64_t{block} * kBlockBytes;
        // A block past the end becomes the last block that holds data. For 2,500 bytes, block 9
        // starts at 9,216 and is moved to 2,048, which leaves 452 bytes. Subtracting 1 matters for
        // exact multiples: 2,048 bytes give 1,024, a full block, and not an empty one at the end.
        if (offset >= size) offset = size > 0 ? (size - 1) / kBlockBytes * kBlockBytes : 0;
        int64_t length = size - offset;
        if (length > kBlockBytes) length = kBlockBytes;
        if (length < 0) length = 0;
        // These are the buffer's own fields, so a buffer without data still reports its size while
        // the length below is 0.
        for (int32_t value : {buffer->size, buffer->kind, buffer->alignment, buffer->position})
            Debug_WriteU32(out, static_cast<uint32_t>(value));
        Debug_WriteU32(out, static_cast<uint32_t>(offset));
        Debug_WriteU32(out, static_cast<uint32_t>(length));
        if (length > 0) out->WriteBlock(buffer_u8, buffer->data + offset, static_cast<int32_t>(length));
    }
    return true;
}

bool Debug_SetElement(DebugRequest& in, IBuffer* out) {
    uint32_t kind, index, position, row, type;
    // The type decides what follows: a text block for 1, a double for anything else. All of it is
    // read before any structure is touched, so a request that ends early changes nothing.
    if (!in.U32(&kind) || !in.U32(&index) || !in.U32(&position) || !in.U32(&row) || !in.U32(&type)) return false;
    RValue value;
    if (type == 1) {
        const uint8_t* bytes;
        uint32_t length;
        if (!in.Block(&bytes, &length)) return false;
        // The copy supplies a terminating NUL, which the block itself may lack.
        std::string text(reinterpret_cast<const char*>(bytes), length);
        RValue_SetUndefined(&value);
        RValue_SetString(&value, text.c_str()); // the text ends at its NUL
    } else {
        double number;
        if (!in.F64(&number)) return false;
        RValue_SetReal(&value, number);
    }
    bool done = false;
    {
        // Map entries are reached under the lock; the other tables are the main thread's.
        DsMutexLock lock;
        DsHolder holder{};
        // The lookup and the store share one hold of the lock, so a map's node cannot vanish
        // between them.
        if (RValue* slot = ElementSlot(kind, index, position, row, &holder)) {
            DS_StoreHeld(slot, &value, holder);
            done = true;
        }
    }
    // The local value is released whether or not it was stored.
    RValue_FreeAndSetUndefined(&value);
    // An element that does not exist is a normal answer of 0; returning false is kept for a
    // request that ends early.
    Debug_WriteU32(out, done);
    return true;
}
