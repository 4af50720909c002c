#pragma once
// A whole run of stereo-split, from the arguments to the exit status.

namespace cli {

int Run(int argc, char** argv);

}  // namespace cli
