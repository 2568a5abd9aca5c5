// Debugger request data for tests: little-endian values appended in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace debugtest {

struct RequestBytes {
    std::vector<uint8_t> bytes;
    template <typename T> RequestBytes& Put(T value) {
        const auto* raw = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
        return *this;
    }
    RequestBytes& U32(uint32_t v) { return Put(v); }
    RequestBytes& S32(int32_t v) { return Put(v); }
    RequestBytes& U64(uint64_t v) { return Put(v); }
    RequestBytes& F64(double v) { return Put(v); }
    // A byte block: u32 length, then the bytes.
    RequestBytes& Block(const std::string& text) {
        U32(static_cast<uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    RequestBytes& Raw(const std::vector<uint32_t>& words) {
        for (uint32_t word : words)
            U32(word);
        return *this;
    }
};

} // namespace debugtest
