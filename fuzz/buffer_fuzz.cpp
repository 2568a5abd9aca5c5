// Buffers over any bytes: a file of any content loaded into buffers of every kind at offsets taken from
// the input, the input inflated and base64-decoded, and every typed read, peek and range operation over
// each result must neither crash nor touch memory outside the buffers. The file loaded whole and the
// decoded text are read to their ends with every type, as a game reads what it loaded.
//
// Input: ten header bytes (kind, alignment, buffer size, file offset, size, buffer offset), then the
// file's bytes; a shorter input is all file.
#include "fuzz_builtins.h"
#include "fuzz_save_area.h"

#include "base/console/console.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/builtins/buffer_builtins.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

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

// Typed reads of every type from the start (at most reads a type, or to the end) and peeks around both
// ends; a buffer a game made from the file (ranges set) then goes through the range operations.
void ReadEverything(double id, int32_t reads, bool ranges) {
    IBuffer* buffer = Buffer_GetFromIndex(static_cast<int32_t>(id));
    if (buffer == nullptr) return;
    const int32_t size = buffer->size;
    for (int32_t type = 0; type <= 14; ++type) {
        FuzzRun("buffer_seek", {FuzzNumber(id), FuzzNumber(0), FuzzNumber(0)});
        for (int32_t read = 0; read < reads && buffer->position < size; ++read)
            FuzzRun("buffer_read", {FuzzNumber(id), FuzzNumber(type)});
        for (int32_t offset :
             {-1, 0, 1, 2, 3, size / 2, size - 9, size - 3, size - 2, size - 1, size, size + 1})
            FuzzRun("buffer_peek", {FuzzNumber(id), FuzzNumber(offset), FuzzNumber(type)});
    }
    if (!ranges) return;
    for (const char* range : {"buffer_md5", "buffer_sha1", "buffer_crc32", "buffer_base64_encode"})
        FuzzRun(range, {FuzzNumber(id), FuzzNumber(size / 3), FuzzNumber(-1)});
    const double packed = FuzzCallNumber("buffer_compress", {FuzzNumber(id), FuzzNumber(0), FuzzNumber(-1)});
    FuzzRun("buffer_delete", {FuzzNumber(packed)});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ReleaseConsole().SetAvailable(false);
    DebugConsole().SetAvailable(false);
    g_CodeErrorsMuted = true;
    s_savePrefix = FuzzSaveArea_Make("BufferFuzz");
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
    FuzzSaveArea_Write(s_savePrefix / "in.bin", std::string_view(reinterpret_cast<const char*>(file), fileSize));
    RValue name{};
    RValue_SetString(&name, "in.bin");

    for (int32_t kind = buffer_fixed; kind <= buffer_vbuffer; ++kind) {
        for (int32_t offset : {parameters.bufferOffset, -1, parameters.bufferSize - 1}) {
            const int32_t bufferKind = (kind + parameters.kind) % 5;
            const double id = FuzzCallNumber("buffer_create", {FuzzNumber(parameters.bufferSize), FuzzNumber(bufferKind),
                                                           FuzzNumber(parameters.alignment)});
            FuzzRun("buffer_load_partial",
                 {FuzzNumber(id), name, FuzzNumber(parameters.fileOffset), FuzzNumber(parameters.size), FuzzNumber(offset)});
            FuzzRun("buffer_load_ext", {FuzzNumber(id), name, FuzzNumber(offset)});
            ReadEverything(id, 64, false);
            FuzzRun("buffer_delete", {FuzzNumber(id)});
        }
    }

    // The file loaded whole is read to its end; what it inflates to, as many reads as the file has bytes.
    const auto reads = static_cast<int32_t>(fileSize + 1);
    const double loaded = FuzzCallNumber("buffer_load", {name});
    ReadEverything(loaded, reads, true);
    const double inflated = FuzzCallNumber("buffer_decompress", {FuzzNumber(loaded)});
    ReadEverything(inflated, reads, true);
    FuzzRun("buffer_delete", {FuzzNumber(inflated)});
    FuzzRun("buffer_delete", {FuzzNumber(loaded)});

    RValue text{};
    RValue_SetString(&text, std::string(reinterpret_cast<const char*>(data), size).c_str());
    const double decoded = FuzzCallNumber("buffer_base64_decode", {text});
    ReadEverything(decoded, static_cast<int32_t>(size + 1), true);
    FuzzRun("buffer_delete", {FuzzNumber(decoded)});
    RValue_FreeAndSetUndefined(&text);
    RValue_FreeAndSetUndefined(&name);
    return 0;
}
