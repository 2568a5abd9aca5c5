// The hooks whose provider is the runner itself: the message pump, script error and exception reports,
// the running flag, the window (its visibility, focus, mapping into the room and the GUI, views, colour
// and the caption of message boxes), the frame (present, pacing, frame counter, measured rate), the
// command line, the built-in registration, the rollback frame, the time sources and the debugger link's
// commands.
#pragma once

// Installs them. Installing again changes nothing.
void Runner_Install();
