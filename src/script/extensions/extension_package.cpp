/*
 * Loads the extension chunk of the game's data into a tree of packages, files, functions and
 * options, and answers lookups in it. Extension_LoadPackages drops the old table, then descends
 * through LoadPackage, LoadFile and LoadFunction, with a Reader that checks offsets against the
 * image and charges copies and records to a budget. Each record is hooked into the tree before it
 * is filled, so one call of Extension_FreePackages cleans up after a refusal or an exception at
 * any depth. Pointers handed out by the lookups end with the next load or free.
 */
#include "script/extensions/extension_package.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/compiled_code.h"

#include <cstring>
#include <new>

namespace {

// An entry is null when the chunk stores offset 0 for it, so code that walks the table has to test
// each one.
CExtensionPackage** g_Packages = nullptr;
int32_t g_PackageCount = 0;

// Deletes the records, then the pointer array. A partly filled array is fine as long as its unset
// slots are null; count must be the length it was allocated with.
template <typename T> void DeleteArray(T** items, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        delete items[i];
    MemoryManager_Free(items);
}

// An array of count default records; null for count 0. Memory refused for it (answered null or raised)
// fails the load of the chunk with std::bad_alloc or the out-of-memory error, nothing kept.
template <typename T> T** NewArray(int32_t count) {
    if (count == 0) return nullptr;
    auto* items = static_cast<T**>(
        MemoryManager_Alloc(sizeof(T*) * static_cast<size_t>(count), __FILE__, __LINE__, true));
    if (items == nullptr) throw std::bad_alloc();
    try {
        for (int32_t i = 0; i < count; ++i)
            items[i] = new T;
    } catch (...) {
        // The slots not reached yet must read as null here, which is why the array is requested
        // with the last argument true.
        DeleteArray(items, count);
        throw;
    }
    return items;
}

// Reads the chunk's records; every offset goes through the image's checked reads.
class Reader {
  public:
    Reader(const DataImage& image, CDataImage* budget) : m_image(image), m_budget(budget) {}

    bool Word(uint64_t offset, uint32_t* out) { return m_image.ReadU32(offset, out); }
    bool Int(uint64_t offset, int32_t* out) { return m_image.ReadI32(offset, out); }

    // A copy of the text whose offset is stored at offset (null for no text).
    bool Text(uint64_t offset, char** out) {
        uint32_t textOffset = 0;
        if (!Word(offset, &textOffset) || !m_image.TextIsValid(textOffset)) return false;
        const char* text = m_image.Text(textOffset);
        // Charged before the copy is made, terminator included: "abc" costs 4 bytes.
        if (text != nullptr && !Charge(std::strlen(text) + 1, "an extension text")) return false;
        *out = VM_StrDup(text);
        // A null copy is a memory failure only when there was a text; without one, null is the
        // proper answer.
        if (text != nullptr && *out == nullptr) throw std::bad_alloc();
        return true;
    }

    // The count of the list at offset, bounded by the image; every slot makes a record of type T (and
    // its pointer), which is charged, so that lists sharing records cannot make more than the file pays.
    template <typename T> bool List(uint64_t offset, int32_t* count) {
        uint32_t words = 0;
        // The count is kept as int32_t, so a larger one is refused before the cast could turn it
        // negative.
        if (!DataImage_ReadList(m_image, offset, &words) || words > INT32_MAX) return false;
        // Computed in 64 bits so the product cannot wrap, and drawn before the caller allocates,
        // so an inflated count fails here and not in NewArray.
        if (!Charge(uint64_t{words} * (sizeof(T*) + sizeof(T)), "an extension list")) return false;
        *count = static_cast<int32_t>(words);
        return true;
    }

  private:
    // Without a budget nothing is limited.
    bool Charge(uint64_t bytes, const char* what) { return m_budget == nullptr || m_budget->Draw(bytes, what); }

    // Held by reference: the reader must not outlive the image. It lives only within one
    // Extension_LoadPackages call.
    const DataImage& m_image;
    CDataImage* m_budget;
};

// Record layout: name at +0, id +4, calling convention +8, return kind +12, external name +16,
// argument count +20, argument kinds from +24, four bytes each.
bool LoadFunction(Reader& reader, uint32_t at, CExtensionFunction* function) {
    if (!reader.Text(at, &function->name) || !reader.Int(at + 4, &function->id) ||
        !reader.Int(at + 8, &function->callingConvention) || !reader.Int(at + 12, &function->returnKind) ||
        !reader.Text(at + 16, &function->externalName) || !reader.Int(at + 20, &function->argumentCount))
        return false;
    // The id indexes the extension function tables and is called as 500000 + id.
    if (function->id < 0 || function->id > INT32_MAX - FUNCTION_ID_EXTENSION_BASE) return false;
    // Limits only how many kinds are read; argumentCount keeps the stored number. A count of 20
    // reads 16 kinds and stays 20, and -1 reads none and stays -1.
    const int32_t stored =
        function->argumentCount < 0 ? 0 : (function->argumentCount > 16 ? 16 : function->argumentCount);
    for (int32_t i = 0; i < stored; ++i)
        if (!reader.Int(at + 24 + 4 * static_cast<uint64_t>(i), &function->argumentKinds[i])) return false;
    return true;
}

// On false the file may be half filled; the package that owns it frees it. The function offsets
// follow their count at +16, so the first is at +20.
bool LoadFile(Reader& reader, uint32_t at, CExtensionFile* file) {
    int32_t functionCount = 0;
    if (!reader.Text(at, &file->fileName) || !reader.Text(at + 4, &file->finalFunctionName) ||
        !reader.Text(at + 8, &file->initFunctionName) || !reader.Int(at + 12, &file->kind) ||
        !reader.List<CExtensionFunction>(at + 16, &functionCount))
        return false;
    file->functions = NewArray<CExtensionFunction>(functionCount);
    // Set before any function is read, so the destructor deletes the whole array if a later read
    // fails.
    file->functionCapacity = file->functionCount = functionCount;
    for (int32_t i = 0; i < file->functionCount; ++i) {
        uint32_t functionOffset = 0;
        if (!reader.Word(at + 20 + 4 * static_cast<uint64_t>(i), &functionOffset) ||
            !LoadFunction(reader, functionOffset, file->functions[i]))
            return false;
    }
    return true;
}

bool LoadOption(Reader& reader, uint32_t at, CExtensionOption* option) {
    return reader.Text(at, &option->name) && reader.Text(at + 4, &option->value) &&
           reader.Int(at + 8, &option->type);
}

// Both list counts are read and charged before either array is allocated.
bool LoadPackage(Reader& reader, uint32_t at, CExtensionPackage* package) {
    uint32_t fileList = 0;
    uint32_t optionList = 0;
    int32_t fileCount = 0;
    int32_t optionCount = 0;
    if (!reader.Text(at, &package->owner) || !reader.Text(at + 4, &package->name) ||
        !reader.Text(at + 8, &package->thirdText) || !reader.Word(at + 12, &fileList) ||
        !reader.Word(at + 16, &optionList) || !reader.List<CExtensionFile>(fileList, &fileCount) ||
        !reader.List<CExtensionOption>(optionList, &optionCount))
        return false;
    package->files = NewArray<CExtensionFile>(fileCount);
    package->fileCapacity = package->fileCount = fileCount;
    for (int32_t i = 0; i < package->fileCount; ++i) {
        uint32_t fileOffset = 0;
        // The list opens with its count, so entry i lies at 4 + 4 * i: entry 2 is at +12.
        if (!reader.Word(fileList + 4 + 4 * static_cast<uint64_t>(i), &fileOffset)) return false;
        // Offset 0 leaves a default record in place, not a null pointer. Later indexes stay
        // unchanged, and Extension_FindFunctionId can use each file without a null test.
        if (fileOffset != 0 && !LoadFile(reader, fileOffset, package->files[i])) return false;
    }
    package->options = NewArray<CExtensionOption>(optionCount);
    package->optionCapacity = package->optionCount = optionCount;
    for (int32_t i = 0; i < package->optionCount; ++i) {
        uint32_t optionOffset = 0;
        if (!reader.Word(optionList + 4 + 4 * static_cast<uint64_t>(i), &optionOffset)) return false;
        if (optionOffset != 0 && !LoadOption(reader, optionOffset, package->options[i])) return false;
    }
    return true;
}

} // namespace

CExtensionFunction::~CExtensionFunction() {
    MemoryManager_Free(name);
    MemoryManager_Free(externalName);
}

CExtensionFile::~CExtensionFile() {
    MemoryManager_Free(fileName);
    MemoryManager_Free(initFunctionName);
    MemoryManager_Free(finalFunctionName);
    DeleteArray(functions, functionCount);
}

CExtensionOption::~CExtensionOption() {
    MemoryManager_Free(name);
    MemoryManager_Free(value);
}

// Deleting the files deletes their functions in turn, so removing a package releases its whole
// subtree.
CExtensionPackage::~CExtensionPackage() {
    MemoryManager_Free(name);
    MemoryManager_Free(owner);
    MemoryManager_Free(thirdText);
    DeleteArray(files, fileCount);
    DeleteArray(options, optionCount);
}

// The old packages go first, so after false or an exception the table is empty, not restored.
bool Extension_LoadPackages(const DataImage& image, uint64_t bodyOffset, CDataImage* budget) {
    Extension_FreePackages();
    Reader reader(image, budget);
    int32_t count = 0;
    if (!reader.List<CExtensionPackage>(bodyOffset, &count)) {
        DebugConsole().Output(
            "Extension_LoadPackages: EXTN chunk refused: the package list lies outside the file\n");
        return false;
    }
    if (count > 0) {
        g_Packages = static_cast<CExtensionPackage**>(MemoryManager_Alloc(
            sizeof(CExtensionPackage*) * static_cast<size_t>(count), __FILE__, __LINE__, true));
        if (g_Packages == nullptr) throw std::bad_alloc();
    }
    // Published before the packages load, so Extension_FreePackages covers each slot whenever
    // loading stops.
    g_PackageCount = count;
    try {
        for (int32_t i = 0; i < count; ++i) {
            uint32_t packageOffset = 0;
            reader.Word(bodyOffset + 4 + 4 * static_cast<uint64_t>(i), &packageOffset);
            // The slot stays null but keeps its index, so package numbers match their positions in
            // the chunk.
            if (packageOffset == 0) continue;
            // Stored in the table before it is filled; otherwise a failure in LoadPackage would
            // leak it.
            g_Packages[i] = new CExtensionPackage;
            if (!LoadPackage(reader, packageOffset, g_Packages[i])) {
                DebugConsole().Output(
                    "Extension_LoadPackages: EXTN chunk refused: package %d lies outside the file\n", i);
                Extension_FreePackages();
                return false;
            }
        }
    } catch (...) {
        Extension_FreePackages();
        throw;
    }
    return true;
}

void Extension_FreePackages() {
    DeleteArray(g_Packages, g_PackageCount);
    // Clearing both lets the next load, which starts by freeing, find an empty table and not
    // delete the records twice.
    g_Packages = nullptr;
    g_PackageCount = 0;
}

int32_t Extension_PackageCount() {
    return g_PackageCount;
}

// Null means either an index out of range or an empty slot, so an index below
// Extension_PackageCount still needs the test.
const CExtensionPackage* Extension_GetPackage(int32_t index) {
    return index >= 0 && index < g_PackageCount ? g_Packages[index] : nullptr;
}

// Case-sensitive; the first match in package, file and function order wins. LoadFunction refuses
// negative ids, so -1 cannot be confused with a loaded function's id.
int32_t Extension_FindFunctionId(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t p = 0; p < g_PackageCount; ++p) {
        const CExtensionPackage* package = g_Packages[p];
        if (package == nullptr) continue;
        for (int32_t f = 0; f < package->fileCount; ++f) {
            const CExtensionFile* file = package->files[f];
            for (int32_t i = 0; i < file->functionCount; ++i) {
                const CExtensionFunction* function = file->functions[i];
                if (function->name != nullptr && std::strcmp(function->name, name) == 0) return function->id;
            }
        }
    }
    return -1;
}
