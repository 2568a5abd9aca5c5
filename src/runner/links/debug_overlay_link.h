// The debug overlay in the runner's frame: its timing frame starts with the render frame, and it is
// drawn (and fps_real measured) as the render frame ends, with what it reads of the window, the room,
// the mouse and the game.
#pragma once

void Runner_StartOverlayFrame();
void Runner_DrawDebugOverlay();
