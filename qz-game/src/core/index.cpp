/*
 * Formats both numbers into the message and ends in fatal, which keeps the [[noreturn]] promise.
 */
#include "qz-game/src/core/index.hpp"

#include <fmt/format.h>

#include "qz-game/src/core/fatal.hpp"

namespace qz::game::detail {

void index_out_of_bounds(size_t len, size_t index) {
    fatal(fmt::format("index out of bounds: the len is {} but the index is {}", len, index));
}

}  // namespace qz::game::detail
