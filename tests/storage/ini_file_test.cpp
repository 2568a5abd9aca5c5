/*
 * Drives the INI parser and editor through IniFile: text goes in with SetText, look-ups and edits
 * follow, and GetText gives the text back. A table of small texts covers the parse rules, each on
 * a fresh IniFile so that no case sees another's sections. The remaining tests cover exact section
 * names, the modified mark together with the order of the written text, and edits made while the
 * heap refuses memory. Text from GetText belongs to the test, which hands it to
 * MemoryManager_Free.
 */
#include "storage/ini_file.h"

#include "base/memory/memory_manager.h"
#include "support/heap_failure.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

struct Lookup {
    const char* section;
    const char* key;
    const char* value; // null: no such key
};

struct ParseCase {
    const char* name;
    std::string text;
    std::vector<Lookup> lookups;
};

} // namespace

TEST(IniFile, ParseRules) {
    // A key's name runs up to the next '=', across line breaks and even header lines:
    // "[a]\nloose\n[b]\nk=1\n" stores one key named "loose\n[b]\nk" under a, so looking for k
    // under b finds nothing.
    const std::vector<ParseCase> cases = {
        {"empty text", "", {{"a", "k", nullptr}}},
        {"no section header", "k=v\n", {{"", "k", nullptr}}},
        {"key before the first section is ignored",
         "k=0\n[s]\nk2=1\n",
         {{"s", "k", nullptr}, {"s", "k2", "1"}}},
        {"blanks around name and unquoted value are cut",
         "[s]\n  key \t=  some value \t\n",
         {{"s", "key", "some value"}}},
        {"comment ends an unquoted value", "[s]\na=1;c\nb=2 # c\n", {{"s", "a", "1"}, {"s", "b", "2"}}},
        {"nothing after '=' stores no key", "[s]\nk=\nj=1\n", {{"s", "k", nullptr}, {"s", "j", "1"}}},
        {"only a comment after '=' stores no key",
         "[s]\nk= ;c\nj=1\n",
         {{"s", "k", nullptr}, {"s", "j", "1"}}},
        {"'=' as the last bytes gives an empty value", "[s]\nk=", {{"s", "k", ""}}},
        {"quoted value keeps ';', '#' and blanks", "[s]\nk=\" a;b #c \" tail\n", {{"s", "k", " a;b #c "}}},
        {"apostrophes quote too", "[s]\nk='x\"y'\n", {{"s", "k", "x\"y"}}},
        {"unclosed quote ends at the line end",
         "[s]\nk=\"open\nj=1\n",
         {{"s", "k", "open"}, {"s", "j", "1"}}},
        {"line without '=' joins the next key's name",
         "[s]\nloose\nk=1\n",
         {{"s", "loose\nk", "1"}, {"s", "k", nullptr}}},
        {"across a section header",
         "[a]\nloose\n[b]\nk=1\n",
         {{"a", "loose\n[b]\nk", "1"}, {"b", "k", nullptr}}},
        {"names are case-sensitive",
         "[S]\nKey=1\n",
         {{"s", "Key", nullptr}, {"S", "key", nullptr}, {"S", "Key", "1"}}},
        {"later key of a name wins", "[s]\nk=1\nk=2\n", {{"s", "k", "2"}}},
        {"later section of a name wins", "[s]\nk=1\n[s]\nj=2\n", {{"s", "k", nullptr}, {"s", "j", "2"}}},
        {"LF and CR LF parse alike", "[s]\r\n#c\r\nk=1\r\nj = 2 ;x\r\n", {{"s", "k", "1"}, {"s", "j", "2"}}},
        {"byte-order mark is skipped", "\xEF\xBB\xBF[s]\nk=1\n", {{"s", "k", "1"}}},
        {"'[' without ']' ends the parse",
         "[s]\nk=1\n[broken\nj=2\n",
         {{"s", "k", "1"}, {"s", "j", nullptr}}},
        {"line that begins with '='", "[s]\n=v\n", {{"s", "", "v"}}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini;
        // SetText answers true for the empty text and for one cut short by an unclosed '[' too, so
        // what the parser skipped shows only in the look-ups.
        ASSERT_TRUE(ini.SetText(c.text.c_str()));
        for (const Lookup& lookup : c.lookups) {
            const IniKey* key = ini.FindKey(lookup.section, lookup.key);
            // No key and an empty value are different results: "k=\n" stores no key, while "k=" at
            // the very end of the text stores one holding "".
            if (lookup.value == nullptr) {
                EXPECT_EQ(key, nullptr) << lookup.section << "/" << lookup.key;
            } else {
                ASSERT_NE(key, nullptr) << lookup.section << "/" << lookup.key;
                EXPECT_STREQ(key->value, lookup.value);
            }
        }
    }
}

TEST(IniFile, SectionsAreFoundByExactName) {
    IniFile ini;
    // Parse answers false while no text has been set.
    EXPECT_FALSE(ini.Parse());
    EXPECT_FALSE(ini.SetText(nullptr));
    ASSERT_TRUE(ini.SetText("[a]\n[ b ]\n"));
    EXPECT_NE(ini.FindSection("a"), nullptr);
    // Blanks inside the brackets belong to a section's name, unlike those around a key's name,
    // which are cut.
    EXPECT_NE(ini.FindSection(" b "), nullptr);
    EXPECT_EQ(ini.FindSection("b"), nullptr);
}

TEST(IniFile, ChangesMarkTheFileAndBuildTheTextInListOrder) {
    IniFile ini;
    ASSERT_TRUE(ini.SetText("[a]\nk=1\n"));
    EXPECT_FALSE(ini.Modified());
    // The failed deletions come before the first successful edit; after it the mark would be set
    // anyway and could not show that they left it alone.
    EXPECT_FALSE(ini.DeleteKey("a", "missing"));
    EXPECT_FALSE(ini.DeleteSection("missing"));
    EXPECT_FALSE(ini.Modified()) << "nothing removed, nothing changed";
    EXPECT_FALSE(ini.SetKey(nullptr, "k", "v"));
    // A null value is accepted and stored as an empty one, written below as j="".
    EXPECT_TRUE(ini.SetKey("a", "j", nullptr));
    EXPECT_TRUE(ini.SetKey("b", "q", "say \"hi\""));
    EXPECT_TRUE(ini.Modified());
    char* text = ini.GetText();
    // New entries go in front: b, added last, precedes a, and j precedes k. Values are written in
    // quotes, k's unquoted 1 included, and a quote inside a value gets no escape.
    EXPECT_STREQ(text, "[b]\r\nq=\"say \"hi\"\"\r\n[a]\r\nj=\"\"\r\nk=\"1\"\r\n");
    MemoryManager_Free(text);
    EXPECT_FALSE(ini.Modified());
    EXPECT_TRUE(ini.DeleteKey("a", "k"));
    EXPECT_TRUE(ini.DeleteSection("b"));
    text = ini.GetText();
    EXPECT_STREQ(text, "[a]\r\nj=\"\"\r\n");
    MemoryManager_Free(text);
    // A value written with a quote inside reads back up to that quote.
    IniFile reread;
    ASSERT_TRUE(reread.SetText("[b]\r\nq=\"say \"hi\"\"\r\n"));
    EXPECT_STREQ(reread.FindKey("b", "q")->value, "say ");
}

// A text the heap refuses leaves the file as it was: no section or key is made without its name or
// value, so that every later look-up still works.
TEST(IniFile, ATextTheHeapRefusesLeavesTheFileAsItWas) {
    IniFile ini;
    ASSERT_TRUE(ini.SetText("[a]\nk=1\n"));
    const std::string large(4096, 'x'); // beyond the pools: from the failing heap
    // Each row puts the large string where a different copy is needed: the section's name, the
    // key's name, the value of a key not there yet, and the new value of an existing key.
    const struct {
        const char* what;
        const char* section;
        const char* key;
        const char* value;
    } changes[] = {
        {"a new section", large.c_str(), "k", "v"},
        {"a new key", "a", large.c_str(), "v"},
        {"a new key's value", "a", "j", large.c_str()},
        {"a key's new value", "a", "k", large.c_str()},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        {
            // Refused as false, or by the refused record's std::bad_alloc before anything changed.
            ScopedHeapFailure failing;
            try {
                EXPECT_FALSE(ini.SetKey(change.section, change.key, change.value));
            } catch (const std::bad_alloc&) {
            }
        }
        // Checked once the failing scope has closed. All rounds share one ini, so damage done by
        // one refused change would also show in the rounds after it.
        ASSERT_NE(ini.FindKey("a", "k"), nullptr);
        EXPECT_STREQ(ini.FindKey("a", "k")->value, "1");
        EXPECT_EQ(ini.FindKey("a", "j"), nullptr);
        EXPECT_EQ(ini.FindSection(large.c_str()), nullptr);
    }
}
