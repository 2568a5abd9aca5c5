// QXKVLException: the native exception that script run-time errors and script `throw` raise.
//
// It carries one value, shared (strings and arrays counted) for as long as the exception lives. The
// byte-code run loops, the frame and the event dispatch catch it.
#pragma once

#include "runtime/values/rvalue.h"

class QXKVLException {
  public:
    explicit QXKVLException(const RValue& value);
    QXKVLException(const QXKVLException& other);
    QXKVLException& operator=(const QXKVLException& other);
    ~QXKVLException();

    const RValue& Value() const { return m_value; }

  private:
    RValue m_value;
};

// Makes result (its old contents released) an object value holding a new exception object: a
// struct of class "QXKVLException" whose prototype is a fresh object of class "[[QXKVLException]]"
// holding "toString" (a function object over JS_StructToString, so that a caught error prints its
// members), with the members "message", "longMessage", "script" (strings), "line" (a number) and "stacktrace"
// (an array of count strings in the order given). Each stack-trace text is taken over: it is freed
// and its entry set to null, also when the call raises part way (memory refused).
void VM_CreateExceptionObject(RValue* result, const char* message, const char* longMessage,
                              const char* scriptName, int32_t line, char** stackTrace, int32_t count);

// The end of a script exception that no script caught. The runner installs its report, which ends the
// process; without one the exception's text goes to standard error and the process ends with exit
// code 1.
using UnhandledExceptionReporter = void (*)(const QXKVLException& exception);
void VM_SetUnhandledExceptionReporter(UnhandledExceptionReporter reporter);
[[noreturn]] void VM_ReportUnhandledException(const QXKVLException& exception);
