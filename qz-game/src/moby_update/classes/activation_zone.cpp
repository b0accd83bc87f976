/*
 * Tests the zone once per update and, when the answer differs from the one stored in scene_state,
 * sends one packed set of modes to the targets named in the zone's pvars. activation_zone_update
 * does the edge detection and walks the group slots first and the single moby slots second.
 * activation_zone_switch turns the modes into flag and grid changes on one record. A switch
 * depends on the modes, the side and the target's own record, so a moby reached twice ends up as
 * if reached once.
 */
#include "qz-game/src/moby_update/classes/activation_zone.hpp"

#include <bit>
#include <optional>
#include <vector>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/unit_helpers.hpp"

namespace qz::game {

namespace {

constexpr uint16_t kNotUpdated = 0x02;
constexpr uint16_t kNotDrawn = 0x01;

bool zone_keeps_drawing(uint16_t c) { return c == 902 || c == 942 || c == 1263 || c == 1393; }
bool zone_keeps_update_outside(uint16_t c) { return c == 902 || c == 942 || c == 1263; }

// Takes one signed byte back out of the packed word: with modes 0x0000FF01, shift 0 gives 1 and
// shift 8 gives -1.
int8_t zone_mode_byte(int32_t modes, uint32_t shift) {
    return std::bit_cast<int8_t>(wrapping_cast<uint8_t>(modes >> shift));
}

int32_t zone_word(const std::vector<uint8_t>& block, uint64_t offset) {
    uint32_t w = 0;
    for (uint64_t i = 0; i < 4; ++i) w |= uint32_t{at(block, offset + i)} << (8 * i);
    return wrapping_cast<int32_t>(w);
}

}  // namespace

void activation_zone_switch(ServicesContext& ctx, uint64_t target, int32_t modes, uint8_t inside) {
    if (target >= ctx.table.size()) return;
    MobyRecord& t = ctx.table[target];
    const uint16_t c = t.class_id;
    const bool out = inside == 0;
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(c);
    // The value a target gets when it goes back into the grid: 1 for a template with bit 0 of
    // kept_in_grid set and simple 0, but 0 when simple is 1 or there is no template.
    const uint8_t g = tpl && (tpl->kept_in_grid & 1) != 0 ? static_cast<uint8_t>(tpl->simple ^ 1) : 0;

    const int8_t update = zone_mode_byte(modes, 0);
    if (!(out && zone_keeps_update_outside(c)) && update != 0) {
        // Comparing the sign with the side covers both polarities: mode 1 stops the update
        // outside, mode -1 stops it inside, since then both sides of the comparison are false.
        const bool stop = (update > 0) == out;
        if (stop)
            t.flags |= kNotUpdated;
        else
            t.flags &= static_cast<uint16_t>(~kNotUpdated);
    }
    const int8_t draw = zone_mode_byte(modes, 8);
    if (!zone_keeps_drawing(c) && draw != 0) {
        const bool hide = (draw > 0) == out;
        if (hide) {
            t.flags |= kNotDrawn;
            t.always_active = 0;
        } else {
            t.flags &= static_cast<uint16_t>(~kNotDrawn);
            t.always_active = 1;
        }
    }
    // The two polarities differ here: a positive mode restores the grid value inside just for a
    // target with hero_candidate set, while a negative mode restores it outside without that test.
    const int8_t grid = zone_mode_byte(modes, 16);
    if (grid > 0) {
        if (out)
            t.kept_in_grid = 0;
        else if (t.hero_candidate != 0)
            t.kept_in_grid = g;
    } else if (grid < 0) {
        t.kept_in_grid = out ? g : 0;
    }
}

void activation_zone_update(ServicesContext& ctx, uint64_t slot) {
    using namespace zone_pvar;
    if (ctx.table[slot].pvars.size() < kSize) return;
    ctx.table[slot].spawn_mark = 255;
    const uint8_t inside = activation_zone_contains(ctx, slot) ? 1 : 0;
    MobyRecord& m = ctx.table[slot];
    // State 0 marks a zone that has not switched yet, so the first tick passes whatever
    // scene_state holds. Later ticks pass on a change of side alone.
    if (m.state != 0 && (inside != 0) == (m.scene_state != 0)) return;
    m.scene_state = inside;
    // Outside stores 1 and inside 2, so the state never returns to 0 here.
    m.state = static_cast<uint8_t>(inside + 1);

    const std::vector<uint8_t> block = m.pvars;
    const int32_t modes = zone_modes(std::bit_cast<int8_t>(at(block, kUpdateMode)),
                                     std::bit_cast<int8_t>(at(block, kDrawMode)),
                                     std::bit_cast<int8_t>(at(block, kGridMode)));
    const std::vector<std::optional<std::vector<uint16_t>>>& groups = ctx.game.groups.groups;
    for (uint64_t k = 0; k < kGroupSlots; ++k) {
        const int32_t group = zone_word(block, kGroups + 4 * k);
        if (group < 0 || static_cast<uint64_t>(group) >= groups.size()) continue;
        const std::optional<std::vector<uint16_t>>& members = groups[static_cast<uint64_t>(group)];
        if (!members) continue;
        const std::vector<uint16_t> list = *members;
        for (uint16_t member : list)
            if (member < ctx.table.size()) activation_zone_switch(ctx, member, modes, inside);
    }
    for (uint64_t k = 0; k < kMobySlots; ++k) {
        const int32_t target = zone_word(block, kMobys + 4 * k);
        if (target >= 0) activation_zone_switch(ctx, static_cast<uint64_t>(target), modes, inside);
    }
}

}  // namespace qz::game
