// The GPU layer: the engine's drawing device on the main window's OpenGL 3.3 core context. Engine code
// draws through this API and its companions (gpu_buffer.h, gpu_texture.h, gpu_shader.h, gpu_state.h) and
// never sees GL. Everything runs on the thread that opened the window, between Gpu_Init and Gpu_Shutdown.
// Like the device it stands in for, the layer keeps what was set (targets, viewport, scissor, states,
// shader, buffers, textures) until it is set again; a draw uses what is set at that moment.
//
// Conventions, the same on every target (the window frame and render targets alike):
// - Clip space: x and y run -1..1 with y = +1 at the top of the target; z runs 0..w, so depth goes from
//   0 (near) to 1 (far), the depth cleared to 1 is the far plane, and geometry outside 0 <= z <= w is
//   clipped. With OpenGL 4.5 or ARB_clip_control this is the context's own zero-to-one depth mode; without
//   it every vertex shader is compiled with a wrapper that runs the shader's main and then maps its z to
//   GL's -w..w range (z' = 2z - w), which gives the same depths and the same clipping, and on render
//   targets flips y (which the upper-left origin does otherwise).
// - Rows: row 0 of a texture is the first row uploaded and the top of the image; v = 0 samples it. Row 0
//   of a render target is its top, where clip y = +1 lands, so a target drawn into and then sampled keeps
//   its orientation. Row 0 of the window frame is its top row on screen.
// - Rectangles (viewport, scissor, texture updates and read-back) are x, y, width, height in pixels with
//   y counted down from row 0; read-back gives the top row first.
// - Winding: culling goes by how a triangle's corners run as seen on the target with row 0 at the top
//   (GpuCull::Clockwise culls the triangles that run clockwise there), on every target.
// - Clears (Gpu_Clear, Gpu_ClearDepthStencil) fill the whole of every bound target: they ignore the
//   colour, depth and stencil write masks, the viewport and the scissor.
// - Flat-shaded values come from the first vertex of a primitive; points are one pixel. In fragment
//   shaders gl_FragCoord.y counts rows from row 0 on a render target but from the bottom on the window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PlatformWindow;
struct GpuTexture;

// Loads the GL entry points of the window's context, checks that it is at least OpenGL 3.3 and sets the
// layer up with the window frame as the target, the viewport and scissor over the whole frame and the
// default states of gpu_state.h. False, with the reason in *error, when an entry point is missing or the
// version is lower.
[[nodiscard]] bool Gpu_Init(PlatformWindow* window, std::string* error);
// Releases the layer's own objects; destroy every buffer, texture and shader first, and call it before
// closing the window.
void Gpu_Shutdown();

// How the context names itself: its renderer, vendor and version strings ("" where it gives none).
struct GpuAdapterStrings {
    std::string renderer, vendor, version;
};
GpuAdapterStrings Gpu_AdapterStrings();
// The handle of the OpenGL context the layer draws with (what extensions are given as the graphics
// device); null outside Gpu_Init .. Gpu_Shutdown.
void* Gpu_ContextHandle();

// Asks the window system to wait for that many vertical blanks per present (0 = none). Advisory: false
// when the window system refuses, and presenting then simply does not wait.
bool Gpu_SetSwapInterval(int interval);
// Fills every bound colour target with the colour (each channel 0..1).
void Gpu_Clear(float red, float green, float blue, float alpha);
// Fills the bound depth-stencil buffer with the depth (0..1) and the stencil value; nothing without one.
// The fill is recorded with that buffer and done just before the first draw into it with the depth or
// stencil test on, so a buffer no draw tests is never filled; a later clear replaces the recorded one.
void Gpu_ClearDepthStencil(float depth, std::uint8_t stencil);
// How many depth-stencil fills have been done since Gpu_Init: a measure of the work clears cost.
std::uint64_t Gpu_DepthStencilClearsIssued();
// Shows the frame drawn since the last present; the new frame's contents are undefined until cleared.
void Gpu_Present(PlatformWindow* window);
// Reads the window's frame being drawn (call before Gpu_Present) into *rgba: width x height pixels of
// four bytes, the top row first.
void Gpu_ReadFrame(PlatformWindow* window, int* width, int* height, std::vector<std::uint8_t>* rgba);

// Binds up to four colour targets (render-target textures; null entries leave a slot empty) and the
// depth-stencil buffer of `depth` (a render target made with one; null for none). No colour target and
// no depth binds the window frame with its own depth buffer. A texture destroyed while bound is dropped
// from the set. The viewport and scissor stay as they were set.
void Gpu_SetRenderTargets(GpuTexture* const* colours, int count, GpuTexture* depth);
// The rectangle that clip space maps to (depth 0..1), and the scissor rectangle, which clips drawing while
// the rasteriser state has its scissor on. The window frame's size is taken when either is set or the
// targets are bound: set them again after the window changes size. Any integers are taken, held by
// Gpu_HoldRect.
void Gpu_SetViewport(int x, int y, int width, int height);
void Gpu_SetScissor(int x, int y, int width, int height);
// Writes {x, y, width, height} of a rectangle as GL can take it: GL refuses a negative width or height
// (keeping the old rectangle), the window frame's rows are counted from the far edge, and rasterisers
// keep edges in fixed point. Each edge is held to +-kGpuRectEdgeLimit, past any frame (GL's largest
// textures are 32768 wide), so the part of a frame a rectangle covers stays as given and its edges can
// be summed in int; one that covers nothing (a width or height of 0 or less) is stored as (0, 0, 0, 0).
constexpr std::int64_t kGpuRectEdgeLimit = std::int64_t{1} << 16;
void Gpu_HoldRect(int* rect, int x, int y, int width, int height);

enum class GpuTopology { PointList, LineList, LineStrip, TriangleList, TriangleStrip };

// Draws vertexCount vertices from firstVertex of the vertex buffer with the shader, textures and states
// set; nothing without a shader. Every 32,768 vertices (indices for indexed draws) drawn into render
// targets, the draws so far are flushed to the driver, so that one drawing in the background starts on
// them while later draws are made.
void Gpu_Draw(GpuTopology topology, int vertexCount, int firstVertex);
// Draws indexCount indices from firstIndex of the index buffer, each index raised by baseVertex; nothing
// without a shader or an index buffer.
void Gpu_DrawIndexed(GpuTopology topology, int indexCount, int firstIndex, int baseVertex);
