// The current room: null before the first room starts.
#pragma once

class CRoom;

extern CRoom* Room_Current;
