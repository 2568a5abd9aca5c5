/*
 * Turns the calling thread's stack into return addresses, and an address into a source position or
 * into a module and offset. The unwinder calls StackWalkStep for the frames, and the loader's
 * module list drives FindModuleOfAddress and FindAddressInModule; each callback gets its state
 * through a void pointer to a struct on its caller's stack. PlatformModule_Locate subtracts a
 * module's load address and PlatformModule_Address adds it back, both knowing modules by the bare
 * file name that ModuleName yields.
 */
#include "platform/system/call_stack.h"

#include <cstdlib>
#include <cstring>
#include <link.h>
#include <unistd.h>
#include <unwind.h>

// The sanitizers' in-process symbolizer: present in the sanitizer builds only.
extern "C" void __sanitizer_symbolize_pc(void* pc, const char* format, char* out, size_t size)
    __attribute__((weak));

namespace {

struct StackWalk {
    PlatformStackVisit visit;
    void* user;
    bool ownFrameSkipped;
};

_Unwind_Reason_Code StackWalkStep(_Unwind_Context* context, void* data) {
    auto* walk = static_cast<StackWalk*>(data);
    const uintptr_t address = _Unwind_GetIP(context);
    if (address == 0) return _URC_END_OF_STACK;
    // The first frame is PlatformStack_Walk's own.
    if (!walk->ownFrameSkipped) {
        walk->ownFrameSkipped = true;
        return _URC_NO_REASON;
    }
    // Any code but _URC_NO_REASON makes _Unwind_Backtrace stop, which is how a false from visit
    // ends the walk.
    return walk->visit(walk->user, address) ? _URC_NO_REASON : _URC_END_OF_STACK;
}

// Copies at most size - 1 bytes and ends them with a NUL: "engine" into 4 bytes gives "eng". A
// null out or a size of 0 writes nothing, so a caller may leave a buffer out.
void CopyText(char* out, size_t size, const char* text, size_t length) {
    if (out == nullptr || size == 0) return;
    if (length >= size) length = size - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// The main program's module has no name in the loader's list: it is the file /proc/self/exe leads to.
void ModuleName(const dl_phdr_info* info, char* name, size_t size) {
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
        const char* base = BaseName(info->dlpi_name);
        CopyText(name, size, base, std::strlen(base));
        return;
    }
    char path[4096];
    // readlink adds no NUL and answers -1 on failure, so one byte is held back for the terminator
    // and a failure leaves an empty path.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    path[length > 0 ? length : 0] = '\0';
    const char* base = BaseName(path);
    CopyText(name, size, base, std::strlen(base));
}

struct ModuleSearch {
    uintptr_t address;
    char* name;
    size_t nameSize;
    uintptr_t offset;
    bool found;
};

int FindModuleOfAddress(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<ModuleSearch*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD) continue;
        const uintptr_t start = info->dlpi_addr + header.p_vaddr;
        // The first test keeps the unsigned subtraction from wrapping, and the second makes the
        // end exclusive: a segment at 0x1000 of size 0x200 holds 0x11ff but not 0x1200.
        if (search->address < start || search->address - start >= header.p_memsz) continue;
        ModuleName(info, search->name, search->nameSize);
        // Counted from the load address, not the segment's start, so that PlatformModule_Address
        // needs only dlpi_addr to undo it.
        search->offset = search->address - info->dlpi_addr;
        search->found = true;
        // A nonzero answer ends dl_iterate_phdr's loop over the modules.
        return 1;
    }
    return 0;
}

struct AddressSearch {
    const char* name;
    uintptr_t offset;
    uintptr_t address;
};

int FindAddressInModule(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<AddressSearch*>(data);
    char name[256];
    ModuleName(info, name, sizeof name);
    if (std::strcmp(name, search->name) != 0) return 0;
    search->address = info->dlpi_addr + search->offset;
    return 1;
}

} // namespace

// Must keep a frame of its own: if it were inlined, the one frame StackWalkStep skips would be the
// caller's.
[[gnu::noinline]] void PlatformStack_Walk(PlatformStackVisit visit, void* user) {
    StackWalk walk{visit, user, false};
    _Unwind_Backtrace(StackWalkStep, &walk);
}

bool PlatformStack_Source(uintptr_t returnAddress, char* function, size_t functionSize, char* file,
                          size_t fileSize, int* line) {
    CopyText(function, functionSize, "", 0);
    CopyText(file, fileSize, "", 0);
    *line = 0;
    // The weak symbol's address is null when no symbolizer is linked in.
    if (__sanitizer_symbolize_pc == nullptr || returnAddress == 0) return false;
    // One text a frame, the innermost inlined one first and the function that holds the call last,
    // each ending with a NUL and the whole with two. The address inside the call instruction finds the
    // call's line, not the next one's.
    char frames[16384];
    std::memset(frames, 0, sizeof frames);
    // Without a function buffer the name is not asked for, but the leading tab stays, so the
    // parsing below finds the file between the first two tabs either way.
    __sanitizer_symbolize_pc(reinterpret_cast<void*>(returnAddress - 1), function != nullptr ? "%f\t%s\t%l" : "\t%s\t%l",
                             frames, sizeof frames - 1);
    const char* outermost = frames;
    // Hops from NUL to NUL until an empty text: after "inner\ta.cpp\t5" and "outer\tb.cpp\t9",
    // outermost points at the second.
    for (const char* next = frames; *next != '\0' && next < frames + sizeof frames - 1;
         next += std::strlen(next) + 1)
        outermost = next;
    const char* fileStart = std::strchr(outermost, '\t');
    const char* lineStart = fileStart != nullptr ? std::strchr(fileStart + 1, '\t') : nullptr;
    if (lineStart == nullptr) return false;
    ++fileStart;
    const size_t fileLength = static_cast<size_t>(lineStart - fileStart);
    if (fileLength == 0 || std::strncmp(fileStart, "<null>", fileLength) == 0) return false;
    // fileStart has moved past the first tab, so the function's text ends at fileStart - 1.
    CopyText(function, functionSize, outermost, static_cast<size_t>(fileStart - 1 - outermost));
    CopyText(file, fileSize, fileStart, fileLength);
    *line = std::atoi(lineStart + 1);
    return true;
}

bool PlatformModule_Locate(uintptr_t address, char* name, size_t nameSize, uintptr_t* offset) {
    ModuleSearch search{address, name, nameSize, 0, false};
    CopyText(name, nameSize, "", 0);
    dl_iterate_phdr(FindModuleOfAddress, &search);
    *offset = search.offset;
    return search.found;
}

uintptr_t PlatformModule_Address(const char* name, uintptr_t offset) {
    AddressSearch search{name, offset, 0};
    dl_iterate_phdr(FindAddressInModule, &search);
    return search.address;
}
