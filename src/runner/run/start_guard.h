// The boundary of the steps that start the process before the start-up's own (the command line, the
// hooks, the working folder, the game file path): a std::bad_alloc or a script error (the out-of-memory
// error the handler raises) that leaves them ends the process as one leaving the start-up does, with the
// report and exit code 1 (Runner_ReportOutOfMemory, VM_ReportUnhandledException). Nothing of the
// half-made start is shut down: the process ends at once.
#pragma once

#include <type_traits>

void Runner_GuardStart(void (*steps)(void* context), void* context);

template <typename Steps> void Runner_GuardStart(Steps&& steps) {
    using Callable = std::remove_reference_t<Steps>;
    Runner_GuardStart([](void* context) { (*static_cast<Callable*>(context))(); }, &steps);
}
