/*
 * Looks up extension functions by id and forwards the calls of compiled code to
 * Extension_CallById. The caller hands over an array of pointers while the callee takes one
 * contiguous run of values, so the arguments are first copied into a block that lives for the
 * length of the call.
 */
#include "script/extensions/extension_call.h"

#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"
#include "script/calls/argument_block.h"
#include "script/calls/compiled_operators.h"
#include "script/extensions/extension_package.h"
#include "script/extensions/extension_setup.h"

namespace {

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

// A linear search in package, file and function order; the first function with the id wins.
const CExtensionFunction* Extension_FindFunctionById(int32_t n) {
    for (int32_t p = 0; p < Extension_PackageCount(); ++p) {
        const CExtensionPackage* package = Extension_GetPackage(p);
        if (package == nullptr) continue;
        for (int32_t f = 0; f < package->fileCount; ++f) {
            const CExtensionFile* file = package->files[f];
            for (int32_t i = 0; file != nullptr && i < file->functionCount; ++i)
                if (file->functions[i] != nullptr && file->functions[i]->id == n) return file->functions[i];
        }
    }
    return nullptr;
}

RValue* Extension_CallFunction(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t argc,
                               int32_t id, RValue** args) {
    const int32_t count = argc > 0 ? argc : 0;
    ArgumentBlock<RValue> block(count);
    RValue* const values = block.Data();
    if (values == nullptr) return result;
    // Declared after block, so the copies are released before their storage goes. The count grows
    // only after a finished copy: if the third one throws, two are released.
    CountedCopies copies{values, 0};
    for (int32_t i = 0; i < count; ++i, ++copies.count) {
        RValue_Copy(RValue_InitUnset(&values[i]), args[i]);
    }
    // Id 500003 becomes extension id 3.
    Extension_CallById(self, other, id - FUNCTION_ID_EXTENSION_BASE, count, values, result);
    return result;
}
