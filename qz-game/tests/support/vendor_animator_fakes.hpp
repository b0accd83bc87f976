// The recording fake of the vendor's animation: every play is kept, in
// order, and the advances counted. A play starts its sequence on its first
// frame, frames advance one a step and a sequence ends on its last frame;
// with `still` the state is left as it is.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/menus/vendor/salesman.hpp"

namespace qz::game::test {

class RecordingVendorAnimator final : public vendor::VendorAnimator {
public:
    struct Play {
        uint8_t sequence;
        int32_t start, blend;
        friend bool operator==(const Play&, const Play&) = default;
    };
    bool still = false;
    std::vector<Play> plays;
    uint64_t advances = 0;
    void play(vendor::VendorAnimState& s, const vendor::VendorClassAnim&, uint8_t sequence, int32_t start, int32_t blend) override {
        plays.push_back({sequence, start, blend});
        if (still) return;
        s.sequence = s.target_sequence = sequence;
        s.frame = s.target_frame = 0;
        s.flags = 0;
    }
    void advance(vendor::VendorAnimState& s, const vendor::VendorClassAnim& cls) override {
        ++advances;
        if (still) return;
        const uint32_t frames = s.sequence < cls.sequences.size() ? cls.sequences[s.sequence].frames : 1;
        if (s.frame + 1u < frames) ++s.frame;
        s.target_frame = s.frame;
        s.flags = s.frame + 1u >= frames ? vendor::kVendorAnimEnded : 0;
    }
};

}  // namespace qz::game::test
