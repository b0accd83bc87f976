// What the pause menu keeps for the Helpdesk page: the girl's animation, the
// pose snapshot she blends from, her talk script's step and timer, and the
// pose request the engine's menu models read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "qz-formats/src/moby/anim/moby_anim.hpp"

namespace qz::game {

// The blend record of `anim_play`: absent (outside the page), empty (no
// pose captured to blend from) or holding a captured pose.
using HelpdeskBlend = std::optional<std::optional<formats::MobyFrame>>;

namespace helpdesk_state {
inline constexpr uint8_t kStarting = 0, kFirstFrame = 1, kRunning = 2, kNoModel = 3;
}  // namespace helpdesk_state

struct HelpdeskWidget {
    formats::MobyAnimState anim;
    HelpdeskBlend blend;
    uint8_t state = helpdesk_state::kStarting;
    bool has_model = false;
    uint8_t talk_step = 0;  // 0, 2, 4: a line spoken; 1, 3, 5: its sequence; 6: the rest
    uint8_t talk_timer = 0;
    friend bool operator==(const HelpdeskWidget&, const HelpdeskWidget&) = default;
};

// Written by the page's drawing each frame she is shown.
struct HelpdeskPose {
    std::optional<formats::MobyFrame> snapshot;  // none: no pose to blend from
    std::array<int32_t, 4> rect{};
    formats::MobyAnimState anim;
    friend bool operator==(const HelpdeskPose&, const HelpdeskPose&) = default;
};

}  // namespace qz::game
