// The rollback library's own log, its switches and its assertion.
//
// The log is on when the environment variable "rollback_log" is true (a non-zero decimal integer, or
// "true" in any case); with "rollback_log_file" also true its lines go to "log-<pid>.log" in the
// working folder (opened on the first line, kept for the process; the standard output when it cannot
// be opened), else to the standard output. Each line starts with the seconds since the first line
// ("%d.%03d : ").
#pragma once

#include <cstdint>

bool Rollback_GetConfigBool(const char* name);
void Rollback_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A broken invariant of the session: logs "Assertion: <expression> @ <file>:<line> (pid:<pid>)", shows
// it in a "Rollback Assertion Failed" box unless the runner is headless, writes it to the standard
// error stream and ends the process with exit code 1.
[[noreturn]] void Rollback_AssertionFailed(const char* expression, const char* file, int32_t line);
