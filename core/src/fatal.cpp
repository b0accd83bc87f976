/*
 * Writes message and newline in one call, then flushes, because abort() need not.
 */
#include "core/src/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace qz {

void fatal_line(const std::string& message) {
    const std::string line = message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace qz
