// The globals block of saved game states: the defined-flags table a load puts in place.
#include "runtime/registries/variable_global.h"
#include "runtime/saving/saved_values.h"

#include "support/heap_countdown.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

// Both declarations must match the types of the definitions. The test sets single flags straight
// in this table and compares its g_GlobalDefinedLength bytes as a whole.
extern uint8_t* g_GlobalDefined;
extern int32_t g_GlobalDefinedLength;

namespace {

// Saved values in a byte vector, little-endian, as the buffers keep them.
class BytesWriter final : public SavedValueWriter {
  public:
    void I16(int16_t value) override { Put(value); }
    void U32(uint32_t value) override { Put(value); }
    void I32(int32_t value) override { Put(value); }
    void F32(float value) override { Put(value); }
    void F64(double value) override { Put(value); }
    void U64(uint64_t value) override { Put(value); }
    // Null is written as an empty text. The closing zero byte goes in too, since BytesReader::Text
    // finds the end by it: "ab" becomes 61 62 00.
    void Text(const char* text) override {
        const char* t = text != nullptr ? text : "";
        bytes.insert(bytes.end(), t, t + std::strlen(t) + 1);
    }
    bool Failed() const override { return false; }

    std::vector<uint8_t> bytes;

  private:
    // The bytes go out as they lie in memory, so the order is the host's, and Take reads them back
    // the same way.
    template <typename T> void Put(T value) {
        uint8_t raw[sizeof value];
        std::memcpy(raw, &value, sizeof value);
        bytes.insert(bytes.end(), raw, raw + sizeof value);
    }
};

// Reads what BytesWriter wrote, in the same order. It holds a reference, so the vector must
// outlive the reader and stay unchanged. Once set, the failure flag stays set.
class BytesReader final : public SavedValueReader {
  public:
    explicit BytesReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    int16_t I16() override { return Take<int16_t>(); }
    uint32_t U32() override { return Take<uint32_t>(); }
    int32_t I32() override { return Take<int32_t>(); }
    float F32() override { return Take<float>(); }
    double F64() override { return Take<double>(); }
    uint64_t U64() override { return Take<uint64_t>(); }
    // The search for the zero byte stops at the end of the buffer, so a text without one fails and
    // leaves the position where it was.
    std::optional<std::string> Text() override {
        const auto* start = m_bytes.data() + m_at;
        const void* end = std::memchr(start, 0, m_bytes.size() - m_at);
        if (end == nullptr) {
            m_failed = true;
            return std::nullopt;
        }
        std::string text(reinterpret_cast<const char*>(start));
        m_at += text.size() + 1;
        return text;
    }
    uint64_t Remaining() const override { return m_bytes.size() - m_at; }
    bool Failed() const override { return m_failed; }

  private:
    // A value that does not fit in the rest gives zero and sets the failure flag without moving.
    // m_at therefore stays within the size, and the subtraction cannot wrap.
    template <typename T> T Take() {
        T value{};
        if (m_bytes.size() - m_at < sizeof value) {
            m_failed = true;
            return value;
        }
        std::memcpy(&value, m_bytes.data() + m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }
    const std::vector<uint8_t>& m_bytes;
    size_t m_at = 0;
    bool m_failed = false;
};

// A copy, so later writes to the table do not change what was captured.
std::vector<uint8_t> DefinedFlags() {
    return std::vector<uint8_t>(g_GlobalDefined, g_GlobalDefined + g_GlobalDefinedLength);
}

} // namespace

// A load whose defined-flags table cannot have its memory fails and leaves the table as it was; one
// that succeeds puts the saved table in place whole.
TEST(VariableGlobalSave, ALoadRefusedMemoryKeepsTheDefinedFlags) {
    const int32_t savedCount = g_GlobalVariableCount;
    g_GlobalVariableCount = 0;
    Variable_Global_Init();
    ASSERT_GT(g_GlobalDefinedLength, 5);
    // Flag 3 is set only in the saved table and flag 5 only in the one before the load. A table
    // that is half replaced would equal neither.
    g_GlobalDefined[3] = 1;
    BytesWriter out;
    Variable_Global_Save(out);
    const std::vector<uint8_t> saved = DefinedFlags();
    g_GlobalDefined[3] = 0;
    g_GlobalDefined[5] = 1;
    const std::vector<uint8_t> before = DefinedFlags();
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        bool loaded = false;
        heapcountdown::EachRefusal(
            [&] {
                // Reset in each run: if the load leaves by a script error, the assignment below is
                // not reached and the run must count as not loaded.
                loaded = false;
                BytesReader in(out.bytes);
                loaded = Variable_Global_Load(in);
            },
            [&](const heapcountdown::Run& run) {
                EXPECT_EQ(DefinedFlags(), loaded ? saved : before) << "at request " << run.allowed;
                // The next run starts from the table before the load.
                if (g_GlobalDefinedLength != static_cast<int32_t>(before.size())) Variable_Global_Init();
                // The copy needs a table of exactly this size, which is why the length is checked
                // first.
                std::memcpy(g_GlobalDefined, before.data(), before.size());
            },
            answer);
    }
    Variable_Global_FreeDefined();
    g_GlobalVariableCount = savedCount;
}
