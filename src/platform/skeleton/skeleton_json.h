// The JSON reader of skeleton data. Region and mesh attachments find their regions in the atlas by
// path (the attachment's name when it has none).
//
// Accepted: bones (with shear; only the normal transform inheritance), slots (colour, dark colour,
// the four blend modes), skins (the array form and the older object form), region, unweighted mesh,
// bounding-box, clipping, point and path attachments, events, and animations whose keys are bone
// rotate, translate and scale, slot attachment and colour, and events, each linear or stepped.
// Refused with an error text: constraints, weighted meshes, deform and draw-order keys, curves, other
// inheritance modes, unknown parents, slots or attachments, values of the wrong type, bad JSON.
#pragma once

#include "platform/skeleton/skeleton_data.h"

struct SkSkeletonJson {
    SkAtlas* atlas = nullptr; // not owned
    SkString error;
    float scale = 1;
};

[[nodiscard]] SkSkeletonJson* SkSkeletonJson_Create(SkAtlas* atlas);
void SkSkeletonJson_Dispose(SkSkeletonJson* json);
// Skeleton data from length bytes of JSON text, or null with the reader's error set.
[[nodiscard]] SkSkeletonData* SkSkeletonJson_ReadData(SkSkeletonJson* json, const char* text, size_t length);
// The same for a text ending at its NUL.
[[nodiscard]] SkSkeletonData* SkSkeletonJson_ReadSkeletonData(SkSkeletonJson* json, const char* text);

// A region attachment for the named region of an atlas (the attachment loader's own step): null with
// error set when the atlas has no such region.
[[nodiscard]] SkRegionAttachment* SkAtlasLoader_NewRegionAttachment(const SkAtlas* atlas, const char* name, const char* path,
                                                      SkString* error);
