#include "core/process_entry.h"

#include <cstdio>
#include <cstring>

int Process_Main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-headless") == 0) return 0;
    }
    std::printf("No window layer yet\n");
    return 0;
}
