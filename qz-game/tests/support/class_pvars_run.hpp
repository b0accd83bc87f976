// The object classes and level units over arbitrary private blocks: one
// moby of each kind in the run's slot table (the built-in kinds and the
// level units, from the bolts and crates to the latest units), their
// blocks, states, class shapes, the level's cuboids (also the lift's
// matrices), splines and region lists and a playing scene taken from the
// input, run for 16 ticks with the hero moved (and standing on mobys) by the
// input. Shared by the fuzz target and the unit test that replays generated
// inputs through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz::game::test {

inline constexpr int kClassPvarsTicks = 16;

// What a run left, for the replaying test: the mobys still running and the
// ticks run.
struct ClassPvarsOutcome {
    int ticks = 0;
    int running = 0;
};

ClassPvarsOutcome run_class_pvars(const uint8_t* data, size_t size);

// A deterministic input of `size` bytes for the replaying test and the seeds.
std::vector<uint8_t> class_pvars_input(uint32_t seed, size_t size);

}  // namespace qz::game::test
