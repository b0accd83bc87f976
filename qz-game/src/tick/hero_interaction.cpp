/*
 * Scans the whole moby table for the interaction class nearest to the hero in x/y and stores its
 * row in the hero record. The target is rewritten on every call, so an old one does not outlast
 * its reach.
 */
#include "qz-game/src/tick/hero_interaction.hpp"

#include <algorithm>
#include <array>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

namespace {

// The classes that wait for an interaction press: the teleport booth and
// the giant pad's two classes.
constexpr std::array<uint16_t, 3> kInteractionClasses = {1135, 1451, 1899};
constexpr uint16_t kHiddenFlag = 0x01;
constexpr uint8_t kFreeState = 255;

}  // namespace

void hero_interaction_search(HeroRecord& hero, const MobyArray& table) {
    const float hx = hero.position.x.to_host(), hy = hero.position.y.to_host(), hz = hero.position.z.to_host();
    HeroSlotRef best{};
    float best_d2 = kInteractionReach * kInteractionReach;
    bool found = false;
    for (uint64_t row = 0; row < table.size(); ++row) {
        const MobyRecord& m = table[row];
        if (m.state == kFreeState || std::ranges::find(kInteractionClasses, m.class_id) == kInteractionClasses.end() ||
            (m.flags & kHiddenFlag) != 0)
            continue;
        const float dx = m.position.x.to_host() - hx, dy = m.position.y.to_host() - hy;
        const float dz = m.position.z.to_host() - hz;
        // Height only admits or rejects a row and does not count towards nearness. The negated
        // form also rejects a NaN.
        if (!(dz <= kInteractionReach && dz >= -kInteractionReach)) continue;
        const float d2 = dx * dx + dy * dy;
        // The found flag lets a first candidate at exactly 2.0 (d2 4.0, equal to the starting
        // limit) through, while later ties lose.
        if (!(d2 <= best_d2) || (found && d2 == best_d2)) continue;
        best = {1, row};
        best_d2 = d2;
        found = true;
    }
    hero.interaction_target = best;
}

}  // namespace qz::game
