#include "script/extension_call.h"

#include "runtime/code_function.h"
#include "runtime/rvalue.h"
#include "script/extension_package.h"

#include <alloca.h>
#include <cstring>
#include <utility>

namespace {

// A file is a script file when the text after the last "." of its name begins with "kvl".
bool IsScriptFile(const CExtensionFile* file) {
    const char* dot = file->fileName != nullptr ? std::strrchr(file->fileName, '.') : nullptr;
    return dot != nullptr && std::strncmp(dot + 1, "kvl", 3) == 0;
}

// The first declared function that match accepts, with its file; nulls when none does.
template <typename Match>
std::pair<const CExtensionFile*, const CExtensionFunction*> FindDeclared(Match match) {
    for (int32_t p = 0; p < Extension_PackageCount(); ++p) {
        const CExtensionPackage* package = Extension_GetPackage(p);
        if (package == nullptr) continue;
        for (int32_t f = 0; f < package->fileCount; ++f) {
            const CExtensionFile* file = package->files[f];
            if (file == nullptr) continue;
            for (int32_t i = 0; i < file->functionCount; ++i)
                if (file->functions[i] != nullptr && match(file->functions[i]))
                    return {file, file->functions[i]};
        }
    }
    return {nullptr, nullptr};
}

const CExtensionFile* FileOf(const CExtensionFunction* function) {
    return FindDeclared([function](const CExtensionFunction* declared) { return declared == function; })
        .first;
}

// Releases the counted argument copies, also when the callee throws.
struct CountedCopies {
    RValue* values;
    int32_t count;
    ~CountedCopies() {
        for (int32_t i = 0; i < count; ++i)
            RValue_FreeAndSetUndefined(&values[i]);
    }
};

} // namespace

const CExtensionFunction* Extension_FindFunctionById(int32_t n) {
    return FindDeclared([n](const CExtensionFunction* declared) { return declared->id == n; }).second;
}

RValue* Extension_CallFunction(QXObjectBase*, QXObjectBase*, RValue* result, int32_t argc, int32_t id,
                               RValue** args) {
    const int32_t count = argc > 0 ? argc : 0;
    auto* values = static_cast<RValue*>(alloca(sizeof(RValue) * static_cast<size_t>(count + 1)));
    CountedCopies copies{values, 0};
    for (int32_t i = 0; i < count; ++i, ++copies.count) {
        RValue_SetUndefined(&values[i]);
        RValue_Copy(&values[i], args[i]);
    }
    const CExtensionFunction* function = Extension_FindFunctionById(id - FUNCTION_ID_EXTENSION_BASE);
    if (function == nullptr) return result;
    const CExtensionFile* file = FileOf(function);
    if (file == nullptr || IsScriptFile(file)) return result;
    // A native library function: its slot is -1, as no native library is loaded, and such a call
    // answers the number 0.
    RValue_ReplaceWithReal(result, 0.0);
    return result;
}
