// Writers of the chunks that bind names to ids: variables ("VARI") and functions ("FUNC").
//
// References are positions of words already written (in the byte code); the writers link them into
// the chain the loader follows, writing each distance into the referenced word: for variables into
// the word 4 bytes after the reference (low 28 bits, or 29 in the older format, the rest kept), for
// functions into the word at the reference (the older format: 4 bytes after it).
#pragma once

#include "datawin/writer.h"

#include <cstdint>
#include <string>
#include <vector>

struct VariableEntry {
    std::string name;
    int32_t kind = -1;
    int32_t variableId = -1;
    std::vector<uint32_t> references;
};

struct FunctionEntry {
    std::string name;
    std::vector<uint32_t> references;
};

struct CodeLocalsEntry {
    std::string codeName;
    std::vector<std::string> locals;
};

void DataWin_WriteVariables(CDataWinWriter& w, uint32_t globalNames, uint32_t instanceNames,
                            uint32_t largestLocals, const std::vector<VariableEntry>& entries);
void DataWin_WriteVariablesOlder(CDataWinWriter& w, const std::vector<VariableEntry>& entries);

void DataWin_WriteFunctions(CDataWinWriter& w, const std::vector<FunctionEntry>& entries,
                            const std::vector<CodeLocalsEntry>& locals);
void DataWin_WriteFunctionsOlder(CDataWinWriter& w, const std::vector<FunctionEntry>& entries);
