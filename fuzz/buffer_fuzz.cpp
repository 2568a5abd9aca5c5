// Buffers over any bytes: a file of any content loaded into buffers of every kind at offsets taken from
// the input, the input inflated and base64-decoded, and every typed read, peek and range operation over
// each result must neither crash nor touch memory outside the buffers.
//
// Input: ten header bytes (kind, alignment, buffer size, file offset, size, buffer offset), then the
// file's bytes; a shorter input is all file.
#include "base/console/console.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/builtins/buffer_builtins.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"
#include "storage/game_paths.h"
#include "storage/working_folder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path s_savePrefix;

struct Parameters {
    int32_t kind = buffer_grow;
    int32_t alignment = 1;
    int32_t bufferSize = 16;
    int32_t fileOffset = 0;
    int32_t size = -1;
    int32_t bufferOffset = 0;
};

int16_t Signed16(const uint8_t* bytes) {
    return static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
}

RValue Number(double x) {
    RValue value{};
    value.val = x;
    value.kind = RVK_NUMBER;
    return value;
}

// Calls the built-in with the arguments; errors are muted, so misuse only gives its fallback.
RValue Call(const char* name, std::initializer_list<RValue> args) {
    static std::map<const char*, BuiltinFunctionPtr> s_functions; // names are literals
    BuiltinFunctionPtr& function = s_functions[name];
    if (function == nullptr) Function_GetById(Function_FindBuiltin(name), nullptr, &function, nullptr);
    RValue values[5];
    std::copy(args.begin(), args.end(), values);
    RValue result{};
    result.kind = RVK_UNDEFINED;
    g_pCurrentBuiltinName = name;
    function(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), values);
    return result;
}

double CallNumber(const char* name, std::initializer_list<RValue> args) {
    RValue result = Call(name, args);
    const double number = RValue_GetKind(&result) == RVK_NUMBER ? result.val : -1;
    RValue_FreeAndSetUndefined(&result);
    return number;
}

void Discard(RValue result) {
    RValue_FreeAndSetUndefined(&result);
}

// Typed reads of every type from the start (at most 64 per type) and peeks around both ends, then, with
// ranges set, the range operations over the whole buffer.
void ReadEverything(double id, bool ranges = true) {
    IBuffer* buffer = Buffer_GetFromIndex(static_cast<int32_t>(id));
    if (buffer == nullptr) return;
    const int32_t size = buffer->size;
    for (int32_t type = 0; type <= 14; ++type) {
        Call("buffer_seek", {Number(id), Number(0), Number(0)});
        for (int reads = 0; reads < 64 && buffer->position < size; ++reads)
            Discard(Call("buffer_read", {Number(id), Number(type)}));
        for (int32_t offset :
             {-1, 0, 1, 2, 3, size / 2, size - 9, size - 3, size - 2, size - 1, size, size + 1})
            Discard(Call("buffer_peek", {Number(id), Number(offset), Number(type)}));
    }
    if (!ranges) return;
    for (const char* range : {"buffer_md5", "buffer_sha1", "buffer_crc32", "buffer_base64_encode"})
        Discard(Call(range, {Number(id), Number(size / 3), Number(-1)}));
    const double packed = CallNumber("buffer_compress", {Number(id), Number(0), Number(-1)});
    Call("buffer_delete", {Number(packed)});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ReleaseConsole().SetAvailable(false);
    DebugConsole().SetAvailable(false);
    g_CodeErrorsMuted = true;
    const auto root = std::filesystem::temp_directory_path() / ("hc_buffer_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "game");
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    std::filesystem::current_path(root / "game");
    static std::string dataFolder = (root / "game").string() + "/";
    g_WorkingFolder = dataFolder.data();
    g_LoadedGame.gameName = "BufferFuzz";
    s_savePrefix = root / "data" / "BufferFuzz";
    std::filesystem::create_directories(s_savePrefix);
    Buffer_InitFunctions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Parameters parameters;
    const uint8_t* file = data;
    size_t fileSize = size;
    if (size >= 10) {
        parameters.kind = data[0] % 5;
        parameters.alignment = 1 << (data[1] % 11);
        parameters.bufferSize = (data[2] | (data[3] << 8)) % 1024;
        parameters.fileOffset = Signed16(data + 4);
        parameters.size = Signed16(data + 6);
        parameters.bufferOffset = Signed16(data + 8);
        file += 10;
        fileSize -= 10;
    }
    std::ofstream(s_savePrefix / "in.bin", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file), static_cast<std::streamsize>(fileSize));
    RValue name{};
    RValue_SetString(&name, "in.bin");

    for (int32_t kind = buffer_fixed; kind <= buffer_vbuffer; ++kind) {
        for (int32_t offset : {parameters.bufferOffset, -1, parameters.bufferSize - 1}) {
            const int32_t bufferKind = (kind + parameters.kind) % 5;
            const double id = CallNumber("buffer_create", {Number(parameters.bufferSize), Number(bufferKind),
                                                           Number(parameters.alignment)});
            Call("buffer_load_partial",
                 {Number(id), name, Number(parameters.fileOffset), Number(parameters.size), Number(offset)});
            Call("buffer_load_ext", {Number(id), name, Number(offset)});
            ReadEverything(id, false);
            Call("buffer_delete", {Number(id)});
        }
    }

    const double loaded = CallNumber("buffer_load", {name});
    ReadEverything(loaded);
    const double inflated = CallNumber("buffer_decompress", {Number(loaded)});
    ReadEverything(inflated);
    Call("buffer_delete", {Number(inflated)});
    Call("buffer_delete", {Number(loaded)});

    RValue text{};
    RValue_SetString(&text, std::string(reinterpret_cast<const char*>(data), size).c_str());
    const double decoded = CallNumber("buffer_base64_decode", {text});
    ReadEverything(decoded);
    Call("buffer_delete", {Number(decoded)});
    RValue_FreeAndSetUndefined(&text);
    RValue_FreeAndSetUndefined(&name);
    return 0;
}
