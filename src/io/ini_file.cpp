// Parsing rules. Blank characters are tab, line feed, carriage return, space and the comment
// characters '#' and ';'. Everything before the first '[' is ignored. A section name is every byte
// between '[' and the next ']'. A key name runs from the first non-blank character to the next '='
// anywhere further on (blanks directly before the '=' are cut). After the '=' blanks are skipped; when
// that skip crosses a line end or a comment the key is dropped. A value in double quotes or
// apostrophes runs to the same quote or the line end, blanks kept, and the rest of the line after
// the closing quote is ignored; an unquoted value runs to the line end, ';' or '#', with trailing
// spaces and tabs cut.
#include "io/ini_file.h"

#include "base/memory_manager.h"

#include <cstring>

namespace {

// Length 0 still gets a one-byte block, so null comes back only when the allocator returned null.
// The caller owns the copy.
char* CopyBytes(const char* bytes, int32_t length) {
    char* copy =
        static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(length) + 1, __FILE__, __LINE__, true));
    if (copy != nullptr && length > 0) std::memcpy(copy, bytes, static_cast<size_t>(length));
    return copy;
}

bool IsBlankChar(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == ';';
}

void FreeKeys(IniKey* key) {
    while (key != nullptr) {
        IniKey* next = key->next;
        MemoryManager_Free(key->name);
        MemoryManager_Free(key->value);
        delete key;
        key = next;
    }
}

} // namespace

IniFile::~IniFile() {
    while (m_sections != nullptr) {
        IniSection* next = m_sections->next;
        FreeKeys(m_sections->keys);
        MemoryManager_Free(m_sections->name);
        delete m_sections;
        m_sections = next;
    }
    MemoryManager_Free(m_text);
}

bool IniFile::SetText(const char* text) {
    if (text == nullptr) return false;
    const size_t length = std::strlen(text);
    // Offsets are int32_t and the copy needs one byte more than the text, so INT32_MAX bytes or
    // more are refused before the old text is freed.
    if (length > INT32_MAX - 1) return false;
    MemoryManager_Free(m_text);
    m_textLength = static_cast<int32_t>(length);
    m_text = CopyBytes(text, m_textLength);
    if (m_text == nullptr) m_textLength = 0;
    // Sections from an earlier call stay in the list; the new ones go in front of them and win the
    // lookups.
    return Parse();
}

bool IniFile::IsBlank(int32_t at) const {
    return at < m_textLength && IsBlankChar(m_text[at]);
}

// ReadKey compares m_lineCounter before and after this call, so only its change matters and it is
// not reset between texts.
void IniFile::SkipBlanks() {
    if (!IsBlank(m_cursor)) return;
    while (m_cursor < m_textLength && IsBlankChar(m_text[m_cursor])) {
        const char c = m_text[m_cursor];
        if (c == '#' || c == ';') {
            while (m_cursor < m_textLength && m_text[m_cursor] != '\n')
                ++m_cursor;
            if (m_cursor < m_textLength) ++m_cursor;
            // Counted even when the text ends inside the comment, so ReadKey also drops the key of
            // a final "a=;x".
            ++m_lineCounter;
            continue;
        }
        if (c == '\n') ++m_lineCounter;
        ++m_cursor;
    }
}

// The section comes back unlinked; Parse puts it in the list. Comments are skipped before the
// bracket search, so "; [x]" followed by a line "[a]" opens section a.
IniSection* IniFile::ReadSection(bool seekBracket) {
    SkipBlanks();
    if (seekBracket) {
        while (m_cursor < m_textLength && m_text[m_cursor] != '[')
            ++m_cursor;
    }
    if (m_cursor >= m_textLength || m_text[m_cursor] != '[') return nullptr;
    const int32_t nameStart = m_cursor + 1;
    int32_t nameEnd = nameStart;
    while (nameEnd < m_textLength && m_text[nameEnd] != ']')
        ++nameEnd;
    if (nameEnd >= m_textLength) return nullptr;
    m_cursor = nameEnd + 1;
    auto* section = new IniSection{nullptr, nullptr, CopyBytes(m_text + nameStart, nameEnd - nameStart)};
    return section;
}

IniKey* IniFile::ReadKey() {
    SkipBlanks();
    if (m_cursor >= m_textLength || m_text[m_cursor] == '[') return nullptr;
    const int32_t nameStart = m_cursor;
    int32_t equals = nameStart;
    // Line ends do not stop the search: "foo", a line feed and "bar=1" make one key whose name
    // contains the line feed.
    while (equals < m_textLength && m_text[equals] != '=')
        ++equals;
    if (equals >= m_textLength) {
        // Moving to the end is what lets the loop in Parse finish when no '=' is left.
        m_cursor = m_textLength;
        return nullptr;
    }
    int32_t nameEnd = equals;
    while (nameEnd > nameStart && IsBlankChar(m_text[nameEnd - 1]))
        --nameEnd;

    m_cursor = equals + 1;
    const int32_t linesBefore = m_lineCounter;
    SkipBlanks();
    // "a=" followed by a line "b=2" drops a and leaves the cursor on b for the next call. "a=" at
    // the end of the text crosses no line and gives an empty value.
    if (m_lineCounter != linesBefore) return nullptr;

    int32_t valueStart = m_cursor;
    int32_t valueEnd;
    const char first = m_cursor < m_textLength ? m_text[m_cursor] : '\0';
    if (first == '"' || first == '\'') {
        valueStart = m_cursor + 1;
        valueEnd = valueStart;
        while (valueEnd < m_textLength && m_text[valueEnd] != first && m_text[valueEnd] != '\r' &&
               m_text[valueEnd] != '\n')
            ++valueEnd;
        m_cursor = valueEnd;
        // Text after the closing quote must not become the start of the next key name.
        if (m_cursor < m_textLength && m_text[m_cursor] == first) {
            while (m_cursor < m_textLength && m_text[m_cursor] != '\r' && m_text[m_cursor] != '\n')
                ++m_cursor;
        }
    } else {
        valueEnd = valueStart;
        while (valueEnd < m_textLength && m_text[valueEnd] != '\r' && m_text[valueEnd] != '\n' &&
               m_text[valueEnd] != ';' && m_text[valueEnd] != '#')
            ++valueEnd;
        // Set before the trimming: in "a= 1 ; note" the cursor stays on the ';' for the next
        // SkipBlanks, while valueEnd moves back to give "1".
        m_cursor = valueEnd;
        while (valueEnd > valueStart && (m_text[valueEnd - 1] == ' ' || m_text[valueEnd - 1] == '\t'))
            --valueEnd;
    }
    return new IniKey{nullptr, CopyBytes(m_text + nameStart, nameEnd - nameStart),
                      CopyBytes(m_text + valueStart, valueEnd - valueStart)};
}

bool IniFile::Parse() {
    if (m_text == nullptr) return false;
    m_cursor = 0;
    if (m_textLength >= 3 && static_cast<uint8_t>(m_text[0]) == 0xEF &&
        static_cast<uint8_t>(m_text[1]) == 0xBB && static_cast<uint8_t>(m_text[2]) == 0xBF)
        m_cursor = 3;

    IniSection* current = ReadSection(true);
    if (current != nullptr) {
        current->next = m_sections;
        m_sections = current;
    }
    while (current != nullptr && m_cursor < m_textLength) {
        if (IniKey* key = ReadKey()) {
            key->next = current->keys;
            current->keys = key;
            continue;
        }
        // A null key means a header, a dropped key or the end of the text; only the header needs
        // work here.
        if (m_cursor < m_textLength && m_text[m_cursor] == '[') {
            current = ReadSection(false);
            // An unclosed header leaves the cursor on its '[', so going on would read the same
            // bracket forever.
            if (current == nullptr) break;
            current->next = m_sections;
            m_sections = current;
        }
    }
    // Names and values are copies, so the text can go. Another Parse without a new SetText returns
    // false.
    MemoryManager_Free(m_text);
    m_text = nullptr;
    m_textLength = 0;
    return true;
}

const IniSection* IniFile::FindSection(const char* name) const {
    if (name == nullptr) return nullptr;
    for (const IniSection* section = m_sections; section != nullptr; section = section->next)
        if (std::strcmp(section->name, name) == 0) return section;
    return nullptr;
}

// Sections of the same name are not merged: after "[a] x=1" and a later "[a] y=2", FindSection
// returns the later one and looking up x gives null.
const IniKey* IniFile::FindKey(const char* section, const char* key) const {
    const IniSection* found = FindSection(section);
    if (found == nullptr || key == nullptr) return nullptr;
    for (const IniKey* entry = found->keys; entry != nullptr; entry = entry->next)
        if (std::strcmp(entry->name, key) == 0) return entry;
    return nullptr;
}
