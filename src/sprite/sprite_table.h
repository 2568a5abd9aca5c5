// The sprite table: every sprite of the game, loaded or made at run time, by index, with a name per slot
// and a name hash that finds indices by name (the text compared, not only its hash).
//
// Slots are never reused or removed while the game runs: a deleted sprite leaves an empty slot and every
// new sprite takes the next index at the end, named "__newsprite%d" with it. The table owns the records
// and the names; a record's name pointer is its slot's text.
//
// Files of sprite_add and sprite_replace are read through the save area first, then the game's own
// files; downloads go through the download hook, which the HTTP layer installs (Io_Install); without it
// no download starts. Main thread only.
#pragma once

#include <cstdint>

class CSprite;
struct TexturePageEntry;

// The record at index, or null outside the table or for an empty slot.
CSprite* Sprite_Get(int32_t index);
bool Sprite_Exists(int32_t index);
// The index stored for the name, or -1.
int32_t Sprite_FindByName(const char* name);
// The slot's name, or "<undefined>" outside the table or for an empty slot.
const char* Sprite_GetName(int32_t index);
// Slots that hold a record.
int32_t Sprite_CountLoaded();
// The number of slots.
int32_t Sprite_Count();

// Appends an empty sprite (its name in the hash); answers its index, -1 when no memory is left for it.
[[nodiscard]] int32_t Sprite_AddEmpty();
// Takes back the sprite at index when it holds the last slot (as one just appended): its record, name
// and hash entry released and the count one less. Asks for no memory. False, nothing changed, for any
// other index.
bool Sprite_RemoveLast(int32_t index);

// The request record of a download, shared with native extensions: the sprite index, the strip's frame
// count, the origin and the flags (bit 0 precise, bit 1 remove background, bit 2 smooth, bit 3 carried).
struct SpriteAsyncRecord {
    int32_t index;
    int32_t frameCount;
    int32_t xOrigin, yOrigin;
    int32_t flags;
};
static_assert(sizeof(SpriteAsyncRecord) == 20);

// Appends an empty sprite, stores its index in *index and answers a new request record for it, which
// Sprite_AsyncContextFree releases. Without memory for the record or the sprite: null, *index -1 and no
// sprite added.
[[nodiscard]] SpriteAsyncRecord* Sprite_AddEmptyWithInfo(int32_t* index, int32_t xOrigin, int32_t yOrigin, int32_t frameCount,
                                           int32_t flags);
void Sprite_AsyncContextFree(SpriteAsyncRecord* record);

// Appends a sprite loaded from a file (".qxs" files as vector sprites, others as images or skeletons), or
// starts its download for an "http://" or "https://" address; the new index, or -1 with the table as it
// was (no name, a missing or unreadable file, or no download).
int32_t Sprite_Add(const char* name, int32_t frameCount, bool precise, bool transparent, bool smooth, bool flag3,
                   int32_t xOrigin, int32_t yOrigin, bool placeholder);
// Refills slot index from a file (true when it loaded) or starts a download into it (false).
bool Sprite_Replace(int32_t index, const char* name, int32_t frameCount, bool precise, bool transparent,
                    bool smooth, bool flag3, int32_t xOrigin, int32_t yOrigin);
// Appends a copy of sprite index (a loaded sprite's frames read back into bitmaps of its own); its index,
// or -1 when the slot holds no sprite or memory was refused (then no slot is added and nothing kept).
[[nodiscard]] int32_t Sprite_Duplicate(int32_t index);
// Makes the destination a copy of the source (an empty destination slot gets a record); false unless
// both lie in the table and the source holds a record, and false with the destination as it was when
// memory was refused.
[[nodiscard]] bool Sprite_Assign(int32_t destination, int32_t source);
// Deletes the sprite; its slot stays empty and its name leaves the hash. False for no sprite. The record
// is emptied at once (what holds it sees a sprite without frames) and deleted by Sprite_ReleaseDeleted.
bool Sprite_Delete(int32_t index);
// Deletes the records of deleted sprites and frees the skeleton data let go of (by deleting, replacing
// or emptying a sprite): at the frame's end, when no engine code holds one.
void Sprite_ReleaseDeleted();
// Flags the instances that use the sprite for a new bounding box (through the installed hook).
void Sprite_MarkInstancesBBoxDirty(int32_t index);
// Takes the name out of the hash.
void Sprite_RemoveName(const char* name);

// The texture id of the sprite's first frame; -1 when it does not exist or has none.
int Sprite_FirstTexture(int index);
// The frames an animation of the sprite wraps at: 0 for a missing sprite; for a skeletal one the frames of
// its first animation (truncated), 1 without skeleton data; else its frame count.
int32_t Sprite_GetFrameCount(int32_t index);

// Makes the textures and local entries of every sprite (after graphics start); false when memory refused
// one of them (the others are made all the same).
[[nodiscard]] bool Sprite_InitTextures();
// The module reset before the game data is read: every record and name released, the hash emptied.
void Sprite_Free();
// Shut-down: textures unloaded, then every record and name released.
void Sprite_FreeNames();

// Slot management for the loader: the table sized to count empty slots (after Sprite_Free), and a
// slot given its record and the name's copy, listed in the hash (released first when the slot had one).
// SetCount answers false, the table as it was, when no memory is left for the slots; SetSlot answers
// false, the slot as it was and the record not taken, when no memory is left for the name or its entry.
[[nodiscard]] bool Sprite_SetCount(int32_t count);
[[nodiscard]] bool Sprite_SetSlot(int32_t index, CSprite* sprite, const char* name);
// Frames lists made by the loader, zero-filled; they live until the next reset and may be shared by
// copies. Null when memory refused the list.
TexturePageEntry** Sprite_NewLoadedFrameList(int32_t count);

// The whole file from the save area, else from the game's files (a memory-manager block the caller
// frees), or null.
[[nodiscard]] uint8_t* Sprite_ReadFile(const char* name, uint32_t* size);
bool Sprite_FileExists(const char* name);

// Starts the download of an address for a request record (the HTTP layer completes it with
// Sprite_AddAsyncDecode and releases the record with Sprite_AsyncContextFree); false when it cannot start.
using SpriteDownloadStart = bool (*)(const char* address, SpriteAsyncRecord* record, bool placeholder);
void Sprite_SetDownloadStart(SpriteDownloadStart start);
// A finished download's bytes into the record's sprite: decoded by their first bytes (JPEG, GIF, PNG) as
// a strip with the record's frame count, flags and origin; "Failed to decode data in Sprite_Add %s\n"
// with the address when none loads them. Then the instances using the sprite are flagged. False when the
// slot holds no sprite or nothing decoded.
[[nodiscard]] bool Sprite_AddAsyncDecode(const SpriteAsyncRecord* record, const uint8_t* data, uint32_t size,
                           const char* address);
// Flags the instances of the current room (active and deactivated) whose sprite index is the index.
void Sprite_SetInstanceMarker(void (*marker)(int32_t index));
