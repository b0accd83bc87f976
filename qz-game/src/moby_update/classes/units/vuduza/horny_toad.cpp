/*
 * Runs a hopping, biting creature as a state machine over its private block. After the start
 * state, an update first senses (hits, target, provocation), which may change the state, then runs
 * that state's step, and finally settles the toad on the ground and presses a linked switch. The
 * steps share block words by byte offset: the goal at 384, the target at 448 and 452, home at 464,
 * the territory at 480 and the path at 488. Most travel goes through horny_toad_hop_to, whose
 * result tells a state when it has arrived. A step that removes the toad returns false, and the
 * update must then stop.
 */
#include "qz-game/src/moby_update/classes/units/vuduza/horny_toad.hpp"

#include <algorithm>
#include <optional>
#include <span>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_parts.hpp"
#include "qz-game/src/moby_update/classes/capture_tick.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/wander.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/path_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/services/switch_helpers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace ch = creature_host;
using ch::Vec4;
using ch::pvar_f32;
using ch::set_pvar_f32;
using ch::pvar_vec;
using ch::set_pvar_vec;
using ch::pvar_i32;
using ch::pvar_i16;
using ch::pvar_u8;
using ch::abs_by_compare;
using ch::scaled_frames;

constexpr float kToadTurnAccel = 0.0034906585f;
constexpr float kToadTurnTop = 0.20943953f;
// In radians, about ten degrees to either side of the heading.
constexpr float kToadBiteCone = 0.17453292f;

// The toad's burst where its death flight ends.
constexpr ExplosionFxRecord kToadBurst{4.0f, {127, 64, 0}, 48, 20, 3.0f, {96, 32, 0}, 32, 29, 500000.0f, 1, 0, 0};

float toad_turn(ServicesContext& ctx, uint64_t moby, float h) {
    return moby_seek_angle(ctx, moby, h, kToadTurnAccel, kToadTurnAccel, kToadTurnTop, 500);
}

// The word at 448 holds the row plus one, so 5 means row 4 and 0 means no target. Testing for 0
// first keeps the subtraction from wrapping, and a row past the table counts as no target.
std::optional<uint64_t> toad_target(const ServicesContext& ctx, uint64_t moby) {
    const uint32_t k = pvar_read_u32(ctx.table, moby, 448);
    if (k >= 1 && uint64_t{k} - 1 < ctx.table.size()) return uint64_t{k} - 1;
    return std::nullopt;
}

// The target moby's x, y, or (0, 0) without one.
std::array<float, 2> toad_target_xy(const ServicesContext& ctx, uint64_t moby) {
    if (const auto t = toad_target(ctx, moby)) {
        const MobyRecord& m = ctx.table[*t];
        return {ch::f(m.position.x), ch::f(m.position.y)};
    }
    return {0.0f, 0.0f};
}

// Whether the heading lies within the cone of the angle toward (x, y), the
// difference folded into 0..pi; `inclusive` takes the cone's edge in.
bool toad_facing(const ServicesContext& ctx, uint64_t moby, std::array<float, 2> p, bool inclusive) {
    const MobyRecord& m = ctx.table[moby];
    const float a = creature_angle_to(ch::f(m.position.x), ch::f(m.position.y), p[0], p[1]);
    // Wrapping matters near the half turn: a heading of 3.1 and an angle of -3.1 differ by 6.2,
    // which folds to about 0.083 and counts as facing.
    const float d = abs_by_compare(wrap_angle(ch::f(m.rotation.z) - a));
    return inclusive ? d <= kToadBiteCone : d < kToadBiteCone;
}

// Height is left out, unlike the distance horny_toad_hop_to returns, so a limit used with one does
// not carry over to the other.
float toad_distance_2d(const ServicesContext& ctx, uint64_t moby, std::array<float, 2> p) {
    const MobyRecord& m = ctx.table[moby];
    const float dx = p[0] - ch::f(m.position.x), dy = p[1] - ch::f(m.position.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

// False when the toad was removed.
bool toad_start(ServicesContext& ctx, uint64_t moby) {
    // Chooses the first state from three links. Without a path (488) the toad wanders in state 5.
    // With a path but no waiting region (484) it watches the moby linked at 492 in state 1, or is
    // removed if that is negative too. With both it waits at the path's start in state 3.
    MobyArray& t = ctx.table;
    t[moby].shadow_size = ch::w(0.75f * class_base_scale(ctx, moby));
    pvar_write_vec4(t, moby, 464, t[moby].position);
    anim_unless_current(ctx, moby, 1, 0);
    pvar_write_u8(t, moby, 41, 1);
    const Ps2Vec p = t[moby].position;
    pvar_write_vec4(t, moby, 576, p);
    set_pvar_f32(t, moby, 596, 0.033333335f);
    set_pvar_f32(t, moby, 600, 0.049450997f);
    // Both axes must be within 5 units: (153, 131) is 3 and 4 away and gets 0.75, while (156, 127)
    // is 6 away in x and gets 1.5. The value belongs to the record at 576 that the wander step
    // receives.
    const bool near_spot = abs_by_compare(ch::f(p.x) - 150.0f) < 5.0f && abs_by_compare(ch::f(p.y) - 127.0f) < 5.0f;
    set_pvar_f32(t, moby, 604, near_spot ? 0.75f : 1.5f);
    pvar_write_u8(t, moby, 88, 12);
    pvar_write_u8(t, moby, 90, 2);
    const int32_t path = pvar_i32(t, moby, 488);
    if (path < 0) {
        t[moby].state = 5;
        return true;
    }
    if (pvar_i32(t, moby, 484) < 0) {
        if (pvar_i32(t, moby, 492) < 0) {
            despawn_moby(ctx, moby);
            return false;
        }
        pvar_write_vec4(t, moby, 464, t[moby].position);
        t[moby].state = 1;
        anim_unless_current(ctx, moby, 2, 10);
        return true;
    }
    // With an invalid path index the state stays 0, so this start runs again on the next update.
    if (!region_index_valid(ctx.game, path)) return true;
    const PathPoints& pts = at(ctx.game.path_table, static_cast<uint64_t>(path));
    // Home becomes the end of the path, so a toad that later gives up a chase returns there and
    // not to the place where it waited.
    pvar_write_vec4(t, moby, 464, pts.empty() ? Ps2Vec{} : pts.back());
    const std::array<float, 4> first = path_point_at(ctx.game, 0, path);
    t[moby].position = ch::words(first);
    t[moby].state = 3;
    return true;
}

// The lethal hit: the flight record launched along the hit's direction.
void toad_die(ServicesContext& ctx, uint64_t moby, const HitReaction& r) {
    // Fills the jump record at 112 and starts the flight that state 12 steps. The destruction is
    // reported here, at the hit, while the row itself lives on until the flight ends.
    MobyArray& t = ctx.table;
    pvar_write_u8(t, moby, 173, 0);
    set_pvar_f32(t, moby, 128, 0.011111112f);
    set_pvar_f32(t, moby, 132, 0.0038888894f);
    set_pvar_f32(t, moby, 136, 0.21666668f);
    set_pvar_f32(t, moby, 140, 0.23333335f);
    set_pvar_f32(t, moby, 152, 0.75f);
    set_pvar_f32(t, moby, 32, pvar_f32(t, moby, 32) - ch::f(r.damage));
    set_pvar_f32(t, moby, 188, 0.033333335f);
    pvar_write_u32(t, moby, 148, 41);
    pvar_write_u32(t, moby, 144, 512);
    t[moby].flags &= static_cast<uint16_t>(~moby_flag::kCollected);
    const CreatureKnock k = creature_knock_of(r);
    if (k.marked) {
        // The knock scales the base launch values and must do so before the jump starts. A knock
        // of (0.6, 0.8, 0.5) has length 1 across, which keeps 0.2167 at 136, and halves the 0.2333
        // at 140 to about 0.1167. An unmarked knock leaves both as set above.
        set_pvar_f32(t, moby, 136, pvar_f32(t, moby, 136) * host::sqrt_f32(k.x * k.x + k.y * k.y));
        set_pvar_f32(t, moby, 140, pvar_f32(t, moby, 140) * k.z);
    }
    const uint32_t s = rand_next(ctx.seed);
    creature_jump_start(ctx, moby, 112, creature_angle_of(k.x, k.y), static_cast<uint8_t>(6 + (rand_bit16(s) ? 1 : 0)),
                        1, 0);
    // Written after the jump start, so these two values stand whatever the start leaves there.
    set_pvar_f32(t, moby, 192, 14.0f);
    set_pvar_f32(t, moby, 196, 25.0f);
    t[moby].state = 12;
    pvar_write_u8(t, moby, 103, 120);
    creature_flash_start(ctx, moby, 96);
    moby_on_destroyed(ctx, moby, 0, -1);
}

// The sensing steps of every state but the start.
void toad_sense(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // Clearing always_active here also makes the update skip the ground band and the shadow byte
    // in this flow mode.
    if (ctx.game.flow_mode == 2) {
        t[moby].flags |= moby_flag::kSimple;
        t[moby].always_active = 0;
    } else {
        t[moby].flags &= static_cast<uint16_t>(~moby_flag::kSimple);
        t[moby].always_active = 1;
    }
    HitReaction r;
    creature_hit_react(r, ctx, moby, creature_hit_record(ctx, moby), 32, 0, 4);
    // Any nonzero damage is lethal unless the response is 1. The state test keeps a hit during the
    // death flight from launching the toad a second time.
    if (r.response != 1 && t[moby].state != 12 && ch::f(r.damage) != 0.0f) toad_die(ctx, moby, r);
    t[moby].damage_slot = 255;
    creature_flash_tick(ctx, moby, 96);

    const bool waiting = t[moby].state == 3;
    // A waiting toad looks for its target in the region at 484 with a range of 64; in the other
    // states it uses its territory at 480 and a range of 24.
    const int32_t region = pvar_i32(t, moby, waiting ? 484 : 480);
    const bool valid = region_index_valid(ctx.game, region);
    creature_target_record(ctx, moby, waiting ? 64.0f : 24.0f, valid, region, 384);

    // The provocation countdown stops at 0 instead of wrapping to 65535. It is lowered before the
    // word at 56 can set it anew, so a fresh count starts at full length.
    const uint16_t left = pvar_read_u16(t, moby, 630);
    pvar_write_u16(t, moby, 630, left == 0 ? 0 : static_cast<uint16_t>(left - 1));
    if (pvar_read_u32(t, moby, 56) != 0) {
        const Ps2Float x = ps2_rand_float(ctx.seed, ch::w(180.0f), ch::w(240.0f));
        pvar_write_u16(t, moby, 630,
                       wrapping_cast<uint16_t>(scaled_frames(ctx, saturating_cast<int32_t>(x.to_host()))));
    }
    // Cleared so that one mark sets the countdown once; left nonzero, it would renew the count on
    // every update.
    pvar_write_u32(t, moby, 56, 0);
    const uint8_t st = t[moby].state;
    // Wandering and homeward toads alone react. One that is chasing keeps counting down, and turns
    // to state 10 if it falls back to 5 or 8 with time left.
    if ((st == 5 || st == 8) && pvar_read_u16(t, moby, 630) != 0) {
        t[moby].state = 10;
        anim_unless_current(ctx, moby, 4, 20);
    }
}

// While provoked, the toad hops toward the goal at 384 unless the way ahead crosses its
// territory's outline. There it stays put, turns to the target and plays sequence 2 or 3. It
// leaves for the chase if it has a target, or for home once the countdown is 0.
void toad_provoked(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const Vec4 p = ch::vec(t[moby].position);
    const Vec4 goal = pvar_vec(t, moby, 384);
    float ux = goal[0] - p[0], uy = goal[1] - p[1];
    const float len = host::sqrt_f32(ux * ux + uy * uy);
    // A goal straight above or at the toad has no direction; the zero vector avoids a division by
    // zero and makes the probe equal the position.
    if (len > 0.0f) {
        ux /= len;
        uy /= len;
    } else {
        ux = uy = 0.0f;
    }
    // Looks 2.5 units ahead: from (0, 0) with the goal at (3, 4) the direction is (0.6, 0.8) and
    // the probe lies at (1.5, 2).
    const Vec4 probe{p[0] + 2.5f * ux, p[1] + 2.5f * uy, p[2], p[3]};
    const int32_t territory = pvar_i32(t, moby, 480);
    const bool at_edge = region_index_valid(ctx.game, territory) &&
                         region_segment_hit(ctx, static_cast<uint64_t>(territory), p, probe).hit;
    if (at_edge) {
        const auto xy = toad_target_xy(ctx, moby);
        toad_turn(ctx, moby, creature_angle_to(p[0], p[1], xy[0], xy[1]));
        if (moby_anim_flag1(t, moby) != 0) {
            const uint32_t r1 = rand_next(ctx.seed);
            const uint8_t s1 = static_cast<uint8_t>(2 + (rand_bit16(r1) ? 1 : 0));
            if (s1 != t[moby].anim.current_sequence) {
                // The first draw decides whether to change and this one picks the sequence, so the
                // pick may be the current one again. Merging the draws would shift the later
                // random values taken from the same seed.
                const uint32_t r2 = rand_next(ctx.seed);
                moby_play_anim(ctx, moby, static_cast<uint8_t>(2 + (rand_bit16(r2) ? 1 : 0)), 0,
                               scaled_frames(ctx, 20));
            }
        }
    } else {
        anim_unless_current(ctx, moby, 4, 20);
        horny_toad_hop_to(ctx, moby, goal);
    }
    // Leaving waits for the animation's flag, so a hop or an idle sequence is not cut short.
    if (moby_anim_flag1(t, moby) == 0) return;
    if (pvar_read_u32(t, moby, 452) == kNoTarget) {
        if (pvar_read_u16(t, moby, 630) == 0) {
            t[moby].state = 8;
            anim_unless_current(ctx, moby, 4, 20);
        }
    } else {
        t[moby].state = 6;
        anim_unless_current(ctx, moby, 4, 10);
    }
}

// The state's step; false when the tick ends there.
bool toad_state_step(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // Sampled once before the switch, after sensing has refreshed the target record, so a state's
    // tests agree within the tick.
    const bool lost = pvar_read_u32(t, moby, 452) == kNoTarget;
    switch (t[moby].state) {
        case 0: return toad_start(ctx, moby);
        case 1: {
            const int32_t link = pvar_i32(t, moby, 492);
            // A missing, out-of-range or removed link releases the toad, which then heads for its
            // home; until then it merely turns to face the linked moby.
            if (link < 0 || uint64_t(link) >= t.size() || moby_state::is_removed(t[uint64_t(link)].state)) {
                t[moby].state = 8;
                anim_unless_current(ctx, moby, 4, 10);
            } else {
                const MobyRecord& l = t[uint64_t(link)];
                horny_toad_face_point(ctx, moby, ch::f(l.position.x), ch::f(l.position.y));
            }
            break;
        }
        case 2: {
            const auto p = path_point_at_moby_index(t, ctx.game, moby, pvar_i32(t, moby, 488));
            if (horny_toad_hop_to(ctx, moby, p) < 1.0f) {
                t[moby].state = 1;
                moby_play_anim_blend10(ctx, moby, 2);
            }
            break;
        }
        case 3:
            if (!lost) {
                t[moby].state = 4;
                moby_play_anim_blend10(ctx, moby, 4);
            }
            break;
        case 4: {
            const int32_t path = pvar_i32(t, moby, 488);
            // The last point's index, or -1 for an invalid path. With four points it is 3:
            // arriving at point 2 moves the cursor at 628 to 3, and arriving at point 3 starts the
            // wandering.
            const int32_t last = region_index_valid(ctx.game, path)
                                     ? narrow<int32_t>(at(ctx.game.path_table, uint64_t(path)).size()) - 1
                                     : -1;
            const int16_t i = pvar_i16(t, moby, 628);
            if (horny_toad_hop_to(ctx, moby, path_point_at(ctx.game, i, path)) < 1.0f) {
                if (last > i) {
                    pvar_write_u16(t, moby, 628, wrapping_cast<uint16_t>(i + 1));
                } else {
                    t[moby].state = 5;
                    moby_play_anim_blend10(ctx, moby, 1);
                }
            } else if (!lost) {
                t[moby].state = 6;
                moby_play_anim_blend10(ctx, moby, 4);
            }
            break;
        }
        case 5:
            if (t[moby].anim.current_sequence != 4) {
                const uint32_t r = rand_next(ctx.seed);
                // The random start value of 0 to 5 and the speed of 0.92 to 1.08 keep toads that
                // begin wandering together from hopping in step.
                moby_play_anim(ctx, moby, 4, narrow<int32_t>(rand_field15(r) % 6u), scaled_frames(ctx, 10));
                t[moby].anim.speed = ps2_rand_float(ctx.seed, ch::w(0.92f), ch::w(1.08f));
            }
            creature_wander_step(ctx, moby, 0.5f, 0.5f, 576);
            if (!lost) {
                // A sideways aim of up to 20 degrees, in radians, drawn as the chase begins. The
                // hop applies it beyond 2 units, so several toads do not approach along one line;
                // a draw of 10 gives about 0.175.
                set_pvar_f32(t, moby, 508, ch::f(ps2_rand_float(ctx.seed, ch::w(-20.0f), ch::w(20.0f))) * 0.017453292f);
                t[moby].state = 6;
                moby_play_anim_blend10(ctx, moby, 4);
            }
            break;
        case 6: {
            const float d = horny_toad_hop_to(ctx, moby, pvar_vec(t, moby, 384));
            // Starting a bite takes less than 2 units, height included, and a heading inside the
            // cone. Between hops the returned 37 fails this test.
            if (d < 2.0f && toad_facing(ctx, moby, toad_target_xy(ctx, moby), false)) {
                t[moby].state = 7;
                if (t[moby].anim.current_sequence != 5) moby_play_anim(ctx, moby, 5, 7, scaled_frames(ctx, 10));
            } else if (lost) {
                t[moby].state = 8;
                moby_play_anim_blend10(ctx, moby, 4);
            }
            break;
        }
        case 7:
            if (anim_frame_reached(ctx, moby, 34.0f)) {
                horny_toad_joint_hit(ctx, 0.333f, 1.0f, moby, 0, 1, 0, 1, 0);
            } else if (moby_anim_flag1(t, moby) != 0) {
                const auto xy = toad_target_xy(ctx, moby);
                if (lost) {
                    t[moby].state = 8;
                    moby_play_anim_blend10(ctx, moby, 4);
                } else if (!(toad_distance_2d(ctx, moby, xy) <= 1.5f && toad_facing(ctx, moby, xy, true))) {
                    // Another bite needs the target within 1.5 units on the plane. A target 1.8
                    // away can trigger the first bite, but at its end it sends the toad back to
                    // the chase.
                    t[moby].state = 6;
                    moby_play_anim_blend10(ctx, moby, 4);
                }
            }
            break;
        case 8: {
            const float d = horny_toad_hop_to(ctx, moby, pvar_vec(t, moby, 464));
            if (d < 1.5f) {
                t[moby].state = 5;
                anim_unless_current(ctx, moby, 1, 10);
            } else if (!lost) {
                t[moby].state = 6;
                anim_unless_current(ctx, moby, 4, 10);
            }
            break;
        }
        case 9:
            if (creature_rig_update(ctx, moby, 112) != 0) {
                t[moby].state = 5;
                pvar_write_u16(t, moby, 312, 0);
            }
            break;
        case 10: toad_provoked(ctx, moby); break;
        case 11:
            if ((creature_jump_step(ctx, moby, 112) & (jump_bits::kAnimEnded | jump_bits::kOutsideOrContact)) != 0) {
                t[moby].state = 5;
                anim_unless_current(ctx, moby, 1, 10);
            }
            break;
        case 12:
            if ((creature_jump_step(ctx, moby, 112) & (jump_bits::kAnimEnded | jump_bits::kOutsideOrContact)) != 0) {
                // The event and the burst use the toad's row and position, so they must come
                // before the removal.
                push_moby_event(ctx, 7, 0, moby);
                spawn_explosion_fx(ctx, kToadBurst, 0.75f, 10.0f, moby, t[moby].position, -1);
                despawn_moby(ctx, moby);
                return false;
            }
            break;
        default: break;
    }
    return true;
}

// Moves the toad toward the height of the ground below it, then out of the territory's outline.
// The ray starts half a unit above the toad, so ground slightly higher than its feet is still
// found; without a hit the ground counts as height 0.
void toad_follow_ground(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const Vec4 p = ch::vec(t[moby].position);
    const CollisionResult hit =
        collision_segment_query(ctx, ch::point(p[0], p[1], p[2] + 0.5f, p[3]), ch::point(p[0], p[1], 0.01f, p[3]), 2, 1, moby);
    float h = hit.kind == kHitNone ? 0.0f : ch::f(hit.point.z);
    // Limits the change per update, so steps are climbed smoothly: at height 10 with ground at 9.5
    // the toad goes to about 9.883, while ground at 10.05 is reached at once.
    if (abs_by_compare(h - p[2]) > 0.11666667f) h = h > p[2] ? p[2] + 0.11666667f : p[2] - 0.11666667f;
    float x = p[0], y = p[1];
    const int32_t territory = pvar_i32(t, moby, 480);
    // State 4 is exempt because its path may run outside the territory, and pushing the toad off
    // the outline could keep it from its points.
    if (t[moby].state != 4 && region_index_valid(ctx.game, territory)) {
        const std::vector<PolylinePoint> outline = region_points(ctx.game, territory);
        if (const auto q = polyline_push_circle_out(outline, 0.25f, {x, y, h, p[3]})) {
            x = (*q)[0];
            y = (*q)[1];
            h = (*q)[2];
        }
    }
    t[moby].position = ch::point(x, y, h, p[3]);
}

}  // namespace

// The point's index comes first and the path's second; both are int32_t, so swapped arguments
// still compile. A negative index reads point 0, while an invalid path or an index past the end
// gives the zero vector.
std::array<float, 4> path_point_at(const GameState& game, int32_t i, int32_t n) {
    if (!region_index_valid(game, n)) return {};
    const PathPoints& pts = at(game.path_table, uint64_t(n));
    const uint64_t k = uint64_t(std::max(i, 0));
    if (k >= pts.size()) return {};
    return ch::vec(pts[k]);
}

std::array<float, 4> path_point_at_moby_index(const MobyArray& mobys, const GameState& game, uint64_t moby,
                                              int32_t n) {
    return path_point_at(game, pvar_i16(mobys, moby, 628), n);
}

void horny_toad_face_point(ServicesContext& ctx, uint64_t moby, float x, float y) {
    const MobyRecord& m = ctx.table[moby];
    toad_turn(ctx, moby, host::atan2_f32(y - ch::f(m.position.y), x - ch::f(m.position.x)));
}

// Turns toward the point, moves along the heading reached so far and returns the distance measured
// before the move. Callers compare the result with their arrival limits, so it must stay large
// while an arrival should not count.
float horny_toad_hop_to(ServicesContext& ctx, uint64_t moby, const std::array<float, 4>& p) {
    MobyArray& t = ctx.table;
    const Vec4 at_ = ch::vec(t[moby].position);
    const float dx = p[0] - at_[0], dy = p[1] - at_[1], dz = p[2] - at_[2];
    float h = creature_angle_of(dx, dy);
    const float d = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    // The aim offset applies beyond 2 units; closer in, the toad heads straight for the point, as
    // the offset would make it miss.
    if (d > 2.0f) h = wrap_angle(h + pvar_f32(t, moby, 508));
    // During a blend to another sequence the toad neither turns nor moves, yet the true distance
    // is returned, so a caller can still see an arrival.
    if (t[moby].anim.target_sequence != t[moby].anim.current_sequence) return d;
    toad_turn(ctx, moby, h);
    float value = 0.5f;
    float speed = pvar_f32(t, moby, 504);
    seek_with_braking(d, 0.0022222223f, 0.0033333334f, 0.06666667f, value, speed);
    // The speed is kept at 504 between updates; the clamp keeps braking from driving the toad
    // backwards. The other in-out value is discarded.
    speed = std::max(0.0f, speed);
    set_pvar_f32(t, moby, 504, speed);
    const float heading = ch::f(t[moby].rotation.z);
    set_pvar_f32(t, moby, 632, heading);
    const float z0 = ch::f(t[moby].position.z);
    // The vertical part carries on the last height change less a fixed fall: a rise of 0.02
    // becomes about 0.0172.
    HostPoint4 move{host::cos_f32(heading) * speed, host::sin_f32(heading) * speed,
                    pvar_f32(t, moby, 624) - 0.0027777778f, 0.0f};
    moby_move_collide(ctx, moby, 0.5f, 0.5f, 0.0f, move, 16);
    // Stores the change that collision allowed, not the one asked for, so a toad held by the floor
    // starts again from 0 and does not build up a fall. Rises are capped at 0.0667.
    set_pvar_f32(t, moby, 624, std::min(ch::f(t[moby].position.z) - z0, 0.06666667f));
    // While the flag is clear, 37 stands in for the distance and exceeds the callers' limits. A
    // toad 0.8 from a path point in mid-hop is therefore not yet there.
    return moby_anim_flag1(t, moby) != 0 ? d : 37.0f;
}

uint64_t horny_toad_joint_hit(ServicesContext& ctx, float a, float b, uint64_t moby, uint32_t joint, int32_t e,
                              uint8_t f, uint8_t g, uint32_t h) {
    const HostVec4 p = moby_joint_world(ctx, moby, joint);
    return collision_query_objects_ctx(ctx, creature_host::w(a), creature_host::w(static_cast<float>(e)), b, moby,
                                       creature_host::words(p), e, f, g, h);
}

void horny_toad_update(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // The steps below use fixed offsets up to the float at 632, so a shorter block is left alone.
    if (t[moby].pvars.size() < kHornyToadBlock) return;
    // Skipped in state 0, because the start step has yet to set up the block and the first state.
    if (t[moby].state != 0) toad_sense(ctx, moby);
    if (t[moby].always_active != 0 && creature_distance_to_view(ctx, moby) < 26.0f) {
        moby_ground_band(ctx, moby);
        t[moby].shadow_byte = 21;
    }
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.1f, moby, 1, moby, 512);
    // False means the toad's row was given up, so nothing below may use it.
    if (!toad_state_step(ctx, moby)) return;
    const uint8_t st = t[moby].state;
    // These states move the toad through the record at 112; following the ground would drag a
    // flight down by up to 0.1167 an update.
    if (st != 9 && st != 11 && st != 12) toad_follow_ground(ctx, moby);
    const int32_t sw = pvar_i32(t, moby, 496);
    if (sw >= 0 && uint64_t(sw) < t.size()) {
        const MobyRecord& s = t[uint64_t(sw)];
        if (s.class_id == 830 && toad_distance_2d(ctx, moby, {ch::f(s.position.x), ch::f(s.position.y)}) < 1.0f) {
            floor_switch_press(ctx, uint64_t(sw));
            // The negative link makes the press happen once; otherwise the switch would be pressed
            // again on every update spent within one unit of it.
            pvar_write_u32(t, moby, 496, 0xFFFFFFFFu);
        }
    }
}

}  // namespace qz::game
