// VMBuffer: the byte code of one code entry, owned by its code record, with what the interpreter
// prepares on its first run.
#pragma once

#include <cstdint>

class VMBuffer {
  public:
    VMBuffer() = default;
    // Frees what the interpreter prepared, and the code when the buffer owns it (code that lies in
    // the loaded game data belongs to the image).
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    int32_t ArgumentCount() const { return argumentWord & 0x1FFF; }
    int32_t ArgumentFlags() const { return static_cast<int32_t>(static_cast<uint32_t>(argumentWord) >> 13); }

    int32_t size = 0; // bytes of code
    int32_t localsCount = 0;
    int32_t argumentWord = 0; // low 13 bits the argument count, top 3 bits flags
    const uint8_t* code = nullptr; // the first instruction word
    bool ownsCode = false;    // code is a memory-manager block of this buffer
    // One handler per instruction plus one, built by the interpreter on the first run.
    void** dispatch = nullptr;
    // One entry per code word: the ordinal of the instruction that starts there, -1 inside operands;
    // plus one spare entry. Built with the dispatch array.
    int32_t* positionMap = nullptr;
};
