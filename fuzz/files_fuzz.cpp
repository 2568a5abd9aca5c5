// The readers of files a game opens by name that no other target reads: the first byte picks one, the
// rest is the file.
//   0: an ini text, parsed, every section and key read, then written back as text and parsed again;
//   1: a zip archive, extracted into a scratch folder under small limits, then the folder emptied.
// Neither may crash, read outside the bytes, or write outside its folder (an extraction that leaves the
// scratch folder stops the run).
#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "runner/functions/unzip_file.h"
#include "storage/ini_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr UnzipLimits kLimits{8u << 20, 200, 1u << 20};

volatile size_t s_sink = 0;
std::filesystem::path s_scratch;

void ReadAll(const IniFile& ini) {
    size_t sum = 0;
    for (const IniSection* section = ini.FirstSection(); section != nullptr; section = section->next) {
        sum += std::strlen(section->name);
        for (const IniKey* key = section->keys; key != nullptr; key = key->next)
            sum += std::strlen(key->name) + std::strlen(key->value);
    }
    s_sink = s_sink + sum;
}

void Ini(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    IniFile ini;
    if (!ini.SetText(text.c_str()) || !ini.Parse()) return;
    ReadAll(ini);
    char* written = ini.GetText();
    if (written == nullptr) return;
    IniFile again;
    if (again.SetText(written) && again.Parse()) ReadAll(again);
    MemoryManager_Free(written);
}

void Zip(const uint8_t* data, size_t size) {
    const std::filesystem::path archive = s_scratch / "input.zip";
    const std::filesystem::path folder = s_scratch / "out";
    if (std::FILE* file = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    } else {
        return;
    }
    char names[4 * 64];
    Command_UnzipFileWithin(archive.c_str(), folder.c_str(), 4, 64, names, kLimits);
    // Whatever was written lies inside the scratch folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(s_scratch)) {
        const std::string path = std::filesystem::weakly_canonical(entry.path()).string();
        if (path.rfind(s_scratch.string(), 0) != 0) std::abort();
    }
    std::filesystem::remove_all(folder);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DebugConsole().SetAvailable(false);
    ReleaseConsole().SetAvailable(false);
    char pattern[] = "/tmp/files-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    s_scratch = std::filesystem::canonical(pattern);
    std::atexit([] { std::filesystem::remove_all(s_scratch); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] % 2 == 0)
        Ini(data + 1, size - 1);
    else
        Zip(data + 1, size - 1);
    return 0;
}
