// Writer of the shader chunk ("SHDR"): a list of shader records, each the name, the type word (top bit
// set when the extended part follows), six source texts, the vertex and pixel blob texts, the attribute
// names and, when extended, the version with its blob pairs and further offsets. Engine shaders carry
// their GLSL vertex program in source 0 and their fragment program in source 1.
#pragma once

#include "datawin/writer.h"

#include <cstdint>
#include <string>
#include <vector>

struct ShaderInfo {
    bool absent = false; // an empty slot (offset 0)
    std::string name;
    uint32_t type = 0;
    std::string sources[6]; // empty: absent (offset 0)
    std::string vertexBlob, pixelBlob;
    std::vector<std::string> attributes;
    bool extended = false;
    uint32_t version = 0;
    uint32_t blobs[4][2] = {};
    uint32_t further[2] = {};
};

void DataWin_WriteShaders(CDataWinWriter& w, const std::vector<ShaderInfo>& shaders);
