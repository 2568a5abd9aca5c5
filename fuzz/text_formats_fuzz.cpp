// The readers of outside text in files and on the network that take no world: CSV rows, HTTP response
// header lines, WebSocket addresses and the server's answer to the WebSocket upgrade. The first byte
// picks the reader; each must take any bytes without a crash or a read outside them, and what it gives
// back must keep to its contract.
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

} // namespace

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
