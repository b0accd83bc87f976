/*
 * Stops the program when narrow meets a value its target type cannot hold, with separate overloads
 * so signed and unsigned values print correctly.
 */
#include "qz-game/src/core/convert.hpp"

#include "core/src/fatal.hpp"

namespace qz::game::detail {

void narrow_failed(int64_t value, std::string_view type) {
    fatal("out of range integral type conversion attempted: {} does not fit in {}", value, type);
}

void narrow_failed(uint64_t value, std::string_view type) {
    fatal("out of range integral type conversion attempted: {} does not fit in {}", value, type);
}

}  // namespace qz::game::detail
