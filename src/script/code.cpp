#include "script/code.h"

#include "runtime/code_error.h"

const CompiledCodeEntry* g_CompiledCodeTable = nullptr;
int32_t g_CompiledCodeCount = 0;
bool g_GameHasCode = false;

CCode::CCode(int32_t codeIndex) : index(codeIndex & 0x7FFFFFFF), compiledEntry(nullptr) {
    if (g_CompiledCodeTable && index < g_CompiledCodeCount) compiledEntry = &g_CompiledCodeTable[index];
}

bool Code_Execute(QXObjectBase* self, QXObjectBase* other, CCode* code, RValue*, int32_t) {
    g_CodeErrorSeen = false;
    if (!code || !code->compiledEntry || !code->compiledEntry->function) return true;
    // Compiled code takes its self and other as instances; the pointers are handed on unchanged.
    code->compiledEntry->function(reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other));
    return true;
}
