// The URL built-ins: url_open, url_open_ext and url_open_full, and their Zorlik_OpenURL twins. A text
// without a scheme names a file of the save area or the game's folder, opened as a "file:" URL; other
// texts open in the browser, except "file:/" and "javascript:" texts, which are refused. Each answers 0
// when the browser started and 1 when opening failed. Main thread only.
#pragma once

// Registers the six names (url_open_ext, url_open_full and their twins share one function, which
// passes only the first argument on); the platform family binds them by name.
void Url_InitFunctions();
