// IniFile: one ini text in memory as a list of sections, each a list of key and value texts.
//
// Parsing never fails on malformed text; the rules (in ini_file.cpp) decide what the file holds.
// Every parsed section and key is put at the head of its list, so the lists hold the text's sections
// and keys in reverse order and lookups see the last section of a name, and in it the last key of a
// name. Names and values are byte strings compared exactly (case-sensitive, no trimming at lookup).
//
// A named ini file is read through the save area (the save area's file first, else the game
// folder's) and, when changed, written back whole into the save area by GetText. The text is built
// from the lists in list order, so every rewrite reverses the order of the sections and of the keys
// in each section. Section "SYSTEM_COMMAND" stores nothing: its key "INI_FILE_FLUSH" with the value
// "NOW" writes the file at once.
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
    // An empty ini file without a name (never written).
    IniFile() = default;
    // The ini file of that name: reads and parses the save area's file of the name, else the game
    // folder's; a file that neither gives starts empty (its first write creates it).
    explicit IniFile(const char* fileName);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Copies text as the ini text and parses it; false when text is null.
    [[nodiscard]] bool SetText(const char* text);
    // Parses the text set by SetText and frees it; false when there is none.
    bool Parse();

    // The first section in list order with that name, or null.
    const IniSection* FindSection(const char* name) const;
    // The first key named key in the first section named section, or null.
    const IniKey* FindKey(const char* section, const char* key) const;
    // The head of the section list (null when empty), for walks over every section.
    const IniSection* FirstSection() const { return m_sections; }

    // Marks the file changed and stores a copy of value (null: the empty text) under the key, adding
    // the section and the key at the heads of their lists when missing; the command section stores
    // nothing (see above). False only for a null section or key.
    [[nodiscard]] bool SetKey(const char* section, const char* key, const char* value);
    // Removes the key FindKey finds, or the first section of the name with its keys, marking the file
    // changed; false, changing nothing, when there is none.
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* name);
    // Builds the text ("[name]\r\n", then "key=\"value\"\r\n" per key); when the file is changed and
    // has a name, writes it as the whole save-area file of that name; a failed write keeps the old
    // file and prints one line on the debug console. The changed mark is then cleared. Answers the text as a
    // new memory-manager block the caller frees.
    [[nodiscard]] char* GetText();

    const char* FileName() const { return m_fileName; }
    bool Modified() const { return m_modified; }
    // False when the file holds less than its text: the named file is there but could not be read whole
    // (memory refused, or too big for a block), its name could not be copied, or memory for a section
    // or key was refused while parsing. Such a file is not to be used, since writing it would cut away
    // what it lacks.
    bool Whole() const { return m_whole; }
    // Whether it is not whole because memory for a copy of its name or text, or for a section or key,
    // was refused (answered null).
    bool Refused() const { return m_refused; }

  private:
    bool IsBlank(int32_t at) const;
    void SkipBlanks();
    // Reads "[name]" from the cursor (moving forward to the next '[' first when asked); null when no
    // complete header follows.
    IniSection* ReadSection(bool seekBracket);
    // Reads "name = value"; null when no key is read (the cursor has moved on).
    IniKey* ReadKey();
    IniSection* FindSectionEntry(const char* name) const;

    char* m_fileName = nullptr; // owned; null for an ini file made from text
    int32_t m_textLength = 0;
    IniSection* m_sections = nullptr;
    int32_t m_cursor = 0;
    char* m_text = nullptr;
    int32_t m_lineCounter = 0;
    bool m_modified = false;
    bool m_whole = true;
    bool m_refused = false;
};
