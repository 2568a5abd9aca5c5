/*
 * Makes records for pieces of game code and runs them. The CCode constructor binds a record to the
 * compiled table or, through ReadByteCode and ReadLineInfo, to the loaded images, and links it
 * into the live list. Code_Add puts records into a slot table that owns them until Code_FreeTable.
 * Code_ExecuteEvent chooses native function or interpreter by what was bound, so the table or
 * chunks must be set up before records are made. Names, source texts and unconverted byte code
 * point into the images, which must outlive the records.
 */
#include "script/code/code.h"
#include "runtime/state/profiler_section.h"

#include <cstring>

#include "base/memory/memory_manager.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/code_error.h"
#include "script/code/byte_code.h"
#include "script/code/code_chunks.h"
#include "script/code/debug_info.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_exec.h"

const GameFunctionEntry* g_CompiledCodeTable = nullptr;
int32_t g_CompiledCodeCount = 0;
bool g_GameHasCode = false;
bool g_EventExecutionOff = false;
int32_t g_ArgumentRelative = 0;
CCode* g_pFirstCode = nullptr;
int32_t g_CodeLiveCount = 0;

namespace {

struct CodeTable {
    CCode** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
CodeTable g_CodeTable;

bool StartsWith(const char* text, const char* prefix) {
    return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The byte code of CODE entry index, read through the image's checked view. Null when the entry or
// its code does not lie inside the image. Code of the older numbering is converted in a copy, so
// the image stays as the file was; the copy is charged to the load's budget (null when it overdraws).
VMBuffer* ReadByteCode(uint32_t index, CCode* code) {
    const DataImage& image = g_CodeChunks.image->View();
    uint32_t entry = 0, nameOffset = 0, size = 0;
    // The CODE list holds 4-byte entry offsets: with first at 1000, index 3 is read at 1012. The
    // product is 64-bit so that a large index cannot wrap.
    if (!image.ReadU32(g_CodeChunks.code.first + 4 * static_cast<uint64_t>(index), &entry) || entry == 0 ||
        !image.ReadU32(entry, &nameOffset) || !image.ReadU32(entry + 4, &size) ||
        !image.TextIsValid(nameOffset))
        return nullptr;
    uint64_t start = static_cast<uint64_t>(entry) + 8;
    uint32_t localsAndArguments = 0;
    int32_t relative = 0;
    uint32_t entryPosition = 0;
    const bool newer = g_LoadedGame.bytecodeVersion >= 15;
    if (newer) {
        if (!image.ReadU32(entry + 8, &localsAndArguments) || !image.ReadI32(entry + 12, &relative) ||
            !image.ReadU32(entry + 16, &entryPosition))
            return nullptr;
        // The offset counts from its own field at entry + 12: entry 1000 with relative -200 starts
        // at 812. In older versions the code directly follows the 8-byte head.
        start = static_cast<uint64_t>(entry) + 12 + static_cast<int64_t>(relative);
    }
    if (size > INT32_MAX || !image.Contains(start, size)) return nullptr;

    auto* buffer = new VMBuffer;
    buffer->size = static_cast<int32_t>(size);
    buffer->localsCount = static_cast<int32_t>(localsAndArguments & 0xFFFF);
    buffer->argumentWord = static_cast<int32_t>(localsAndArguments >> 16);
    buffer->code = image.data + start;
    if (!newer && size > 0) {
        // Code records of many events may name one entry: each copy is charged to the load's budget.
        if (!g_CodeChunks.image->Draw(size, "a code entry's converted byte code")) {
            delete buffer;
            return nullptr;
        }
        auto* copy = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
        if (copy == nullptr) {
            delete buffer;
            return nullptr;
        }
        std::memcpy(copy, image.data + start, size);
        VM_ConvertOldByteCode(copy, size);
        buffer->code = copy;
        buffer->ownsCode = true;
    }
    // The record is filled in only after the last failure exit, so a refused entry leaves its
    // defaults in place.
    code->name = image.Text(nameOffset);
    // One word packs three fields: 0x20030005 gives 5 locals, 3 arguments and flags 1
    // (FLAG_ARGUMENTS_OBJECT). Older code gets zero for each.
    code->localsCount = localsAndArguments & 0xFFFF;
    code->argumentCount = (localsAndArguments >> 16) & 0x1FFF;
    code->flags = (localsAndArguments >> 16) >> 13;
    code->scriptFlag = entryPosition;
    return buffer;
}

// The line words of the code's debug entry: the entry's first word counts them, they follow it; a
// NUL-terminated source text may follow them. Null when there is no debug information for the
// index or its words run past the file.
VMBuffer* ReadLineInfo(int32_t index, const char** sourceText) {
    const uint8_t* entry = Code_GetDebugInfo(index);
    if (entry == nullptr) return nullptr;
    const DataImage& image = g_DebugInfo.image->View();
    // The pointer is turned back into an image offset so that the reads below are bounds-checked.
    const uint64_t at = static_cast<uint64_t>(entry - image.data);
    uint32_t words = 0;
    // The limit on words keeps words * 4 within the int32_t size.
    if (!image.ReadU32(at, &words) || words > INT32_MAX / 4 || !image.Contains(at + 4, uint64_t{words} * 4))
        return nullptr;
    auto* lines = new VMBuffer;
    lines->size = static_cast<int32_t>(words * 4);
    lines->code = entry + 4;
    const uint64_t text = at + 4 + uint64_t{words} * 4;
    if (text <= UINT32_MAX && image.TextIsValid(static_cast<uint32_t>(text)))
        *sourceText = image.Text(static_cast<uint32_t>(text));
    return lines;
}

void Link(CCode* code) {
    code->next = g_pFirstCode;
    g_pFirstCode = code;
    ++g_CodeLiveCount;
}

void Unlink(CCode* code) {
    // Walks the links rather than the records, so removing the head needs no special case. A
    // record that is not in the list leaves the count alone.
    for (CCode** link = &g_pFirstCode; *link != nullptr; link = &(*link)->next) {
        if (*link == code) {
            *link = code->next;
            --g_CodeLiveCount;
            return;
        }
    }
}

} // namespace

CCode::CCode(int32_t codeIndex, int32_t kindArgument) : kind(kindArgument + 1) {
    value.kind = RVK_UNSET;
    index = codeIndex & 0x7FFFFFFF;
    // A linked compiled table rules out byte code altogether: an index past its end leaves the
    // record unbound, with no fallback to the CODE chunk.
    if (g_CompiledCodeTable != nullptr) {
        if (index < g_CompiledCodeCount) {
            compiledEntry = &g_CompiledCodeTable[index];
            name = compiledEntry->name;
            // Decides which member of the entry's union Code_ExecuteEvent calls, so the name
            // prefix must agree with the function's real signature.
            scriptFlag = StartsWith(name, "kvl_Script") || StartsWith(name, "kvl_GlobalScript") ? 1 : 0;
        }
        sourceText = "";
    } else if (g_CodeChunks.image != nullptr && g_CodeChunks.codePresent &&
               static_cast<uint32_t>(index) < g_CodeChunks.code.count) {
        byteCode = ReadByteCode(static_cast<uint32_t>(index), this);
        // Without a valid text in the debug entry, sourceText stays null here, unlike the empty
        // text of the other branches.
        lineInfo = ReadLineInfo(index, &sourceText);
    } else {
        sourceText = "";
    }
    // Must follow ReadByteCode, which assigns flags outright and would erase the mark.
    if (codeIndex < 0) flags |= FLAG_CONSTRUCTOR;
    Link(this);
}

CCode::~CCode() {
    if (!unlisted) Unlink(this);
    delete byteCode;
    delete lineInfo;
}

int32_t Code_Add(int32_t codeIndex, int32_t kind) {
    CodeTable& table = g_CodeTable;
    if (table.count + 1 > table.capacity) {
        // From capacity 1 the steps are 2, 3, 5. An empty table takes the CODE entry count, and
        // the last check still guarantees one slot when that is zero.
        int32_t capacity = (table.capacity * 3 + 1) / 2;
        if (capacity == 0) capacity = static_cast<int32_t>(g_CodeChunks.code.count);
        if (capacity < table.count + 1) capacity = table.count + 1;
        void* grown = MemoryManager_Realloc(table.items, sizeof(CCode*) * static_cast<size_t>(capacity),
                                            __FILE__, __LINE__);
        // The old block and its records stay valid when growing fails; only this addition is lost.
        if (grown == nullptr) return -1;
        table.items = static_cast<CCode**>(grown);
        table.capacity = capacity;
    }
    const bool hasCode = g_CompiledCodeTable != nullptr || g_CodeChunks.codePresent;
    // A null record still uses up a slot, so callers get a number either way and must expect null
    // from Code_GetByIndex.
    table.items[table.count] = codeIndex != -1 && hasCode ? new CCode(codeIndex, kind) : nullptr;
    return table.count++;
}

CCode* Code_GetByIndex(int32_t slot) {
    if (slot < 0 || slot >= g_CodeTable.count) return nullptr;
    return g_CodeTable.items[slot];
}

int32_t Code_TableCount() {
    return g_CodeTable.count;
}

int32_t Code_TableCapacity() {
    return g_CodeTable.capacity;
}

void Code_FreeTable() {
    // Deleting the null slots does nothing. Pointers obtained earlier from Code_GetByIndex dangle
    // afterwards.
    for (int32_t i = 0; i < g_CodeTable.count; ++i)
        delete g_CodeTable.items[i];
    MemoryManager_Free(g_CodeTable.items);
    // Resetting the capacity too lets the next Code_Add size the table afresh.
    g_CodeTable = CodeTable{};
}

bool Code_ExecuteEvent(QXObjectBase* self, QXObjectBase* other, CCode* code, RValue* result, int32_t) {
    // Leaves before the error flag is cleared, so an earlier error stays visible while execution
    // is off.
    if (g_EventExecutionOff) return true;
    g_CodeErrorSeen = false;
    if (code == nullptr) return true;
    if (code->compiledEntry == nullptr) {
        if (code->byteCode == nullptr || code->byteCode->size <= 0) return true;
        // The profiler times interpreter runs; compiled code opens no section of its own.
        ProfilerScope section(PROFILER_CODE, code->index);
        // The arguments come from the interpreter's globals; the count given by the caller is not
        // used.
        VM_ExecCode(code, self, other, result, nullptr, g_VMArgumentCount, g_VMArguments);
        return true;
    }
    if (code->compiledEntry->function == nullptr) return true;
    // Tested only once compiledEntry is known to be set, because for byte code scriptFlag is a
    // start offset and may be 1 by chance.
    if (code->scriptFlag == 1)
        code->compiledEntry->script(self, other, result, 0, nullptr);
    else // the pointers are handed on unchanged: a caller may pass a struct as an event's self
        code->compiledEntry->function(reinterpret_cast<CInstance*>(self),
                                      reinterpret_cast<CInstance*>(other));
    return true;
}

bool Code_Execute(QXObjectBase* self, QXObjectBase* other, CCode* code, RValue* result,
                  int32_t argumentCount) {
    return Code_ExecuteEvent(self, other, code, result, argumentCount);
}

// A compiled event, or a record that runs nothing, leaves result untouched, so the caller must
// give it a value beforehand.
bool Code_ExecuteForResult(QXObjectBase* self, QXObjectBase* other, CCode* code, RValue* result,
                           int32_t argumentCount) {
    return Code_ExecuteEvent(self, other, code, result, argumentCount);
}
