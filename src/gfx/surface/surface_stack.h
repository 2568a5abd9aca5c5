// The surface stack: surface_set_target redirects drawing into a surface and surface_reset_target goes
// back. Colour target slot 0 is ordinary drawing's target; slots 1..3 are extra targets for shaders with
// several outputs. A set on slot 0 saves, in one of at most 17 entries, what its reset restores: the
// viewport, the view area with the view and projection matrices, the culling-off flag (g_DrawNoCulling) and
// the four current targets; only a set that really changes slot 0 pushes a level of the device's
// render-target stack. Drawing into a surface starts with a viewport and view that map surface pixels one to
// one.
//
// Script errors: "Trying to set a surface target that does not exist.", "Surface stack is full - ensure
// surface_reset_target() is called for each surface_set_target().", "surface stack is full - ensure
// surface_reset_target() is called for each surface_set_target()." (the device's stack refused a level) and
// "Unbalanced surface stack. you are trying to pop a surface that has not been set.".
#pragma once

// False for a slot above 3, without a device when the target changes, for a surface without a device
// texture, and after the errors above.
[[nodiscard]] bool GR_Surface_PushTarget(int slot, int id);
bool GR_Surface_PopTarget();
// True when id is a current target or a target saved in any entry; false for a negative id.
bool GR_Surface_IsOnStack(int id);
// The current target of slot 0, or of slot 0..3 (-1 for the screen and for any other slot).
int GR_Surface_GetTarget();
int GR_Surface_GetTargetExt(int slot);
int GR_Surface_StackDepth();

// The render target's vertical sign: 1 for a surface, whose projections are flipped vertically. The gpu
// layer keeps one orientation on every target (platform/gpu/gpu.h: row 0 is the top where clip y = +1 lands),
// so the frame target and the window frame draw as surfaces do and the sign is 1 whatever is bound.
int GR_Surface_RenderTargetYSign();

// The stack emptied and the targets back to the screen (graphics reset and tests).
void GR_Surface_ResetStack();
