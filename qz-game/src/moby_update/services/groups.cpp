/*
 * Turns a group number into its list of member slots and walks that list in order to collect,
 * count, find or change mobys. Numbers are resolved in two ways: the unfiltered list and the
 * setters use the low byte, while the filtered queries reject numbers outside 0 to 127. Member
 * values are checked against the moby table before use, since a list may name slots beyond it. The
 * level group lookup and the hero distance count work without these lists.
 */
#include "qz-game/src/moby_update/services/groups.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {
namespace {

// The member list of group g, or null when it lies beyond the table or is absent.
const std::vector<uint16_t>* members_of(const ServicesContext& ctx, uint64_t g) {
    const auto& groups = ctx.game.groups.groups;
    if (g >= groups.size() || !at(groups, g)) return nullptr;
    return &*at(groups, g);
}

// The group of a setter or of group_members: the low byte, none with bit 7.
const std::vector<uint16_t>* members_by_byte(const ServicesContext& ctx, int32_t n) {
    // 0x105 means group 5 here, and -1 becomes 0xFF, which is no group.
    const uint8_t g = wrapping_cast<uint8_t>(n);
    if (g & 0x80) return nullptr;
    return members_of(ctx, g);
}

// Looks at the whole number, so 0x105 is rejected here instead of meaning group 5.
const std::vector<uint16_t>* members_checked(const ServicesContext& ctx, int32_t n) {
    if (n < 0 || n > 127) return nullptr;
    return members_of(ctx, uint64_t(n));
}

bool passes(const ServicesContext& ctx, uint16_t member, uint32_t filter) {
    // Must come first, as the state is read straight from the records below. A filter value
    // outside the three known ones matches nothing.
    if (member >= ctx.table.size()) return false;
    const uint8_t state = ctx.table.records[member].state;
    switch (filter) {
        case group_filter::kAlive: return state < moby_state::kDormant;
        case group_filter::kPresent: return true;
        case group_filter::kDead: return state >= moby_state::kDormant;
        default: return false;
    }
}

}  // namespace

std::vector<uint64_t> group_members(const ServicesContext& ctx, int32_t n) {
    std::vector<uint64_t> out;
    if (const auto* members = members_by_byte(ctx, n)) {
        for (uint16_t m : *members)
            if (m < ctx.table.size()) out.push_back(m);
    }
    return out;
}

std::vector<uint64_t> group_members_filtered(const ServicesContext& ctx, int32_t n, uint32_t filter) {
    std::vector<uint64_t> out;
    if (const auto* members = members_checked(ctx, n)) {
        for (uint16_t m : *members)
            if (passes(ctx, m, filter)) out.push_back(m);
    }
    return out;
}

uint32_t group_count_alive(const ServicesContext& ctx, int32_t n, int32_t s) {
    uint32_t count = 0;
    if (const auto* members = members_checked(ctx, n)) {
        for (uint16_t m : *members) {
            if (!passes(ctx, m, group_filter::kAlive)) continue;
            // Members are already known to be below 128 here, so an s of 128 or more excludes none
            // of them.
            if (s != -1 && ctx.table.records[m].state == s) continue;
            ++count;
        }
    }
    return count;
}

std::pair<bool, uint64_t> group_find_first(const ServicesContext& ctx, int32_t n, uint32_t filter) {
    if (const auto* members = members_checked(ctx, n)) {
        for (uint16_t m : *members)
            if (passes(ctx, m, filter)) return {true, m};
    }
    return {false, 0};
}

void group_set_state(ServicesContext& ctx, int32_t n, uint8_t v) {
    if (const auto* members = members_by_byte(ctx, n)) {
        // Dead members keep their state. Setting 128 or more makes the members count as dead, so a
        // second call no longer reaches them.
        for (uint16_t m : *members)
            if (passes(ctx, m, group_filter::kAlive)) ctx.table.records[m].state = v;
    }
}

void group_set_scene_state(ServicesContext& ctx, int32_t n, uint8_t v) {
    if (const auto* members = members_by_byte(ctx, n)) {
        for (uint16_t m : *members)
            if (m < ctx.table.size()) ctx.table.records[m].scene_state = v;
    }
}

uint8_t group_state_lookup(const ServicesContext& ctx, uint32_t level, uint32_t g) {
    // Queued requests count only for the current level; for another level the table answers even
    // if a request names the same group number.
    if (level == ctx.game.current_level) {
        for (const FlowRequest& r : ctx.game.flow_requests)
            if (r.kind == 2 && r.value == int64_t(g)) return 255;
    }
    return ctx.level_groups->entry_state(g, level);
}

// A slot listed twice counts twice.
uint64_t count_near_hero(std::vector<uint64_t> slots, uint64_t start, const ServicesContext& ctx) {
    uint64_t count = start;
    const Ps2Vec& hero = ctx.hero.position;
    for (uint64_t slot : slots) {
        const MobyRecord& m = ctx.table[slot];
        const auto t = ctx.classes.class_spawn_template(m.class_id);
        if (!t || t->kind_word != 5) continue;
        const float dx = hero.x.to_host() - m.position.x.to_host();
        const float dy = hero.y.to_host() - m.position.y.to_host();
        const float dz = hero.z.to_host() - m.position.z.to_host();
        // The limit is exclusive: offsets of (4, 4, 4) are about 6.93 away and count, while
        // exactly 8 does not.
        if (host::sqrt_f32(dx * dx + dy * dy + dz * dz) < 8.0f) count = strict_add(count, uint64_t{1});
    }
    return count;
}

}  // namespace qz::game
