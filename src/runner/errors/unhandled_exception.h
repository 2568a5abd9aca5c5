// The runner's end of a script exception that no script caught (installed as the unhandled-exception
// reporter).
#pragma once

class QXKVLException;

// With a callable handler installed (exception_unhandled_handler), calls it with the global object
// as self and other and the exception's value as its one argument, and its result as a 32-bit
// integer is the exit code; errors shown meanwhile skip the console line. Otherwise the report (an
// exception object's long message and call stack between lines of '#', or any other value's text
// form; a fixed text when that form raises, as a struct's toString may) is shown as an error that ends
// the game (Error_ShowText), and the exit code is 1. Either way
// the process then ends with that exit code, its output streams flushed and no exit handler run.
// Never returns.
[[noreturn]] void Runner_ReportUnhandledException(const QXKVLException& exception);

// The end of a std::bad_alloc that left the start-up, a frame or the game's end: the out-of-memory error
// ("Memory allocation failed: ..." for the last request refused on this thread) ends the game as an
// exception nothing caught does (Runner_ReportUnhandledException). Once the game's names are loaded the
// error is an exception object (no call stack: the code that asked is gone); before that, or when
// memory for that object is refused too, the message is shown between lines of '#' as an error that
// ends the game, and the exit code is 1. Never returns.
[[noreturn]] void Runner_ReportOutOfMemory();
