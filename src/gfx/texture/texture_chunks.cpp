#include "gfx/texture/texture_chunks.h"

#include "base/console/console.h"
#include "gfx/device/device_texture.h"
#include "gfx/particle/particle_shapes.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_groups.h"
#include "gfx/texture/texture_page_entry.h"

#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

namespace {

std::vector<int>& Pages() {
    // Made in place, so the first use asks the heap for nothing (it may come from a release path while a
    // refusal unwinds); never destroyed, so teardown in any order still finds it.
    alignas(std::vector<int>) static unsigned char storage[sizeof(std::vector<int>)];
    static std::vector<int>* const pages = new (storage) std::vector<int>;
    return *pages;
}

std::vector<EmbeddedImage>& Embedded() {
    // Made in place, so the first use asks the heap for nothing (it may come from a release path while a
    // refusal unwinds); never destroyed, so teardown in any order still finds it.
    alignas(std::vector<EmbeddedImage>) static unsigned char storage[sizeof(std::vector<EmbeddedImage>)];
    static std::vector<EmbeddedImage>* const images = new (storage) std::vector<EmbeddedImage>;
    return *images;
}

TexturePageEntry* g_fallback = nullptr;

// The game data image: blobs inside it belong to the loader, never to a texture.
const uint8_t* g_imageBegin = nullptr;
size_t g_imageSize = 0;

// Blobs of the loaded game data and of the runner's particle image table are borrowed.
bool InDataImage(const uint8_t* blob) {
    if (ParticleShape_IsInImageTable(blob)) return true;
    return g_imageBegin != nullptr && blob >= g_imageBegin && blob < g_imageBegin + g_imageSize;
}

constexpr uint32_t kEntryTextureField = 20;

TexturePageEntry* EntryAt(CDataImage& image, uint32_t offset) {
    if (!image.Check(offset, sizeof(TexturePageEntry), "a texture-page entry")) return nullptr;
    return reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(image.Bytes()) + offset);
}

void MakePage(CDataImage& image, uint32_t index, uint32_t offset) {
    CDataReader record = image.At(offset);
    const uint32_t flags = record.U32();
    const uint32_t mipLevels = record.U32();
    const uint32_t size = record.U32();
    const int16_t width = static_cast<int16_t>(record.U32());
    const int16_t height = static_cast<int16_t>(record.U32());
    const uint32_t numberInGroup = record.U32();
    const uint32_t data = record.U32();
    const uint8_t* blob = nullptr;
    if (data != 0 && image.Check(data, size, "a texture page's data")) blob = image.Bytes() + data;
    if (image.Failed()) return;
    const int id =
        GR_Texture_CreateFromFileData(blob, blob != nullptr ? static_cast<int>(size) : 0, (flags & 1) != 0);
    CTexture* texture = GR_Texture_GetInfo(id);
    texture->pageIndex = static_cast<int32_t>(index);
    texture->numberInGroup = static_cast<int32_t>(numberInGroup);
    texture->mipLevels = static_cast<int32_t>(mipLevels);
    if (texture->texture == nullptr) {
        texture->width = texture->deviceWidth = width;
        texture->height = texture->deviceHeight = height;
        texture->texelWidth = width != 0 ? 1.0f / width : 1.0f;
        texture->texelHeight = height != 0 ? 1.0f / height : 1.0f;
    } else if (mipLevels != 0) {
        texture->texture->flags |= kTextureMarkedForMips;
        texture->texture->mipLimit = static_cast<int>(mipLevels);
    }
    Pages()[index] = id;
}

struct BlobOwnerAtStart {
    BlobOwnerAtStart() { Texture_SetBorrowedBlobTest(InDataImage); }
};
const BlobOwnerAtStart g_blobOwnerAtStart;

} // namespace

void Texture_LoadPagesChunk(CDataReader& body, const DataList& pageEntries) {
    CDataImage& image = body.Image();
    g_imageBegin = image.Bytes();
    g_imageSize = image.Size();
    const uint32_t count = body.Count(4);
    Pages().assign(count, -1);
    for (uint32_t i = 0; i < count && !image.Failed(); ++i)
        if (const uint32_t offset = body.U32(); offset != 0) MakePage(image, i, offset);
    // An entry listed twice is patched once: a second patch would read the texture id as a page.
    std::unordered_set<uint32_t> patched;
    for (uint32_t i = 0; i < pageEntries.count && !image.Failed(); ++i) {
        const uint32_t offset = image.U32At(pageEntries.first + 4 * i);
        TexturePageEntry* entry = offset != 0 ? EntryAt(image, offset) : nullptr;
        if (entry == nullptr || !patched.insert(offset).second) continue;
        const int16_t page = entry->texture;
        if (page < 0 || static_cast<uint32_t>(page) >= count)
            DebugConsole().Output("what!!!!\n");
        else
            image.PatchU16(offset + kEntryTextureField, static_cast<uint16_t>(Pages()[page]));
        TexturePageEntry_Register(entry);
    }
    TextureGroup_LinkTextures();
    TextureGroup_MarkInternal();
}

int Texture_PageCount() {
    return static_cast<int>(Pages().size());
}

int Texture_PageTextureId(int page) {
    const std::vector<int>& pages = Pages();
    return page >= 0 && static_cast<size_t>(page) < pages.size() ? pages[static_cast<size_t>(page)] : -1;
}

void Texture_FreePages() {
    Pages().clear();
}

bool Texture_LoadEmbeddedImages(CDataReader& body) {
    Texture_FreeEmbeddedImages();
    CDataImage& image = body.Image();
    if (body.U32() != 1) return false;
    const uint32_t count = body.Count(8);
    std::vector<EmbeddedImage> images;
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
        const char* name = body.String();
        TexturePageEntry* entry = EntryAt(image, body.U32());
        if (entry != nullptr) images.push_back({name, entry});
    }
    if (image.Failed()) return false;
    Embedded() = std::move(images);
    return true;
}

const EmbeddedImage* Texture_FindEmbeddedImage(const char* name, bool substring) {
    if (name == nullptr) return nullptr;
    for (const EmbeddedImage& image : Embedded()) {
        if (image.name == nullptr) continue;
        if (substring ? std::strstr(image.name, name) != nullptr : std::strcmp(image.name, name) == 0)
            return &image;
    }
    return nullptr;
}

void Texture_FindFallback() {
    const EmbeddedImage* image = Texture_FindEmbeddedImage("fallbacktexture", true);
    g_fallback = image != nullptr ? image->entry : nullptr;
}

TexturePageEntry* Texture_FallbackEntry() {
    return g_fallback;
}

void Texture_FreeEmbeddedImages() {
    Embedded().clear();
    g_fallback = nullptr;
}
