// The common object classes over arbitrary private blocks: one moby of each
// built-in kind (bolts, crates, the checkpoint, the props, the pickups, the
// gold bolt, the zone, a breakable, the point light, the flash and the puff,
// the blast chunk, the flake, the debris chunk, the tumbling piece, the pile
// and its remains, the pyro glow, the group releaser, the fire field and its
// manager, the burning wreck, the cut-scene effects, the flow current, the
// bolt crank with its rotor and slider, the hologram terminal, the
// Rovudedevu's missile, the Roridev's shot, the drone with its squad, the
// chicken) and of the toad, sand shark, sand nest, ring lock, burning fragment, scene
// effects, water current, path glider, help, wandering light, drip, slider,
// pose cycler, helmet, lift (with its glow), turner, arm platform and
// collectible units, the pulse light, conveyor, float, turning platform,
// pose prop and talker units, the swing target, the thruster effect, the
// small props, the path platform in each of its three modes, the beamer
// with its eye glow, the beams' manager with its frame hook, the cannon and
// its shell, the vazera talker, the prize and the two help managers, level
// 14's cart, ferry, talkers, pickup, swing-target flyer and flying car and
// level 12's car talker, their blocks,
// states, class shapes, the level's cuboids (also the lift's matrices),
// splines and region lists and a playing scene taken from the input, run for
// 16 ticks with the hero moved (and standing on mobys) by the input. Shared
// by the fuzz target and the unit test that replays generated inputs through
// it.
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
