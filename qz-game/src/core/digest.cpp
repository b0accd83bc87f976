/*
 * Hashes the whole accumulated buffer afresh on each call and leaves it unchanged.
 */
#include "qz-game/src/core/digest.hpp"

#include <xxhash.h>

namespace qz::game {

uint64_t Digest::finish() const { return XXH64(bytes_.data(), bytes_.size(), 0); }

}  // namespace qz::game
