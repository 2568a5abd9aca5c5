// md5_file and sha1_file: the digest of a file of the save area, else of the game's folder, in
// lower-case hexadecimal; the empty text when the file is in neither place or cannot be read.
#pragma once

// Registers the two; the platform family binds them by name.
void FileDigest_InitFunctions();
