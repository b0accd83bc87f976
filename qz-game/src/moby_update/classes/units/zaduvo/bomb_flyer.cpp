// The level-9 bomb flyer (see bomb_flyer.hpp).
#include "qz-game/src/moby_update/classes/units/zaduvo/bomb_flyer.hpp"

#include <algorithm>
#include <array>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace bfh = creature_host;
namespace bfp = zaduvo_bomb_flyer_pvar;
using BombFlyerVec = creature_host::Vec4;

constexpr uint32_t kBombFlyerNoTarget = 2;
constexpr float kBombFlyerTurnRate = 0.0024240687f;
constexpr float kBombFlyerTurnTop = 0.20943953f;

BombFlyerVec bomb_flyer_pos(const MobyArray& t, uint64_t row) { return bfh::vec(t[row].position); }

// The moby named as index + 1 by the word, when it is in the table.
std::optional<uint64_t> bomb_flyer_linked(const MobyArray& t, uint64_t row, uint64_t at) {
    const uint32_t n = pvar_read_u32(t, row, at);
    // A stored 1 names row 0, which leaves 0 free for none. Only the range is checked here;
    // whether the row is still alive is up to the caller.
    if (n == 0 || n - 1 >= t.size()) return std::nullopt;
    return uint64_t{n - 1};
}

bool bomb_flyer_ended(const MobyArray& t, uint64_t row) { return moby_anim_flag1(t, row) != 0; }

// ---- The fuse ---------------------------------------------------------------------

// True when the fuse ran out this tick.
bool bomb_flyer_fuse(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    uint32_t fuse = pvar_read_u32(t, row, bfp::kFuse);
    if (fuse == 0) return false;
    // Running out sets state 7, and the update then skips hits and targeting, so nothing replaces
    // that state before the state step sees it.
    if (fuse < 2) {
        pvar_write_u32(t, row, bfp::kFuse, 0);
        t[row].state = 7;
        return true;
    }
    --fuse;
    pvar_write_u32(t, row, bfp::kFuse, fuse);
    // Unscaled, the flashes come at 179, 120, 60, 40, 20 and 10 ticks left, so they crowd together
    // towards the end. The break stops a second start if two marks scale to the same count.
    for (const int32_t mark : {10, 20, 40, 60, 120, 179}) {
        if (fuse == wrapping_cast<uint32_t>(bfh::scaled_frames(ctx, mark))) {
            pvar_write_u8(t, row, bfp::kFlash + 7, 240);
            creature_flash_start(ctx, row, bfp::kFlash);
            break;
        }
    }
    return false;
}

// ---- The hit ----------------------------------------------------------------------

void bomb_flyer_take_hit(ServicesContext& ctx, uint64_t row, const HitReaction& r) {
    MobyArray& t = ctx.table;
    const float health = bfh::pvar_f32(t, row, bfp::kHealth) - bfh::f(r.damage);
    bfh::set_pvar_f32(t, row, bfp::kHealth, health);
    // A fatal hit is treated as reaction 1 whatever step was reported, so it takes the tumbling
    // branch below.
    const uint32_t reaction = health <= 0.0f ? 1u : r.step;
    const uint64_t k = bfp::kKnock;
    pvar_write_u32(t, row, k + 40, 0);
    pvar_write_u32(t, row, k + 36, 1);
    pvar_write_u8(t, row, k + 61, 0);
    pvar_write_u32(t, row, k + 32, 512);
    bfh::set_pvar_f32(t, row, k + 16, 0.005555556f);
    bfh::set_pvar_f32(t, row, k + 20, 0.008333335f);
    push_moby_event(ctx, 8, 0, row);
    const CreatureKnock push = creature_knock_of(r);
    // Without a marked push the vector is zero, and the branches below fall back on fixed speeds.
    const bool marked = r.record.source_kind != kNoHitKind && push.marked;
    const float px = marked ? push.x : 0.0f, py = marked ? push.y : 0.0f, pz = marked ? push.z : 0.0f;
    const float heading = creature_angle_of(px, py);
    const float flat = host::sqrt_f32(px * px + py * py);
    if (reaction == 1 || reaction == 2) {
        t[row].flags = static_cast<uint16_t>(t[row].flags & ~moby_flag::kCollected);
        bfh::set_pvar_f32(t, row, k + 16, 0.005555556f);
        bfh::set_pvar_f32(t, row, k + 80, 14.0f);
        bfh::set_pvar_f32(t, row, k + 84, 28.0f);
        // A marked push scales the launch speed by its flat length: 0.5 gives about 0.2, against a
        // fixed 0.4 for an unmarked one.
        bfh::set_pvar_f32(t, row, k + 24, marked ? 0.40000004f * flat : 0.40000004f);
        bfh::set_pvar_f32(t, row, k + 28, marked ? 0.13333334f * pz : 0.13333334f);
        creature_jump_start(ctx, row, k, heading, 4, 1, 0);
        moby_on_destroyed(ctx, row, 0, -1);
        // From state 6 on, bomb_flyer_hits takes no more damage, so a falling flyer cannot be
        // launched again.
        t[row].state = 6;
        pvar_write_u8(t, row, bfp::kFlash + 7, 240);
    } else if (reaction == 9 || reaction == 10) {
        pvar_write_u8(t, row, bfp::kFlash + 7, 250);
    } else if (reaction >= 3 && reaction <= 8) {
        // A survivable knock is half as strong as the fatal one and has no upward part. State 5
        // then slides it back and leads into the charge.
        bfh::set_pvar_f32(t, row, k + 80, 3.0f);
        bfh::set_pvar_f32(t, row, k + 84, 6.0f);
        bfh::set_pvar_f32(t, row, k + 24, marked ? 0.20000002f * flat : 0.20000002f);
        bfh::set_pvar_f32(t, row, k + 28, 0.0f);
        creature_jump_start(ctx, row, k, heading, 4, 1, 0);
        t[row].state = 5;
        zaduvo_bomb_flyer_alert_group(ctx, row);
        pvar_write_u8(t, row, bfp::kFlash + 7, 120);
    }
    // Shared by every reaction. A step outside 1 to 10 changes no state and flashes with whatever
    // the strength byte already holds.
    creature_flash_start(ctx, row, bfp::kFlash);
}

void bomb_flyer_hits(ServicesContext& ctx, uint64_t row) {
    HitReaction r;
    creature_hit_react(r, ctx, row, creature_hit_record(ctx, row), bfp::kHealth, 0, bfh::pvar_u8(ctx.table, row, 40));
    // A response of 1 means there is nothing to apply. The damage slot is reset to 255 either way,
    // so the same hit is not taken again next tick.
    if (r.response != 1 && ctx.table[row].state != 6) bomb_flyer_take_hit(ctx, row, r);
    ctx.table[row].damage_slot = 255;
    creature_flash_tick(ctx, row, bfp::kFlash);
}

// ---- Alert and target ---------------------------------------------------------------

void bomb_flyer_alert(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The alert can come through the pvar word or through scene_state, and both are cleared so
    // that one signal starts one timer. A new signal during an alert draws a fresh time in place
    // of what was left.
    if (pvar_read_u32(t, row, bfp::kAlertRequest) != 0 || t[row].scene_state == 1) {
        const float ticks = bfh::f(ps2_rand_float(ctx.seed, bfh::w(180.0f), bfh::w(240.0f)));
        pvar_write_u32(t, row, bfp::kAlertTimer, wrapping_cast<uint32_t>(saturating_cast<int32_t>(ticks)));
        pvar_write_u32(t, row, bfp::kAlertRequest, 0);
        t[row].scene_state = 0;
    }
    pvar_countdown_u32(t, row, bfp::kAlertTimer);
}

void bomb_flyer_target(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Two random bits decide: about three ticks in four merely follow the known target's position,
    // and about one in four runs the full search. The followed target is dropped if its row has
    // been removed or is in state 254.
    if ((rand_next(ctx.seed) >> 16 & 3u) != 0) {
        const std::optional<uint64_t> old = bomb_flyer_linked(t, row, bfp::kTargetIndex);
        if (old && t[*old].state != moby_state::kRemovedStatic && t[*old].state != 254) {
            pvar_write_vec4(t, row, bfp::kTarget, t[*old].position);
        } else {
            pvar_write_u32(t, row, bfp::kTargetIndex, 0);
            pvar_write_u32(t, row, bfp::kTargetKind, kBombFlyerNoTarget);
        }
    } else {
        const bool alerted = bfh::pvar_i32(t, row, bfp::kAlertTimer) != 0;
        const float range = alerted ? 24.0f : 12.0f;
        bfh::set_pvar_f32(t, row, bfp::kRange, range);
        const int32_t region = bfh::pvar_i32(t, row, bfp::kRegion);
        // The region limits the search only while calm and when its index is valid; an alerted
        // flyer looks 24.0 around with no area.
        const bool area = !alerted && region_index_valid(ctx.game, region);
        TargetPick pick;
        creature_find_target(pick, ctx, row, range, {}, area ? 1u : 0u, area ? region : -1);
        pvar_write_vec4(t, row, bfp::kTarget, pick.position);
        pvar_write_vec4(t, row, bfp::kTarget + 16, pick.rotation);
        pvar_write_vec4(t, row, bfp::kTarget + 32, pick.aim_point);
        pvar_write_vec4(t, row, bfp::kTarget + 48, pick.aim_point_alt);
        pvar_write_u32(t, row, bfp::kTargetIndex, pick.found != 0 ? wrapping_cast<uint32_t>(pick.index + 1) : 0u);
        uint32_t kind = pick.mode;
        // A calm flyer also refuses a found target that is too far off or too much above or below:
        // one 5.0 away but 4.0 higher gets kind none. Its index stays set, so the flyer still
        // turns towards it without leaving its hover.
        if (!alerted) {
            const BombFlyerVec me = bomb_flyer_pos(t, row), at_point = bfh::vec(pick.position);
            if (bfh::flat_gap(me, at_point) > 12.0f || bfh::abs_by_compare(me[2] - at_point[2]) > 3.0f)
                kind = kBombFlyerNoTarget;
        }
        pvar_write_u32(t, row, bfp::kTargetKind, kind);
    }
    // Falls back on the hero when no target is linked, because bomb_flyer_goal would otherwise
    // steer for x, y of 0, 0. The kind is left as it is, so this alone does not start an attack.
    if (!bomb_flyer_linked(t, row, bfp::kTargetIndex))
        pvar_write_u32(t, row, bfp::kTargetIndex, ctx.hero_found ? wrapping_cast<uint32_t>(ctx.hero_slot + 1) : 0u);
}

// ---- Flight -------------------------------------------------------------------------

std::array<float, 2> bomb_flyer_goal(const MobyArray& t, uint64_t row) {
    const std::optional<uint64_t> target = bomb_flyer_linked(t, row, bfp::kTargetIndex);
    if (!target) return {0.0f, 0.0f};
    const BombFlyerVec p = bomb_flyer_pos(t, *target);
    return {p[0], p[1]};
}

void bomb_flyer_turn(ServicesContext& ctx, uint64_t row, const std::array<float, 2>& goal) {
    const BombFlyerVec me = bomb_flyer_pos(ctx.table, row);
    const float a = creature_angle_to(me[0], me[1], goal[0], goal[1]);
    moby_seek_angle(ctx, row, a, kBombFlyerTurnRate, kBombFlyerTurnRate, kBombFlyerTurnTop, bfp::kTurnSpeed);
}

// The flight of states 2 and 4; the x, y distance to the goal.
float bomb_flyer_fly(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::array<float, 2> goal = bomb_flyer_goal(t, row);
    bomb_flyer_turn(ctx, row, goal);
    const BombFlyerVec me = bomb_flyer_pos(t, row);
    const float dx = goal[0] - me[0], dy = goal[1] - me[1];
    const float d = host::sqrt_f32(dx * dx + dy * dy);
    // The gap between 1.9 and 1.4 keeps the flyer from switching back and forth: at 1.6 it goes on
    // approaching if it was approaching, and goes on hovering if it was hovering.
    if (d > 1.9f) pvar_write_u32(t, row, bfp::kApproach, 1);
    else if (d < 1.4f) pvar_write_u32(t, row, bfp::kApproach, 0);
    const bool forward = pvar_read_u32(t, row, bfp::kApproach) != 0;
    const float hero_z = bfh::f(ctx.hero.position.z);
    HostPoint4 v{0.0f, 0.0f, 0.0f, 0.0f};
    // The height follows the hero even when another moby is the target: 0.2 above him when close,
    // 0.8 while flying in.
    float level = hero_z + 0.2f;
    if (forward) {
        const float speed = bfh::pvar_f32(t, row, bfp::kSpeed), heading = bfh::f(t[row].rotation.z);
        // It moves along its own heading and not straight at the goal, so the limited turn rate
        // makes it fly in curves.
        v[0] = speed * host::cos_f32(heading);
        v[1] = speed * host::sin_f32(heading);
        level = hero_z + 0.8f;
    }
    // Climbing closes the height gap twice as fast as sinking: 2.0 too low gives 0.2 this tick,
    // 2.0 too high gives -0.1. The clamp limits either to 0.3.
    const float k = level > me[2] ? 0.1f : 0.05f;
    v[2] = std::clamp((level - me[2]) * k, -0.3f, 0.3f);
    moby_move_collide(ctx, row, 0.0f, 0.5f, 0.0f, v, 0);
    // This distance was measured before the move, so state 2 tests where the flyer stood at the
    // start of the tick.
    return d;
}

// ---- States ---------------------------------------------------------------------------

void bomb_flyer_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    bfh::set_pvar_f32(t, row, bfp::kHealth, 3.0f);
    pvar_write_u16(t, row, 36, 3);
    pvar_write_u8(t, row, 40, 2);
    pvar_write_u8(t, row, 90, 6);
    pvar_write_u8(t, row, 88, 8);
    if (bfh::pvar_i32(t, row, bfp::kRegion) == -1) {
        despawn_moby(ctx, row);
        return;
    }
    pvar_init_motion_params(t[row].pvars, bfp::kMotion);
    // These motion values go in after the block's initialisation so that they are the ones that
    // stay.
    bfh::set_pvar_f32(t, row, bfp::kMotion + 8, 0.5f);
    bfh::set_pvar_f32(t, row, bfp::kMotion + 12, 0.5f);
    pvar_write_u32(t, row, bfp::kMotion, 512);
    bfh::set_pvar_f32(t, row, bfp::kSpeed, 0.12916668f);
    t[row].state = 1;
    zaduvo_bomb_flyer_play(ctx, row, 1);
    // All ones reads back as -1, no voice. It has to be set before the first start_buzz, which
    // does nothing for any other value.
    pvar_write_u32(t, row, bfp::kBuzz, 0xffffffffu);
}

void bomb_flyer_hover(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const GroundBelow g = probe_ground_below(ctx, t[row].position, 0.5f, 0);
    const float z = bfh::f(t[row].position.z);
    // Closes a tenth of the gap to half a unit above the ground: at z 3.0 over ground at 1.0 the
    // goal is 1.5 and the new z 2.85. Where the probe finds no ground, height 0 stands in.
    t[row].position.z = bfh::w(z + ((0.5f + (g.hit ? g.height : 0.0f)) - z) * 0.1f);
    bomb_flyer_turn(ctx, row, bomb_flyer_goal(t, row));
    if (bomb_flyer_ended(t, row)) {
        // At the end of an animation, a draw divisible by 19 picks sequence 2, and the others pick
        // 1. Playing is skipped if that sequence is already set, but the speed is redrawn either
        // way, so several flyers do not stay in step.
        const bool rare = rand_field15(rand_next(ctx.seed)) % 19u == 0;
        const uint8_t sequence = rare ? 2 : 1;
        if (t[row].anim.target_sequence != sequence)
            moby_play_anim(ctx, row, sequence, 0, ps2_rand_range(ctx.seed, 7, rare ? 12 : 14));
        t[row].anim.speed = ps2_rand_float(ctx.seed, bfh::w(0.95f), bfh::w(1.05f));
    }
    if (pvar_read_u32(t, row, bfp::kTargetKind) != kBombFlyerNoTarget) {
        zaduvo_bomb_flyer_alert_group(ctx, row);
        zaduvo_bomb_flyer_start_buzz(ctx, row);
        pvar_write_u32(t, row, bfp::kApproach, 1);
        t[row].state = 2;
    }
}

void bomb_flyer_knocked(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const Ps2Float height = t[row].position.z;
    creature_jump_step(ctx, row, bfp::kKnock);
    // Undoes the height change of the jump step and clears the vertical speed, so the knock slides
    // level. This comes before the speed test, which would otherwise count falling as movement and
    // hold the flyer in this state.
    t[row].position.z = height;
    pvar_write_f32(t, row, bfp::kKnock + 8, Ps2Float{});
    const BombFlyerVec v = bfh::pvar_vec(t, row, bfp::kKnock);
    if (host::sqrt_f32((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]) < 0.033333335f) {
        zaduvo_bomb_flyer_start_buzz(ctx, row);
        pvar_write_u32(t, row, bfp::kApproach, 1);
        // Goes straight to the charge without the wind-up of state 3.
        t[row].state = 4;
        zaduvo_bomb_flyer_light_fuse(t, ctx.game, row);
    }
}

void bomb_flyer_states(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    switch (t[row].state) {
        case 0: bomb_flyer_start(ctx, row); break;
        case 1: bomb_flyer_hover(ctx, row); break;
        case 2:
            if (bomb_flyer_fly(ctx, row) < 6.0f) {
                t[row].state = 3;
                zaduvo_bomb_flyer_play(ctx, row, 3);
            }
            break;
        case 3:
            // The flyer does not move while winding up; the end of the animation is what starts
            // the charge.
            if (bomb_flyer_ended(t, row)) {
                zaduvo_bomb_flyer_alert_group(ctx, row);
                pvar_write_u32(t, row, bfp::kApproach, 1);
                t[row].state = 4;
                zaduvo_bomb_flyer_start_buzz(ctx, row);
                zaduvo_bomb_flyer_play(ctx, row, 4);
                zaduvo_bomb_flyer_light_fuse(t, ctx.game, row);
            }
            break;
        // The distance is not used here: the charge goes on until the fuse runs out or a hit
        // changes the state.
        case 4: bomb_flyer_fly(ctx, row); break;
        case 5: bomb_flyer_knocked(ctx, row); break;
        case 6: {
            zaduvo_bomb_flyer_stop_buzz(ctx, row);
            const uint32_t r = creature_jump_step(ctx, row, bfp::kKnock);
            // Any one of these three result bits ends the fall. The position is copied first
            // because the row is despawned right after the effect.
            if ((r & (0x1u | 0x20u | 0x100u)) != 0) {
                const Ps2Vec at_point = t[row].position;
                spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.5f, 13.0f, row, at_point, 0);
                despawn_moby(ctx, row);
            }
            break;
        }
        case 7: {
            moby_on_destroyed(ctx, row, 0, -1);
            zaduvo_bomb_flyer_stop_buzz(ctx, row);
            const Ps2Vec at_point = t[row].position;
            // The blast is set off before the despawn, while the row it names as its source still
            // exists.
            explode_at(ctx, kZaduvoBombFlyerBlast, row, at_point, 0);
            despawn_moby(ctx, row);
            break;
        }
        default: break;
    }
}

}  // namespace

void zaduvo_bomb_flyer_alert_group(ServicesContext& ctx, uint64_t row) {
    const uint8_t g = ctx.table[row].group;
    if (g != 255) group_set_signal_b(ctx, g, 1);
}

void zaduvo_bomb_flyer_light_fuse(MobyArray& table, const GameState& game, uint64_t row) {
    // Repeated knocks lead back here through state 5. Keeping the running fuse means that hitting
    // the flyer cannot put off the blast.
    if (pvar_read_u32(table, row, bfp::kFuse) != 0) return;
    pvar_write_u32(table, row, bfp::kFuse, wrapping_cast<uint32_t>(formats::ps2_scale_frames(game.frame_time_factor, 180)));
}

void zaduvo_bomb_flyer_start_buzz(ServicesContext& ctx, uint64_t row) {
    // Starting a second loop would overwrite the first voice's number, and stop_buzz could then no
    // longer end it.
    if (bfh::pvar_i32(ctx.table, row, bfp::kBuzz) != -1) return;
    pvar_write_u32(ctx.table, row, bfp::kBuzz, wrapping_cast<uint32_t>(push_moby_event(ctx, 1, 4, row)));
}

void zaduvo_bomb_flyer_stop_buzz(ServicesContext& ctx, uint64_t row) {
    const int32_t v = bfh::pvar_i32(ctx.table, row, bfp::kBuzz);
    if (v != -1 && ctx.sound != nullptr) ctx.sound->release_voice(wrapping_cast<uint32_t>(v), narrow<uint32_t>(row));
    pvar_write_u32(ctx.table, row, bfp::kBuzz, 0xffffffffu);
}

void zaduvo_bomb_flyer_play(ServicesContext& ctx, uint64_t row, uint8_t sequence) {
    // Without this check a repeated call would throw the sequence back to frame 0 and it would
    // never reach its end.
    if (ctx.table[row].anim.target_sequence == sequence) return;
    moby_play_anim(ctx, row, sequence, 0, bfh::scaled_frames(ctx, 10));
}

// Runs one tick in a fixed order: scale, fuse, hits, alert, target, then the state step. State 0
// goes straight to the state step, because health and the voice marker have no valid values until
// bomb_flyer_start has set them.
void zaduvo_bomb_flyer_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < bfp::kBlock) return;
    if (t[row].state != 0) {
        const float target_scale = 0.5f * ctx.classes.template_scale(t[row].class_id);
        const float s = bfh::f(t[row].scale);
        // Eases towards half the class's scale by a tenth of the gap a tick: from 0.2 with a goal
        // of 1.0 it goes to 0.28.
        t[row].scale = bfh::w(s + (target_scale - s) * 0.1f);
        if (!bomb_flyer_fuse(ctx, row)) {
            bomb_flyer_hits(ctx, row);
            bomb_flyer_alert(ctx, row);
            bomb_flyer_target(ctx, row);
        }
        joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.7f, row, 0, row, bfp::kJoint);
        if (t[row].always_active != 0 && creature_distance_to_view(ctx, row) < 29.0f) {
            moby_ground_band(ctx, row);
            t[row].shadow_byte = 23;
        }
        // In flow mode 2 the state step is held, so the flyer neither flies nor bursts, while its
        // fuse, hits and targeting above have already run for this tick.
        if (ctx.game.flow_mode == 2) return;
    }
    bomb_flyer_states(ctx, row);
}

}  // namespace qz::game
