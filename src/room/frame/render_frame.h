// Drawing one frame of the current room: the application surface kept in step with its settings,
// Pre-Draw, the views brought up to date, every visible view in index order (or the whole room when the
// room does not use views) drawn through Render_View into the application surface, Post-Draw, the
// application surface scaled into the window (letterboxed when the game keeps its aspect ratio), the
// three GUI events over the GUI placement and the cursor sprite. view_current is each view's index while
// it draws (7 after the loop) and 0 once the frame completes.
//
// A surface still bound after Post-Draw raises "Unbalanced surface stack. You MUST use
// surface_reset_target() for each set." and ends the frame there: no application surface, no GUI pass,
// no cursor. Main thread only.
#pragma once

#include "gfx/draw/view_area.h"

void Render_Frame();
// One view: the rectangle becomes the cull rectangle; the bound targets are cleared when the room clears
// its display or shows its background colour (the colour only for the latter); then Draw Begin, the
// layers' elements and Draw End.
void Render_View(const CullRect& rect);
