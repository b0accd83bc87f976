#include "qz-game/tests/support/rng_steps.hpp"

#include "qz-game/src/rng/rng.hpp"

namespace qz::game::test {

int steps_between(uint32_t from, uint32_t to) {
    for (int n = 0; n <= 1000; ++n) {
        if (from == to) return n;
        rand_next(from);
    }
    return -1;
}

uint32_t lcg_steps(uint32_t before, uint32_t after) {
    // (mul, add) is the jump of 2^j single steps: s -> s * mul + add.
    uint32_t mul = kRandMultiplier, add = kRandIncrement;
    uint32_t steps = 0, s = before;
    for (int j = 0; j < 32; ++j) {
        // s already agrees with `after` in its low j bits; a jump of 2^j steps
        // keeps those bits and flips bit j.
        if (((s ^ after) >> j) & 1u) {
            s = s * mul + add;
            steps |= 1u << j;
        }
        add = add * mul + add;
        mul = mul * mul;
    }
    return steps;
}

}  // namespace qz::game::test
