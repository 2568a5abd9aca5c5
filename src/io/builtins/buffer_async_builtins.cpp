// The built-ins of asynchronous saving and loading: requests, groups and group options.
#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_async.h"
#include "io/builtins/buffer_builtins.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/compiled_code.h"
#include "runtime/values/rvalue.h"
#include "storage/sandbox_path.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Shared by all the handlers below. A non-null group means a group is open, and the mixing checks
// in the save and load handlers let only one of the lists saves and loads hold entries at a time.
BufferAsyncPending& s_pending = g_BufferAsyncPending;

// Process-wide group options; none of them has an effect on this platform but "temprloc".
struct GroupOptions {
    std::string subtitle;
    std::string slotTitle;
    std::string ps4TitleId;
    std::string ps4Fingerprint;
    std::string ps5TitleId;
    std::string ps5Fingerprint;
    bool showDialog = false;
    int32_t savePadIndex = 0;
    int32_t saveSlotSize = 0;
    int32_t vitaOutOfSpaceMessage = 0;
    // Goes back to -1 whenever a group closes; the other options keep their values from one group
    // to the next.
    int32_t accountIndex = -1;
    int32_t psCreateBackup = 0;
    bool ps5NoSpaceDialog = false;
    bool ps5RetrySaveWhenNoSpace = false;
};
GroupOptions s_options;

// Takes a list out of the pending state.
BufferAsyncEntry* Take(BufferAsyncEntry** list) {
    // Emptying the head hands the entries to the caller, who must pass them on or drop them.
    BufferAsyncEntry* entries = *list;
    *list = nullptr;
    return entries;
}

// Starts a request at once outside a group; inside one the result stays -1. A request memory refuses
// drops its entry: nothing stays pending outside a group.
void StartOutsideGroup(RValue* result, bool save) {
    // Inside a group the entry just waits in its list until F_BufferAsyncGroupEnd sends them all
    // as one request.
    if (s_pending.group != nullptr) return;
    // A destructor does the dropping so that it also happens when starting the request raises. The
    // entries have left s_pending by then, so the next call finds empty lists.
    struct DropUntaken {
        BufferAsyncEntry* entries;
        bool save;
        ~DropUntaken() { BufferAsync_DropEntries(entries, save); }
    } untaken{Take(save ? &s_pending.saves : &s_pending.loads), save};
    // The request gets the address of the list head, so it can clear the head for entries it takes
    // over; whatever is still there afterwards is dropped.
    RValue_SetReal(result, BufferAsync_StartRequest(save, &untaken.entries, "default", false));
}

// A new entry with copies of name and, for saves, of the size bytes at bytes; null when memory ran out
// for a copy, so that no entry ever stands without its name or its bytes.
BufferAsyncEntry* NewEntry(int32_t id, const IBuffer& buffer, const char* name, int32_t size, int32_t offset,
                           const uint8_t* bytes) {
    // Both copies sit in owning pointers until the entry exists, so an early return frees whatever
    // was already made.
    MemoryManagerPtr<char> fileName(VM_StrDup(name));
    if (fileName == nullptr) return nullptr;
    MemoryManagerPtr<uint8_t> data;
    // Loads pass null bytes, and a save of 0 bytes needs no copy; in both cases the entry's data
    // stays null.
    if (bytes != nullptr && size > 0) {
        data.reset(
            static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(size), __FILE__, __LINE__, false)));
        if (data == nullptr) return nullptr;
        std::memcpy(data.get(), bytes, static_cast<size_t>(size));
    }
    auto* entry = new BufferAsyncEntry();
    entry->bufferId = id;
    entry->bufferSerial = buffer.serial;
    entry->fileName = fileName.release();
    entry->data = data.release();
    entry->size = size;
    entry->offset = offset;
    return entry;
}

void F_BufferSaveAsync(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Set first, so each way out without a request answers -1: a raised error, an unknown buffer,
    // refused memory or an open group.
    RValue_SetReal(result, -1);
    const int32_t id = Arg_GetInt32(args, 0);
    const char* name = Arg_GetString(args, 1);
    int32_t offset = Arg_GetInt32(args, 2);
    int32_t size = Arg_GetInt32(args, 3);
    if (s_pending.loads != nullptr) {
        Code_RaiseErrorText("mixing async save and loads in the same group");
        return;
    }
    // Looked up only after the arguments are converted, because a conversion may run script code
    // that deletes or resizes the buffer.
    const IBuffer* buffer = Buffer_ForBuiltin(id);
    if (buffer == nullptr) return;
    offset = std::clamp(offset, 0, buffer->usedSize);
    // A negative size, or one past the used bytes, means all that is left. With 100 used bytes and
    // offset 40, sizes -1 and 80 both become 60. An offset of 150 was first cut to 100, which
    // leaves 0.
    if (size < 0 || static_cast<int64_t>(offset) + size > buffer->usedSize) size = buffer->usedSize - offset;
    // The bytes are copied now, so what the script writes to the buffer afterwards does not change
    // what is saved.
    BufferAsyncEntry* entry = NewEntry(id, *buffer, name, size, offset, buffer->data + offset);
    if (entry == nullptr) return;
    // Entries go in at the front, so a group's list runs from the newest call to the oldest.
    entry->next = s_pending.saves;
    s_pending.saves = entry;
    StartOutsideGroup(result, true);
}

void F_BufferLoadAsync(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    const int32_t id = Arg_GetInt32(args, 0);
    const char* name = Arg_GetString(args, 1);
    const int32_t offset = Arg_GetInt32(args, 2);
    const int32_t size = Arg_GetInt32(args, 3);
    if (s_pending.saves != nullptr) {
        Code_RaiseErrorText("mixing async save and loads in the same group");
        return;
    }
    IBuffer* buffer = Buffer_ForBuiltin(id);
    if (buffer == nullptr) return;
    // Offset and size go into the entry as given, without the clamping a save does, and no bytes
    // are copied.
    BufferAsyncEntry* entry = NewEntry(id, *buffer, name, size, offset, nullptr);
    if (entry == nullptr) return;
    // Counted only once the entry exists, so a refused entry leaves no count behind, and before
    // the request starts, so the count already stands when the request sees the entry.
    ++buffer->pendingLoads;
    entry->next = s_pending.loads;
    s_pending.loads = entry;
    StartOutsideGroup(result, false);
}

void F_BufferAsyncGroupBegin(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    // Groups do not nest: the open one stays as it was, with its name and entries.
    if (s_pending.group != nullptr) {
        Code_RaiseErrorText("only one buffer group at a time");
        return;
    }
    if (std::strpbrk(name, " \t\r\n\\/") != nullptr) {
        Code_RaiseErrorText("Group name should not contain whitespace or slash characters.");
        return;
    }
    // The stored copy is also what marks the group as open, so it is set only after the name has
    // passed its checks.
    s_pending.group = VM_StrDup(name);
}

void F_BufferAsyncGroupEnd(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, -1);
    if (s_pending.group == nullptr) {
        Code_RaiseErrorText("no matching buffer_group_begin");
        return;
    }
    // An empty group counts as a save here and is refused just below. That return comes before
    // CloseWhenTaken exists, so the group stays open and can still be filled.
    const bool save = s_pending.loads == nullptr;
    if (save && s_pending.saves == nullptr) {
        Code_RaiseErrorText("no content in group to save");
        return;
    }
    // The group closes once the request took its entries (or dropped them, refused for mixing its roots);
    // a request that memory refuses leaves the group open with what it gathered.
    struct CloseWhenTaken {
        // Runs when the handler is left, by a raise as well. Entries still in a list mean the
        // request did not take them, and the group must keep its name for another try.
        ~CloseWhenTaken() {
            if (s_pending.saves != nullptr || s_pending.loads != nullptr) return;
            MemoryManager_Free(s_pending.group);
            s_pending.group = nullptr;
            s_options.accountIndex = -1;
        }
    } closeWhenTaken;
    // The request works on the pending list itself, not on a list taken out as in
    // StartOutsideGroup, which is how refused entries stay gathered. The name is freed only after
    // this call, when closeWhenTaken goes.
    RValue_SetReal(result, BufferAsync_StartRequest(save, save ? &s_pending.saves : &s_pending.loads,
                                                    s_pending.group, true));
}

void F_BufferAsyncGroupOption(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Only the text options and "showdialog" change this to 1. The integer options, "temprloc" and
    // the two ps5 switches are applied and still answer 0.
    RValue_SetReal(result, 0);
    // Copied because the text may lie in scratch memory, which converting the second argument
    // could reuse.
    const std::string option = Arg_GetString(args, 0);
    struct TextOption {
        const char* name;
        std::string* value;
        bool keepEmpty;
    };
    const TextOption texts[] = {
        {"subtitle", &s_options.subtitle, true},       {"slottitle", &s_options.slotTitle, true},
        {"ps4_titleid", &s_options.ps4TitleId, false}, {"ps4_fingerprint", &s_options.ps4Fingerprint, false},
        {"ps5_titleid", &s_options.ps5TitleId, false}, {"ps5_fingerprint", &s_options.ps5Fingerprint, false},
    };
    // The table holds pointers into s_options, so a new text option needs only a field and a row.
    // The second argument is converted only once a name matches, so an unknown option never raises
    // over its value.
    for (const TextOption& text : texts) {
        if (option != text.name) continue;
        const char* value = Arg_GetString(args, 1);
        if (text.keepEmpty || *value != '\0')
            *text.value = value;
        else
            text.value->clear();
        RValue_SetReal(result, 1);
        return;
    }
    const struct {
        const char* name;
        int32_t* value;
    } integers[] = {{"savepadindex", &s_options.savePadIndex},
                    {"saveslotsize", &s_options.saveSlotSize},
                    {"vita_outofspace_msg", &s_options.vitaOutOfSpaceMessage},
                    {"accountindex", &s_options.accountIndex},
                    {"ps_create_backup", &s_options.psCreateBackup}};
    for (const auto& integer : integers) {
        // Names are compared exactly, with case: "AccountIndex" would fall through to the unknown
        // option message.
        if (option != integer.name) continue;
        *integer.value = Arg_GetInt32(args, 1);
        return;
    }
    if (option == "temprloc") {
        // An entry that memory refuses leaves the folder refused, as any folder outside the lists.
        (void)SandboxPath_AddEntry(&g_SandboxWriteList, Arg_GetString(args, 1), true);
    } else if (option == "showdialog") {
        s_options.showDialog = Arg_GetBool(args, 1);
        RValue_SetReal(result, 1);
    } else if (option == "ps5_nospace_dialog") {
        s_options.ps5NoSpaceDialog = Arg_GetInt32(args, 1) != 0;
    } else if (option == "ps5_retrysavewhennospace") {
        s_options.ps5RetrySaveWhenNoSpace = Arg_GetInt32(args, 1) != 0;
    } else {
        DebugConsole().Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option.c_str());
    }
}

} // namespace

// Must run before scripts can reach these names. The handlers ignore the argument count they are
// given and index args directly, so the number registered here has to match what each one reads:
// the save handler uses args 0 to 3, hence 4.
void BufferAsync_InitFunctions() {
    Function_Add("buffer_save_async", F_BufferSaveAsync, 4);
    Function_Add("buffer_load_async", F_BufferLoadAsync, 4);
    Function_Add("buffer_async_group_begin", F_BufferAsyncGroupBegin, 1);
    Function_Add("buffer_async_group_end", F_BufferAsyncGroupEnd, 0);
    Function_Add("buffer_async_group_option", F_BufferAsyncGroupOption, 2);
}
