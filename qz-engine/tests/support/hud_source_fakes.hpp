// The recording fake of the game's HUD requests: the requests as the test
// sets them, and how often they were asked for.
#pragma once

#include <cstdint>

#include "qz-engine/src/hud_render/hud_frame.hpp"

namespace qz::engine {

struct RecordingHudSource final : HudGameSource {
    HudGameRequests requests;
    uint64_t asked = 0;
    const HudGameRequests& hud_requests(const gameplay::Play&) override {
        ++asked;
        return requests;
    }
};

}  // namespace qz::engine
