/*
 * Turns a code offset into a source line in two steps. VMDebugInfo_FindEntry picks the line
 * table's pair for the offset; the other two lookups take that pair's character position to a line
 * number and file name, or to the line's text. Both go through MapOf, which scans a source text
 * once and keeps the result in g_cache under the text's address. A text must therefore stay
 * unchanged at its address until VMDebugInfo_FreeLineMaps has dropped the maps.
 */
#include "script/code/vm_source_lines.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/containers/hash.h"
#include "runtime/values/compiled_code.h"
#include "script/vm/vm_stack.h"

namespace {

struct LineEntry {
    int32_t position; // code point of the newline (0 for the first line)
    int32_t line;
    const char* name; // inside the source text's map; null when none
};

// Owns the name copies that the entries point at, so both go together. Positions never descend
// from one entry to the next, which the binary search in VMDebugInfo_GetLine relies on.
struct SourceLineMap {
    std::vector<LineEntry> entries;
    std::vector<char*> names;
    int32_t length = 0; // code points
    ~SourceLineMap() {
        for (char* name : names)
            MemoryManager_Free(name);
    }
};

using MapCache = CHash<const void*, SourceLineMap*, CHashAddressKey>;
MapCache* g_cache = nullptr;
char g_sourceLine[256];

// Continuation bytes have the form 10xxxxxx, so counting only the other bytes counts code points:
// a two-byte letter counts once. The closing zero does not match, which ends the skipping loop at
// the end of a text.
bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// A "#line name N" directive over the bytes [start, end): the name (a new copy) and N (0 to INT32_MAX).
bool ReadDirective(const char* start, const char* end, char** name, int32_t* number) {
    static const char kDirective[] = "#line ";
    const size_t prefix = sizeof kDirective - 1;
    if (end - start <= static_cast<ptrdiff_t>(prefix) || std::strncmp(start, kDirective, prefix) != 0)
        return false;
    const char* at = start + prefix;
    while (at < end && *at == ' ')
        ++at;
    const char* nameStart = at;
    while (at < end && *at != ' ' && *at != '\t')
        ++at;
    if (at == nameStart) return false;
    const char* nameEnd = at;
    while (at < end && (*at == ' ' || *at == '\t'))
        ++at;
    // A number past the line range is held at its end.
    int64_t value = 0;
    const char* digits = at;
    while (at < end && *at >= '0' && *at <= '9')
        value = std::min<int64_t>(value * 10 + (*at++ - '0'), INT32_MAX);
    // At least one digit is required; whatever follows the digits is ignored. The name is copied
    // only after this last check, so a refused line allocates nothing.
    if (at == digits) return false;
    *name = static_cast<char*>(
        MemoryManager_Alloc(static_cast<size_t>(nameEnd - nameStart) + 1, __FILE__, __LINE__, false));
    std::memcpy(*name, nameStart, static_cast<size_t>(nameEnd - nameStart));
    (*name)[nameEnd - nameStart] = 0;
    *number = static_cast<int32_t>(value);
    return true;
}

SourceLineMap* Build(const char* text) {
    auto* map = new SourceLineMap();
    map->entries.push_back({0, 1, nullptr});
    int32_t position = 0;
    int32_t counter = 1;
    const char* name = nullptr;
    const char* lineStart = text;
    for (const char* at = text; *at != 0; ++at) {
        if (IsContinuation(static_cast<unsigned char>(*at))) continue;
        if (*at == '\n') {
            char* directiveName = nullptr;
            int32_t number = 0;
            if (ReadDirective(lineStart, at, &directiveName, &number)) {
                map->names.push_back(directiveName);
                name = directiveName;
                // One less than N, because the step below adds one: "#line foo 10" sets 9 here and
                // the new entry gets 10.
                counter = number - 1;
            }
            // Lines past the last number the map can hold all take that number.
            if (counter < INT32_MAX) ++counter;
            map->entries.push_back({position, counter, name});
            lineStart = at + 1;
        }
        ++position;
    }
    map->length = position;
    return map;
}

// The cached map of a text, built on first use; null when the cache cannot take it (memory refused).
SourceLineMap* MapOf(const char* text) {
    if (g_cache == nullptr) {
        g_cache = new MapCache();
        // A cache without its block refuses every insert, which is answered below.
        (void)g_cache->Init(128);
    }
    if (MapCache::Element* found = g_cache->Find(text)) return found->value;
    // Held by the smart pointer until the insert succeeds, so a map that the cache refuses is
    // deleted.
    std::unique_ptr<SourceLineMap> map(Build(text));
    if (!g_cache->Insert(text, map.get())) return nullptr;
    return map.release();
}

int32_t PositionOf(const uint32_t* entry) {
    return static_cast<int32_t>(VM_Load<uint32_t>(reinterpret_cast<const uint8_t*>(entry) + 4));
}

} // namespace

void VMDebugInfo_FreeLineMaps() {
    if (g_cache == nullptr) return;
    g_cache->ForEach([](MapCache::Element& entry) { delete entry.value; });
    delete g_cache;
    g_cache = nullptr;
}

// Binary search that remembers the last match: with pairs at offsets 0, 8 and 20 and offset 10,
// the pair at 8 is noted, the one at 20 is refused, and the pair at 8 is answered.
const uint32_t* VMDebugInfo_FindEntry(const uint32_t* table, int32_t offset) {
    if (table == nullptr) return nullptr;
    const auto* bytes = reinterpret_cast<const uint8_t*>(table);
    // The first word counts words, and a pair takes two of them.
    const uint32_t pairs = VM_Load<uint32_t>(bytes) / 2;
    const uint32_t* found = nullptr;
    uint32_t low = 0, high = pairs;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        const uint8_t* pair = bytes + 4 + 8 * static_cast<size_t>(middle);
        if (static_cast<int32_t>(VM_Load<uint32_t>(pair)) <= offset) {
            found = reinterpret_cast<const uint32_t*>(pair);
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return found;
}

int32_t VMDebugInfo_GetLine(const uint32_t* entry, const char* sourceText, char** fileName) {
    if (fileName != nullptr) *fileName = nullptr;
    if (entry == nullptr || sourceText == nullptr) return -1;
    const SourceLineMap* map = MapOf(sourceText);
    const int32_t p = PositionOf(entry);
    if (map == nullptr || p < 0 || p > map->length) return -1;
    size_t low = 0, high = map->entries.size();
    while (high - low > 1) {
        const size_t middle = low + (high - low) / 2;
        if (map->entries[middle].position <= p)
            low = middle;
        else
            high = middle;
    }
    const LineEntry& line = map->entries[low];
    if (fileName != nullptr && line.name != nullptr) *fileName = VM_StrDup(line.name);
    return line.line;
}

const char* VMDebugInfo_GetSourceLine(const uint32_t* entry, const char* sourceText) {
    if (entry == nullptr || sourceText == nullptr) return "<unknown source line>";
    const SourceLineMap* map = MapOf(sourceText);
    if (map == nullptr) return "<unknown source line>";
    const int32_t length = map->length;
    int32_t p = PositionOf(entry);
    // A position past the end falls back to the last code point, where VMDebugInfo_GetLine answers
    // -1.
    if (p > length - 1) p = length - 1;
    const char* at = sourceText;
    const char* lineStart = sourceText;
    for (int32_t count = 0; count < p && *at != 0;) {
        // The start moves only when a newline lies before p, so position 1 of "a\nb", the newline
        // itself, still copies "a".
        if (*at == '\n') lineStart = at + 1;
        ++at;
        while (IsContinuation(static_cast<unsigned char>(*at)))
            ++at;
        ++count;
    }
    size_t n = 0;
    for (const char* c = lineStart; *c != 0 && *c != '\n' && n < sizeof g_sourceLine - 1; ++c)
        g_sourceLine[n++] = *c;
    g_sourceLine[n] = 0;
    return g_sourceLine;
}
