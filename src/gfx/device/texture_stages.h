// The eight pixel-shader texture stages, the device-level render-target stack (eight levels of four
// colour targets and a depth texture), the 16 x 16 white texture that samples in place of a missing one,
// and the screen texture (the back-buffer-sized target every frame is drawn into). Main thread only.
#pragma once

struct DeviceTexture;

constexpr int kTextureStages = 8;
constexpr int kTargetLevels = 8;

// Binds a texture to stage 0..7 (null binds the white texture); GR_D3D_SetTexture is the unforced form.
// Unless forced, a texture already on the stage costs nothing, and a texture that is the top level's
// colour or depth target (top above 0) is refused with "Trying to set texture that is also bound as
// surface - bailing...\n" or "... as depth buffer - bailing...\n" on the debug console.
void GR_D3D_BindTexture(int stage, DeviceTexture* texture, bool force);
void GR_D3D_SetTexture(int stage, DeviceTexture* texture);
// Forgets every stage's binding and binds the white texture everywhere (frame start).
void GR_D3D_ResetTextureStages();
DeviceTexture* GR_D3D_StageTexture(int stage);
bool GR_D3D_StageHasTexture(int stage);
// Stages whose binding is this texture: rebound to nothing; and forgetting without binding, for textures
// whose device objects go.
void GR_D3D_UnbindEverywhere(DeviceTexture* texture);
void GR_D3D_ForgetStageBindings(DeviceTexture* texture);
// Times a stage was bound; the debug overlay shows and resets it each frame.
int& GR_D3D_TextureBindCount();

// The render-target stack. Push copies the top level to a new one (false when seven are pushed above the
// base); pop goes back one level (never below the base) and applies it; set stores a texture (or null) in
// colour slot 0..3 of the top level (slot 0 also as its depth texture) and applies it.
[[nodiscard]] bool GR_D3D_PushRenderTarget();
bool GR_D3D_PopRenderTarget();
bool GR_D3D_SetRenderTarget(int slot, DeviceTexture* texture);
// Binds the top level: its colour targets with the depth buffer of its depth texture, or the window frame
// when it holds none.
void GR_D3D_ApplyRenderTargets();
int GR_D3D_RenderTargetTop();
DeviceTexture* GR_D3D_RenderTargetColour(int slot);
DeviceTexture* GR_D3D_RenderTargetDepth();
// True when the texture is a colour target of some level from 0 to the top.
bool GR_D3D_IsColourTarget(DeviceTexture* texture);
// True when the texture is a colour target of the top level, the one bound for drawing.
bool GR_D3D_IsBoundColourTarget(const DeviceTexture* texture);
// Removes the texture from every colour slot and depth entry of the levels 0 to the top.
void GR_D3D_RemoveFromTargets(DeviceTexture* texture);

// The whole target set of the top level, saved and put back (the clear draws into one target at a time).
struct RenderTargetSet {
    DeviceTexture* colours[4];
    DeviceTexture* depth;
};
RenderTargetSet GR_D3D_SaveRenderTargets();
void GR_D3D_RestoreRenderTargets(const RenderTargetSet& set);

// The screen texture is a render target with a depth buffer of the size given (at least 1 x 1).
void GR_D3D_CreateWhiteTexture();
void GR_D3D_CreateScreenTexture(int width, int height);
void GR_D3D_FreeDefaultTextures();
void GR_D3D_CreateDefaultTextures(int screenWidth, int screenHeight);
void GR_D3D_RecreateScreenTexture(int width, int height);
DeviceTexture* GR_D3D_WhiteTexture();
DeviceTexture* GR_D3D_ScreenTexture();
