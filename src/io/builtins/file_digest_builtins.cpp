#include "io/builtins/file_digest_builtins.h"

#include "base/memory/memory_manager.h"
#include "builtins/digests/digest_builtins.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"
#include "storage/load_save.h"
#include "storage/save_path.h"

#include <cstdio>
#include <string>

namespace {

// The bytes of the name's file: the save area first, read in blocks, then the game's folder, read
// whole. False when the file is in neither place or does not open.
bool ReadFile(const char* name, std::string* bytes) {
    const std::string saved = LoadSave_MapSaveForReading(name);
    if (!saved.empty() && LoadSave_FileExistsUTF8(saved.c_str())) {
        std::FILE* file = LoadSave_fopenUTF8(saved.c_str(), "rb");
        if (file == nullptr) return false;
        char block[2048];
        for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
            bytes->append(block, got);
        std::fclose(file);
        return true;
    }
    uint32_t size = 0;
    uint8_t* whole = LoadSave_ReadBundleFile(name, &size);
    if (whole == nullptr) return false;
    bytes->assign(reinterpret_cast<const char*>(whole), size);
    MemoryManager_Free(whole);
    return true;
}

template <std::string (*Digest)(const void*, size_t)>
void F_FileDigest(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    std::string bytes;
    RValue_SetString(
        result, ReadFile(Arg_GetString(args, 0), &bytes) ? Digest(bytes.data(), bytes.size()).c_str() : "");
}

} // namespace

void FileDigest_InitFunctions() {
    Function_Add("md5_file", F_FileDigest<Digest_MD5Hex>, 1);
    Function_Add("sha1_file", F_FileDigest<Digest_SHA1Hex>, 1);
}
