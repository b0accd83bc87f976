/*
 * Deletes the mobys linked by one probe moby on a single chosen frame and returns a log line for
 * each. The probe's private variables are decoded as indexes into the same moby table, and each
 * index is checked before the despawn call.
 */
#include "qz-engine/src/scene_render/scene_debug_kill.hpp"

#include <array>

#include <fmt/format.h>

#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::engine::scene_render {

namespace {

inline constexpr std::array<uint64_t, 3> kDebugKillLinkOffsets = {20, 24, 28};

// The signed 32-bit value at `offset` of the block; none past its end.
std::optional<int32_t> debug_kill_link(const std::vector<uint8_t>& pvars, uint64_t offset) {
    if (pvars.size() < offset + 4) return std::nullopt;
    uint32_t v = 0;
    // Joins the bytes lowest first, whatever the host's byte order: 01 02 00 00 gives 513.
    for (uint64_t k = 0; k < 4; ++k) v |= uint32_t{pvars[offset + k]} << (8 * k);
    return static_cast<int32_t>(v);
}

}  // namespace

std::string scene_debug_kill_probe(game::Play& play, std::optional<uint64_t> kill_tick) {
    // Frame 0 is ruled out first because the unsigned subtraction would wrap; a kill tick of 100
    // matches frame 101.
    if (!kill_tick || play.tick.frame == 0 || play.tick.frame - 1 != *kill_tick) return {};
    game::MobyArray& table = play.tick.mobys;
    for (uint64_t row = 0; row < table.size(); ++row) {
        const game::MobyRecord& probe = table[row];
        if (probe.class_id != kDebugKillClass || probe.state >= game::moby_state::kRemovedStatic) continue;
        std::string out;
        // A copy, so the links stay readable while the despawn call changes the table.
        const std::vector<uint8_t> pvars = probe.pvars;
        for (const uint64_t offset : kDebugKillLinkOffsets) {
            const std::optional<int32_t> link = debug_kill_link(pvars, offset);
            if (!link || *link < 0) continue;
            const auto index = static_cast<uint64_t>(*link);
            if (index >= table.size() || table[index].state >= game::moby_state::kRemovedStatic) continue;
            game::despawn_moby_at(table, play.game, index, play.tick.frame);
            out += fmt::format("scene: QZ_DEBUG_KILL: moby {} (class {}) deleted before tick {}\n", index,
                               table[index].class_id, *kill_tick);
        }
        // Only the first running probe counts, even if none of its links could be deleted.
        return out;
    }
    return {};
}

}  // namespace qz::engine::scene_render
