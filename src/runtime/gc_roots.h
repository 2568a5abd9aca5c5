// The engine-held instances that belong to no room: roots of every collection step while a room is
// current.
#pragma once

struct GCGeneration;

// Adds the layer-script, camera-script and debugger instances that exist to the generation's roots.
void GC_CollectEngineRoots(GCGeneration& record);
