// Hero-core words that the hero snapshot mirrors: built into every frame's
// snapshot from the hero record and written back when the snapshot is
// applied, so that what class code changes in the copy reaches the hero.
// Their meaning is the hero core's; moby code only passes them through.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct HeroMirrors {
    uint16_t mirror_a = 0;
    std::array<uint8_t, 16> mirror_b{};
    uint32_t mirror_c = 0;
    uint16_t mirror_d = 0;
    uint16_t mirror_e = 0;
    uint32_t mirror_f = 0;
    uint16_t mirror_g = 0;
    uint32_t mirror_h = 0;
    uint16_t mirror_i = 0;
    friend bool operator==(const HeroMirrors&, const HeroMirrors&) = default;
};

}  // namespace qz::game
