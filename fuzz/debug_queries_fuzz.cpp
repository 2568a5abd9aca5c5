// The debugger's data queries over any request bytes: the first byte picks the command (7, 8, 10, 11,
// 12, 13, 16, 17 or 18, or a breakpoint condition), the rest is its request data. Every query must
// answer or drop its request without a crash and without reading past it. The game holds one of each
// data structure, a buffer and an instance; watches and conditions are read and patched whatever
// their code, and run when it is one of a few known programs. After each query the game goes on with
// what the debugger may have set in its structures: a collector pass, the list sorted, the grid summed,
// the priority queue's largest found, and every structure written as text.
#include "fuzz_builtins.h"

#include "builtins/ds/ds_grid.h"
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_priority.h"
#include "builtins/ds/ds_queue.h"
#include "builtins/ds/ds_stack.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds_functions/ds_builtins.h"
#include "datawin/assembler.h"
#include "debug/query/debug_expression.h"
#include "debug/query/debug_queries.h"
#include "debug/debug_request.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_id_map.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/registries/code_variable.h"
#include "runtime/values/code_error.h"
#include "support/global_world.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

RValue Number(double value) {
    RValue number{};
    number.kind = RVK_NUMBER;
    number.val = value;
    return number;
}

void MakeGame() {
    MakeGlobalWorld();
    Function_Data_Structures_Init();
    g_CodeErrorsMuted = true;
    Code_Variable_InitTables(0, 8);
    Code_Variable_SetLinkName(0, "score");
    auto* list = new CDS_List();
    auto* map = new CDS_Map();
    auto* stack = new CDS_Stack();
    auto* queue = new CDS_Queue();
    auto* priority = new CDS_Priority();
    for (int i = 0; i < 60; ++i) {
        RValue value = Number(i);
        list->Add(&value);
        map->Add(&value, &value);
        stack->Push(&value);
        queue->Enqueue(&value);
        priority->Add(&value, &value);
    }
    DS_ListTable.Add(list);
    DS_MapTable.Add(map);
    DS_StackTable.Add(stack);
    DS_QueueTable.Add(queue);
    DS_PriorityTable.Add(priority);
    DS_CreateGrid(21, 20);
    Buffer_Create(3000, buffer_grow, 1);
    auto* instance = new CInstance(1, 2, 100000, 0, false);
    InstanceMap_Add(instance);
    // Held as a room holds its instances, through the collector's roots.
    GC_AddToRootContainer(instance);
    RValue score = Number(7);
    RValue_Copy(instance->GetOrCreateSlot(kVariableIdBase), &score);
}

// The programs a watch or condition may run here: any other code is only read and patched. Byte code
// is the debugger's to choose, and the interpreter trusts the types its instructions name (a loop or a
// mistyped return is the expression's own doing), so running arbitrary code would test the
// interpreter, not the queries.
bool Runnable(const std::vector<uint8_t>& code) {
    static const std::vector<std::vector<uint32_t>> programs = {
        DataWin_Assemble("push.d 2\n push.d 3\n add.d.d\n ret.d\n").words,
        DataWin_Assemble("push.v self.100000\n ret.v\n").words,
        DataWin_Assemble("push.v self.100000\n push.d 2\n div.d.v\n ret.d\n").words,
        DataWin_Assemble(".word 0xC0070000\n ret.s\n").words, // the expression's string 0
    };
    for (const std::vector<uint32_t>& words : programs)
        if (code.size() == words.size() * 4 && std::memcmp(code.data(), words.data(), code.size()) == 0) return true;
    return false;
}

// Whether every expression of a watch request (command 10) or a condition is runnable, read and
// patched as the queries read them.
bool AllRunnable(int32_t command, uint8_t* request, size_t length) {
    Buffer_Standard packet(request, static_cast<int32_t>(length), buffer_fixed, 1, false);
    DebugRequest in(&packet);
    uint32_t count = 1;
    if (command == 10) {
        uint32_t id;
        if (!in.U32(&count)) return true;
        for (uint32_t n = 0; n < count; ++n) {
            DebugExpression expression;
            if (!in.U32(&id) || !Debug_ReadExpression(in, false, &expression)) return true; // dropped unrun
            if (!Runnable(expression.code)) return false;
        }
        return true;
    }
    DebugExpression expression;
    return !Debug_ReadExpression(in, true, &expression) || Runnable(expression.code);
}

// The link's console queue, always holding a line of text.
bool TakeConsoleText(std::string* text) {
    *text = "text";
    return true;
}

// The game's use of its structures after the debugger's set element (every structure has id 0).
void UseStructures() {
    GC_FullCollect();
    const RValue id = FuzzNumber(0);
    FuzzRun("ds_list_sort", {id, FuzzNumber(1)});
    FuzzRun("ds_grid_get_sum", {id, FuzzNumber(0), FuzzNumber(0), FuzzNumber(20), FuzzNumber(19)});
    FuzzRun("ds_priority_find_max", {id});
    for (const char* write : {"ds_list_write", "ds_map_write", "ds_stack_write", "ds_queue_write",
                              "ds_priority_write", "ds_grid_write"})
        FuzzRun(write, {id});
    g_CodeErrorSeen = false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool made = false;
    if (!made) {
        MakeGame();
        made = true;
    }
    if (size < 1) return 0;
    static const int32_t kCommands[] = {7, 8, 10, 11, 12, 13, 16, 17, 18, -1};
    const int32_t command = kCommands[data[0] % (sizeof(kCommands) / sizeof(kCommands[0]))];
    const uint8_t* request = data + 1;
    const size_t length = size - 1;
    // An exact copy, so a read past the request is a read past the block.
    auto* copy = new uint8_t[length > 0 ? length : 1];
    if (length > 0) std::memcpy(copy, request, length);
    if ((command == 10 || command == -1) && !AllRunnable(command, copy, length)) {
        delete[] copy;
        return 0;
    }
    if (command == -1) {
        RValue result{};
        result.kind = RVK_UNDEFINED;
        Debug_EvaluateExpression(copy, static_cast<uint32_t>(length), &result);
        RValue_FreeAndSetUndefined(&result);
    } else {
        std::string error = "error";
        DebugLinkView link{(data[0] & 0x80) != 0, 1, 2, kVariableIdBase + 1, TakeConsoleText, &error};
        Buffer_Standard in(copy, static_cast<int32_t>(length), buffer_fixed, 1, false);
        Buffer_Standard out(64, buffer_grow, 1);
        Debug_WriteQuery(command, &in, &out, link);
        if (in.position > in.size) __builtin_trap();
    }
    delete[] copy;
    UseStructures();
    return 0;
}
