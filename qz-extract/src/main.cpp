/*
 * Passes the command line to extract_tool_main and exits with its result.
 */
#include <cstdlib>

#include "qz-extract/src/cli.hpp"

int main(int argc, char** argv) { std::exit(qz::extract::extract_tool_main(argc, argv)); }
