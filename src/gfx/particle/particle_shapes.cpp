/*
 * Finds and keeps the picture of each built-in particle shape. Static initialisation points the
 * module at the build's image table. Particle_CreateTextures decodes table entries into textures,
 * and Particle_RegisterShapeNames separately looks for replacements among the embedded images.
 * Both results are arrays indexed by shape, answered by bounds-checked getters, and each array is
 * cleared by its own routine.
 */
#include "gfx/particle/particle_shapes.h"

#include "gfx/device/device_texture.h"
#include "gfx/texture/texture_chunks.h"

#include <algorithm>
#include <cstring>
#include <iterator>

const char* const kParticleShapeNames[14] = {
    "pt_shape_pixel",  "pt_shape_disk",  "pt_shape_square",    "pt_shape_line",  "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring",  "pt_shape_sphere",    "pt_shape_flare", "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow"};

namespace {

const uint8_t* s_table = nullptr;
uint64_t s_extent = 0;
TexturePageEntry* s_overrides[14] = {};
DeviceTexture* s_textures[14] = {};

// Copies the bytes rather than casting the pointer, so the offset needs no alignment. The caller
// must have checked that s_table is set.
uint32_t WordAt(uint64_t offset) {
    uint32_t value;
    std::memcpy(&value, s_table + offset, 4);
    return value;
}

} // namespace

void ParticleShape_SetImageTable(const uint8_t* table) {
    s_table = table;
    s_extent = 0;
    if (table == nullptr) return;
    // The end of the furthest blob: the entry sizes alone leave out the directory and the padding, and
    // would put the last blobs outside the table.
    const uint32_t count = WordAt(0);
    for (uint32_t k = 0; k < count; ++k) {
        // Added in 64 bits so that offset plus size cannot wrap. Entry 2, for example, has its
        // size at byte 20 and its offset at byte 24.
        const uint64_t end = uint64_t{WordAt(8 + 8ull * k)} + WordAt(4 + 8ull * k);
        if (end > s_extent) s_extent = end;
    }
}

bool ParticleShape_IsInImageTable(const uint8_t* pointer) {
    return s_table != nullptr && pointer >= s_table && pointer < s_table + s_extent;
}

DeviceTexture* ParticleShape_GetImage(int32_t n) {
    TextureInfo info{};
    if (s_table == nullptr || n < 0 || static_cast<uint32_t>(n) >= WordAt(0))
        return Texture_DecodeBlob(nullptr, 0, &info, false);
    const uint32_t size = WordAt(4 + 8ull * static_cast<uint32_t>(n));
    const uint32_t offset = WordAt(8 + 8ull * static_cast<uint32_t>(n));
    return Texture_DecodeBlob(s_table + offset, static_cast<int>(size), &info, false);
}

void Particle_CreateTextures() {
    for (int32_t i = 0; i < 14; ++i)
        s_textures[i] = ParticleShape_GetImage(i + 1);
}

void Particle_FreeTextures() {
    for (DeviceTexture*& texture : s_textures) {
        if (texture != nullptr) GR_Surface_FreeChecked(texture);
        // Nulled so that a second call frees nothing twice and ParticleShape_Texture stops
        // answering the freed texture.
        texture = nullptr;
    }
}

void Particle_RegisterShapeNames() {
    for (int32_t i = 0; i < 14; ++i) {
        const EmbeddedImage* image = Texture_FindEmbeddedImage(kParticleShapeNames[i], true);
        s_overrides[i] = image != nullptr ? image->entry : nullptr;
    }
}

void Particle_ForgetShapeNames() {
    std::fill(std::begin(s_overrides), std::end(s_overrides), nullptr);
}

TexturePageEntry* ParticleShape_Override(int32_t shape) {
    return shape >= 0 && shape < 14 ? s_overrides[shape] : nullptr;
}

DeviceTexture* ParticleShape_Texture(int32_t shape) {
    return shape >= 0 && shape < 14 ? s_textures[shape] : nullptr;
}

namespace {

struct TableAtStart {
    // Runs during static initialisation. s_table and s_extent have constant initialisers, which
    // are applied earlier and so cannot undo this.
    TableAtStart() { ParticleShape_SetImageTable(g_ParticleImageTable); }
};
const TableAtStart s_tableAtStart;

} // namespace
