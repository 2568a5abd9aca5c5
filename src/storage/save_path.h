// Where a file name lives: the save area and the game's folder.
//
// Every name a script or a loader gives is made absolute against the working folder (the process's
// current folder, read anew each time), with '\' read as '/' and "." and ".." folded away. Then:
// - the save mapping sends a name inside the working folder, or inside the data folder (the game data
//   file's folder as given at start), to the same place under the save prefix; keeps a path already
//   inside the save prefix; keeps any other path only when the sandbox is off (option bit 28) or the
//   write allow list admits it, and refuses it otherwise with "Error! not allowing file operation with
//   filename '%s'.\n" on the debug console. A path redirected into the save area that the write list
//   also admits logs "Warning! Save location - redirected to: '%s'\n".
// - the bundle mapping sends a name inside the working folder, or inside the data folder, to the same
//   place under the game's folder (a path already inside the game's folder stays); keeps any other
//   path only when the sandbox is off or the read allow list admits it, and refuses it otherwise,
//   silently.
// Folders match at folder boundaries only ("game" never contains "game2"). A result inside the save
// area whose folder reaches outside it through a link is refused with the error message. A result
// that does not fit the caller's buffer is refused, and so is a name of PATH_MAX bytes or more, before
// any of it is copied. Main thread only.
#pragma once

#include "platform/files/platform_place.h"

#include <cstddef>
#include <string>

// The save mapping into out (size bytes). Answers 0, or -1 for a missing or empty name; a refused name
// leaves out empty.
int LoadSave_MakeSavePath(char* out, size_t size, const char* name);
// The bundle mapping, likewise.
int LoadSave_MakeBundlePath(char* out, size_t size, const char* name);

// A path inside the save area: the save area's folder and the path made absolute as the mappings do.
struct SaveAreaPath {
    std::string root; // empty when the path lies outside the save area
    std::string full;
};
// Where an absolute path (as a mapping hands it out) lies: inside the save area, or elsewhere (root
// empty, also for a relative path, which is the caller's own and opened as it is). Every
// open of a path inside the save area goes through the files layer's places with this root, so the
// file opened is the one inside, whatever links the area holds (see platform/files/platform_place.h).
SaveAreaPath LoadSave_SaveAreaPathOf(const char* path);
// Whether path, with every link resolved, lies inside the save area (resolved too): a file there may
// have been written by the game.
bool LoadSave_InsideSaveArea(const char* path);
// The place of path: confined to the save area when it lies inside (create makes the missing folders
// up to it inside the area), else opened plainly. Invalid when it does not open or would leave the area.
// Reads nothing of the main thread's: any thread may open a place decided on the main thread.
PlatformPlace LoadSave_PlaceOf(const SaveAreaPath& inside, const char* path, bool create);

// The save mapping for reading: as LoadSave_MakeSavePath, and a result inside the save area whose own
// name is a link leading outside it is refused too (with the error message). Empty when refused.
std::string LoadSave_MapSaveForReading(const char* name);
