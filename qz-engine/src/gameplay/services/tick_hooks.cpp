/*
 * Turns the camera output into the sound side's listener, delivers pending hits and formats the
 * periodic line about routines without a port. submit_pending_hits asks pending_hits_due for the
 * rows and builds one template per row; listener_from_camera and unported_report stand alone. None
 * of them keeps state between calls.
 */
#include "qz-engine/src/gameplay/services/tick_hooks.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

#include <fmt/format.h>

namespace qz::engine::gameplay {

SoundListener listener_from_camera(const game::CameraOutput& camera) {
    SoundListener out;
    for (size_t i = 0; i < 3; ++i) out.position[i] = formats::ps2_to_ieee(camera.eye[i]);
    for (size_t r = 0; r < 3; ++r) {
        out.rotation[r * 3 + 0] = camera.rows[r].x;
        out.rotation[r * 3 + 1] = camera.rows[r].y;
        out.rotation[r * 3 + 2] = camera.rows[r].z;
    }
    return out;
}

game::HitTemplate pending_hit_template(uint64_t row, uint64_t hero_row, uint32_t flags) {
    game::HitTemplate hit;
    hit.hit_kind = row == hero_row ? 1 : static_cast<int32_t>(flags);
    hit.strength = formats::Ps2Float::from_host(1.0f);
    return hit;
}

std::vector<uint64_t> pending_hits_due(std::span<const PendingHit> hits, uint64_t tick) {
    std::vector<uint64_t> due;
    // Equality means a hit stamped 41 is due at tick 42 and at no later one. The largest stamp is
    // passed over because adding one would wrap to 0 and match tick 0.
    for (const auto& [row, stamp] : hits)
        if (stamp != std::numeric_limits<uint64_t>::max() && stamp + 1 == tick) due.push_back(row);
    return due;
}

void submit_pending_hits(game::ServicesContext& ctx, std::span<const PendingHit> hits, uint64_t hero_row,
                         uint64_t tick, uint32_t flags) {
    for (const uint64_t row : pending_hits_due(hits, tick))
        game::engine_hit_submit(ctx, row, pending_hit_template(row, hero_row, flags));
}

std::optional<std::string> unported_report(uint64_t tick, const char* variable, std::span<const uint32_t> met) {
    if (tick % 600 != 0 || variable == nullptr || std::strcmp(variable, "1") != 0) return std::nullopt;
    // The set both drops repeats and sorts.
    const std::set<uint32_t> once(met.begin(), met.end());
    return fmt::format("unported after tick {}: {{{}}}\n", tick, fmt::join(once, ", "));
}

}  // namespace qz::engine::gameplay
