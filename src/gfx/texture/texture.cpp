// The table and the ways a texture comes into being.
#include "gfx/texture/texture.h"

#include "base/integrity/integrity_check.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "gfx/device/device_texture.h"
#include "gfx/device/readback.h"
#include "gfx/surface/surface.h"
#include "gfx/texture/texture_groups.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/device/texture_stages.h"
#include "gfx/gfx_integrity.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

// The vector holds pointers, so its growth moves only the pointers: a CTexture address stays good
// until that record is deleted by a trim or by freeing the table.
std::vector<CTexture*>& Table() {
    // Made in place, so the first use asks the heap for nothing (it may come from a release path while a
    // refusal unwinds); never destroyed, so teardown in any order still finds it.
    alignas(std::vector<CTexture*>) static unsigned char storage[sizeof(std::vector<CTexture*>)];
    static std::vector<CTexture*>* const table = new (storage) std::vector<CTexture*>;
    return *table;
}

bool g_surfaceDepth = true;

void ResetSlot(CTexture* record) {
    *record = CTexture{};
}

// A new slot made live with the device texture (which may be null) and sizes from it. A slot refused
// memory frees the texture (not the blob it was decoded from, which stays its caller's) and raises on.
int MakeLive(DeviceTexture* texture, int width, int height) {
    int id = -1;
    try {
        id = GR_Texture_AllocSlot();
    } catch (...) {
        if (texture != nullptr) {
            texture->source = nullptr;
            GR_Surface_FreeChecked(texture);
        }
        throw;
    }
    CTexture* record = Table()[static_cast<size_t>(id)];
    record->inUse = true;
    record->borrowed = false;
    record->texture = texture;
    record->width = static_cast<int16_t>(width);
    record->height = static_cast<int16_t>(height);
    const int deviceWidth = texture != nullptr ? texture->width : width;
    const int deviceHeight = texture != nullptr ? texture->height : height;
    record->deviceWidth = static_cast<int16_t>(deviceWidth);
    record->deviceHeight = static_cast<int16_t>(deviceHeight);
    // A texel size is the reciprocal of the device size, so 256 wide gives 0.00390625; a size of 0
    // gives 1 rather than a division by zero.
    record->texelWidth = deviceWidth != 0 ? 1.0f / static_cast<float>(deviceWidth) : 1.0f;
    record->texelHeight = deviceHeight != 0 ? 1.0f / static_cast<float>(deviceHeight) : 1.0f;
    if (texture != nullptr) texture->id = id;
    return id;
}

// Frees a device texture that is not bound as a target; one that is bound is left to the refusal of the
// checked free. True when it was freed.
bool FreeDeviceTexture(DeviceTexture* texture) {
    // The screen texture counts as freed even while it is bound. On false the device texture still
    // exists, so the caller must keep its pointer to it.
    if (texture != GR_D3D_ScreenTexture() && GR_D3D_IsColourTarget(texture)) {
        GR_Surface_FreeChecked(texture);
        return false;
    }
    GR_Surface_FreeChecked(texture);
    return true;
}

} // namespace

int GR_Texture_Count() {
    return static_cast<int>(Table().size());
}

int GR_Texture_AllocSlot() {
    std::vector<CTexture*>& table = Table();
    // Taking a slot does not mark it in use: until MakeLive does, a second call would return the
    // same index. With slots 0 and 2 in use and 1 free the result is 1; with all three in use it
    // is 3.
    for (size_t i = 0; i < table.size(); ++i)
        if (!table[i]->inUse) {
            ResetSlot(table[i]);
            return static_cast<int>(i);
        }
    // Owned until listed: a refused growth of the table keeps no record.
    auto record = std::make_unique<CTexture>();
    table.push_back(record.get());
    record.release();
    return static_cast<int>(table.size() - 1);
}

CTexture* GR_Texture_GetInfo(int id) {
    const std::vector<CTexture*>& table = Table();
    if (id < 0 || static_cast<size_t>(id) >= table.size() || !table[static_cast<size_t>(id)]->inUse)
        return nullptr;
    return table[static_cast<size_t>(id)];
}

int GR_Texture_CreateFromFileData(const uint8_t* blob, int size, bool flag) {
    TextureInfo info;
    DeviceTexture* texture =
        blob != nullptr && size > 0 ? Texture_DecodeBlob(blob, size, &info, flag) : nullptr;
    // A failed decode still takes a slot, so a data-file page has a valid id; the page loader then
    // writes the page's own size over the 1 by 1.
    if (texture == nullptr) return MakeLive(nullptr, 1, 1);
    return MakeLive(texture, texture->width, texture->height);
}

int GR_Texture_CreateFromRGBA(int width, int height, const uint8_t* data, int size) {
    TextureInfo info;
    DeviceTexture* texture = nullptr;
    // For positive sizes the byte count decides how the data is read: at 64 by 32, a size of 8192
    // means raw pixels and any other size is decoded as an image blob.
    if (int64_t{width} * height * 4 == size && width > 0 && height > 0)
        texture = GR_D3D_CreateTextureFromRGBA(data, size, width, height, &info, 6);
    else
        texture = Texture_DecodeBlob(data, size, &info, false);
    if (texture == nullptr) return -1;
    return MakeLive(texture, width, height);
}

int GR_Texture_CreateFromPixels(int width, int height, const uint8_t* alpha) {
    if (width <= 0 || height <= 0 || alpha == nullptr) return -1;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (count > INT32_MAX / 4) return -1; // past any texture's size, and the upload's byte count
    MemoryManagerPtr<uint8_t> pixels(
        static_cast<uint8_t*>(MemoryManager_Alloc(count * 4, __FILE__, __LINE__, false)));
    if (pixels == nullptr) return -1;
    // One alpha byte becomes four bytes: alpha 128 at index 2 fills bytes 8 to 11 with 255, 255,
    // 255, 128.
    for (size_t i = 0; i < count; ++i) {
        uint8_t* pixel = pixels.get() + 4 * i;
        pixel[0] = pixel[1] = pixel[2] = 0xff;
        pixel[3] = alpha[i];
    }
    DeviceTexture* texture = GR_D3D_CreateTexture(width, height, 0, 0, 6);
    const int id = MakeLive(texture, width, height);
    CTexture* record = GR_Texture_Get(id, false, true, true, true);
    // MakeLive accepts a null texture, so a failed creation has taken a slot as well. This one
    // test catches that and a refused copy, and the unload gives the slot back before -1 is
    // returned.
    if (record == nullptr || record->borrowed || record->texture == nullptr ||
        !Graphics::CopySurface(record->texture, width, height, pixels.get(), static_cast<int>(count * 4),
                               6)) {
        GR_Texture_Unload(id);
        return -1;
    }
    return id;
}

int GR_Texture_CreateFromImageData(const uint8_t* blob, int size) {
    TextureInfo info;
    DeviceTexture* texture = Texture_DecodeBlob(blob, size, &info, false);
    if (texture == nullptr) return -1;
    return MakeLive(texture, texture->width, texture->height);
}

int GR_Texture_CreateTarget(int width, int height, bool renderTarget, uint32_t extra, int format) {
    uint32_t flags = 0;
    // extra counts only for a render target and moves up three bits, clear of the low flags: 2
    // becomes 16. A plain texture is created with flags 0.
    if (renderTarget)
        flags = (extra << 3) | kCreateRenderTarget | (g_surfaceDepth ? uint32_t{kCreateDepth} : 0u);
    DeviceTexture* texture = GR_D3D_CreateTexture(width, height, 0, flags, format);
    return MakeLive(texture, width, height);
}

void GR_Texture_SetSurfaceDepth(bool on) {
    g_surfaceDepth = on;
}

bool GR_Texture_GetSurfaceDepth() {
    return g_surfaceDepth;
}

int GR_Texture_AttachNew(DeviceTexture* texture, int width, int height) {
    const int id = MakeLive(texture, width, height);
    CTexture* record = Table()[static_cast<size_t>(id)];
    // MakeLive took the device size from the texture; the given size replaces it, so the logical,
    // device and texel sizes all follow the arguments.
    record->deviceWidth = static_cast<int16_t>(width);
    record->deviceHeight = static_cast<int16_t>(height);
    record->texelWidth = width != 0 ? 1.0f / static_cast<float>(width) : 1.0f;
    record->texelHeight = height != 0 ? 1.0f / static_cast<float>(height) : 1.0f;
    return id;
}

void GR_Texture_Unload(int id) {
    CTexture* record = GR_Texture_GetInfo(id);
    if (record == nullptr) return;
    if (record->Resident()) {
        // The address is kept only for comparison: after the free, the loop below looks for
        // borrowers that hold it and never reads through it.
        DeviceTexture* freed = record->texture;
        // When the free is refused because the texture is bound as a target, the record, its group
        // and its slot all stay as they were.
        if (!FreeDeviceTexture(freed)) return;
        record->texture = nullptr;
        // Pages that showed it while their own was loading show nothing now.
        for (CTexture* other : Table())
            if (other->borrowed && other->texture == freed) {
                other->texture = nullptr;
                other->borrowed = false;
            }
    }
    if (TextureGroup* group = TextureGroup_Get(record->group)) group->loaded = false;
    // A data-file page stays in use because page entries were patched with its texture id at load;
    // giving the slot away would make them draw another texture.
    if (record->pageIndex == -1) record->inUse = false;
}

void GR_Texture_TrimTo(int count) {
    std::vector<CTexture*>& table = Table();
    // Only the tail is cut, so no remaining id changes. With count 4 and seven slots of which only
    // 5 is in use, slot 6 goes and the loop stops at 5, leaving six.
    while (table.size() > static_cast<size_t>(count > 0 ? count : 0) && !table.back()->inUse) {
        delete table.back();
        table.pop_back();
    }
}

void GR_Texture_FreeAll() {
    // Surfaces go first: they come off the target stack before their textures are freed, and no surface
    // record outlives the table its texture id points into.
    GR_Surface_FreeAll();
    std::vector<CTexture*>& table = Table();
    // Device textures have to go while the records that point to them still exist; deleting a
    // record does not free its texture.
    for (size_t i = 0; i < table.size(); ++i)
        GR_Texture_Unload(static_cast<int>(i));
    GR_Texture_FreeTable();
}

void GR_Texture_FreeTable() {
    std::vector<CTexture*>& table = Table();
    for (CTexture* record : table)
        delete record;
    table.clear();
    table.shrink_to_fit();
}

void GR_Texture_FlushAll(bool all) {
    for (DeviceTexture* texture = DeviceTexture_First(); texture != nullptr; texture = texture->next)
        if (all || !(texture->flags & kTextureKept)) GR_D3D_ReleaseTexture(texture);
}

bool GR_Texture_IsFormatSupported(int format) {
    return GR_D3D_IsSurfaceFormatSupported(format);
}

void GR_Texture_SetDeviceTexture(CTexture* record, int id, DeviceTexture* texture) {
    texture->id = id;
    // The previous pointer is overwritten without a free, so a device texture the record still
    // owned must be released first. The in-use flag, page index and group are left untouched.
    record->texture = texture;
    record->borrowed = false;
    record->width = record->deviceWidth = static_cast<int16_t>(texture->width);
    record->height = record->deviceHeight = static_cast<int16_t>(texture->height);
    record->texelWidth = texture->width != 0 ? 1.0f / static_cast<float>(texture->width) : 1.0f;
    record->texelHeight = texture->height != 0 ? 1.0f / static_cast<float>(texture->height) : 1.0f;
}

void GR_Texture_CheckIntegrity(IntegrityReport& report) {
    const std::vector<CTexture*>& table = Table();
    // Each device texture is owned by one record; a borrowed one stands in for a record while another
    // owns it.
    std::vector<std::pair<const DeviceTexture*, int64_t>> owned;
    // The first pass gathers each owner with its slot id; borrowers have to wait for the second,
    // since an owner may sit at a higher index.
    for (size_t i = 0; i < table.size(); ++i) {
        const CTexture* record = table[i];
        const auto id = static_cast<int64_t>(i);
        if (record == nullptr) {
            report.Broken(id, "texture slot holds no record");
            continue;
        }
        if (!record->Resident()) continue;
        if (!record->inUse) report.Broken(id, "texture slot out of use keeps a device texture");
        if (record->texture->id != id) report.Broken(id, "texture's device texture names id %d", record->texture->id);
        owned.emplace_back(record->texture, id);
    }
    // Sorting puts owners of one device texture side by side in id order: if 3 and 7 both hold it,
    // the report is made on 7 and names 3.
    std::sort(owned.begin(), owned.end());
    for (size_t i = 1; i < owned.size(); ++i)
        if (owned[i].first == owned[i - 1].first)
            report.Broken(owned[i].second, "texture owns the device texture of texture %lld",
                          static_cast<long long>(owned[i - 1].second));
    for (size_t i = 0; i < table.size(); ++i) {
        const CTexture* record = table[i];
        if (record == nullptr || record->texture == nullptr || !record->borrowed) continue;
        // No slot has id -1, so this key sorts just before every entry for the same device texture
        // and the search lands on the first of them, if there is one.
        const auto found = std::lower_bound(owned.begin(), owned.end(),
                                            std::make_pair(static_cast<const DeviceTexture*>(record->texture), int64_t{-1}));
        if (found == owned.end() || found->first != record->texture)
            report.Broken(static_cast<int64_t>(i), "texture borrows a device texture that no texture owns");
    }
}
