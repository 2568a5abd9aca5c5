// The audio debug overlay: one line per device source that is playing (white), paused (yellow) or
// stopped (red), with its id, the current buffer of its voice, the buffers processed and queued, its
// applied gain x 65536, the current buffer's label and the sample offset, followed by a box per
// buffer of its queue (a source playing one buffer outside a queue shows that buffer), the current
// one marked at its progress. The lines are copied under the context lock and drawn after it, so the
// mixer never waits on drawing. Main thread; drawn with the debug overlay's drawing kit.
#pragma once

// The line step of both audio panels, whatever the debug font's own height.
constexpr float kAudioPanelLineHeight = 14.0f;

// Draws the overlay; nothing without a current context.
void Audio_DrawDebugOverlay();

// The sync-group panel: the debug group's (COggAudio::debugGroup) queued buffers with the play position
// in the first, and one line per member; nothing for group -1, the count alone for a group that does
// not exist.
void Audio_SyncGroupDebug();
