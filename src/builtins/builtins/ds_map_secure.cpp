#include "builtins/builtins/ds_map_secure.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "builtins/arrays/array_support.h"
#include "builtins/digests/base64.h"
#include "builtins/ds/ds_secure_key.h"
#include "builtins/json/json_ds.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/file/load_save_file.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "storage/load_save.h"
#include "storage/save_path.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int64_t kKeyLength = 80;

// The key followed by the base64 text of the map's JSON and its terminator; "{ }" for a dead id. Empty
// when the key cannot be built (a text without it could never be loaded again) or the map's text was
// refused its memory (the text of no map is not the map's).
std::string SecureText(int32_t mapId) {
    MemoryManagerPtr<char> key(DS_BuildSecureKey());
    if (key == nullptr) return std::string();
    char* json = nullptr;
    if (!DsMap_ToJsonText(mapId, &json)) return std::string();
    MemoryManagerPtr<char> held(json);
    const char* text = json != nullptr ? json : "{ }";
    const int64_t count = static_cast<int64_t>(std::strlen(text)) + 1;
    std::string block(key.get());
    block.resize(kKeyLength, '\0');
    std::string encoded(static_cast<size_t>((count + 2) / 3 * 4) + 1, '\0');
    Base64_Encode(reinterpret_cast<const uint8_t*>(text), count, encoded.data(),
                  static_cast<int64_t>(encoded.size()));
    encoded.pop_back();
    return block + encoded;
}

// The map of the base64 text after the key: a new map id, or -1 (*refused set when memory was refused
// for the map, muted).
int32_t MapOfPayload(const char* payload, int64_t available, bool* refused) {
    const int64_t room = (available + 1) * 3 / 4 + 4;
    std::string decoded(static_cast<size_t>(room), '\0');
    Base64_Decode(payload, room, reinterpret_cast<uint8_t*>(decoded.data()), true);
    return DsMap_FromJsonText(decoded.c_str(), -1, refused);
}

// Reads the key and, when it is this machine's, the rest of size bytes through read(bytes, count). The
// machine's key and the room for the rest are had before anything is read: when memory for them is
// refused, nothing is read (the refusal raises, or the answer is -1). *refused is set when memory was
// refused muted.
template <typename Read> int32_t LoadSecure(int64_t size, Read read, bool* refused) {
    const MemoryManagerPtr<char> own(DS_BuildSecureKey());
    if (own == nullptr) {
        *refused = true;
        return -1;
    }
    const int64_t rest = std::max<int64_t>(size - kKeyLength, 0);
    std::string payload(static_cast<size_t>(rest) + 1, '\0');
    char key[kKeyLength + 1] = {};
    read(key, kKeyLength);
    if (std::strncmp(key, own.get(), kKeyLength) != 0) return -1;
    read(payload.data(), rest);
    return MapOfPayload(payload.c_str(), rest, refused);
}

void F_DsMapSecureSave(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, 0);
    const int32_t map = Arg_GetInt32(args, 0);
    const char* name = Arg_GetString(args, 1);
    const std::string block = SecureText(map);
    // A write that fails keeps the old file whole; ds_map_secure_save answers nothing of it.
    if (!block.empty()) (void)LoadSave_WriteSaveFile(name, block.data(), static_cast<uint32_t>(block.size()));
}

void F_DsMapSecureSaveBuffer(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, 0);
    const int32_t map = Arg_GetInt32(args, 0);
    const int32_t buffer = Arg_GetInt32(args, 1);
    const std::string secure = SecureText(map);
    if (secure.empty()) {
        RValue_SetReal(result, -1);
        return;
    }
    arrays::HeldValue text; // an id that is not a buffer raises a script error: the text is released then too
    RValue_SetString(&text.value, secure.c_str());
    // A string refused its text (muted) would write nothing as the empty text does.
    if (text.value.str == nullptr || text.value.str->text == nullptr) {
        RValue_SetReal(result, -1);
        return;
    }
    const int32_t answer = Buffer_WriteByIndex(buffer, buffer_text, &text.value);
    RValue_SetReal(result, answer);
}

void F_DsMapSecureLoad(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    char path[1024];
    LoadSave_MakeSavePath(path, sizeof path, Arg_GetString(args, 0));
    if (path[0] == '\0') return;
    // A read handle has nothing to save: it is freed also when the load raises (memory refused).
    const LoadSaveFilePtr file(LoadSave_fopen(path, "rb"));
    if (file == nullptr) return;
    const int64_t size = LoadSave_fseek(file.get(), 0, 2);
    LoadSave_fseek(file.get(), 0, 0);
    bool refused = false;
    RValue_SetReal(result, LoadSecure(
                               size,
                               [&file](char* bytes, int64_t count) {
                                   LoadSave_fread(bytes, 1, static_cast<int32_t>(count), file.get());
                               },
                               &refused));
}

void F_DsMapSecureLoadBuffer(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    IBuffer* buffer = Buffer_GetFromIndex(Arg_GetInt32(args, 0));
    if (buffer == nullptr) return;
    // A load that memory refused (raised or muted) reads nothing of the buffer: its position (and a wrap
    // buffer's count of bytes wrapped over) goes back.
    const int32_t start = buffer->position, phase = buffer->alignPhase;
    const auto putBack = [&] {
        buffer->position = start;
        buffer->alignPhase = phase;
    };
    bool refused = false;
    try {
        RValue_SetReal(result, LoadSecure(
                                   buffer->size,
                                   [buffer](char* bytes, int64_t count) {
                                       buffer->ReadBytes(bytes, 1, static_cast<int32_t>(count));
                                   },
                                   &refused));
    } catch (...) {
        putBack();
        throw;
    }
    if (refused) putBack();
}

} // namespace

void DsMapSecure_InitFunctions() {
    Function_Add("ds_map_secure_save", F_DsMapSecureSave, 2);
    Function_Add("ds_map_secure_load", F_DsMapSecureLoad, 1);
    Function_Add("ds_map_secure_load_buffer", F_DsMapSecureLoadBuffer, 1);
    Function_Add("ds_map_secure_save_buffer", F_DsMapSecureSaveBuffer, 2);
}
