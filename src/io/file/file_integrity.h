// The integrity check of the scripts' open files (family "file handles"): the binary and text file
// slots against their handles.
//
// Rules at rest: slot 0 of each kind holds nothing; a closed slot holds no name and no handle; an open
// one holds its name and its handle, in a mode it knows (binary 0 to 2; text reading or writing). A
// handle has its buffer (grow, alignment 1, whole as buffer_integrity.h says), writes exactly when its
// slot's mode writes, and keeps the name it saves to exactly when it writes. Report ids are handles,
// binary files' as they are, text files' as 100 + handle.
#pragma once

class IntegrityReport;

// Reports every broken rule of the family. Main thread.
void File_CheckIntegrity(IntegrityReport& report);
