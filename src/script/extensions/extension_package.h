// Extension packages as the EXTN chunk declares them: named bundles of files (script files or native
// libraries) with their functions, and named options. Function n of the packages is called as id
// 500000 + n. Every text is an owned memory-manager copy. Main thread only.
#pragma once

#include "base/data/data_image.h"

#include <cstdint>

class CExtensionPackage;

class CExtensionFunction {
  public:
    virtual ~CExtensionFunction();

    char* name = nullptr;         // the name the game calls it by
    char* externalName = nullptr; // the symbol looked up in the native library
    int32_t callingConvention = 0;
    int32_t id = -1;
    int32_t argumentCount = 0;
    int32_t argumentKinds[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}; // 1 string, 2 number
    int32_t returnKind = 2;
    CExtensionPackage* package = nullptr;
};

class CExtensionFile {
  public:
    virtual ~CExtensionFile();

    char* fileName = nullptr;
    int32_t kind = 0; // stored only: the file name tells script files from native libraries
    char* initFunctionName = nullptr;
    char* finalFunctionName = nullptr;
    int32_t functionCapacity = 0;
    CExtensionFunction** functions = nullptr;
    int32_t functionCount = 0;
};

class CExtensionOption {
  public:
    virtual ~CExtensionOption();

    char* name = nullptr;
    char* value = nullptr; // Base64 text
    int32_t type = 0;      // 0 boolean, 1 number, 2 string
};

class CExtensionPackage {
  public:
    virtual ~CExtensionPackage();

    char* name = nullptr;
    char* owner = nullptr;
    char* thirdText = nullptr;
    int32_t fileCapacity = 0;
    CExtensionFile** files = nullptr;
    int32_t fileCount = 0;
    int32_t optionCapacity = 0;
    CExtensionOption** options = nullptr;
    int32_t optionCount = 0;
};

// Reads the EXTN chunk body at bodyOffset of the image into the package table (replacing any earlier
// one). Slots of 0 stay empty (packages) or keep a default record (files, options). A chunk whose
// lists, records or texts do not lie inside the image, or with a function id that is negative or
// too large to be called as 500000 + id, is refused with a line on the debug console: false, and
// the table stays empty. With a budget (the loaded image), every list (the records its slots make) and
// copied text is charged to the load's budget first: lists may name one package, file or function
// many times. Memory refused for a table, record or text (answered null or raised) throws std::bad_alloc
// (or the out-of-memory error), the table left empty.
[[nodiscard]] bool Extension_LoadPackages(const DataImage& image, uint64_t bodyOffset, CDataImage* budget = nullptr);

// The package table, read-only: its slot count, and the package in a slot (null for an empty slot or
// an index outside the table).
int32_t Extension_PackageCount();
const CExtensionPackage* Extension_GetPackage(int32_t index);

// Deletes every package (shut-down).
void Extension_FreePackages();

// Over the packages in order, files in order, functions in order: the id of the first function named
// name; -1 when there is none or name is null.
int32_t Extension_FindFunctionId(const char* name);
