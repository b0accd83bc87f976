/*
 * Ends the program through fatal(), naming the length and the index.
 */
#include "core/src/checked.hpp"

#include "core/src/fatal.hpp"

namespace qz {

void index_out_of_bounds(std::size_t len, std::size_t index) {
    fatal("index out of bounds: the len is {} but the index is {}", len, index);
}

}  // namespace qz
