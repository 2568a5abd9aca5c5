/*
 * Builds a text in a single memory-manager block that is replaced by a larger one when Append runs
 * out of room. The NUL has its place reserved throughout but is written only by MoveTo. Once
 * MoveTo has given the block away, the destructor no longer holds it.
 */
#include "builtins/strings/text_builder.h"

#include "base/memory/memory_manager.h"
#include "runtime/values/rvalue.h"

TextBuilder::TextBuilder(size_t reserve) {
    // If this is refused, the capacity stays 0 and the next Append tries again through Grow.
    m_text = static_cast<char*>(MemoryManager_Alloc(reserve + 1, __FILE__, __LINE__, false));
    if (m_text != nullptr) m_capacity = reserve + 1;
}

TextBuilder::~TextBuilder() {
    MemoryManager_Free(m_text);
}

bool TextBuilder::Grow(size_t n) {
    // Half as much again, or exactly what is needed if that is more: from 10 bytes, 15, but 21 for
    // 20 bytes added to an empty text.
    size_t capacity = m_capacity + m_capacity / 2;
    if (capacity < m_size + n + 1) capacity = m_size + n + 1;
    auto* grown = static_cast<char*>(MemoryManager_Alloc(capacity, __FILE__, __LINE__, false));
    if (grown == nullptr) return false;
    if (m_size > 0) std::memcpy(grown, m_text, m_size);
    // Freed only after the copy, so a refused allocation leaves the old text intact.
    MemoryManager_Free(m_text);
    m_text = grown;
    m_capacity = capacity;
    return true;
}

void TextBuilder::MoveTo(RValue* result) {
    if (m_text == nullptr) {
        RValue_SetString(result, "");
        return;
    }
    m_text[m_size] = '\0';
    // The value takes the text, also when its record's refused memory raises.
    char* text = m_text;
    const size_t size = m_size;
    m_text = nullptr;
    m_size = m_capacity = 0;
    RValue_SetStringTaking(result, text, size);
}
