/*
 * Moves the high-score table between memory and its save file, leaving the byte format to
 * HighScore_Decode and HighScore_Encode.
 */
#include "io/highscore_file.h"

#include "base/memory/memory_manager.h"
#include "builtins/highscore/highscore.h"
#include "storage/load_save.h"

namespace {

constexpr char kFileName[] = "hiscore.dat";

} // namespace

void HighScore_Load() {
    uint32_t size = 0;
    uint8_t* data = LoadSave_ReadSaveFile(kFileName, &size);
    // Decoding runs even when the read gave null, then with size 0.
    HighScore_Decode(data, data != nullptr ? size : 0);
    MemoryManager_Free(data);
}

bool HighScore_Save() {
    // An unchanged table answers success without touching the file.
    if (!HighScore_Changed()) return true;
    const std::vector<uint8_t> bytes = HighScore_Encode();
    return LoadSave_WriteSaveFile(kFileName, bytes.data(), static_cast<uint32_t>(bytes.size()));
}
