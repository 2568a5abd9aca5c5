// What the device code needs of the render-state manager (which sits beside it and installs these
// functions when it starts): whether some state is set to a value the device layer does not have yet
// (the any-dirty word), the flush that writes those states into the device layer, and the sampler states
// the device layer does not keep (state 9 of a stage, its mip mode). Without them nothing is ever dirty
// and no mip mode is asked for.
#pragma once

struct RenderStateLink {
    bool (*anyDirty)() = nullptr;
    void (*flush)() = nullptr;
    // Sampler state `state` of stage 0..7.
    unsigned (*samplerState)(int stage, int state) = nullptr;
};

void GR_SetRenderStateLink(const RenderStateLink& link);

bool RenderState_AnyDirty();
void RenderState_Flush();
// A stage's mip mode: 0 off, 1 on, 2 only textures marked for mipmaps; -1 without a render-state manager.
int RenderState_StageMipMode(int stage);
