// The keyboard as the window system sees it at this moment, apart from the game's steps: which keys
// are down and whether num lock is on, and key events injected as if typed. The state is kept from
// the key events that reach the main window (SDL's own state arrays miss injected events). Main
// thread only.
#pragma once

// Whether the virtual key is down now. Shift, Control and Alt (16, 17, 18) are down while either of
// their side keys (0xA0..0xA5) is. False outside 0..255.
bool PlatformKeyboard_IsKeyDown(int key);
// Whether num lock is toggled on.
bool PlatformKeyboard_IsNumLockOn();
// Queues a key-down or key-up of the virtual key for the main window, as if typed: it is seen with
// the next pump of the window's events. Shift, Control and Alt go as their left keys. False when the
// window system has no such key or its event queue is not running.
bool PlatformKeyboard_InjectKey(int key, bool down);
