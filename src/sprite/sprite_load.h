// The SPRT chunk of the game data file: a u32 count, then count u32 offsets of sprite records (0 leaves
// the slot empty); the slot number is the sprite's index.
//
// Sprite record, little-endian words: 0 name (offset of a text), 4 width, 8 height, 12 box left, 16 box
// right, 20 box bottom, 24 box top, 28 transparent, 32 smooth, 36 preload, 40 bounding-box mode, 44
// collision kind (1 precise, 2 rotated rectangle), 48 origin x, 52 origin y, 56 frame count or -1.
// - Plain layout (frame count not -1): a bitmap sprite whose bitmap body follows at 60 without its count
//   (with the newer-layout flag a count of 0 is read from the word at 60 instead).
// - Versioned layout: 60 version, 64 kind (0 bitmap, 1 vector, 2 skeleton); with the newer-layout flag
//   (the general header's) 68 playback speed (float), 72 speed type, then for version 2 and higher the
//   offset of a sequence record and for version 3 and higher the offset of a nine-slice record (ten
//   words: left, top, right, bottom, enabled, five tile modes). The body follows the last field present.
// Bodies: bitmap: frame count, the frames' texture-page entry offsets (0: none), a mask count and the
// masks back to back, height x ((width + 7) / 8) bytes each. Vector: a version, for version 8 and higher a
// count and entry offsets, then the vector data. Skeleton: a count and entry offsets, the skeleton
// version, a word not read, the two text lengths, three further words below version 2 or one for versions
// 2 and 3 (the page count), then the skeleton text, the atlas text and, for versions 2 and 3, one page
// record of three words (width, height, a word not used) per page.
//
// Every record, sequence and nine-slice offset must lie inside the chunk, every entry inside the file, and
// every count, mask and text must fit in what is left of the chunk: a record that does not is a load fault.
#pragma once

#include "base/data/data_image.h"

// Fills the sprite table (after Sprite_Free) from the chunk; stops at the first fault.
void Sprite_Load(CDataReader& body);
