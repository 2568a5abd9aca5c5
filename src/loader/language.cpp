/*
 * Builds and releases the one language table, g_Languages. A load first empties the old table,
 * then checks the counts against the chunk's size, allocates, and fills in file order: entry
 * names, then each language's name, region and texts. The arrays belong to the table, while the
 * strings they point to belong to the game data, so freeing touches the arrays alone.
 */
#include "loader/language.h"

#include "base/memory/memory_manager.h"

LanguageTable g_Languages;

namespace {

const char** AllocTexts(uint32_t count) {
    return static_cast<const char**>(
        MemoryManager_Alloc(sizeof(char*) * count, "Language_Manager.cpp", __LINE__, true));
}

} // namespace

void Language_Free() {
    for (int32_t i = 0; i < g_Languages.languageCount; ++i)
        MemoryManager_Free(g_Languages.languages[i].texts);
    MemoryManager_Free(g_Languages.languages);
    MemoryManager_Free(g_Languages.entryNames);
    // Resets the counts and pointers together, and current to -1, so a second call finds nothing
    // left to free.
    g_Languages = LanguageTable{};
}

void Language_Load(CDataReader& body) {
    Language_Free();
    body.Skip(4);
    const uint32_t languageCount = body.U32();
    const uint32_t entryCount = body.U32();
    // The old table is already gone here, so returning early leaves an empty one.
    if (languageCount < 1 || entryCount < 1 || body.Failed()) return;
    // Every offset the table reads must lie in the chunk before anything is built.
    const uint64_t words = uint64_t{entryCount} + uint64_t{languageCount} * (uint64_t{entryCount} + 2);
    // For 2 languages of 3 entries, words is 3 + 2 * (3 + 2) = 13, so 52 bytes must remain.
    if (words * 4 > body.Remaining()) {
        body.Image().SetFault("%u languages of %u entries need %llu bytes, but the chunk has %u left",
                              languageCount, entryCount, static_cast<unsigned long long>(words * 4),
                              body.Remaining());
        return;
    }
    const char** names = AllocTexts(entryCount);
    auto* languages = static_cast<LanguageRecord*>(
        MemoryManager_Alloc(sizeof(LanguageRecord) * languageCount, "Language_Manager.cpp", __LINE__, true));
    // A table that memory refused fails the load, as every chunk's refused record does.
    if (names == nullptr || languages == nullptr) {
        MemoryManager_Free(names);
        MemoryManager_Free(languages);
        body.Image().SetFault("no memory for the table of %u languages of %u entries", languageCount, entryCount);
        return;
    }
    // Handed to the table before the texts are allocated, so that Language_Free can release both
    // arrays if a later allocation fails.
    g_Languages.entryNames = names;
    g_Languages.languages = languages;
    g_Languages.entryCount = static_cast<int32_t>(entryCount);
    for (uint32_t i = 0; i < entryCount; ++i)
        names[i] = body.String();
    for (uint32_t l = 0; l < languageCount; ++l) {
        LanguageRecord& language = languages[l];
        language.name = body.String();
        language.region = body.String();
        language.texts = AllocTexts(entryCount);
        if (language.texts == nullptr) {
            Language_Free();
            body.Image().SetFault("no memory for the %u texts of language %u", entryCount, l);
            return;
        }
        // Raised only once this language has its texts: if language 2 fails, the count is still 2
        // and Language_Free visits just languages 0 and 1.
        g_Languages.languageCount = static_cast<int32_t>(l + 1);
        for (uint32_t i = 0; i < entryCount; ++i)
            language.texts[i] = body.String();
    }
    g_Languages.current = 0;
}
