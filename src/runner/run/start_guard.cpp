/*
 * Calls the given steps directly on the caller's thread and sends the two exception types it
 * catches to their reports.
 */
#include "runner/run/start_guard.h"

#include "runner/errors/unhandled_exception.h"
#include "runtime/errors/kvl_exception.h"

#include <new>

void Runner_GuardStart(void (*steps)(void* context), void* context) {
    try {
        steps(context);
    } catch (const QXKVLException& exception) {
        VM_ReportUnhandledException(exception);
    } catch (const std::bad_alloc&) {
        Runner_ReportOutOfMemory();
    }
}
