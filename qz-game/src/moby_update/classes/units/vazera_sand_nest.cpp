/*
 * Runs a nest that sends out sandsharks from its own moby group. An idle nest counts down, claims
 * a hidden shark, plays its launch animation and throws a shark toward that shark's home at
 * animation frame 12. Hits are handled before the state switch, so damage can move the nest to its
 * stagger or death state in the same tick. Countdown, health and launch speeds live in pvars, and
 * a separate counter moby keeps totals of nests and sharks. sand_nest_claim_shark also moves
 * reward from the nest to the shark.
 */
#include "qz-game/src/moby_update/classes/units/vazera_sand_nest.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/vazera_sandshark.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace nch = creature_host;

constexpr float kNestVertical = std::bit_cast<float>(0x3d4cccceu);  // one step above 0.05
// One float step above 0.1, written as bits so the exact value is kept.
constexpr float kNestLaunchRise = std::bit_cast<float>(0x3dccccceu);

// The counter moby's word at `at` when its block holds `need` bytes; the
// word wraps like the console's.
void nest_count(MobyArray& t, uint64_t nest, uint64_t at, uint64_t need, bool up) {
    // Offset 224 names the counter moby by row. A negative or outlying row, or a block too short
    // for the word, makes the call do nothing. The nests are counted at 336, and the sharks at
    // 332, the same word the sandshark code lowers when one dies.
    const int32_t c = nch::pvar_i32(t, nest, 224);
    if (c < 0 || uint64_t(c) >= t.size() || t[uint64_t(c)].pvars.size() < need) return;
    const uint32_t n = pvar_read_u32(t, uint64_t(c), at);
    pvar_write_u32(t, uint64_t(c), at, up ? wrapping_add(n, 1u) : wrapping_sub(n, 1u));
}

void nest_anim(ServicesContext& ctx, uint64_t nest, uint8_t s, int32_t blend) {
    anim_unless_current(ctx, nest, s, blend);
}

// The knock-back of a hit: heading and the two launch speeds at 136 and 140.
void nest_knock(ServicesContext& ctx, uint64_t nest, const HitReaction& r, float horizontal) {
    MobyArray& t = ctx.table;
    CreatureKnock k = creature_knock_of(r);
    k.z = k.z * kNestVertical;
    nch::set_pvar_f32(t, nest, 136, horizontal);
    nch::set_pvar_f32(t, nest, 140, kNestVertical);
    // The plain speeds written just above hold for an unmarked knock. For a marked one they are
    // scaled by the knock: (0.6, 0.8) has length 1 and keeps the full horizontal speed, (0.3, 0.4)
    // halves it. Both words lie inside the jump block at 112 that is started next.
    nch::set_pvar_f32(t, nest, 136, k.marked ? host::sqrt_f32(k.x * k.x + k.y * k.y) * horizontal : horizontal);
    nch::set_pvar_f32(t, nest, 140, k.marked ? k.z : kNestVertical);
    creature_jump_start(ctx, nest, 112, creature_angle_of(k.x, k.y), 3, 1, 0);
}

void nest_start(ServicesContext& ctx, uint64_t nest) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[nest];
    const auto paid = ctx.game.destroyed_by_level.find(
        {wrapping_cast<int32_t>(ctx.game.current_level), uint64_t{wrapping_cast<uint8_t>(m.reward_slot)}});
    const int32_t p = paid == ctx.game.destroyed_by_level.end() ? 0 : paid->second;
    // Reward already paid out for this level and slot is taken off, but at least 1 remains: 50
    // with 20 paid leaves 30, and 50 with 50 paid leaves 1.
    const int32_t left = int32_t{m.base_reward} - p;
    m.base_reward = left < 2 ? int16_t{1} : narrow<int16_t>(left);
    m.state = 1;
    nch::set_pvar_f32(t, nest, 32, 3.0f);
    pvar_write_u16(t, nest, 36, 3);
    pvar_write_u8(t, nest, 46, 1);
    pvar_write_u32(t, nest, 216, wrapping_cast<uint32_t>(nch::scaled_frames(ctx, nch::pvar_i32(t, nest, 212))));
    nest_count(t, nest, 336, 340, true);
}

void nest_idle(ServicesContext& ctx, uint64_t nest) {
    MobyArray& t = ctx.table;
    const uint32_t countdown = pvar_read_u32(t, nest, 216);
    // A countdown of 3 goes to 2, then 1, and the third tick tries for a shark. Values 0 and 1
    // both count as run out, so the unsigned word never drops below zero.
    if (countdown >= 2) {
        pvar_write_u32(t, nest, 216, countdown - 1);
        return;
    }
    pvar_write_u32(t, nest, 216, 0);
    if (!sand_nest_claim_shark(ctx, nest)) {
        // With no hidden shark to claim, the full interval starts again instead of a search on
        // every tick.
        pvar_write_u32(t, nest, 216, wrapping_cast<uint32_t>(nch::scaled_frames(ctx, nch::pvar_i32(t, nest, 212))));
        return;
    }
    t[nest].state = 2;
    nest_anim(ctx, nest, 1, 10);
}

void nest_launching(ServicesContext& ctx, uint64_t nest) {
    MobyArray& t = ctx.table;
    if (moby_anim_flag1(t, nest) != 0) {
        t[nest].state = 1;
        nest_anim(ctx, nest, 0, 10);
        return;
    }
    // The throw belongs to frame 12 exactly; on other frames the nest just goes on animating.
    if (moby_anim_frame(ctx, nest) != 12.0f) return;
    const uint32_t g = ctx.level_groups->entry_word(t[nest].respawn_group);
    // The group's entry word is capped at 20, so it adds from 0 to 300 frames, before scaling, to
    // the next interval.
    const int32_t delay = nch::scaled_frames(ctx, narrow<int32_t>(std::min(g, 20u)) * 15);
    pvar_write_u32(t, nest, 216,
                   wrapping_cast<uint32_t>(nch::scaled_frames(ctx, wrapping_add(nch::pvar_i32(t, nest, 212), delay))));
    const std::optional<uint64_t> shark = sand_nest_claim_shark(ctx, nest);
    // The countdown was already renewed above, so a launch that finds no shark still waits a whole
    // interval.
    if (!shark) return;
    nest_count(t, nest, 332, 336, true);
    const nch::Vec4 n = nch::vec(t[nest].position);
    // Offset 544 holds the shark's home, readable only when its block is long enough; otherwise
    // the nest's own place is used and the shark goes straight up.
    const nch::Vec4 aim = t[*shark].pvars.size() >= kSandSharkBlock ? nch::pvar_vec(t, *shark, 544) : n;
    float dx = aim[0] - n[0], dy = aim[1] - n[1];
    const float len = host::sqrt_f32(dx * dx + dy * dy);
    // Scales the direction to 1/30 a tick. A home 3 and 4 units away has length 5 and gives about
    // (0.02, 0.0267). A zero length must not be divided by.
    if (len > 0.0f) {
        dx = dx / len * 0.033333335f;
        dy = dy / len * 0.033333335f;
    } else {
        dx = dy = 0.0f;
    }
    sandshark_launch(ctx, *shark, nch::point(n[0], n[1], n[2] + 1.5f, n[3]),
                     nch::point(dx, dy, kNestLaunchRise, aim[3] - n[3]));
}

// False when the nest was removed.
bool nest_dying(ServicesContext& ctx, uint64_t nest) {
    MobyArray& t = ctx.table;
    // The nest stays until its death animation ends. It is then uncounted, blown up and replaced
    // by four pieces, with the removal last because the explosion and the pieces use its row.
    if ((creature_jump_step(ctx, nest, 112) & jump_bits::kAnimEnded) == 0) return true;
    nest_count(t, nest, 336, 340, false);
    const Ps2Vec at = t[nest].position;
    explode_at(ctx, explosion_records::kCommon, nest, at, 0);
    for (const uint16_t c : {uint16_t{1764}, uint16_t{1764}, uint16_t{1765}, uint16_t{1765}})
        spawn_moby_at_spread(ctx, nest, c, t[nest].position, t[nest].rotation, 0, 0);
    despawn_moby(ctx, nest);
    return false;
}

}  // namespace

std::optional<uint64_t> sand_nest_claim_shark(ServicesContext& ctx, uint64_t nest) {
    MobyArray& t = ctx.table;
    for (const uint64_t m : moby_group_members_of(t, ctx.game, nest)) {
        // State 26 is a shark hidden by vazera_sandshark_hide. Claiming does not change that
        // state; only sandshark_launch takes the shark out of it.
        if (t[m].class_id != kSandSharkClass || t[m].state != 26) continue;
        t[m].reserved_pair = {1, nest};
        // The shark gets no more than the nest still has, and the nest never drops below 1. Nest
        // 10 and shark 4 leave the nest 6; nest 3 and shark 5 leave the shark 3 and the nest 1.
        if (t[nest].base_reward < t[m].base_reward) t[m].base_reward = t[nest].base_reward;
        const int32_t left = int32_t{t[nest].base_reward} - int32_t{t[m].base_reward};
        t[nest].base_reward = left < 2 ? int16_t{1} : narrow<int16_t>(left);
        return m;
    }
    return std::nullopt;
}

void sand_nest_update(ServicesContext& ctx, uint64_t nest) {
    MobyArray& t = ctx.table;
    if (t[nest].pvars.size() < kSandNestBlock) return;
    // A 2 at offset 46 asks for removal: the nest goes without explosion or pieces, but must still
    // be uncounted.
    if (nch::pvar_u8(t, nest, 46) == 2) {
        pvar_write_u8(t, nest, 46, 1);
        nest_count(t, nest, 336, 340, false);
        despawn_moby(ctx, nest);
        return;
    }
    const DamageRecord rec = creature_hit_record(ctx, nest);
    HitReaction r;
    creature_hit_react(r, ctx, nest, rec, 32, 0, 4);
    if (rec.source_kind != kNoHitKind && r.response != 1 && t[nest].state != 4) {
        // Response 3 kills whatever health is left. A nest already in state 4 skips the whole
        // block, so its death cannot start twice.
        const float health = r.response == 3 ? 0.0f : nch::pvar_f32(t, nest, 32) - nch::f(r.damage);
        nch::set_pvar_f32(t, nest, 32, health);
        pvar_write_u32(t, nest, 148, 4);
        if (health > 0.0f) {
            nest_knock(ctx, nest, r, 0.06666667f);
            pvar_write_u8(t, nest, 103, 120);
            // Damage below 1 still lowers health and flashes, but does not interrupt the current
            // state.
            if (nch::f(r.damage) >= 1.0f) {
                t[nest].state = 3;
                moby_play_anim(ctx, nest, 2, 0, 0);
            }
        } else {
            t[nest].flags = static_cast<uint16_t>(t[nest].flags & ~moby_flag::kCollected);
            pvar_write_u8(t, nest, 103, 250);
            t[nest].state = 4;
            nest_knock(ctx, nest, r, 0.18333334f);
            nch::set_pvar_f32(t, nest, 192, 9.0f);
            nch::set_pvar_f32(t, nest, 196, 19.0f);
            moby_play_anim_if_new(ctx, nest, 3, 0, 0);
            moby_on_destroyed(ctx, nest, 0, -1);
        }
        creature_flash_start(ctx, nest, 96);
    }
    t[nest].damage_slot = 255;
    creature_flash_tick(ctx, nest, 96);
    MobyRecord& m = t[nest];
    // The two bytes form one 16-bit countdown, low byte first: 0x0100 becomes 0x00FF, so the
    // borrow has to cross both bytes. It stops at 0.
    const uint16_t pose = static_cast<uint16_t>(m.scene_state | m.reserved_byte << 8);
    const uint16_t next = pose < 2 ? uint16_t{0} : static_cast<uint16_t>(pose - 1);
    m.scene_state = static_cast<uint8_t>(next & 0xFF);
    m.reserved_byte = static_cast<uint8_t>(next >> 8);
    if ((m.state & 0x80) != 0) return;
    if (m.always_active != 0 && creature_distance_to_view(ctx, nest) < 28.0f) {
        moby_ground_band(ctx, nest);
        t[nest].shadow_byte = 22;
    }
    switch (t[nest].state) {
        case 0: nest_start(ctx, nest); break;
        case 1: nest_idle(ctx, nest); break;
        case 2: nest_launching(ctx, nest); break;
        case 3:
            creature_jump_step(ctx, nest, 112);
            if (moby_anim_flag1(t, nest) != 0) {
                // A launch interrupted before frame 12 left the countdown at 0, so the idle state
                // tries again on its next tick.
                t[nest].state = 1;
                nest_anim(ctx, nest, 0, 20);
            }
            break;
        case 4: nest_dying(ctx, nest); break;
        default: break;
    }
}

}  // namespace qz::game
