// IniFile: one ini text in memory as a list of sections, each a list of key and value texts.
//
// Parsing never fails on malformed text; the rules (in ini_file.cpp) decide what the file holds.
// Every parsed section and key is put at the head of its list, so the lists hold the text's sections
// and keys in reverse order and lookups see the last section of a name, and in it the last key of a
// name. Names and values are byte strings compared exactly (case-sensitive, no trimming at lookup).
#pragma once

#include <cstdint>

struct IniKey {
    IniKey* next;
    char* name;  // owned
    char* value; // owned; an empty value is an empty text
};

struct IniSection {
    IniSection* next;
    IniKey* keys;
    char* name; // owned
};

class IniFile {
  public:
    // An empty ini file without a name.
    IniFile() = default;
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Copies text as the ini text and parses it; false when text is null.
    bool SetText(const char* text);
    // Parses the text set by SetText and frees it; false when there is none.
    bool Parse();

    // The first section in list order with that name, or null.
    const IniSection* FindSection(const char* name) const;
    // The first key named key in the first section named section, or null.
    const IniKey* FindKey(const char* section, const char* key) const;

  private:
    bool IsBlank(int32_t at) const;
    void SkipBlanks();
    // Reads "[name]" from the cursor (moving forward to the next '[' first when asked); null when no
    // complete header follows.
    IniSection* ReadSection(bool seekBracket);
    // Reads "name = value"; null when no key is read (the cursor has moved on).
    IniKey* ReadKey();

    int32_t m_textLength = 0;
    IniSection* m_sections = nullptr;
    int32_t m_cursor = 0;
    char* m_text = nullptr;
    int32_t m_lineCounter = 0;
};
