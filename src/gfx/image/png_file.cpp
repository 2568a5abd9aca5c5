/*
 * Encodes pixels to PNG in memory first and hands the finished bytes to the save storage, so a
 * failed encode writes nothing.
 */
#include "gfx/image/png_file.h"

#include "gfx/image/png_encode.h"
#include "storage/load_save.h"

#include <vector>

bool write_png_file(const char* name, const uint8_t* pixels, int width, int height) {
    if (name == nullptr) return false;
    const std::vector<uint8_t> file = PNG_EncodeRGBA(pixels, width, height);
    if (file.empty()) return false;
    return LoadSave_WriteSaveFile(name, file.data(), static_cast<uint32_t>(file.size()));
}
