/*
 * Passes the arguments to runCli and exits with its result.
 */
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli_app.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    // Descriptor 2 is stderr, the one std::cerr writes to.
    return zev::runCli(args, {std::cout, std::cerr, ::isatty(2) == 1});
}
