// The user primitive that scripts build vertex by vertex: begun with a kind (1 point list .. 6 triangle
// fan) and a texture, filled with up to 1001 vertices of the 24-byte layout (later ones are dropped), and
// submitted whole at its end. The vertex list lives until the next begin. Main thread only.
#pragma once

#include <cstdint>

struct UserPrimitive {
    int32_t kind = 0;
    int32_t texture = -1;                // texture id, -1 for none
    int64_t entry = 0;                   // the entry's handle when begun with a texture-page entry
    float pageWidth = 0, pageHeight = 0; // the entry's page size
    int32_t count = 0;
};

// Starts a primitive. texture is a texture id that can be drawn, -1 for none, or a texture-page entry's
// handle (its page drawn, texture coordinates taken inside the entry); any other value raises the script
// error "Illegal texture supplied.".
void GR_Draw_PrimitiveBegin(int32_t kind, int64_t texture);
// Appends a vertex at (x, y) (no primitive offset) in the draw colour or the colour with the alpha byte
// of alpha; the textured forms map (u, v) into the entry's rectangle of its page. The entry is looked up
// by its handle for each vertex: one freed since the begin (its sprite deleted) leaves u and v as given.
void GR_Draw_Vertex(float x, float y);
void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha);
void GR_Draw_VertexTexture(float x, float y, float u, float v);
void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
// Submits every vertex when the kind makes at least one primitive of them (1 n, 2 n/2, 3 n - 1, 4 n/3,
// 5 and 6 n - 2); nothing for a kind outside 1..6.
void GR_Draw_PrimitiveEnd();

const UserPrimitive& GR_Draw_GetUserPrimitive();
