// The readers of files a game opens by name that no other target reads, and what a game does with
// what they read: the first byte picks one, the rest is the file.
//   0: an ini text, parsed, every section and key read, then written back as text and parsed again; then
//      as a saved file opened with ini_open, every key read with ini_read_string and ini_read_real, a
//      key written, closed (the file written again) and opened once more, the written key read back;
//   1: a zip archive, extracted into a folder of the save area under small limits; each extracted file
//      is read as a game reads one (file_text_open_read and its lines, buffer_load), then the folder is
//      emptied.
// Neither may crash, read outside the bytes, or write outside its folder (an extraction that leaves the
// save area stops the run).
#include "fuzz_builtins.h"
#include "fuzz_save_area.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "io/builtins/buffer_builtins.h"
#include "io/builtins/file_builtins.h"
#include "io/builtins/ini_builtins.h"
#include "runner/functions/unzip_file.h"
#include "runtime/values/code_error.h"
#include "storage/ini_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr UnzipLimits kLimits{8u << 20, 200, 1u << 20};

volatile size_t s_sink = 0;
std::filesystem::path s_saves;

// Every section and key of the file (their names, as a game knows them).
std::vector<std::pair<std::string, std::string>> ReadAll(const IniFile& ini) {
    std::vector<std::pair<std::string, std::string>> keys;
    size_t sum = 0;
    for (const IniSection* section = ini.FirstSection(); section != nullptr; section = section->next) {
        sum += std::strlen(section->name);
        for (const IniKey* key = section->keys; key != nullptr; key = key->next) {
            sum += std::strlen(key->name) + std::strlen(key->value);
            keys.emplace_back(section->name, key->name);
        }
    }
    s_sink = s_sink + sum;
    return keys;
}

// The file as a game's ini file: opened, every key read, one written and read back after closing.
void UseIni(const std::string& text, const std::vector<std::pair<std::string, std::string>>& keys) {
    FuzzSaveArea_Write(s_saves / "in.ini", text);
    RValue name = FuzzText("in.ini");
    FuzzRun("ini_open", {name});
    for (const auto& [section, key] : keys) {
        RValue s = FuzzText(section), k = FuzzText(key);
        FuzzRun("ini_section_exists", {s});
        FuzzRun("ini_key_exists", {s, k});
        FuzzRun("ini_read_string", {s, k, s});
        FuzzRun("ini_read_real", {s, k, FuzzNumber(-1)});
        RValue_FreeAndSetUndefined(&s);
        RValue_FreeAndSetUndefined(&k);
    }
    RValue section = FuzzText("fuzz"), key = FuzzText("written");
    FuzzRun("ini_write_real", {section, key, FuzzNumber(7)});
    FuzzRun("ini_close", {});
    FuzzRun("ini_open", {name});
    if (FuzzCallNumber("ini_read_real", {section, key, FuzzNumber(-1)}) != 7) std::abort();
    FuzzRun("ini_close", {});
    RValue_FreeAndSetUndefined(&section);
    RValue_FreeAndSetUndefined(&key);
    RValue_FreeAndSetUndefined(&name);
}

void Ini(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    IniFile ini;
    if (!ini.SetText(text.c_str()) || !ini.Parse()) return;
    const auto keys = ReadAll(ini);
    char* written = ini.GetText();
    if (written == nullptr) return;
    IniFile again;
    if (again.SetText(written) && again.Parse()) ReadAll(again);
    MemoryManager_Free(written);
    UseIni(text, keys);
}

// An extracted file read as a game reads one: as text, line by line to its end (at most as many lines
// as the archive has bytes: an entry may inflate far past them), and into a buffer.
void ReadExtracted(const char* path, size_t archiveSize) {
    RValue name = FuzzText(path);
    const double file = FuzzCallNumber("file_text_open_read", {name});
    for (size_t line = 0; file >= 0 && line <= archiveSize && FuzzCallNumber("file_text_eof", {FuzzNumber(file)}) == 0;
         ++line) {
        FuzzRun("file_text_read_string", {FuzzNumber(file)});
        FuzzRun("file_text_read_real", {FuzzNumber(file)});
        FuzzRun("file_text_readln", {FuzzNumber(file)});
    }
    FuzzRun("file_text_close", {FuzzNumber(file)});
    const double buffer = FuzzCallNumber("buffer_load", {name});
    FuzzRun("buffer_delete", {FuzzNumber(buffer)});
    RValue_FreeAndSetUndefined(&name);
}

void Zip(const uint8_t* data, size_t size) {
    const std::filesystem::path archive = s_saves / "input.zip";
    const std::filesystem::path folder = s_saves / "out";
    if (std::FILE* file = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    } else {
        return;
    }
    char names[4 * 64];
    Command_UnzipFileWithin(archive.c_str(), folder.c_str(), 4, 64, names, kLimits);
    // Whatever was written lies inside the save area.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(s_saves)) {
        const std::string path = std::filesystem::weakly_canonical(entry.path()).string();
        if (path.rfind(s_saves.string(), 0) != 0) std::abort();
        if (entry.is_regular_file() && path.rfind((folder / "").string(), 0) == 0) ReadExtracted(path.c_str(), size);
    }
    std::filesystem::remove_all(folder);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DebugConsole().SetAvailable(false);
    ReleaseConsole().SetAvailable(false);
    g_CodeErrorsMuted = true;
    s_saves = FuzzSaveArea_Make("FilesFuzz");
    Ini_InitFunctions();
    FileText_InitFunctions();
    Buffer_InitFunctions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] % 2 == 0)
        Ini(data + 1, size - 1);
    else
        Zip(data + 1, size - 1);
    g_CodeErrorSeen = false;
    return 0;
}
