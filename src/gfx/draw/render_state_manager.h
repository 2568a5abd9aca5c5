// RenderStateManager: the engine's one record of the fixed-function drawing state, 36 render states and
// 10 sampler states for each of 8 texture stages, with a stack of whole state sets. Everything that
// changes drawing state writes here; the values reach the device layer (state_objects.h) only when the
// batcher flushes. Values use the device layer's numbering: blend factors 1 zero .. 11 source alpha
// saturated, comparisons 1 never .. 8 always, stencil operations 1 keep .. 8 decrement; the states
// marked float hold the bits of an f32.
//
// Dirtiness: a state whose current value differs from the value last written to the device layer (its
// applied value) is dirty; setting it back to the applied value makes it clean again. The any-dirty word
// is non-zero exactly while some state is dirty; the batcher tests it before joining a batch.
//
// Render states (index: default): 0 none (kept), 1 z test 0, 2 fill mode 3, 3 kept 2, 4 z write 1,
// 5 alpha test 0, 6 source blend 5, 7 destination blend 6, 8 cull mode 0, 9 z function 4, 10 alpha
// reference 0, 11 alpha function 5 (kept), 12 blending 1, 13 fog 0, 14 kept 0, 15 fog colour 0, 16 kept
// 1, 17 fog start 0.0, 18 fog end 1.0, 19 and 20 kept 0, 21 lighting 0, 22 kept 0, 23 kept 3, 24 colour
// write mask 15, 25 stencil 0, 26-28 stencil fail, depth-fail and pass operations 1, 29 stencil function
// 8, 30 stencil reference 0, 31 and 32 stencil read and write masks 0xFFFFFFFF, 33 separate alpha
// blending 0 (kept), 34 alpha source blend 5, 35 alpha destination blend 6.
// Sampler states of a stage: 0 mag filter 1, 1 min filter 1 (1 linear, 0 point), 2 and 3 address u and v
// 1 (0 wrap, 1 clamp), 4 mip filter 1, 5 lowest mip 0.0, 6 highest mip 16.0, 7 mip bias 0.0, 8 max
// anisotropy 16, 9 mip mode 2 (0 off, 1 on, 2 only textures marked for mipmaps; read by texture binds).
//
// One process-wide record, main thread only. A module initialiser sets the defaults and installs the
// manager as the batcher's render-state link.
#pragma once

#include <cstdint>

class RenderStateManager {
  public:
    static constexpr int kRenderStates = 36;
    static constexpr int kSamplerStates = 10;
    static constexpr int kStages = 8;
    static constexpr int kSamplerSlots = kStages * kSamplerStates;
    static constexpr int kStackEntries = 32;

    // Sets render state 0..35 by the dirtiness rule; other indices are ignored.
    static void SetRenderState(int index, uint32_t value);
    // The current value; 0 outside 0..35.
    static uint32_t GetRenderState(int index);
    // Sets sampler state 0..9 of stage 0..7 by the dirtiness rule; other indices are ignored.
    static void SetSamplerState(int stage, int state, uint32_t value);
    // The current and the applied value; 0 out of range.
    static uint32_t GetSamplerState(int stage, int state);
    static uint32_t GetAppliedSamplerState(int stage, int state);

    // Writes every dirty state to the device layer, render states in index order then sampler states,
    // and leaves nothing dirty.
    static void Flush();
    // Marks everything dirty and writes it all.
    static void ApplyAll();
    // Every state (current and applied) to its default, except that render state 0 keeps its applied
    // value as its current one; everything dirty.
    static void SetDefaults();

    // Saves the current states on the stack: 31 sets fit; a push beyond them overwrites the scratch entry
    // with "GPU state stack has run out of space\n" on the debug console.
    static void PushStates();
    // Drops one entry (on an empty stack "Attempting to drop below bottom of GPU state stack\n" and the
    // depth stays 0), then sets every state that differs from the entry now on top of the stack.
    static void PopStates();
    // Render state index of the top stack entry; 0 for an empty stack (with
    // "RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n") or an index
    // outside 0..35.
    static uint32_t PeekPrevState(int index);
    // Render states 1..35 into out (35 words); answers 35.
    static int WriteStates(uint32_t* out);

    static uint64_t AnyDirty();
    static uint64_t RenderDirtyMask();
    // Word 0 holds sampler slots 0..63, word 1 slots 64..79 (slot = stage x 10 + state).
    static uint64_t SamplerDirtyWord(int word);
    static int StackDepth();

    // Makes this manager the batcher's render-state link (done by the module initialiser).
    static void InstallLink();
};

// Sampler states 0 and 1 of all 8 stages to 1 (on) or 0 (off).
void GR_D3D_SetTexInterpolation(bool on);
// True when the mag filter of stage 0 is 1.
bool GR_D3D_GetTexInterpolation();
// Colour and alpha blend factors (states 6, 7, 34, 35) from a blend kind: 1 gives (5, 2), 2 (5, 4),
// 3 (1, 4), any other (5, 6).
void GR_SetBlendKind(int kind);
// Render state 21.
void GR_SetLighting(bool on);
