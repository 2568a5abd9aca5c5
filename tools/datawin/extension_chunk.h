// Writer of the extension packages chunk ("EXTN"): packages with their files, each file's functions,
// and the packages' options. An empty text is written as no text (offset 0).
#pragma once

#include "datawin/writer.h"

#include <cstdint>
#include <string>
#include <vector>

struct ExtensionFunctionInfo {
    std::string name;
    int32_t id = 0;
    int32_t callingConvention = 12;
    int32_t returnKind = 2;
    std::string externalName;
    std::vector<int32_t> argumentKinds; // its size is the argument count
};

struct ExtensionFileInfo {
    bool present = true; // false leaves the slot empty (offset 0)
    std::string fileName;
    std::string finalFunction;
    std::string initFunction;
    int32_t kind = 1;
    std::vector<ExtensionFunctionInfo> functions;
};

struct ExtensionOptionInfo {
    bool present = true; // false leaves the slot empty (offset 0)
    std::string name;
    std::string value; // Base64 text
    int32_t type = 2;
};

struct ExtensionPackageInfo {
    bool present = true; // false leaves the slot empty (offset 0)
    std::string owner;
    std::string name;
    std::string thirdText;
    std::vector<ExtensionFileInfo> files;
    std::vector<ExtensionOptionInfo> options;
};

void DataWin_WriteExtensions(CDataWinWriter& w, const std::vector<ExtensionPackageInfo>& packages);
