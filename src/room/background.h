// CBackground: a background image of the BGND chunk, which in games of the newer data format is also a
// tile set (tile grid and tile animation for tile maps), and the background table.
//
// BGND: a list {u32 count, count u32 offsets} (offset 0 leaves the index empty) of records: name,
// transparent, smooth, preload, texture-page entry offset (0 none), record version, then from version 2
// in games of the newer data format the tile set: tile width, height, horizontal and vertical separator,
// columns, frame count, tile count, an unread word, the frame length in microseconds (64-bit) and tile
// count x frame count u32 tile indices. Every record and frame table must lie inside the chunk and every
// entry inside the image; counts must not be negative.
//
// Textures: a background made at run time from a bitmap gets a texture of it and a texture-page entry of
// its own covering the whole bitmap (Background_InitTextures when graphics start); a background of the
// data file draws through its entry in the data image. A record releases its bitmap, its own entry and
// its texture when it is freed. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBitmap32;
class CDataReader;
struct TexturePageEntry;

class CBackground {
  public:
    CBackground();
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    // Draws the rectangle (left, top, width, height) of the image at (x, y), scaled and turned by angle
    // degrees, with four corner colours (top-left, top-right, bottom-right, bottom-left) and alpha:
    // through the texture-page entry when there is one, else through the texture; false when nothing
    // could be drawn.
    bool DrawPart(float left, float top, float partWidth, float partHeight, float x, float y, float xscale,
                  float yscale, float angle, const uint32_t colours[4], float alpha) const;
    // The texture as scripts hold it: the script handle of the texture-page entry, or the texture id
    // when there is no entry (-1 for a background of the data file without one).
    int64_t GetTexture() const;

    // Unloads the texture it has, then makes one from the bitmap (-1 without one), made resident when
    // preload is set.
    void CreateTexture();
    // A record without an entry, or with an entry of its own (freed first), that has a bitmap gets a new
    // entry of its own covering the whole bitmap on its texture, and the bitmap's size; an entry in the
    // data image is left alone.
    void MakeTexturePageEntry();
    // Unloads the texture (an id of 0 or more) and sets the id to -1.
    void UnloadTexture();
    // Deletes the bitmap, frees an entry of its own, unloads the texture and puts every field back.
    void Free();
    // Frees an entry of its own with its script handle; leaves the record without an entry.
    void DeleteOwnedEntry();

    int32_t width = 0, height = 0; // the entry's bounding size
    uint8_t transparent = 0, smooth = 0, preload = 0;
    int32_t textureId = -1;
    std::unique_ptr<CBitmap32> bitmap;     // the image made at run time, or none
    TexturePageEntry* pageEntry = nullptr; // the 22-byte entry inside the game data image or owned, or none
    bool ownsEntry = false;
    int32_t tileWidth = 0, tileHeight = 0;
    int32_t tileHSeparator = 0, tileVSeparator = 0;
    int32_t tileColumns = 0;
    int32_t frameCount = 0; // animation frames per tile
    int32_t tileCount = 0;
    int64_t frameLength = 0; // microseconds
    // tileCount x frameCount tile indices, a row per tile.
    std::vector<uint32_t> frames;
};

// Reads the chunk, replacing the table; a fault of the image on a bad record.
void Background_Load(CDataReader& body);
// The record at index, or null outside the table or for an empty index.
CBackground* Background_Data(int32_t index);
bool Background_Exists(int32_t index);
// The name, or "<undefined>" for an absent background.
const char* Background_GetName(int32_t index);
// The first present index whose name equals the text exactly, else -1.
int32_t Background_FindByName(const char* name);
// The table's length.
int32_t Background_Count();
// Deletes every record and empties the table (before the data is loaded).
void Background_Clear();
// Every record's texture and entry made from its bitmap, when graphics start.
void Background_InitTextures();
// Shut-down: the names go, every texture is unloaded, then every record is deleted.
void Background_FreeNames();
