// The chunks that bind names to ids: the variables ("VARI", read in the header pass) and the
// functions ("FUNC", read in the main walk).
//
// Each entry names a variable or function and heads a chain of references into the byte code: the
// entry gives the first reference and the number of occurrences, and each referenced word holds the
// distance to the next one. The reader resolves the name to its id and writes the id into every
// referenced word. References come from the file: every patched word must lie inside the image,
// and a chain ends after exactly its occurrence count, whatever the last distance says.
//
// Newer format (byte-code version 15 and later):
//   VARI: {u32 global-name count, u32 instance-name count (0 means 2), u32 largest local count}, then
//         entries of 20 bytes {name, i32 instance kind, i32 variable id, u32 occurrences, u32 first
//         reference} while 20 bytes remain; a name of 0 ends the list. The word 4 bytes after a
//         reference keeps its top 5 bits and takes the id in its low 27; its low 28 bits, signed,
//         are the distance to the next reference.
//   FUNC: u32 count, count entries of 12 bytes {name, u32 occurrences, u32 first reference}, then the
//         code-locals part. The word at a reference is replaced by the id; its old value is the
//         distance to the next.
// Older format: entries of 12 bytes {name, u32 occurrences, u32 first reference} to the end of the
// chunk; VARI patches as above with a 29-bit distance and old-format variable ids; FUNC patches the
// word 4 bytes after the reference.
#pragma once

#include "base/data/data_image.h"

// Reads VARI; false for a chunk smaller than 32 bytes (the name tables are then sized empty). The
// global-name and instance-name counts are held to the number of entries the chunk has room for. A
// name that does not resolve faults with "Error on load\nUnable to find variable %s\n".
bool VARI_Load(CDataReader& body);

// Reads FUNC; a name that does not resolve faults with "Error on load\nUnable to find function %s\n".
bool FUNC_Load(CDataReader& body);
