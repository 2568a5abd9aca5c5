/*
 * Wraps the dynamic loader's open, lookup and close with null checks, and names the processor type
 * the build targets.
 */
#include "platform/system/native_library.h"

#include <dlfcn.h>

void* Platform_OpenLibrary(const char* path, std::string* error) {
    // Drops any older error, so that the dlerror call after a failed dlopen reports this failure.
    dlerror();
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && error != nullptr) {
        const char* reason = dlerror();
        *error = reason != nullptr ? reason : "";
    }
    return library;
}

void* Platform_FindLibrarySymbol(void* library, const char* name) {
    return library != nullptr && name != nullptr ? dlsym(library, name) : nullptr;
}

void Platform_CloseLibrary(void* library) {
    if (library != nullptr) dlclose(library);
}

int Platform_MachineType() {
#if defined(__x86_64__)
    return 62;
#elif defined(__aarch64__)
    return 183;
#elif defined(__i386__)
    return 3;
#elif defined(__arm__)
    return 40;
#else
    return 0;
#endif
}
