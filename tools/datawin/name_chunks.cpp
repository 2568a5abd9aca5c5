/*
 * Writes the name tables and threads the places where each name is used into a linked chain. An
 * entry stores the number of uses and the first reference; LinkChain then goes back and puts the
 * distance to the next use into the referenced words themselves. The byte code must therefore be
 * written before these chunks, and its words change while they are written.
 */
#include "datawin/name_chunks.h"

namespace {

// Links the references into a chain: the word wordOffset bytes after each takes the distance to the
// next (0 after the last) in its low distanceBits bits.
void LinkChain(CDataWinWriter& w, const std::vector<uint32_t>& references, uint32_t wordOffset,
               int distanceBits) {
    // Shifting a 32-bit value by 32 is undefined in C++, so the full mask is a case of its own.
    // For 28 bits the mask is 0x0FFFFFFF.
    const uint32_t mask = distanceBits == 32 ? 0xFFFFFFFFu : (1u << distanceBits) - 1;
    for (size_t i = 0; i < references.size(); ++i) {
        // References 100, 140 and 200 give the distances 40, 60 and 0. They should be in ascending
        // order, as the unsigned difference wraps around otherwise.
        const uint32_t distance = i + 1 < references.size() ? references[i + 1] - references[i] : 0;
        const uint32_t word = references[i] + wordOffset;
        // Bits above the mask survive: with 28 bits, the word 0xA0000000 and the distance 40 give
        // 0xA0000028.
        w.Patch(word, (w.WordAt(word) & ~mask) | (distance & mask));
    }
}

// A name without uses gets 0, and LinkChain then has nothing to patch.
uint32_t FirstReference(const std::vector<uint32_t>& references) {
    return references.empty() ? 0 : references.front();
}

} // namespace

void DataWin_WriteVariables(CDataWinWriter& w, uint32_t globalNames, uint32_t instanceNames,
                            uint32_t largestLocals, const std::vector<VariableEntry>& entries) {
    w.BeginChunk("VARI");
    w.U32(globalNames);
    w.U32(instanceNames);
    w.U32(largestLocals);
    // No entry count is written: the entries are five words each and run to the end of the chunk.
    for (const VariableEntry& entry : entries) {
        w.String(entry.name);
        w.I32(entry.kind);
        w.I32(entry.variableId);
        w.U32(static_cast<uint32_t>(entry.references.size()));
        w.U32(FirstReference(entry.references));
        LinkChain(w, entry.references, 4, 28);
    }
    w.EndChunk();
}

void DataWin_WriteVariablesOlder(CDataWinWriter& w, const std::vector<VariableEntry>& entries) {
    w.BeginChunk("VARI");
    // Entries are three words here, without kind and id, and start right at the chunk's data.
    for (const VariableEntry& entry : entries) {
        w.String(entry.name);
        w.U32(static_cast<uint32_t>(entry.references.size()));
        w.U32(FirstReference(entry.references));
        // With 29 distance bits, just the top three bits of the word are kept.
        LinkChain(w, entry.references, 4, 29);
    }
    w.EndChunk();
}

void DataWin_WriteFunctions(CDataWinWriter& w, const std::vector<FunctionEntry>& entries,
                            const std::vector<CodeLocalsEntry>& locals) {
    w.BeginChunk("FUNC");
    w.U32(static_cast<uint32_t>(entries.size()));
    for (const FunctionEntry& entry : entries) {
        w.String(entry.name);
        w.U32(static_cast<uint32_t>(entry.references.size()));
        w.U32(FirstReference(entry.references));
        LinkChain(w, entry.references, 0, 32);
    }
    // This count is written even when it is 0, so the second table is present in every chunk of
    // this layout.
    w.U32(static_cast<uint32_t>(locals.size()));
    for (const CodeLocalsEntry& code : locals) {
        w.U32(static_cast<uint32_t>(code.locals.size()));
        w.String(code.codeName);
        for (size_t i = 0; i < code.locals.size(); ++i) {
            // A local's index is its place in the vector, so reordering the names renumbers them.
            w.U32(static_cast<uint32_t>(i));
            w.String(code.locals[i]);
        }
    }
    w.EndChunk();
}

void DataWin_WriteFunctionsOlder(CDataWinWriter& w, const std::vector<FunctionEntry>& entries) {
    w.BeginChunk("FUNC");
    for (const FunctionEntry& entry : entries) {
        w.String(entry.name);
        w.U32(static_cast<uint32_t>(entry.references.size()));
        w.U32(FirstReference(entry.references));
        LinkChain(w, entry.references, 4, 32);
    }
    w.EndChunk();
}
