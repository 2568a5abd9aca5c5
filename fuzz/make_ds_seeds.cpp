// Writes the seed texts of the data-structure fuzz target into the folder given as the argument: the
// text of every container kind holding values of every kind the format keeps, texts of the older
// versions, the legacy map text, and JSON documents.
#include "base/containers/byte_stream.h"
#include "base/memory/memory_manager.h"
#include "builtins/ds/ds_grid.h"
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_priority.h"
#include "builtins/ds/ds_queue.h"
#include "builtins/ds/ds_stack.h"
#include "runtime/values/ref_array.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The order matters: values 6 and 7 are built from earlier entries, so those must be filled first.
// Value 6 holds 1.5 and "text", and value 7 holds value 6, which gives an array nested in an
// array.
std::vector<RValue> Values() {
    std::vector<RValue> values(8);
    RValue_SetReal(&values[0], 1.5);
    values[1].kind = RVK_UNDEFINED;
    RValue_SetString(&values[1], "text");
    values[2].v32 = -7;
    values[2].kind = RVK_INT32;
    // 2 to the 40th does not fit in 32 bits, so the text must carry the full width. The shift
    // starts from an int64_t because an int can't be shifted that far.
    values[3].v64 = int64_t{1} << 40;
    values[3].kind = RVK_INT64;
    values[4].val = 1;
    values[4].kind = RVK_BOOL;
    values[5].kind = RVK_UNDEFINED;
    values[6].kind = RVK_UNDEFINED;
    RValue_ArraySetValue(&values[6], &values[0], nullptr, 0);
    RValue_ArraySetValue(&values[6], &values[1], nullptr, 1);
    values[7].kind = RVK_UNDEFINED;
    RValue_ArraySetValue(&values[7], &values[6], nullptr, 0);
    return values;
}

// A list text of an older version: 302 wrote arrays as rows (one row, then two), 301 kept only
// numbers, strings and arrays of rows.
std::string OlderList(int32_t version) {
    // Both versions get the same body and differ only in the first number.
    CByteStream stream;
    stream.WriteInt(version);
    // Three elements follow: an array of one row (1, 2), an array of two rows (3) and (4), and an
    // empty string. Each row is written as its length, then its numbers, each behind its kind.
    stream.WriteInt(3);
    stream.WriteInt(RVK_ARRAY);
    stream.WriteInt(1);
    stream.WriteInt(2);
    for (double number : {1.0, 2.0}) {
        stream.WriteInt(RVK_NUMBER);
        stream.WriteDouble(number);
    }
    stream.WriteInt(RVK_ARRAY);
    stream.WriteInt(2);
    for (double number : {3.0, 4.0}) {
        stream.WriteInt(1);
        stream.WriteInt(RVK_NUMBER);
        stream.WriteDouble(number);
    }
    stream.WriteInt(RVK_STRING);
    stream.WriteString("");
    char* text = stream.ToHex();
    std::string copy = text;
    MemoryManager_Free(text);
    return copy;
}

// Takes ownership of a text that a container's WriteString allocated: it is copied first, then
// freed, so the caller's pointer is dead afterwards. The text must not be null.
std::string Take(char* text) {
    std::string copy = text;
    MemoryManager_Free(text);
    return copy;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_ds_seeds <folder>\n");
        return 2;
    }
    const std::vector<RValue> values = Values();
    CDS_List list;
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Priority priority;
    CDS_Map map;
    CDS_Grid grid(3, 2);
    RValue out{};
    for (size_t i = 0; i < values.size(); ++i) {
        list.Add(&values[i]);
        stack.Push(&values[i]);
        queue.Enqueue(&values[i]);
        // Each value is paired with the one three places on, wrapping at the end: value 0 goes
        // with value 3, value 7 with value 2. The map does the same one place on.
        priority.Add(&values[i], &values[(i + 3) % values.size()]);
        map.Add(&values[i], &values[(i + 1) % values.size()]);
        // The grid has 3 * 2 = 6 cells for eight values, so values 6 and 7, the arrays, replace
        // values 0 and 1 in the first two cells.
        grid.StoreCell(&grid.cells[i % 6], &values[i]);
    }
    // The queue's text is thus written after a removal, with seven of the eight values left.
    queue.Dequeue(&out);
    // The position in this list becomes the number in the file name, seed_0.txt to seed_11.txt, so
    // an entry put in the middle renumbers those after it.
    const std::vector<std::string> seeds = {
        Take(list.WriteString()),
        Take(stack.WriteString()),
        Take(queue.WriteString()),
        Take(priority.WriteString()),
        Take(map.WriteString()),
        Take(grid.WriteString()),
        OlderList(302),
        OlderList(301),
        "1:6162:3FF8000000000000,2:3FF0000000000000:6F6E65,3:6B:76",
        "{\"a\": [1, 2.5, \"x\", null, true, {\"b\": {\"c\": []}}], \"n\": \"@@nan$$\"}",
        "[\"@i64@1000000000000001$i64$\", -5000000000, 1e300]",
        "\xEF\xBB\xBF {\"k\": \"\\u0041\\n\"} ",
    };
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = std::string(argv[1]) + "/seed_" + std::to_string(i) + ".txt";
        FILE* file = std::fopen(path.c_str(), "wb");
        // Stops at the first file that can't be opened; seeds written before it stay in the
        // folder.
        if (file == nullptr) return 1;
        std::fwrite(seeds[i].data(), 1, seeds[i].size(), file);
        std::fclose(file);
    }
    return 0;
}
