// Setting and clearing breakpoints. An address is accepted only where an instruction starts inside
// the byte code of a live code record, so a client cannot have the break word written anywhere else.
#include "debug/debug_request.h"
#include "debug/link/debug_link_state.h"

#include "base/console/console.h"
#include "runtime/state/loaded_game.h"
#include "script/code/byte_code.h"
#include "script/code/code.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_debugger.h"

#include <cstring>
#include <vector>

namespace {

// Adding and removing search only the entries below this one.
constexpr int32_t kUsableEntries = VM_BREAKPOINT_COUNT - 1;
// All bits set marks a free entry. A null address counts as free too, so zeroed entries are
// usable.
uint32_t* const kFree = reinterpret_cast<uint32_t*>(~uintptr_t{0});

// Owns the condition bytes that the table's entries point into, slot for slot; changing a slot's
// vector while its entry is in use would leave that entry's pointer dangling.
std::vector<uint8_t> s_conditions[VM_BREAKPOINT_COUNT];

struct Request {
    uint64_t address;
    bool set;
    std::vector<uint8_t> condition;
};

bool IsFree(const VMBreakpoint& entry) {
    return entry.address == kFree || entry.address == nullptr;
}

// The used entry at the address; free entries match no address, not even their own marker.
VMBreakpoint* EntryAt(const uint8_t* address) {
    for (int32_t i = 0; i < kUsableEntries; ++i)
        if (!IsFree(g_VMBreakpoints[i]) &&
            reinterpret_cast<const uint8_t*>(g_VMBreakpoints[i].address) == address)
            return &g_VMBreakpoints[i];
    return nullptr;
}

// The instruction word at an address, seen through a breakpoint patch.
uint32_t WordAt(const uint8_t* at) {
    uint32_t word = 0;
    std::memcpy(&word, at, sizeof word);
    // A patched instruction holds the break word, so its real word, which decides the operand
    // size, must come from the entry.
    if (word == VM_BREAKPOINT_WORD)
        if (const VMBreakpoint* entry = EntryAt(at)) word = entry->savedWord;
    return word;
}

// Finds the record whose byte code holds the address and walks its instructions from the start,
// because only the walk can tell an instruction from an operand.
bool IsInstructionStart(uint64_t address) {
    for (const CCode* code = g_pFirstCode; code != nullptr; code = code->next) {
        const VMBuffer* buffer = code->byteCode;
        if (buffer == nullptr || buffer->code == nullptr || buffer->size <= 0) continue;
        const auto start = reinterpret_cast<uintptr_t>(buffer->code);
        if (address < start || address >= start + static_cast<uint64_t>(buffer->size)) continue;
        for (int64_t position = 0; position + 4 <= buffer->size;) {
            if (start + static_cast<uint64_t>(position) == address) return true;
            // One word plus its operands: with 8 bytes of operands at position 0 the next start is
            // 12, so addresses 4 and 8 are refused.
            position += 4 + VM_InstructionOperandSize(WordAt(buffer->code + position));
        }
        return false;
    }
    return false;
}

bool ReadRequests(IBuffer* in, std::vector<Request>* requests) {
    DebugRequest read(in);
    uint32_t count = 0;
    // Each request takes at least 12 bytes, a u64 address and a u32 flag, so an impossible count
    // fails before the loop begins.
    if (!read.U32(&count) || !read.Fits(count, 12)) return false;
    const bool conditions = g_LoadedGame.newerLayout;
    for (uint32_t i = 0; i < count; ++i) {
        Request request;
        uint32_t set = 0;
        if (!read.U64(&request.address) || !read.U32(&set)) return false;
        request.set = set != 0;
        if (conditions) {
            const uint8_t* condition = nullptr;
            uint32_t length = 0;
            if (!read.Block(&condition, &length)) return false;
            // Copied, since the block lies in the packet and the breakpoint must outlast it.
            request.condition.assign(condition, condition + length);
        }
        requests->push_back(std::move(request));
    }
    return true;
}

// Fills the first free entry but leaves the byte code itself unpatched. An address already in the
// table keeps its old condition, and with a full table the request is dropped silently.
void Add(const Request& request) {
    auto* address = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(request.address));
    if (EntryAt(address) != nullptr) return;
    for (int32_t i = 0; i < kUsableEntries; ++i) {
        VMBreakpoint& entry = g_VMBreakpoints[i];
        if (!IsFree(entry)) continue;
        s_conditions[i] = request.condition;
        // Read while the entry is still free, before its address is set.
        entry.savedWord = WordAt(address);
        entry.address = reinterpret_cast<uint32_t*>(address);
        entry.conditionLength = static_cast<uint32_t>(s_conditions[i].size());
        entry.condition = s_conditions[i].empty() ? nullptr : s_conditions[i].data();
        return;
    }
}

void Remove(uint64_t address) {
    auto* at = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
    VMBreakpoint* entry = EntryAt(at);
    if (entry == nullptr) return;
    // Restores the instruction only where the break word stands now; an unpatched place is left
    // alone.
    if (*entry->address == VM_BREAKPOINT_WORD) *entry->address = entry->savedWord;
    s_conditions[entry - g_VMBreakpoints].clear();
    *entry = {0, kFree, 0, nullptr};
}

} // namespace

// Reads and checks the whole list before changing anything, so one bad address drops the entire
// batch. That still answers true; false means only that the request could not be read. Addresses
// to clear go unchecked, because Remove acts only on addresses found in the table.
bool Debug_SetBreakpoints(IBuffer* in) {
    std::vector<Request> requests;
    if (!ReadRequests(in, &requests)) return false;
    for (const Request& request : requests) {
        if (request.set && !IsInstructionStart(request.address)) {
            ReleaseConsole().Output("Debugger breakpoints dropped: 0x%llx starts no instruction\n",
                                    static_cast<unsigned long long>(request.address));
            return true;
        }
    }
    g_DebugLink.breakpointsReceived = true;
    for (const Request& request : requests) {
        if (request.set)
            Add(request);
        else
            Remove(request.address);
    }
    return true;
}

// The patches come out first, and the condition bytes go last because entries can point into them.
void Debug_ResetFrameTable() {
    VM_RemoveBreakpointPatches();
    VM_Init();
    for (std::vector<uint8_t>& condition : s_conditions)
        condition.clear();
}
