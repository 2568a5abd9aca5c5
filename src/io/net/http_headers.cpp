#include "io/net/http_headers.h"

#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "io/async_queue.h"
#include "io/net/http_header_lines.h"
#include "runtime/semantics/value_text.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>

std::string HttpHeaders_FromMap(int32_t mapId, int64_t* bodyLength, bool* noCookies) {
    DsMutexLock ds;
    const CDS_Map* map = DS_GetMap(mapId);
    if (map == nullptr) return "";
    for (auto* node = map->table->First(); node != nullptr; node = map->table->Next(node)) {
        const DsPair* pair = &node->data;
        if (RValue_GetKind(&pair->key) != RVK_STRING) continue;
        const char* key = RValue_StringOrEmpty(&pair->key);
        if (strcasecmp(key, "Content-Length") == 0) {
            const int64_t number = std::strtoll(RValue_ToStdString(&pair->value).c_str(), nullptr, 10);
            if (number < *bodyLength) *bodyLength = std::max<int64_t>(number, 0);
        } else if (strcasecmp(key, "Cookie") == 0) {
            *noCookies = true;
        }
    }
    std::string text;
    for (auto* node = map->table->First(); node != nullptr; node = map->table->Next(node)) {
        const DsPair* pair = &node->data;
        text += RValue_ToStdString(&pair->key);
        text += ": ";
        if (RValue_GetKind(&pair->key) == RVK_STRING &&
            std::string_view(RValue_StringOrEmpty(&pair->key)) == "Content-Length")
            text += std::to_string(*bodyLength);
        else
            text += RValue_ToStdString(&pair->value);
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
    for (const auto& [name, value] : lines)
        map->AddPair(name.c_str(), 0, value.c_str());
}
