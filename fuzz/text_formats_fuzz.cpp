// The readers of outside text in files and on the network: CSV rows, HTTP response header lines,
// WebSocket addresses and the server's answer to the WebSocket upgrade. The first byte picks the
// reader; each must take any bytes without a crash or a read outside them, and what it gives back must
// keep to its contract. Header lines go on as an HTTP request's do: into the request's response header
// map, which the game reads from its async event (every key looked up, the map written as text). A
// CSV file's rows become a grid in the ds target, and addresses and answers reach the WebSocket client
// in the net target.
#include "fuzz_builtins.h"

#include "base/console/console.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds_functions/ds_builtins.h"
#include "io/async_queue.h"
#include "io/csv_row.h"
#include "io/net/http_header_lines.h"
#include "io/net/websocket_answer.h"
#include "io/net/websocket_client_api.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool holds) {
    if (!holds) std::abort();
}

bool Clean(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0 \t", 5)) == std::string_view::npos;
}

// The headers as a request's response headers, read as a game reads them.
void ResponseHeaders(const std::string& text) {
    auto* entry = new HTTP_REQ_CONTEXT("http://127.0.0.1/", 0, nullptr, nullptr, nullptr, true);
    entry->ParseResponseHeaders(text);
    const CDS_Map* map = DS_GetMap(entry->headerMap);
    Check(map != nullptr && map->Count() <= static_cast<int32_t>(text.size() / 2));
    for (auto* node = map->table->First(); node != nullptr; node = map->table->Next(node))
        FuzzRun("ds_map_find_value", {FuzzNumber(entry->headerMap), node->data.key});
    FuzzRun("ds_map_write", {FuzzNumber(entry->headerMap)});
    Async_Unlink(entry);
    delete entry;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ReleaseConsole().SetAvailable(false);
    DebugConsole().SetAvailable(false);
    Function_Data_Structures_Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0: {
        size_t stored = 0;
        const auto fields = CSV_SplitRow(text);
        Check(!fields.empty());
        for (const std::string& field : fields) stored += field.size();
        Check(stored + fields.size() - 1 <= text.size());
        break;
    }
    case 1:
        for (const auto& [name, value] : HttpHeaders_Split(text)) {
            Check(name.find_first_of("\r\n") == std::string::npos && value.find_first_of("\r\n") == std::string::npos);
            Check(name.size() + value.size() + 2 <= text.size());
        }
        ResponseHeaders(text);
        break;
    case 2: {
        WebSocketURL url;
        if (WebSocketURL::Parse(text.c_str(), (data[0] & 4) != 0, &url))
            Check(!url.host.empty() && Clean(url.host) && Clean(url.path) && !url.path.empty() && url.path[0] == '/');
        break;
    }
    default: {
        const size_t split = text.find('\n');
        const std::string answer = text.substr(0, split);
        const std::string protocol = split == std::string::npos ? "" : text.substr(split + 1);
        WebSocket_CheckUpgradeAnswer(answer, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=", protocol);
        break;
    }
    }
    return 0;
}
