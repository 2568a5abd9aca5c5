// Native library calls: the table of native functions that extensions and external_define define, the
// loading of libraries from the game's own folder, entry points found under their plain or
// built-in-signature names, and the calls that turn script values into native arguments and back.
//
// Libraries load only from the game's folder, by a bare file name: a name with a folder part, or one
// not present there (under itself or one of its seven name variants), loads nothing; so does every
// library while the game's folder lies inside the save area, where the game writes. Loading binds
// every symbol at once and never changes the process's current folder. Main thread only; the four
// callbacks handed to a "RegisterCallbacks" function may be called from the library's own threads.
#pragma once

#include <cstdint>
#include <string>

class QXObjectBase;
struct RValue;

constexpr int32_t DLL_MAX_ARGUMENTS = 16;

// How an entry point was found. (1, the "_%s@%d" form of 32-bit Windows, has no counterpart in ELF
// symbol tables, where "@" marks a symbol version.)
enum DllDecoration : int32_t {
    DLL_PLAIN = 0,     // the plain name
    DLL_SIGNATURE = 2, // the built-in signature (result, self, other, count, arguments)
};

struct DLL_RFunction {
    char* libraryPath = nullptr; // the path the library was loaded from
    void* module = nullptr;      // null once the library has been freed
    char* functionName = nullptr;
    void* entry = nullptr;
    int32_t decoration = DLL_PLAIN;
    int32_t argumentCount = 0;
    int32_t stringFlags[DLL_MAX_ARGUMENTS] = {}; // 1: the argument is a string
    int32_t unused[2] = {};
    int32_t returnsString = 0;
};

// Defines a native function: loads the library (or reuses it), finds the entry point and fills the
// slot, reusing the last slot of the same library path and function name. More than 16 arguments, or
// more than 4 of which any is a string, is refused with a line on the debug console. A function whose
// name contains "RegisterCallbacks" is called at once with the four asynchronous-event callbacks.
// Answers the slot, or -1. Memory refused for a new record or the table (answered null or raised)
// throws std::bad_alloc or the out-of-memory error, listing nothing and closing a library opened for it.
[[nodiscard]] int32_t DLL_Define(const char* library, const char* function, int32_t callingConvention,
                   int32_t argumentCount, const bool* stringMask, bool returnsString);

// The record of a slot; null past the table's capacity.
DLL_RFunction* DLL_GetFunction(int32_t slot);

// The library of a bare file name in the game's folder, tried under the name itself, then (when the
// name has a ".") under "lib%s.so", "%s_x64.so", "lib%s_x64.so", "%s_arm.so", "lib%s_arm.so",
// "%s_arm64.so" and "lib%s_arm64.so" of the name cut at its first ".". With reuse, the module that a
// defined function of the same path holds is answered when there is one. The full path goes to
// pathOut. A failure is explained on the release console (with DLL_InspectFile's text); a name with a
// folder part is refused with a line on the debug console. Null on failure.
[[nodiscard]] void* DLL_LoadLibrary(const char* library, const char* function, bool reuse, std::string* pathOut);

// The entry point of function: the plain name (decoration 0) or g++'s name of the built-in signature,
// "_Z<length><name>R6RValueP9CInstanceS2_iPS_" (2). Not found: null, and with a string mask a line on
// the release console.
void* DLL_FindProc(void* module, const char* libraryPath, const char* function, int32_t* decoration,
                   int32_t argumentCount, const bool* stringMask);

// Why the file at path cannot be a library of this machine: the empty text when nothing is wrong.
std::string DLL_InspectFile(const char* path);
// The name of an ELF machine type ("Unknown" for types outside the table).
const char* DLL_MachineName(int32_t machine);

// Clears the module of every slot whose library path equals path and closes the library once.
void DLL_Free(const char* path);
// The full path that a bare file name loads from (the game's folder + name); empty for a name with a
// folder part or without a game folder.
std::string DLL_LibraryPath(const char* name);

// Calls the function of a slot with the arguments; result becomes the number 0 first. A slot without
// a function or with a freed library, or a plain function given another argument count than it was
// defined with, calls nothing. With -ext on the command line nothing is called. A string result is
// copied (null gives "").
void Extension_CallDLL(QXObjectBase* self, QXObjectBase* other, int32_t slot, int32_t argc, RValue* args,
                       RValue* result);

// Loads the library (without reuse) and calls its entry of one string argument with argument: 0, or
// -1 when the library or the entry is missing.
int32_t DLL_CallPreGraphicsInit(const char* file, const char* entry, const char* argument);
// Runs entry of the first library of the "|"-separated list that the game's folder holds; when none
// does, "Failed to initialized extension, tried files: %s.\n" on the debug console.
void Extension_PreGraphicsInit(const char* fileList, const char* entry, const char* argument);

// Closes every library and empties the table (shut-down).
void DLL_FreeAll();

// The number of used slots.
int32_t DLL_FunctionCount();
