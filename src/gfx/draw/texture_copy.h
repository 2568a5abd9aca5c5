// Drawing a texture texel for pixel as a copy. A quad that would land a render target's texels on whole
// pixels at their own size, with nothing on the way that changes them (no user shader, blending, alpha
// test, fog, depth or stencil test or culling; all channels written, solid fill; matrices
// without rotation or perspective, inside the viewport and the depth range), gives the same pixels as a
// copy of those texels, which the device does without shading each one. Main thread only.
#pragma once

struct DeviceTexture;

// Copies texels (0, 0) to (width, height) of the texture onto the bound target where a quad from (left, top)
// to (right, bottom) at depth z, sampling them with a vertex colour of opaque white, would put them, after
// drawing what the batch holds. False, with nothing drawn, when the quad would not be such a copy or the
// device cannot copy it: the caller then draws the quad.
bool GR_Texture_CopyAsQuad(DeviceTexture* texture, int width, int height, float left, float top, float right,
                           float bottom, float z);
