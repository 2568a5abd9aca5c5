#include "io/builtins/file_digest_builtins.h"

#include "base/memory/memory_manager.h"
#include "builtins/digests/digest_builtins.h"
#include "builtins/digests/md5.h"
#include "builtins/digests/sha1.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"
#include "storage/load_save.h"
#include "storage/save_path.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

struct MD5Digest {
    using Context = MD5Context;
    static void Start(Context* context) { MD5_Init(context); }
    static void Add(Context* context, const void* bytes, uint32_t count) { MD5_Update(context, bytes, count); }
    static std::string Finish(Context* context) { return Digest_MD5HexFinish(context); }
};

struct SHA1Digest {
    using Context = SHA1Context;
    static void Start(Context* context) { SHA1_Init(context); }
    static void Add(Context* context, const void* bytes, uint32_t count) { SHA1_Update(context, bytes, count); }
    static std::string Finish(Context* context) { return Digest_SHA1HexFinish(context); }
};

// The digest of the name's file into *hex: a file of the save area is hashed a block at a time as it is
// read, up to the length it had when opened, so that no file of any size is held whole; one of the
// game's folder is read whole. False when the file is in neither place or does not open.
template <typename Digest> bool DigestFile(const char* name, std::string* hex) {
    typename Digest::Context context;
    Digest::Start(&context);
    const std::string saved = LoadSave_MapSaveForReading(name);
    if (!saved.empty() && LoadSave_FileExistsUTF8(saved.c_str())) {
        std::FILE* file = LoadSave_fopenUTF8(saved.c_str(), "rb");
        if (file == nullptr) return false;
        std::fseek(file, 0, SEEK_END);
        long left = std::ftell(file);
        std::rewind(file);
        char block[2048];
        while (left > 0) {
            const size_t got = std::fread(block, 1, static_cast<size_t>(std::min<long>(left, sizeof block)), file);
            if (got == 0) break;
            Digest::Add(&context, block, static_cast<uint32_t>(got));
            left -= static_cast<long>(got);
        }
        std::fclose(file);
        *hex = Digest::Finish(&context);
        return true;
    }
    uint32_t size = 0;
    uint8_t* whole = LoadSave_ReadBundleFile(name, &size);
    if (whole == nullptr) return false;
    Digest::Add(&context, whole, size);
    MemoryManager_Free(whole);
    *hex = Digest::Finish(&context);
    return true;
}

template <typename Digest>
void F_FileDigest(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    std::string hex;
    RValue_SetString(result, DigestFile<Digest>(Arg_GetString(args, 0), &hex) ? hex.c_str() : "");
}

} // namespace

void FileDigest_InitFunctions() {
    Function_Add("md5_file", F_FileDigest<MD5Digest>, 1);
    Function_Add("sha1_file", F_FileDigest<SHA1Digest>, 1);
}
