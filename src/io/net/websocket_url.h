// WebSocket addresses: "ws://host[:port][/path]" and "wss://...", or a bare "host[:port][/path]" taking
// the default scheme.
#pragma once

#include "io/net/websocket_client_api.h"

// Parses text into *url. The scheme is "ws" (secure 0) or "wss" (secure 1), else none for the default;
// the host runs to the next ':' or '/' and may not be empty; a port is a run of digits up to 65535
// (80 without one, 443 when secure); the path is "/" at the end of the text, else the rest from a '/'
// (query included). A CR, LF, zero byte, blank or tab in the host or path makes it no URL, so nothing
// can be slipped into the request lines. False when the text is not one; *url is then unspecified.
bool WebSocketURL_Parse(const char* text, bool secureByDefault, WebSocketURL* url);
