// Writers of the texture-page image forms the engine reads (the page decoders' inverse): the raw texel
// block "RAW ", the engine's lossless opcode format "fioq" and its bzip2-wrapped form "2zoq". Pixels are
// four bytes, channel 0 first (R, G, B, A), rows top to bottom. Failures throw std::runtime_error.
#pragma once

#include <cstdint>
#include <vector>

// "RAW ": width, height and kind as u32, then the texels as given (kind 1: 2 bytes a texel, else 4).
std::vector<uint8_t> DataWin_EncodeRawPage(int width, int height, int kind, const uint8_t* texels);
// "fioq": sides of 1 to 65535. The u32 at offset 8 holds the image's own byte size.
std::vector<uint8_t> DataWin_EncodeQoiPage(int width, int height, const uint8_t* pixels);
// "2zoq": the "fioq" image compressed with bzip2; the u32 at offset 8 holds the "fioq" image's size.
std::vector<uint8_t> DataWin_EncodeBz2QoiPage(int width, int height, const uint8_t* pixels);
// A "2zoq" header of that size around any inner bytes, compressed with bzip2.
std::vector<uint8_t> DataWin_WrapBz2Page(int width, int height, const std::vector<uint8_t>& inner);
