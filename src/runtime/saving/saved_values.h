// The typed values of a saved game state: 16-bit signed integers, 32-bit unsigned and signed
// integers, 32-bit and 64-bit floats, 64-bit unsigned integers and texts, little-endian, each as the
// buffer's typed write and read keep it. The buffers implement both sides
// (io/buffer/buffer_saved_values.h); the records that are saved (values, globals, instances, rooms,
// layers, cameras, input keys) write and read through them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class SavedValueWriter {
  public:
    virtual ~SavedValueWriter() = default;

    virtual void I16(int16_t value) = 0;
    virtual void U32(uint32_t value) = 0;
    virtual void I32(int32_t value) = 0;
    virtual void F32(float value) = 0;
    virtual void F64(double value) = 0;
    virtual void U64(uint64_t value) = 0;
    // The text and a zero byte; null writes the absent text (the one-character text of code 4).
    virtual void Text(const char* text) = 0;
    // Whether a write did not fit.
    virtual bool Failed() const = 0;
};

// Past the end of the state a read answers 0 (a text: none) and Failed() turns true.
class SavedValueReader {
  public:
    virtual ~SavedValueReader() = default;

    virtual int16_t I16() = 0;
    virtual uint32_t U32() = 0;
    virtual int32_t I32() = 0;
    virtual float F32() = 0;
    virtual double F64() = 0;
    virtual uint64_t U64() = 0;
    // A copy of the text at the position; none when the value there is not a text.
    virtual std::optional<std::string> Text() = 0;
    // Bytes left in the state.
    virtual uint64_t Remaining() const = 0;
    virtual bool Failed() const = 0;
};
