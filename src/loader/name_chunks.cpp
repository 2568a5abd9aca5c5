/*
 * Turns the names of the variable and function chunks into ids and writes those ids into the
 * loaded byte code. VARI_Load and FUNC_Load each resolve an entry's name, then pass its first
 * reference and occurrence count to PatchChain through a small wrapper that knows how the word is
 * laid out. The chain is threaded through the very words being patched, so patching consumes it
 * and a chunk can be applied to an image only once. The first fault on the image stops the loops.
 */
#include "loader/name_chunks.h"

#include "instance/instances/instance.h"
#include "loader/game_data.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "runtime/registries/variable_global.h"
#include "runtime/state/loaded_game.h"
#include "script/extensions/function_lookup.h"
#include "script/vm/vm_exec.h"

namespace {

constexpr uint32_t kVariHeadSize = 12;
constexpr uint32_t kVariEntrySize = 20;
constexpr uint32_t kEntrySize = 12;

// Reads the low bits of value as a signed number and ignores the rest. With 28 bits, 0x0FFFFFFC
// becomes 0x07FFFFFC after the flip of the sign bit, and subtracting 0x08000000 gives -4.
int32_t SignExtend(uint32_t value, int bits) {
    const uint32_t sign = 1u << (bits - 1);
    value &= (sign << 1) - 1;
    return static_cast<int32_t>((value ^ sign) - sign);
}

// Walks a reference chain of count occurrences from first. The patched word lies wordOffset bytes
// after each reference; patch answers its new value from the old one, distance the step to the next
// reference.
template <typename Patch, typename Distance>
void PatchChain(CDataImage& image, uint32_t first, uint32_t count, uint32_t wordOffset, Patch patch,
                Distance distance) {
    // Kept in 64 bits because distances may be negative: a step before the file's start shows as a
    // negative offset instead of wrapping to a large one.
    int64_t reference = first;
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
        const int64_t word = reference + wordOffset;
        if (word < 0 || word > UINT32_MAX) {
            image.SetFault("a reference chain leaves the file at %lld", static_cast<long long>(word));
            return;
        }
        // The old value must be taken before the patch, which overwrites the distance. With first
        // 100, wordOffset 4 and a distance of 20 at 104, the next reference is 120 and its word
        // lies at 124.
        const uint32_t old = image.U32At(static_cast<uint32_t>(word));
        if (!image.PatchU32(static_cast<uint32_t>(word), patch(old))) return;
        reference += distance(old);
    }
}

// The fields overlap: the distance reaches up to bit 27 or 28, while bits 27 to 31 are kept. For
// old word 0xA0000014 and id 100000 (0x186A0), the new word is 0xA00186A0 and the distance is 20.
void PatchVariable(CDataImage& image, uint32_t first, uint32_t count, int32_t id, int distanceBits) {
    PatchChain(
        image, first, count, 4,
        [id](uint32_t old) { return (old & 0xF8000000u) | (static_cast<uint32_t>(id) & 0x07FFFFFFu); },
        [distanceBits](uint32_t old) { return SignExtend(old, distanceBits); });
}

// Nothing of the old word survives: all 32 bits were distance and all 32 become the id.
void PatchFunction(CDataImage& image, uint32_t first, uint32_t count, uint32_t wordOffset, int32_t id) {
    PatchChain(
        image, first, count, wordOffset, [id](uint32_t) { return static_cast<uint32_t>(id); },
        [](uint32_t old) { return static_cast<int32_t>(old); });
}

void UnresolvedVariable(CDataImage& image, const char* name) {
    image.SetFaultText("Error on load\nUnable to find variable %s\n", name);
}

} // namespace

bool VARI_Load(CDataReader& body) {
    CDataImage& image = body.Image();
    if (body.Remaining() < 32) {
        // Too small a chunk answers false without a fault on the image, so callers can't rely on
        // the fault alone.
        Code_Variable_InitTables(0, 0);
        return false;
    }
    if (g_ByteCodeVersion >= 15) {
        const uint32_t globalNames = body.U32();
        const uint32_t instanceNames = body.U32();
        g_VMMaxLocals = static_cast<int32_t>(body.U32() & 0xFFFF); // the interpreter's outermost locals
        // Rounds up, so a partial last entry counts as well: a chunk of 72 bytes gives (60 + 19) /
        // 20 = 3 and one of 73 gives 4. The size check above keeps the subtraction from going
        // below zero.
        const uint32_t entries =
            (body.End() - body.Begin() - kVariHeadSize + kVariEntrySize - 1) / kVariEntrySize;
        // Every global and instance name is one of the chunk's entries: larger counts from the file
        // would only make the tables reserve room that no name fills.
        g_GlobalVariableCount = static_cast<int32_t>(globalNames < entries ? globalNames : entries);
        // The 2 that replaces a zero is not held to the entry count.
        g_GameData.instanceNameCount =
            instanceNames == 0 ? 2 : (instanceNames < entries ? instanceNames : entries);
        g_InstanceVariableSlotCount = static_cast<int32_t>(g_GameData.instanceNameCount);
        Code_Variable_InitTables(g_GlobalVariableCount, static_cast<int32_t>(entries));
        while (body.Remaining() >= kVariEntrySize && !image.Failed()) {
            const char* name = body.String();
            if (name == nullptr) break;
            body.I32(); // the instance kind: names share one id space whatever their kind
            body.I32();
            const uint32_t occurrences = body.U32();
            const uint32_t first = body.U32();
            const int32_t id = Code_Variable_FindOrAddInstance(name);
            if (id < 0) {
                UnresolvedVariable(image, name);
                break;
            }
            PatchVariable(image, first, occurrences, id, 28);
        }
    } else {
        // No head words here: the first entry starts the chunk.
        while (body.Remaining() >= kEntrySize && !image.Failed()) {
            const char* name = body.String();
            const uint32_t occurrences = body.U32();
            const uint32_t first = body.U32();
            if (name == nullptr) break;
            const int32_t id = Code_Variable_FindOrAddGlobal(name);
            if (id < 0) {
                UnresolvedVariable(image, name);
                break;
            }
            PatchVariable(image, first, occurrences, id, 29);
        }
    }
    return !image.Failed();
}

bool FUNC_Load(CDataReader& body) {
    CDataImage& image = body.Image();
    const bool newer = g_ByteCodeVersion >= 15;
    const uint32_t count = newer ? body.Count(kEntrySize) : (body.Remaining() / kEntrySize);
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
        const char* name = body.String();
        const uint32_t occurrences = body.U32();
        const uint32_t first = body.U32();
        int32_t id = -1;
        // A null name is a fault here, whereas in VARI_Load it ends the list.
        if (name == nullptr || !Function_Find(name, &id) || id < 0) {
            image.SetFaultText("Error on load\nUnable to find function %s\n", name != nullptr ? name : "");
            break;
        }
        PatchFunction(image, first, occurrences, newer ? 0 : 4, id);
    }
    if (newer && !image.Failed()) {
        // The reader now stands just past the last entry, where the code-locals part starts; it
        // runs to the chunk's end.
        const uint32_t part = body.Pos();
        if (!Code_LoadLocalsNames(image.Bytes() + part, body.End() - part, image.Bytes(), image.Size(), &image))
            image.SetFault("the code-locals part at %u does not lie inside the file", part);
    }
    return !image.Failed();
}
