// The audio system's step once per frame on the main thread: the tick time the device stamps new
// sources with, a lost output device replaced, the audio groups' loads, unloads and fades, the listener sent,
// the sounds' gain fades, soft stops that end two ticks after they began, each voice's effective gain given
// to its source, and the emitters' positions given to their playing voices (their ended voices are cleared);
// the Ogg layer's service runs in it too. Nothing while audio is off.
#pragma once

void Audio_Tick();
// The Ogg layer's service again when it polls channels from the main thread (a streaming thread could
// not be made); nothing otherwise. The frame calls it when it applies pending changes.
void Audio_PollOggOnMainThread();
