// The end of a script exception that no script caught.
#pragma once

class QXKVLException;

// Prints the exception's value in its text form on the release console and ends the process with
// exit code 1. Never returns.
[[noreturn]] void VM_ReportUnhandledException(const QXKVLException& exception);
