/*
 * Keeps the table of backgrounds: it parses the chunk into records, finds them by index or name,
 * and makes, draws and frees their textures. Background_Load fills a local table and moves it into
 * s_table only if the reader has not failed. A record's page entry either points into the data
 * image or is allocated here, and ownsEntry tells the two apart for remaking and freeing. Textures
 * come later, through Background_InitTextures, which makes the texture before the entry that
 * stores its id.
 */
#include "room/background.h"

#include "base/data/data_image.h"
#include "gfx/draw/texture_draw.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/texture/texture_page_entry.h"
#include "runtime/state/loaded_game.h"
#include "sprite/bitmap32.h"
#include "sprite/bitmap_texture.h"

#include <memory>

namespace {

// Six 4-byte fields: name, three flags, entry offset and version.
constexpr uint32_t kRecordSize = 24;
// Seven 32-bit numbers, one skipped word and a 64-bit length: 28 + 4 + 8 = 40 bytes.
constexpr uint32_t kTileSetSize = 64 - 24;
// Eleven 16-bit values, the same eleven that MakeTexturePageEntry fills in.
constexpr uint32_t kPageEntrySize = 22;

// Three lists under the same index. The flag in named tells a background without a name from one
// whose name is empty.
struct BackgroundTable {
    std::vector<std::unique_ptr<CBackground>> records;
    std::vector<std::string> names;
    std::vector<uint8_t> named;
};

BackgroundTable s_table;

// The tile set of a record of version 2 or more, from offset 24 of the record at offset.
void ReadTileSet(CBackground* background, CDataReader& chunk, uint32_t offset) {
    CDataImage& image = chunk.Image();
    // The first test keeps the unsigned subtraction in the second from wrapping. With a chunk end
    // of 1000 and a record at 950, the tile set would start at 974, where 26 bytes are left for
    // the 40 needed, and that is a fault.
    if (offset + kRecordSize > chunk.End() || kTileSetSize > chunk.End() - offset - kRecordSize) {
        image.SetFault("the tile set of the background at %u runs past the chunk", offset);
        return;
    }
    CDataReader fields = image.Range(offset + kRecordSize, offset + kRecordSize + kTileSetSize);
    background->tileWidth = fields.I32();
    background->tileHeight = fields.I32();
    background->tileHSeparator = fields.I32();
    background->tileVSeparator = fields.I32();
    background->tileColumns = fields.I32();
    background->frameCount = fields.I32();
    background->tileCount = fields.I32();
    fields.U32(); // not read by the runner
    background->frameLength = static_cast<int64_t>(fields.U64());
    const uint32_t table = offset + kRecordSize + kTileSetSize;
    // Widened before multiplying: the product of two non-negative 32-bit counts, even times 4,
    // fits in 64 bits. 48 tiles of 2 frames give 96 words, or 384 bytes. A negative count would
    // turn into a huge number here, but the sign tests below reject it.
    const uint64_t words =
        static_cast<uint64_t>(background->tileCount) * static_cast<uint64_t>(background->frameCount);
    if (background->tileCount < 0 || background->frameCount < 0 || words * 4 > chunk.End() - table) {
        image.SetFault(
            "the frame table of the background at %u (%d tiles of %d frames) does not lie inside the "
            "chunk",
            offset, background->tileCount, background->frameCount);
        return;
    }
    // Asked before the resize, so a refusal leaves the frame list empty and nothing is allocated.
    if (!image.Draw(words * 4, "a tile set's frame table")) return;
    CDataReader frames = image.Range(table, table + static_cast<uint32_t>(words * 4));
    background->frames.resize(words);
    for (uint32_t& frame : background->frames)
        frame = frames.U32();
}

// Gives null when the record cannot be read. The name is handed out as soon as it is read, so it
// may be set even when null is returned.
std::unique_ptr<CBackground> ReadRecord(CDataReader& chunk, uint32_t offset, const char** name) {
    CDataImage& image = chunk.Image();
    if (offset < chunk.Begin() || offset > chunk.End() || kRecordSize > chunk.End() - offset) {
        image.SetFault("a background record at %u does not lie inside the chunk %u..%u", offset,
                       chunk.Begin(), chunk.End());
        return nullptr;
    }
    CDataReader record = image.Range(offset, offset + kRecordSize);
    auto background = std::make_unique<CBackground>();
    *name = record.String();
    background->transparent = record.U32() != 0;
    background->smooth = record.U32() != 0;
    background->preload = record.U32() != 0;
    const uint32_t entry = record.U32();
    const int32_t version = record.I32();
    // Offset 0 means no entry; width and height then stay 0.
    if (entry != 0) {
        if (!image.Check(entry, kPageEntrySize, "a background's texture-page entry")) return nullptr;
        // Bytes 16 to 19 are the ninth and tenth 16-bit values of the entry, its bounding width
        // and height.
        CDataReader fields = image.Range(entry + 16, entry + 20);
        background->width = static_cast<int16_t>(fields.U16());
        background->height = static_cast<int16_t>(fields.U16());
        // The pointer leads straight into the image's bytes, so the image must outlive the record.
        // ownsEntry stays false, which keeps DeleteOwnedEntry from deleting it.
        background->pageEntry =
            reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(image.Bytes()) + entry);
    }
    if (g_LoadedGame.newerLayout && version >= 2) ReadTileSet(background.get(), chunk, offset);
    return record.Failed() ? nullptr : std::move(background);
}

} // namespace

CBackground::CBackground() = default;

CBackground::~CBackground() {
    Free();
}

int64_t CBackground::GetTexture() const {
    return pageEntry ? TexturePageEntry_Register(pageEntry) : textureId;
}

void CBackground::CreateTexture() {
    UnloadTexture();
    textureId = GR_Texture_CreateFromBitmap(bitmap.get());
    // An id of 0 is a valid texture; only negative ids mean there is none.
    if (preload && textureId >= 0) GR_Texture_Preload(textureId);
}

void CBackground::MakeTexturePageEntry() {
    if (pageEntry && !ownsEntry) return;
    if (!bitmap) return;
    DeleteOwnedEntry();
    const auto w = static_cast<int16_t>(bitmap->GetWidth()), h = static_cast<int16_t>(bitmap->GetHeight());
    // The entry stores the texture id, so CreateTexture must have run before, and a texture made
    // anew needs a new entry. A 64 by 32 bitmap gives {0, 0, 64, 32, 0, 0, 64, 32, 64, 32, id}.
    pageEntry = new TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(textureId)};
    ownsEntry = true;
    width = w;
    height = h;
}

void CBackground::UnloadTexture() {
    if (textureId >= 0) GR_Texture_Unload(textureId);
    textureId = -1;
}

void CBackground::DeleteOwnedEntry() {
    // The script handle goes with the entry, so a handle handed out earlier resolves to nothing.
    if (ownsEntry && pageEntry) {
        TexturePageEntry_Forget(pageEntry);
        delete pageEntry;
    }
    // An entry inside the data image is let go of without being deleted; GetTexture and DrawPart
    // then fall back to textureId.
    pageEntry = nullptr;
    ownsEntry = false;
}

// Each step leaves its field in the state that its own test skips, so a second call, such as the
// destructor's after an explicit Free, releases nothing twice.
void CBackground::Free() {
    bitmap.reset();
    DeleteOwnedEntry();
    UnloadTexture();
    width = height = 0;
    transparent = smooth = preload = 0;
    tileWidth = tileHeight = tileHSeparator = tileVSeparator = tileColumns = frameCount = tileCount = 0;
    frameLength = 0;
    frames.clear();
}

bool CBackground::DrawPart(float left, float top, float partWidth, float partHeight, float x, float y,
                           float xscale, float yscale, float angle, const uint32_t colours[4],
                           float alpha) const {
    // The drawing calls take radians: 90 degrees becomes about 1.5708.
    const float radians = angle * 3.1415927f / 180.0f;
    if (pageEntry)
        return GR_Texture_DrawPartExtTPE(pageEntry, left, top, partWidth, partHeight, x, y, xscale, yscale,
                                         radians, colours[0], colours[1], colours[2], colours[3], alpha);
    return GR_Texture_DrawPartExt(textureId, left, top, partWidth, partHeight, x, y, xscale, yscale, radians,
                                  colours[0], colours[1], colours[2], colours[3], alpha);
}

// The old table goes first, so a failed load leaves the table empty rather than half filled or
// stale.
void Background_Load(CDataReader& body) {
    Background_Clear();
    const uint32_t count = body.Count(4);
    std::vector<uint32_t> offsets(count);
    for (uint32_t& offset : offsets)
        offset = body.U32();
    BackgroundTable table;
    table.records.resize(count);
    table.names.resize(count);
    table.named.resize(count);
    for (uint32_t i = 0; i < count && !body.Failed(); ++i) {
        // The empty index keeps its place so that later indices do not shift: offsets {100, 0,
        // 180} give three entries, of which index 1 is absent.
        if (offsets[i] == 0) continue;
        const char* name = nullptr;
        table.records[i] = ReadRecord(body, offsets[i], &name);
        if (name) {
            table.names[i] = name;
            table.named[i] = 1;
        }
    }
    if (!body.Failed()) s_table = std::move(table);
}

CBackground* Background_Data(int32_t index) {
    if (index < 0 || index >= Background_Count()) return nullptr;
    return s_table.records[static_cast<size_t>(index)].get();
}

bool Background_Exists(int32_t index) {
    return Background_Data(index) != nullptr;
}

const char* Background_GetName(int32_t index) {
    // The existence test comes first because it also checks the range before named is indexed.
    if (!Background_Exists(index) || !s_table.named[static_cast<size_t>(index)]) return "<undefined>";
    return s_table.names[static_cast<size_t>(index)].c_str();
}

int32_t Background_FindByName(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < Background_Count(); ++i)
        if (Background_Exists(i) && s_table.named[static_cast<size_t>(i)] &&
            s_table.names[static_cast<size_t>(i)] == name)
            return i;
    return -1;
}

int32_t Background_Count() {
    return static_cast<int32_t>(s_table.records.size());
}

void Background_Clear() {
    s_table = BackgroundTable{};
}

void Background_InitTextures() {
    for (const std::unique_ptr<CBackground>& background : s_table.records) {
        if (!background) continue;
        background->CreateTexture();
        background->MakeTexturePageEntry();
    }
}

// Once the names are cleared the three lists differ in length, so no name may be looked up until
// the records are cleared too. Unloading sets each texture id to -1, and the destructors that run
// afterwards find no texture left to unload.
void Background_FreeNames() {
    s_table.names.clear();
    s_table.named.clear();
    for (const std::unique_ptr<CBackground>& background : s_table.records)
        if (background) background->UnloadTexture();
    s_table.records.clear();
}
