// The texture table: every image that can be drawn, as a CTexture found by its texture id (the index of
// its slot). A record pairs the engine's bookkeeping (logical size, texel size, where a page comes from,
// its group, residency) with a DeviceTexture, which owns the pixels and the device objects.
//
// A texture is resident when it has a device texture of its own (set and not borrowed). A borrowed
// device texture belongs to another texture and stands in while this one is loading; it is never freed
// through this record. Slots are never moved; a slot whose in-use flag is 0 is reused by the next
// creation, lowest first. Texture pages of the game data file (page index >= 0) keep their slot when
// unloaded; every other texture gives it up. Main thread only.
//
// Engine formats: 6 is 32-bit RGBA (bytes R, G, B, A); see device_texture.h for the others.
#pragma once

#include <cstdint>

struct DeviceTexture;

struct CTexture {
    DeviceTexture* texture = nullptr;
    int16_t width = 0, height = 0; // logical size
    float texelWidth = 0, texelHeight = 0;
    int16_t deviceWidth = 0, deviceHeight = 0;
    int32_t mipLevels = 0;
    int32_t pageIndex = -1; // the TXTR record it was made from; -1 for every other texture
    int32_t numberInGroup = 0;
    int32_t group = -1;
    int32_t loadFailed = 0; // -1 after a failed load from a texture group file
    bool inUse = false;
    bool borrowed = false;
    bool internalGroup = false; // in a group whose name starts with "__QX__"

    bool Resident() const { return texture != nullptr && !borrowed; }
};

// The slot count; texture ids run below it.
int GR_Texture_Count();
// The first slot not in use (reset: page index and group -1), or a new slot at the end.
int GR_Texture_AllocSlot();
// The record of a valid id whose slot is in use, with no loading; null otherwise.
CTexture* GR_Texture_GetInfo(int id);

// Texture from an image blob of the game data file (Texture_DecodeBlob: "RAW ", PNG or the engine's page
// format; pixels decoded when first needed). flag false marks the device texture so the global texture
// scale does not apply. Without a blob, or with one of no known kind, no device texture and every size 1.
[[nodiscard]] int GR_Texture_CreateFromFileData(const uint8_t* blob, int size, bool flag);
// From width x height x 4 bytes of RGBA pixels (copied), or, when size is any other number, an image
// blob. -1 when no device texture can be made.
[[nodiscard]] int GR_Texture_CreateFromRGBA(int width, int height, const uint8_t* data, int size);
// White pixels with the given 8-bit alpha map (width x height bytes); -1 when it cannot be made.
[[nodiscard]] int GR_Texture_CreateFromPixels(int width, int height, const uint8_t* alpha);
// From an image blob, its size read from the blob; -1 for a blob of no known kind.
[[nodiscard]] int GR_Texture_CreateFromImageData(const uint8_t* blob, int size);
// A texture that can be drawn into (renderTarget) or a plain one; extra is shifted into the device
// creation flags above the render-target flag, and a render target gets a depth buffer while
// GR_Texture_SetSurfaceDepth is on.
[[nodiscard]] int GR_Texture_CreateTarget(int width, int height, bool renderTarget, uint32_t extra, int format);
void GR_Texture_SetSurfaceDepth(bool on);
bool GR_Texture_GetSurfaceDepth();
// Registers a device texture made elsewhere with that size; the id is stored in the device texture.
int GR_Texture_AttachNew(DeviceTexture* texture, int width, int height);

// Frees the texture's own device texture (a borrowed one stays); its group is no longer loaded; a
// texture that is not a data-file page leaves use. Invalid ids do nothing.
void GR_Texture_Unload(int id);
// Takes back the slots above the first count that are out of use, from the last down to the first in
// use, records and all: a maker that failed and unloaded what it made leaves the table as it found it.
void GR_Texture_TrimTo(int count);
// Shut-down: frees every surface (surface.h), unloads every texture and empties the table.
void GR_Texture_FreeAll();
// Releases every record and empties the table (device start-up, before any texture is made).
void GR_Texture_FreeTable();
// Releases the device objects of every device texture, or (all false) of those without the keep flag.
void GR_Texture_FlushAll(bool all);
// True for engine formats the device makes textures of, samples, draws into and blends (the device's
// own test); before the device exists, for 6, 9, 10 and 12 to 15.
bool GR_Texture_IsFormatSupported(int format);

// The texture as the resident record of its page made from a device texture: sizes from it, texel
// sizes their reciprocals, not borrowed.
void GR_Texture_SetDeviceTexture(CTexture* record, int id, DeviceTexture* texture);
