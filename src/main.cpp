// The executable's entry: hands the command line to the process entry of the engine core.
#include "runner/process_entry.h"

int main(int argc, char** argv) {
    return Process_Main(argc, argv);
}
