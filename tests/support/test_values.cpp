/*
 * Makes string and array values that a Held owns, and prints values through a buffer freed on
 * return.
 */
#include "support/test_values.h"

#include "base/memory/memory_manager.h"
#include "runtime/semantics/value_text.h"
#include "runtime/values/ref_array.h"

#include <gtest/gtest.h>

namespace testvalues {

Held Held::Text(const char* text) {
    Held held;
    RValue_SetString(&held.m_value, text);
    return held;
}

Held::~Held() {
    // Moving from a Held leaves it undefined, so the value is freed once, by its new holder.
    if (RValue_NeedsRelease(m_value.kind)) RValue_Free(&m_value);
}

Held Numbers(const std::vector<double>& numbers) {
    RValue value = Make(RVK_ARRAY);
    value.arr = RefArray_New();
    for (size_t i = 0; i < numbers.size(); ++i) {
        RValue item = Real(numbers[i]);
        EXPECT_TRUE(RValue_ArraySetValue(&value, &item, nullptr, static_cast<int32_t>(i)));
    }
    // The array's one reference passes to the Held, so value is not freed here.
    return Held(value);
}

std::string TextOf(const RValue& value) {
    size_t cursor = 0, capacity = 0;
    char* buffer = nullptr;
    // Keeps the address of buffer, not its value, because RValue_ToString sets the pointer later.
    struct Free {
        char** buffer;
        ~Free() { MemoryManager_Free(*buffer); }
    } release{&buffer};
    RValue_ToString(&cursor, &buffer, &capacity, &value);
    return buffer == nullptr ? std::string() : std::string(buffer, cursor);
}

} // namespace testvalues
