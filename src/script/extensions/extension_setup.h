// Setting the extension packages up and calling their functions: every native function of a package
// that the engine does not own is defined in the native function table (script/extensions/dll_function.h) and
// each native library's initialiser receives the runner interface; initialisation and finalisation functions
// run at game start and end. Main thread only.
#pragma once

#include <cstdint>

class QXObjectBase;
class CExtensionFunction;
class CExtensionOption;
class CExtensionPackage;
struct RValue;

// A package whose owner text is this is the engine's own: it is not set up (its initialisation
// function still runs).
constexpr const char* kEnginePackageOwner = "ZorlikGames";

// Defines the native functions of the packages (in package, file and function order) and calls each
// native library's initialiser, QXExtensionInitialise, with a freshly filled runner interface.
void Extension_Setup();

// Runs each file's initialisation (finalisation) function, packages and files in order: the script of
// that name when there is one, else the package's native function of that name. A name that neither
// names raises "Could not locate initialization function %s" ("... finalization ...") and answers false.
bool Extension_Initialize();
bool Extension_CallFinalFunctions();

// Calls extension function n (0 .. highest id): a native function through its slot (answers the number 0
// when its definition failed). False for an id outside the tables or without a function.
bool Extension_CallById(QXObjectBase* self, QXObjectBase* other, int32_t n, int32_t argc, RValue* args,
                        RValue* result);

// The index of the first package named name, or -1.
int32_t Extension_FindPackage(const char* name);
// The first function named name over the package's files, or null.
CExtensionFunction* Extension_PackageFindFunction(const CExtensionPackage* package, const char* name);
// The package's first option named name, or null.
CExtensionOption* Extension_PackageFindOption(const CExtensionPackage* package, const char* name);

// Forgets the tables of Extension_Setup (shut-down, or a new game file).
void Extension_FreeSetup();
