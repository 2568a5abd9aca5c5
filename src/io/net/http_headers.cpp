#include "io/net/http_headers.h"

#include "builtins/arrays/array_support.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "io/async_queue.h"
#include "io/net/http_header_lines.h"
#include "runtime/semantics/value_text.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>

std::vector<HttpHeaderPair> HttpHeaders_ReadMap(int32_t mapId) {
    arrays::ValueList copies; // key, value, key, value, ...
    {
        DsMutexLock ds;
        const CDS_Map* map = DS_GetMap(mapId);
        if (map == nullptr) return {};
        for (auto* node = map->table->First(); node != nullptr; node = map->table->Next(node)) {
            copies.Add(&node->data.key);
            copies.Add(&node->data.value);
        }
    }
    std::vector<HttpHeaderPair> pairs;
    for (int32_t i = 0; i + 1 < copies.Count(); i += 2) {
        const RValue* key = copies.At(i);
        pairs.push_back({RValue_GetKind(key) == RVK_STRING, RValue_ToStdString(key),
                         RValue_ToStdString(copies.At(i + 1))});
    }
    return pairs;
}

std::string HttpHeaders_Text(const std::vector<HttpHeaderPair>& pairs, int64_t* bodyLength, bool* noCookies) {
    for (const HttpHeaderPair& pair : pairs) {
        if (!pair.stringKey) continue;
        if (strcasecmp(pair.key.c_str(), "Content-Length") == 0) {
            const int64_t number = std::strtoll(pair.value.c_str(), nullptr, 10);
            if (number < *bodyLength) *bodyLength = std::max<int64_t>(number, 0);
        } else if (strcasecmp(pair.key.c_str(), "Cookie") == 0) {
            *noCookies = true;
        }
    }
    std::string text;
    for (const HttpHeaderPair& pair : pairs) {
        text += pair.key;
        text += ": ";
        text += pair.stringKey && pair.key == "Content-Length" ? std::to_string(*bodyLength) : pair.value;
        text += "\r\n";
    }
    return text;
}

void HTTP_REQ_CONTEXT::ParseResponseHeaders(std::string_view raw) {
    const auto lines = HttpHeaders_Split(raw);
    DsMutexLock ds;
    // A script may have destroyed the header map and made a new one under its id: that one is not ours.
    CDS_Map* map = DS_GetMap(headerMap);
    if (map == nullptr || map->serial != m_headerSerial) return;
    // A repeated name keeps its first value; a header that memory refuses ends the list, so that the
    // map holds the headers before it and none after a gap.
    for (const auto& [name, value] : lines)
        if (map->PutPair(name.c_str(), 0, value.c_str()) == CDS_Map::Added::NoMemory) return;
}
