// The frame a moby's effects are drawn in: the moby's own position and
// first private word, and the orientation and position of its frame moby
// (the moby its private link word names, else the moby itself).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

struct MobyFxFrame {
    std::array<float, 3> position{};
    uint32_t tag = 0;               // the first 32-bit private word
    std::array<float, 9> rotation{};  // row-major, of the frame moby's angles
    std::array<float, 3> frame_position{};
    bool flag = false;  // the moby's state byte is exactly 1
    friend bool operator==(const MobyFxFrame&, const MobyFxFrame&) = default;
};

inline constexpr size_t kMobyFxFramePvars = 128;
inline constexpr size_t kMobyFxFrameLink = 12;

// None past the table, for a moby that is not running (state 128 or more) or
// one with fewer than 128 private bytes. The frame moby is slot n - 1 for a
// link word n >= 1 naming a slot of the table. Every value is taken with
// the exponent 255 as the largest finite float of its sign.
std::optional<MobyFxFrame> moby_fx_frame(const MobyArray& mobys, uint64_t index);

}  // namespace qz::game
