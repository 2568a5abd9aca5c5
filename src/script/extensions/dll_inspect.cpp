/*
 * Works out in words why a file cannot be loaded as a library on this machine. The checks go from
 * general to specific: what kind of thing the path names, its size, the ELF signature, then the
 * machine type. The first that fails supplies the text, so a later check can rely on what the
 * earlier ones established. An empty text means only that none of these checks objected.
 */
#include "script/extensions/dll_function.h"

#include "platform/files/platform_files.h"
#include "platform/system/native_library.h"

#include <cstdio>
#include <string>

namespace {

// Doubles as the size limit: a file of exactly 64 bytes is still reported as too small.
constexpr size_t kHeadBytes = 64;

// The machine types that this engine is built for somewhere: a library of another type that lies
// outside this set is only a possible mismatch (the file may be damaged).
bool IsKnownMachine(int32_t machine) {
    // x86, ARM, x64 and ARM64 in the table of DLL_MachineName.
    return machine == 3 || machine == 40 || machine == 62 || machine == 183;
}

// Cuts the text at 255 characters. The values pass through C varargs, so give plain numbers and
// char pointers, not std::string.
std::string Format(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// The hint after a wrong signature: what the first bytes look like instead.
const char* SignatureHint(const uint8_t* head) {
    if (head[0] == 'M' && head[1] == 'Z') return " Looks like a Windows binary (DLL).";
    // CE or CF before FA ED FE is a little-endian 32-bit or 64-bit Mach-O file; CA FE BA BE opens
    // a universal one.
    if (((head[0] == 0xCE || head[0] == 0xCF) && head[1] == 0xFA && head[2] == 0xED && head[3] == 0xFE) ||
        (head[0] == 0xCA && head[1] == 0xFE && head[2] == 0xBA && head[3] == 0xBE))
        return " Looks like a Mac binary (DyLib).";
    return "";
}

} // namespace

const char* DLL_MachineName(int32_t machine) {
    switch (machine) {
    case 2:
        return "SPARC";
    case 3:
        return "x86/I386";
    case 8:
        return "MIPS";
    case 20:
        return "POWERPC";
    case 21:
        return "POWERPC64";
    case 22:
        return "S390";
    case 40:
        return "ARM";
    case 42:
        return "SH";
    case 43:
        return "SPARCV9";
    case 50:
        return "IA64";
    case 62:
        return "x64/AMD64";
    case 183:
        return "ARM64";
    case 243:
        return "RISCV";
    case 258:
        return "LOONGARCH";
    default:
        return "Unknown";
    }
}

std::string DLL_InspectFile(const char* path) {
    switch (PlatformFiles_GetKind(path)) {
    case PlatformFileKind::Missing:
        return "File doesn't exist.";
    case PlatformFileKind::Directory:
        return "Path points to a directory, not a file.";
    default:
        break;
    }
    uint8_t head[kHeadBytes] = {};
    size_t got = 0;
    uint64_t size = 0;
    if (!PlatformFiles_ReadHead(path, head, sizeof head, &got, &size))
        return "Couldn't open the file for inspection.";
    if (size == 0) return "The file is empty.";
    if (size <= kHeadBytes) return "The file is too small to be a valid library.";
    // The size is the whole file's, so a short read has to be caught separately before head is
    // trusted.
    if (got < 4) return "Couldn't check the ELF signature for the file.";
    if (head[0] != 0x7F || head[1] != 'E' || head[2] != 'L' || head[3] != 'F') {
        // Puts the first byte lowest, so a correct file would give 0x464c457f and one starting 4D
        // 5A 90 00 gives 0x00905a4d. The cast keeps a fourth byte of 0x80 or more out of the sign
        // bit of an int.
        const uint32_t signature =
            head[0] | head[1] << 8 | head[2] << 16 | static_cast<uint32_t>(head[3]) << 24;
        return Format("The file is not a valid library (expected a 0x464c457f signature, got 0x%08x).",
                      signature) +
               SignatureHint(head);
    }
    // The machine type occupies bytes 18 and 19, hence 20 bytes.
    if (got < 20) return "Couldn't read the machine type from the file.";
    // e_machine, in the byte order that the header's data byte names (2: big-endian).
    const int32_t machine = head[5] == 2 ? head[18] << 8 | head[19] : head[18] | head[19] << 8;
    const int32_t own = Platform_MachineType();
    if (machine == own) return "";
    // An ARM64 library in an x64 game gives "Machine type mismatch - library is type 183 (ARM64),
    // game is type 62 (x64/AMD64).".
    return Format("%s mismatch - library is type %d (%s), game is type %d (%s).",
                  IsKnownMachine(machine) ? "Machine type" : "Possible machine type", machine,
                  DLL_MachineName(machine), own, DLL_MachineName(own));
}
