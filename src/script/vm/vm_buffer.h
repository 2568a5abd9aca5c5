// VMBuffer: the byte code of one code entry, owned by its code record, with the dispatch that the
// interpreter prepares on its first run.
//
// Prepared dispatch is shared per code address: every buffer of the same size over the same code
// uses one dispatch array and position map, which live while any of those buffers does.
#pragma once

#include <cstdint>

#include "script/vm/vm_frame.h"

struct VMDispatchShare;
struct VMFusedOp;

class VMBuffer {
  public:
    VMBuffer() = default;
    // Gives up the shared dispatch (Unregister), and frees the code when the buffer owns it (code
    // that lies in the loaded game data belongs to the image).
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    int32_t ArgumentCount() const { return argumentWord & 0x1FFF; }
    int32_t ArgumentFlags() const { return static_cast<int32_t>(static_cast<uint32_t>(argumentWord) >> 13); }

    // Builds the dispatch array and position map on first use, or shares those of a buffer of the
    // same size over the same code. The code is checked first, as file input: an instruction or
    // operand that runs past the end, a jump or `with` target outside the code or inside an operand,
    // a string number past the game's string table, a local number that names no variable, a
    // built-in number past the registry or a built-in call that passes fewer arguments than the
    // registry says the built-in takes is refused with a fatal error naming the code (name); so is,
    // on every call, an entry position that starts no instruction. The answer is then false. (Argument
    // slot numbers are not refused: scripts read arguments past their declared count, and reads
    // beyond the arguments given answer undefined.)
    [[nodiscard]] bool PrepareDispatch(VMExecContext* context, const char* name, int32_t entryPosition);
    // Drops this buffer's share of the dispatch; the last buffer over the code frees it.
    void Unregister();

    int32_t size = 0; // bytes of code
    int32_t localsCount = 0;
    int32_t argumentWord = 0;      // low 13 bits the argument count, top 3 bits flags
    const uint8_t* code = nullptr; // the first instruction word
    bool ownsCode = false;         // code is a memory-manager block of this buffer
    // One handler per instruction plus one.
    VMHandler* dispatch = nullptr;
    // One entry per code word: the ordinal of the instruction that starts there, -1 inside operands;
    // plus one spare entry (the code's end).
    int32_t* positionMap = nullptr;
    // The fused runs by ordinal (vm_fused.h), or null when the code has none.
    VMFusedOp* fused = nullptr;

  private:
    // Checks the code and builds (or shares) the dispatch; false after the fatal error.
    [[nodiscard]] bool Prepare(VMExecContext* context, const char* shown);

    VMDispatchShare* m_share = nullptr;
};

// The number of code addresses that have prepared dispatch (for tests of the sharing).
int32_t VMBuffer_RegistryCount();
// Frees the registry of prepared dispatch once no code address is in it (shut-down, after the code
// records went); it is made again on the next preparation.
void VMBuffer_FreeRegistry();
