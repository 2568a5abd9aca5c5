// The integrity check of the HTTP requests (family "http requests"): the request threads' table against
// the requests of the asynchronous queue.
//
// Rules at rest: at most kHttpRequestThreads threads run; each slot below the running count has its
// thread and a request of the queue, no request sits in two slots, and the slots above it are empty. A
// request of the queue that runs (states 1, 3, 5, 6) has a slot; one that waits for a thread (8, 9, 10)
// has none, and waits only while every slot is taken.
#pragma once

class IntegrityReport;

// Reports every broken rule of the family; takes "HttpMutex" while it walks the queue. Main thread.
void HTTP_CheckIntegrity(IntegrityReport& report);
