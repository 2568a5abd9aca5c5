// The integrity check of the asynchronous result queue (family "async queue").
//
// Rules at rest: the list ends (no ring) at the entry the queue holds as its tail, and is empty exactly
// when no tail is held; the entries' ids are distinct; each entry is in one of the states a request or a
// result passes through (1, 3, 5, 6, 7, 8, 9, 10), was made with its header map, and has received no more
// bytes than its block holds; a posted result is finished and carries its payload; async_load names no
// map (-1) outside an event.
//
// A posted map is not required to be live: event_perform_async may post any id, and a script may destroy
// a map that waits for its event; the queue answers both at delivery.
#pragma once

class IntegrityReport;

// Reports every broken rule of the family; takes "HttpMutex" while it walks the list.
void Async_CheckIntegrity(IntegrityReport& report);
