// Source lines of code positions: the line table of a code record, the line map of its source text
// and the text of one source line.
//
// Line table (from the debug information): a word n, then n words: pairs {code offset, character
// position in the source text}, ascending by code offset. Source text: UTF-8, lines ended by "\n";
// positions count code points.
//
// `#line` directives: a line of the text "#line " followed by a name without blanks, blanks and a
// decimal number N, at the very start of a line (the text's first line included), sets the file
// name and makes the line after it line N; the directive line itself keeps its own number.
//
// Line maps are built once per source text (keyed by its address) and kept until the game's data
// goes at shut-down. Main thread only.
#pragma once

#include <cstdint>

// The last pair whose code offset is at most offset; null for a null table or when none is.
const uint32_t* VMDebugInfo_FindEntry(const uint32_t* table, int32_t offset);
// The line of the pair's character position (1 for the first line; a newline belongs to the line
// after it), and, when fileName is given, a memory-manager copy of the file name that a directive set
// (null when none). -1 for a null pair or text, a position past the text, or a text whose line map
// memory refused.
int32_t VMDebugInfo_GetLine(const uint32_t* entry, const char* sourceText, char** fileName);
// The text of the source line holding the pair's character position (at most 255 bytes, in one
// process-wide buffer that the next call overwrites); "<unknown source line>" for a null pair or text,
// or a text whose line map memory refused.
const char* VMDebugInfo_GetSourceLine(const uint32_t* entry, const char* sourceText);
// Frees every line map and the map cache (shut-down: the texts they were built over go with the
// game's data, and a relaunched game's texts may lie at the same addresses).
void VMDebugInfo_FreeLineMaps();
