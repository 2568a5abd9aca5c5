// Process entry: runs the engine from the command line to shut-down and answers the exit code.
#pragma once

int Process_Main(int argc, char** argv);
