/*
 * Flushes standard output before the message, because abort need not write out buffered text.
 */
#include "qz-game/src/core/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace qz::game {

void fatal(std::string_view message) {
    std::fflush(stdout);
    std::fprintf(stderr, "%.*s\n", int(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace qz::game
