// What the buffer transfers need of graphics records, as a narrow lookup that the graphics layer
// installs (the runner at start-up; tests install their own). With nothing installed no vertex buffer
// or surface exists.
#pragma once

#include <cstdint>

// A vertex buffer as the transfers read it: empty when it has no vertices or no format.
struct BufferVertexSource {
    const uint8_t* data = nullptr; // vertexCount × vertexSize bytes
    int32_t vertexCount = 0;
    bool frozen = false;
    int32_t formatId = -1;   // -1: no format
    int32_t vertexSize = -1; // the format's vertex size in bytes; -1 when the format cannot be found
};

// A surface's size and the bytes per pixel of its texture's format.
struct BufferSurfaceSize {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 0;
};

struct BufferGraphicsLookup {
    // Fills source and answers true for an existing vertex buffer.
    bool (*findVertexBuffer)(int32_t id, BufferVertexSource* source) = nullptr;
    // Whether the surface id names a surface.
    bool (*surfaceExists)(int32_t id) = nullptr;
    // Fills size and answers true when the surface has a texture that can be read and written.
    bool (*surfaceSize)(int32_t id, BufferSurfaceSize* size) = nullptr;
    // Reads the whole surface into rows (width × bytes per pixel bytes each, one after another).
    bool (*readSurface)(int32_t id, uint8_t* rows) = nullptr;
    // Writes rows over the whole surface.
    void (*writeSurface)(int32_t id, const uint8_t* rows) = nullptr;
};

void Buffer_SetGraphicsLookup(const BufferGraphicsLookup& lookup);
const BufferGraphicsLookup& Buffer_GraphicsLookup();

// Whether the surface exists, through the lookup.
bool Buffer_SurfaceExists(int32_t id);
