// Saved-state values (runtime/saving/saved_values.h) over a buffer: the writer writes each value with the
// buffer's typed write at its position; the reader reads them at the buffer's position, one after the
// other to the buffer's size (never wrapping, whatever the buffer's kind), each aligned as the buffer's
// typed read aligns it, and leaves the position after the last value read. A text must end with its
// zero byte inside the buffer.
#pragma once

#include "runtime/saving/saved_values.h"

class IBuffer;

class BufferValueWriter final : public SavedValueWriter {
  public:
    explicit BufferValueWriter(IBuffer& buffer) : m_buffer(buffer) {}

    void I16(int16_t value) override;
    void U32(uint32_t value) override;
    void I32(int32_t value) override;
    void F32(float value) override;
    void F64(double value) override;
    void U64(uint64_t value) override;
    void Text(const char* text) override;
    bool Failed() const override { return m_failed; }

  private:
    void Number(int32_t type, double value);

    IBuffer& m_buffer;
    bool m_failed = false;
};

class BufferValueReader final : public SavedValueReader {
  public:
    explicit BufferValueReader(IBuffer& buffer);

    int16_t I16() override;
    uint32_t U32() override;
    int32_t I32() override;
    float F32() override;
    double F64() override;
    uint64_t U64() override;
    std::optional<std::string> Text() override;
    uint64_t Remaining() const override;
    bool Failed() const override { return m_failed; }

  private:
    // The first byte of a value of count bytes, aligned; null (and failed) when it does not fit.
    const uint8_t* Take(int64_t count);

    IBuffer& m_buffer;
    bool m_failed = false;
};
