// The typed reads of a saved game state, as the saved-state reader hands them to the room records it
// rebuilds: 32-bit unsigned and signed integers, 32-bit floats and texts. Past the end of the state a
// read answers 0 (a text: none) and Failed() turns true.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class SavedValueReader {
  public:
    virtual ~SavedValueReader() = default;

    virtual uint32_t U32() = 0;
    virtual int32_t I32() = 0;
    virtual float F32() = 0;
    // A copy of the text at the position; none when the value there is not a text.
    virtual std::optional<std::string> Text() = 0;
    // Bytes left in the state.
    virtual uint64_t Remaining() const = 0;
    virtual bool Failed() const = 0;
};
