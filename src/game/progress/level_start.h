// The Level object's Game Start event (object 79, placed in the first room): reads the saved level
// into the global LEW, so the menu's play button starts there. ini_open ("Hornclash.sav");
// LEW = ini_read_real ("level", "level", 1); ini_close (): a missing file or key gives level 1.
// Main thread, at game start.
#pragma once

class CInstance;

void kvl_Object_Level_Other_2(CInstance* self, CInstance* other);
