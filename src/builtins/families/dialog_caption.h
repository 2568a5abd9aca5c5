// The dialog caption: the title of the message, question and input dialogs and of the message box,
// a copy of the engine's caption taken when the interaction family registers. Main thread only.
#pragma once

// The engine's caption: the game's display name when its header has one, else "Made with Kelvane".
const char* Dialog_EngineCaption();

// Replaces the caption with a copy of text (null: the empty text).
void Dialog_SetCaption(const char* text);
// The caption; the empty text before it is set.
const char* Dialog_Caption();
