// How far the random sequence moved between two seeds, for tests that check
// the number of draws a routine makes.
#pragma once

#include <cstdint>

namespace qz::game::test {

// The number of single steps k in 0..2^32-1 that lead from `before` to
// `after`. The sequence has the full period 2^32, so every pair of seeds has
// exactly one answer; it is found bit by bit (the low j bits of the seed
// repeat with period 2^j), not by walking the sequence.
uint32_t lcg_steps(uint32_t before, uint32_t after);

// The steps from `from` to `to` when there are at most 1000, else -1.
int steps_between(uint32_t from, uint32_t to);

}  // namespace qz::game::test
