// The engine's built-in shaders, which draw whenever no user shader is current: an untextured pair, a
// textured pair and two lit pairs (lighting off and on), GLSL written from the formulas of the device
// layer. Their constant buffers are std140 uniform blocks on the slots the state objects fill
// (state_objects.h): matrices on 0, vertex material on 1, lights on 2, pixel material on
// kPixelBufferSlotBase. Vertex inputs sit at fixed locations: position 0, colour 1, texture coordinate 2,
// normal 3.
#pragma once

#include "gfx/vertex/input_layout.h"

struct GpuShader;

enum BuiltinPair { kPairUntextured, kPairTextured, kPairLitOff, kPairLitOn, kBuiltinPairCount };

struct BuiltinShader {
    GpuShader* shader = nullptr;
    GpuShader* plain = nullptr; // the same while fog and the alpha test are off
    // The plain shader with each primitive's colour taken from its first vertex (null for the lit pair with
    // lighting on, whose colours are lit per vertex). Where every vertex of a draw has one colour and the
    // transform leaves w at 1, the interpolated colour is exactly that colour: the same picture, with
    // nothing to interpolate.
    GpuShader* flat = nullptr;

    VertexSemantic semantics[4] = {};
    int semanticCount = 0;
    // Layouts of custom vertex formats for this pair, by format id.
    InputLayoutCache formatLayouts;
};

// (Re)creates the four pairs, releasing what the batcher holds first; a pair that fails to build stays
// null (its GL log on the release console) and draws that need it are skipped.
void GR_D3D_CreateBuiltinShaders();
// Releases the pairs and empties their layout caches.
void GR_D3D_ReleaseBuiltinShaders();
BuiltinShader& GR_D3D_BuiltinShader(BuiltinPair pair);
// The layout of a built-in vertex size (16, 24 or 36 bytes) fed to a pair; null when the pair is missing
// or the size is none of the three.
const GpuVertexLayout* GR_D3D_BuiltinLayout(BuiltinPair pair, int size);
