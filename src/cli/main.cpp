// stereo-split: the window's load, split, flip and save commands for many files.

#include "run.h"

int main(int argc, char** argv) { return cli::Run(argc, argv); }
