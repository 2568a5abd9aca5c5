// The audio system's step once per frame on the main thread: the tick time the device stamps new
// sources with, a lost output device replaced, the listener sent, the sounds' gain fades, soft stops
// that end two ticks after they began, each voice's effective gain given to its source, and the
// emitters' positions given to their playing voices (their ended voices are cleared). Nothing while
// audio is off.
#pragma once

void Audio_Tick();
