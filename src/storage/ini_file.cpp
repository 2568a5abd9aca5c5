// Parsing rules. Blank characters are tab, line feed, carriage return, space and the comment
// characters '#' and ';'. Everything before the first '[' is ignored. A section name is every byte
// between '[' and the next ']'. A key name runs from the first non-blank character to the next '='
// anywhere further on (blanks directly before the '=' are cut). After the '=' blanks are skipped; when
// that skip crosses a line end or a comment the key is dropped. A value in double quotes or
// apostrophes runs to the same quote or the line end, blanks kept, and the rest of the line after
// the closing quote is ignored; an unquoted value runs to the line end, ';' or '#', with trailing
// spaces and tabs cut.
#include "storage/ini_file.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "storage/load_save.h"

#include <cstring>
#include <memory>

namespace {

// Copies length bytes into a new text one byte longer. No terminator is written here, so the
// closing zero has to come from the allocation; a zero length gives an empty text, not null.
char* CopyBytes(const char* bytes, int32_t length) {
    char* copy =
        static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(length) + 1, __FILE__, __LINE__, true));
    if (copy != nullptr && length > 0) std::memcpy(copy, bytes, static_cast<size_t>(length));
    return copy;
}

bool IsBlankChar(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == ';';
}

// Frees the given key and every key after it, so a caller removing one key must cut its next link
// first. The next pointer is read before the key is deleted.
void FreeKeys(IniKey* key) {
    while (key != nullptr) {
        IniKey* next = key->next;
        MemoryManager_Free(key->name);
        MemoryManager_Free(key->value);
        delete key;
        key = next;
    }
}

// Frees one section with its keys but does not follow section->next, so the caller takes it out of
// the list, or has not linked it yet.
void FreeSection(IniSection* section) {
    FreeKeys(section->keys);
    MemoryManager_Free(section->name);
    delete section;
}

char* CopyText(const char* text) {
    return CopyBytes(text, static_cast<int32_t>(std::strlen(text)));
}

// A new section or key over copies of its texts; null, with nothing kept, when a copy cannot be had, so
// that no entry ever holds a null name or value. Each piece is owned from when it is made: a copy whose
// refusal raises releases the pieces made before it.
IniSection* NewSection(IniSection* next, const char* name, int32_t length) {
    auto section = std::make_unique<IniSection>(IniSection{next, nullptr, nullptr});
    section->name = CopyBytes(name, length);
    return section->name != nullptr ? section.release() : nullptr;
}

IniKey* NewKey(IniKey* next, const char* name, int32_t nameLength, const char* value, int32_t valueLength) {
    auto key = std::make_unique<IniKey>(IniKey{next, nullptr, nullptr});
    // The name waits in its own owner because IniKey holds plain pointers and would not free it
    // when the value's copy fails. The value is copied last, so nothing after it can fail.
    MemoryManagerPtr<char> keyName(CopyBytes(name, nameLength));
    if (keyName == nullptr) return nullptr;
    key->value = CopyBytes(value, valueLength);
    if (key->value == nullptr) return nullptr;
    key->name = keyName.release();
    return key.release();
}

int32_t Length(const char* text) {
    return static_cast<int32_t>(std::strlen(text));
}

constexpr const char* kCommandSection = "SYSTEM_COMMAND";

} // namespace

// Made through the empty file, so that a refusal that raises while the file is read or parsed reaches the
// destructor, which frees what was made.
IniFile::IniFile(const char* fileName) : IniFile() {
    if (fileName == nullptr) return;
    // When the name cannot be copied the file is still read, but m_fileName stays null and GetText
    // therefore has nowhere to write it.
    m_fileName = CopyText(fileName);
    if (m_fileName == nullptr) {
        m_whole = false;
        m_refused = true;
    }
    uint32_t size = 0;
    // The choice between save area and game folder is made once. A save file that exists but
    // cannot be read does not fall back to the game folder's file; it leaves the object marked as
    // not whole. A file found in neither place is simply an empty, whole one.
    const bool saved = LoadSave_SaveFileExists(fileName);
    uint8_t* text = saved ? LoadSave_ReadSaveFile(fileName, &size) : LoadSave_ReadBundleFile(fileName, &size);
    if (text == nullptr) {
        if (saved || LoadSave_BundleFileExists(fileName)) m_whole = false;
        return;
    }
    // Offsets into the text are int32_t, so a larger text could not be walked. This counts as not
    // whole but not as refused, since memory was not the cause.
    if (size > INT32_MAX - 1) {
        MemoryManager_Free(text);
        m_whole = false;
        return;
    }
    // The block now belongs to this object; Parse frees it when done.
    m_text = reinterpret_cast<char*>(text);
    m_textLength = static_cast<int32_t>(size);
    Parse();
}

IniFile::~IniFile() {
    while (m_sections != nullptr) {
        IniSection* next = m_sections->next;
        FreeSection(m_sections);
        m_sections = next;
    }
    MemoryManager_Free(m_text);
    MemoryManager_Free(m_fileName);
}

// Sections from an earlier text stay: Parse puts the new ones in front of them, where lookups find
// them first. When the copy is refused, Parse finds no text and answers false.
bool IniFile::SetText(const char* text) {
    if (text == nullptr) return false;
    const size_t length = std::strlen(text);
    if (length > INT32_MAX - 1) return false;
    MemoryManager_Free(m_text);
    m_textLength = static_cast<int32_t>(length);
    m_text = CopyBytes(text, m_textLength);
    if (m_text == nullptr) {
        m_textLength = 0;
        m_whole = false;
        m_refused = true;
    }
    return Parse();
}

bool IniFile::IsBlank(int32_t at) const {
    return at < m_textLength && IsBlankChar(m_text[at]);
}

// Moves over blanks and whole comments, counting in m_lineCounter each line feed and each comment
// passed. ReadKey compares that count before and after to learn whether a value is still on its
// own line.
void IniFile::SkipBlanks() {
    if (!IsBlank(m_cursor)) return;
    while (m_cursor < m_textLength && IsBlankChar(m_text[m_cursor])) {
        const char c = m_text[m_cursor];
        if (c == '#' || c == ';') {
            while (m_cursor < m_textLength && m_text[m_cursor] != '\n')
                ++m_cursor;
            if (m_cursor < m_textLength) ++m_cursor;
            // The comment counts even when the text ends without a line feed, so in "a= ;x" the
            // key is dropped wherever the line stands.
            ++m_lineCounter;
            continue;
        }
        if (c == '\n') ++m_lineCounter;
        ++m_cursor;
    }
}

// With seekBracket the blanks and comments at the start are passed first, then the search looks at
// raw bytes. So "; [x]" on a first line is skipped as a comment, while "junk ; [x]" opens section
// x.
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
    // Without a closing ']' the cursor stays on the '['. Parse must stop on this null, or it would
    // try the same header again without end.
    if (nameEnd >= m_textLength) return nullptr;
    m_cursor = nameEnd + 1;
    IniSection* section = NewSection(nullptr, m_text + nameStart, nameEnd - nameStart);
    if (section == nullptr) {
        m_whole = false;
        m_refused = true;
    }
    return section;
}

// Null has several meanings: a '[' or the end was reached, no '=' is left, the value was dropped,
// or memory was refused. Each of these leaves the cursor moved on, at the end or on a '[', which
// is what lets the loop in Parse finish.
IniKey* IniFile::ReadKey() {
    SkipBlanks();
    if (m_cursor >= m_textLength || m_text[m_cursor] == '[') return nullptr;
    const int32_t nameStart = m_cursor;
    // The search crosses line ends and brackets. The lines "abc", "[b]" and "k=1" give one key
    // whose name is all the text from "abc" to "k", and no section b.
    int32_t equals = nameStart;
    while (equals < m_textLength && m_text[equals] != '=')
        ++equals;
    if (equals >= m_textLength) {
        m_cursor = m_textLength;
        return nullptr;
    }
    int32_t nameEnd = equals;
    // The bound at nameStart lets "=5" give a key with an empty name and the value 5.
    while (nameEnd > nameStart && IsBlankChar(m_text[nameEnd - 1]))
        --nameEnd;

    m_cursor = equals + 1;
    const int32_t linesBefore = m_lineCounter;
    SkipBlanks();
    // For "a=" followed by a line "b=2" the skip ends on b, so a is dropped and b is read by the
    // next call. An "a=" that ends the text crosses no line and is kept with an empty value.
    if (m_lineCounter != linesBefore) return nullptr;

    int32_t valueStart = m_cursor;
    int32_t valueEnd;
    const char first = m_cursor < m_textLength ? m_text[m_cursor] : '\0';
    if (first == '"' || first == '\'') {
        valueStart = m_cursor + 1;
        valueEnd = valueStart;
        // Only the quote that opened the value closes it, so "x'y" in double quotes gives x'y. A
        // missing closing quote ends the value at the line end.
        while (valueEnd < m_textLength && m_text[valueEnd] != first && m_text[valueEnd] != '\r' &&
               m_text[valueEnd] != '\n')
            ++valueEnd;
        m_cursor = valueEnd;
        if (m_cursor < m_textLength && m_text[m_cursor] == first) {
            // Passes what follows the closing quote; otherwise the next call would take it for the
            // start of a key name.
            while (m_cursor < m_textLength && m_text[m_cursor] != '\r' && m_text[m_cursor] != '\n')
                ++m_cursor;
        }
    } else {
        valueEnd = valueStart;
        while (valueEnd < m_textLength && m_text[valueEnd] != '\r' && m_text[valueEnd] != '\n' &&
               m_text[valueEnd] != ';' && m_text[valueEnd] != '#')
            ++valueEnd;
        // The cursor is set before the blanks are trimmed and rests on the delimiter. For "v = 12
        // ; note" the value becomes 12 and the cursor stands on ';', which the next SkipBlanks
        // passes as a comment.
        m_cursor = valueEnd;
        while (valueEnd > valueStart && (m_text[valueEnd - 1] == ' ' || m_text[valueEnd - 1] == '\t'))
            --valueEnd;
    }
    IniKey* key =
        NewKey(nullptr, m_text + nameStart, nameEnd - nameStart, m_text + valueStart, valueEnd - valueStart);
    if (key == nullptr) {
        m_whole = false;
        m_refused = true;
    }
    return key;
}

// Walks the text once, adding each key to the section opened last. True means only that there was
// a text to parse: it may have held no section, and refused memory shows in Whole and Refused
// instead.
bool IniFile::Parse() {
    if (m_text == nullptr) return false;
    m_cursor = 0;
    // Passes a UTF-8 byte order mark. Left in place, it would stop SkipBlanks at once, and a '['
    // inside a comment on the first line would be taken for a header.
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
        if (m_cursor < m_textLength && m_text[m_cursor] == '[') {
            current = ReadSection(false);
            // An unfinished header or a refused section ends the parse here; the sections and keys
            // read so far stay.
            if (current == nullptr) break;
            current->next = m_sections;
            m_sections = current;
        }
    }
    // Names and values are copies of their own, so the text is no longer needed. A second Parse
    // without a new SetText answers false.
    MemoryManager_Free(m_text);
    m_text = nullptr;
    m_textLength = 0;
    return true;
}

IniSection* IniFile::FindSectionEntry(const char* name) const {
    if (name == nullptr) return nullptr;
    for (IniSection* section = m_sections; section != nullptr; section = section->next)
        if (std::strcmp(section->name, name) == 0) return section;
    return nullptr;
}

const IniSection* IniFile::FindSection(const char* name) const {
    return FindSectionEntry(name);
}

// Sections of the same name are not merged. With [a] holding x=1 and a later [a] holding y=2,
// looking up x in a gives null, since only the later section is searched.
const IniKey* IniFile::FindKey(const char* section, const char* key) const {
    const IniSection* found = FindSection(section);
    if (found == nullptr || key == nullptr) return nullptr;
    for (const IniKey* entry = found->keys; entry != nullptr; entry = entry->next)
        if (std::strcmp(entry->name, key) == 0) return entry;
    return nullptr;
}

bool IniFile::SetKey(const char* section, const char* key, const char* value) {
    if (section == nullptr || key == nullptr) return false;
    // Set before the command section is handled, so that a flush writes even a file without other
    // changes.
    m_modified = true;
    if (std::strcmp(section, kCommandSection) == 0) {
        // The call is made for the write that GetText does; the text it answers is freed at once.
        if (std::strcmp(key, "INI_FILE_FLUSH") == 0 && value != nullptr && std::strcmp(value, "NOW") == 0)
            MemoryManager_Free(GetText());
        return true;
    }
    if (value == nullptr) value = "";
    // A copy that cannot be had leaves the file as it was.
    if (IniKey* found = const_cast<IniKey*>(FindKey(section, key))) {
        // Copied before the old value is freed, so value may point into the very text it replaces.
        char* copy = CopyText(value);
        if (copy == nullptr) return false;
        MemoryManager_Free(found->value);
        found->value = copy;
        return true;
    }
    IniSection* target = FindSectionEntry(section);
    IniSection* made = nullptr;
    if (target == nullptr) {
        // The new section already points at the current list head, but m_sections is changed only
        // once the key exists too. A key answered as null thus leaves no empty section behind.
        made = target = NewSection(m_sections, section, Length(section));
        if (target == nullptr) return false;
    }
    IniKey* entry = NewKey(target->keys, key, Length(key), value, Length(value));
    if (entry == nullptr) {
        if (made != nullptr) FreeSection(made);
        return false;
    }
    if (made != nullptr) m_sections = made;
    target->keys = entry;
    return true;
}

bool IniFile::DeleteKey(const char* section, const char* key) {
    IniSection* found = FindSectionEntry(section);
    if (found == nullptr || key == nullptr) return false;
    for (IniKey** link = &found->keys; *link != nullptr; link = &(*link)->next) {
        if (std::strcmp((*link)->name, key) != 0) continue;
        IniKey* removed = *link;
        *link = removed->next;
        // Cuts the key off from the rest, because FreeKeys frees the whole chain it is given.
        removed->next = nullptr;
        FreeKeys(removed);
        m_modified = true;
        return true;
    }
    return false;
}

// Removes one section only. If the text held the name twice, the earlier section then becomes the
// one that lookups find.
bool IniFile::DeleteSection(const char* name) {
    if (name == nullptr) return false;
    for (IniSection** link = &m_sections; *link != nullptr; link = &(*link)->next) {
        if (std::strcmp((*link)->name, name) != 0) continue;
        IniSection* removed = *link;
        *link = removed->next;
        FreeSection(removed);
        m_modified = true;
        return true;
    }
    return false;
}

char* IniFile::GetText() {
    size_t length = 0;
    for (const IniSection* section = m_sections; section != nullptr; section = section->next) {
        // The 4 counts the brackets and the line end; the 5 for a key counts '=', two quotes and
        // the line end. Section a with x=1 takes 1+4 and 1+1+5, together 12 bytes. Both sums must
        // match what is put below, since put checks no bounds.
        length += std::strlen(section->name) + 4;
        for (const IniKey* key = section->keys; key != nullptr; key = key->next)
            length += std::strlen(key->name) + std::strlen(key->value) + 5;
    }
    char* text = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, true));
    // Leaves before the changed mark is cleared, so the changes are still written by a later call.
    if (text == nullptr) return nullptr;
    char* at = text;
    const auto put = [&at](const char* part) {
        const size_t size = std::strlen(part);
        std::memcpy(at, part, size);
        at += size;
    };
    for (const IniSection* section = m_sections; section != nullptr; section = section->next) {
        put("[");
        put(section->name);
        put("]\r\n");
        for (const IniKey* key = section->keys; key != nullptr; key = key->next) {
            put(key->name);
            put("=\"");
            put(key->value);
            put("\"\r\n");
        }
    }
    // The save area's file is replaced whole or not at all; a failed write keeps the old file.
    if (m_modified && m_fileName != nullptr &&
        (length > UINT32_MAX || !LoadSave_WriteSaveFile(m_fileName, text, static_cast<uint32_t>(length))))
        DebugConsole().Output("Unable to write ini file %s\n", m_fileName);
    // Cleared after a failed write as well, so the next attempt comes only after another SetKey or
    // deletion marks the file.
    m_modified = false;
    return text;
}
