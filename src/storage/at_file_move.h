// The start-up move of files whose names hold '@' into sub-folders.
//
// Every '@' of such a name stands for a folder separator: "a@b@c.txt" becomes the file "c.txt" in the
// folder "b" of the folder "a", the folders being created as needed. Only ordinary, visible, writable
// files are moved; folders, links, devices, hidden and read-only files stay where they are.
//
// Nothing leaves the folder: a name whose parts would be empty (a leading, trailing or doubled '@'),
// "." or "..", or hold a '\' (which paths read as a separator) is refused, as is a part that exists as
// a link or a file, and an existing target is never replaced. Each refusal is one line on the debug
// console.
#pragma once

// Moves the '@' files of the folder (the working folder at start-up); answers how many were moved.
int Runner_MoveAtFiles(const char* folder);
