// The fleet beast's states: set-up, idle, notice, settle, tumble, search,
// taunt, face, charge, strike, walk home, the rig hold and the knock-back
// that ends in the burst; the walking step and the shared transitions (see
// beast.hpp). Plain single precision; the reach's frame products on the
// console.
#include <algorithm>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/beast.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace fbsp = fleet_beast_pvar;
namespace fbss = fleet_beast_state;
namespace fbsh = creature_host;
using FbsVec = fbsh::Vec4;

// Runs one step of the beast's behaviour per tick, after the sense step has refreshed target,
// sight and alarm in the private block. The usual round goes from idle through notice to search or
// a taunt, then face, charge, strike and the walk home, which ends in a search again. Many changes
// wait for the running sequence to end, so the animation acts as the clock, while others are
// random draws from the shared seed. fleet_beast_states returns false once the beast has been
// despawned, and its row must not be touched after that.
constexpr float kFbsPi = 3.1415927f;
constexpr float kFbsSixtieth = 0.016666668f;
// About 5 degrees a second at 60 frames a second; slower turning counts as standing still when the
// search picks a sequence.
constexpr float kFbsTurnSequenceRate = 0.0014544411f;
// 5 units a second at 60 frames a second, slower than any charge speed drawn at set-up.
constexpr float kFbsHomeSpeed = 0.083333336f;

float fbs_f(const MobyArray& t, uint64_t m, uint64_t at) { return fbsh::pvar_f32(t, m, at); }
void fbs_setf(MobyArray& t, uint64_t m, uint64_t at, float v) { fbsh::set_pvar_f32(t, m, at, v); }
int32_t fbs_i(const MobyArray& t, uint64_t m, uint64_t at) { return fbsh::pvar_i32(t, m, at); }
int32_t fbs_frames(const ServicesContext& ctx, int32_t n) { return fbsh::scaled_frames(ctx, n); }
uint32_t fbs_draw(ServicesContext& ctx) { return rand_field15(rand_next(ctx.seed)); }

FbsVec fbs_pos(const MobyArray& t, uint64_t m) { return fbsh::vec(t[m].position); }
float fbs_heading(const MobyArray& t, uint64_t m) { return fbsh::f(t[m].rotation.z); }
FbsVec fbs_target(const MobyArray& t, uint64_t m) { return fbsh::pvar_vec(t, m, fbsp::kTargetPosition); }
FbsVec fbs_home(const MobyArray& t, uint64_t m) { return fbsh::pvar_vec(t, m, fbsp::kHome); }
bool fbs_ended(const MobyArray& t, uint64_t m) { return (t[m].anim.advance_flags & 2u) != 0; }
// Comparing with exact zero works because the sense step stops the count at 0.
bool fbs_alarmed(const MobyArray& t, uint64_t m) { return fbs_f(t, m, fbsp::kAlarm) != 0.0f; }
void fbs_speed(MobyArray& t, uint64_t m, float v) { t[m].anim.speed = fbsh::w(v); }

// |a - b| folded into 0..pi.
float fbs_fold(float a, float b) {
    const float d = fbsh::abs_by_compare(a - b);
    return d < kFbsPi ? d : 2.0f * kFbsPi - d;
}

// Starts sequence n from the frame with a blend of 10 scaled frames, unless
// n is already the sequence asked for.
void fbs_start(ServicesContext& ctx, uint64_t m, uint8_t n, int32_t frame = 0) {
    // The test is on the requested sequence, so states may call this every tick without restarting
    // the blend. When that sequence is already requested, the frame argument has no effect.
    if (ctx.table[m].anim.target_sequence != n) moby_play_anim(ctx, m, n, frame, fbs_frames(ctx, 10));
}

// The target row (+448 - 1) when it names a slot of the table.
std::optional<uint64_t> fbs_target_row(const MobyArray& t, uint64_t m) {
    const uint32_t n = pvar_read_u32(t, m, fbsp::kTarget);
    // Zero is ruled out before the subtraction. In a table of 4 rows a stored 4 gives row 3, while
    // a stored 5 gives nothing.
    if (n == 0 || uint64_t{n} - 1 >= t.size()) return std::nullopt;
    return uint64_t{n} - 1;
}

// The destruction service needs the row, so it runs before the despawn. Callers must return false
// straight afterwards.
void fbs_death(ServicesContext& ctx, uint64_t m) {
    moby_on_destroyed(ctx, m, 0, -1);
    despawn_moby(ctx, m);
}

// Takes the present position as home, so the beast must already be placed. It runs again after a
// rig hold, which makes the spot where the rig left the beast its new home and puts the health
// back to 1.
void fbs_setup(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    t[m].flags |= moby_flag::kCollected;
    pvar_write_vec4(t, m, fbsp::kHome, t[m].position);
    pvar_write_u8(t, m, 88, 8);
    pvar_write_u8(t, m, 90, 7);
    pvar_write_u8(t, m, 41, 0);
    pvar_write_u16(t, m, fbsp::kHitCount, 1);
    fbs_setf(t, m, fbsp::kHealth, 1.0f);
    // The bounds are 0.12 and 0.145 units a frame, so beasts charge at slightly different speeds.
    pvar_write_f32(t, m, fbsp::kChargeSpeed,
                   ps2_rand_float(ctx.seed, Ps2Float::from_bits(0x3df5c290u), Ps2Float::from_bits(0x3e147ae2u)));
    t[m].state = fbss::kIdle;
    const uint32_t draw = fbs_draw(ctx);
    const uint32_t frames = static_cast<uint32_t>(std::max(fleet_beast_idle_frames(ctx, m), 1));
    // A random first frame keeps beasts set up together from idling in step.
    moby_play_anim(ctx, m, 0, static_cast<int32_t>(draw % frames), 0);
    // The second region falls back to the home region when it is -1.
    if (fbs_i(t, m, fbsp::kRegionB) == -1) pvar_write_u32(t, m, fbsp::kRegionB, pvar_read_u32(t, m, fbsp::kRegion));
}

// Turns on the spot toward the target and decides between a taunt and going back to idle.
void fbs_search(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> target = fbs_target_row(t, m);
    if (!target) {
        // A chance of 1 in 31 per tick, so a beast without a target gives up after about 31 ticks
        // on average.
        if (fbs_draw(ctx) % 31 == 0) fleet_beast_enter_idle(ctx, m, fleet_beast_idle_frames(ctx, m));
        return;
    }
    const FbsVec p = fbs_pos(t, m), q = fbsh::vec(t[*target].position);
    moby_seek_angle(ctx, m, creature_angle_to(p[0], p[1], q[0], q[1]), 0.0013089972f, 0.0013089972f, 0.058177646f,
                    fbsp::kTurnRate);
    const float rate = fbs_f(t, m, fbsp::kTurnRate);
    // The sequence follows the turn rate just updated above: 0.01 plays 5, -0.01 plays 4 and 0.001
    // plays 3.
    fbs_start(ctx, m, rate < -kFbsTurnSequenceRate ? 4 : (rate > kFbsTurnSequenceRate ? 5 : 3));
    fbs_speed(t, m, 1.7f);
    if (fleet_beast_sight(ctx, m) == 2) {
        // The countdown moves only on ticks with the hero seen in front. A hero in the disguise
        // body is therefore tolerated until it runs out, while any other body draws a reaction at
        // once.
        const bool expired = pvar_countdown_u16(t, m, fbsp::kSearchCountdown) != 0;
        if (expired || hero_body_override(ctx) != kFleetBeastDisguiseBody) {
            fleet_beast_choose_taunt(ctx, m);
            return;
        }
    }
    // Sight 1, seen but outside the front cone, is enough to keep the beast searching.
    if (pvar_read_u16(t, m, fbsp::kSearchHold) == 0 && fleet_beast_sight(ctx, m) == 0)
        fleet_beast_enter_idle(ctx, m, fleet_beast_idle_frames(ctx, m));
}

// Serves both taunt states, which differ in their first sequence and in the eye glow.
void fbs_taunt(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (fleet_beast_sight(ctx, m) != 2) {
        // Losing sight for a single tick rarely ends the taunt: the chance of leaving is 1 in 20
        // per tick.
        if (fbs_draw(ctx) % 20 == 0) fleet_beast_enter_search(ctx, m);
        return;
    }
    // An alarm counts as much as the hero being in the home region; either leads to an attack,
    // again with a chance of 1 in 20 per tick.
    if (fbs_alarmed(t, m) || fleet_beast_hero_in_region(ctx, m)) {
        if (fbs_draw(ctx) % 20 == 0) {
            t[m].state = fbss::kFace;
            fbs_start(ctx, m, 1);
        }
        return;
    }
    if (!fbs_ended(t, m)) return;
    // Sequence 2 has a chance of 1/3, 8 of 2/3 * 1/7 = 2/21, and 7 the remaining 4/7. The second
    // draw is made only when the first fails, so the number of draws taken from the seed varies.
    if (fbs_draw(ctx) % 3 == 0) fbs_start(ctx, m, 2);
    else fbs_start(ctx, m, fbs_draw(ctx) % 7 == 0 ? 8 : 7);
}

// Turns toward the target with a damped rate until the sequence ends, then commits to a charge or
// the walk home. Being lined up early does not shorten it.
void fbs_face(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const FbsVec p = fbs_pos(t, m), q = fbs_target(t, m);
    const float heading = fbs_heading(t, m);
    const float e = wrap_angle(creature_angle_to(p[0], p[1], q[0], q[1]) - heading);
    // Full steering effort from 9 degrees of error upward, proportional below that.
    const float w = std::clamp(e / 0.15707964f, -1.0f, 1.0f);
    const float r = fbs_f(t, m, fbsp::kTurnRate);
    // Each tick keeps 0.7 of the old rate and adds up to 0.03. With an error of 0.5 from rest the
    // rate goes 0.03, 0.051, 0.0657 and tends toward 0.1.
    float next = r * -0.3f + w * 0.03f + r;
    next = std::clamp(next, -0.1308997f, 0.1308997f);
    const float limit = fbsh::abs_by_compare(e);
    // Holding the step to the remaining error stops the beast from turning past its target; with
    // no error left the rate becomes 0.
    next = std::clamp(next, -limit, limit);
    t[m].rotation.z = fbsh::w(wrap_angle(heading + next));
    fbs_setf(t, m, fbsp::kTurnRate, next);
    if (!fbs_ended(t, m)) return;
    t[m].state = fbs_alarmed(t, m) || fleet_beast_hero_in_region(ctx, m) ? fbss::kCharge : fbss::kWalkHome;
    // Both outcomes use sequence 9, so the later change from charge to walk home needs no new
    // start.
    fbs_start(ctx, m, 9);
}

// Moves first and then judges from the new position. The order of the tests matters: losing both
// region and alarm ends the charge even at striking range, while a target within 1.8 units is
// struck even if it is beyond the limits below.
void fbs_charge(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    fleet_beast_walk_to(ctx, m, fbs_f(t, m, fbsp::kChargeSpeed), pvar_read_vec4(t, m, fbsp::kTargetPosition));
    fbs_speed(t, m, 1.8f);
    const FbsVec p = fbs_pos(t, m), q = fbs_target(t, m);
    if (!fleet_beast_hero_in_region(ctx, m) && !fbs_alarmed(t, m)) {
        t[m].state = fbss::kWalkHome;
    } else if (fbsh::flat_gap(p, q) < 1.8f) {
        t[m].state = fbss::kStrike;
        // Skips the first 5 frames of the strike, unlike the strike begun from the walk home.
        fbs_start(ctx, m, 10, 5);
    } else if (fbsh::gap3(q, fbs_home(t, m)) > 32.0f || fbsh::abs_by_compare(q[2] - p[2]) > 3.0f) {
        t[m].state = fbss::kWalkHome;
    }
}

void fbs_strike(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // Tested before the class data, so a beast without them still leaves this state when the
    // sequence ends.
    if (fbs_ended(t, m)) {
        t[m].state = fbss::kWalkHome;
        fbs_start(ctx, m, 9);
        return;
    }
    const formats::MobyBindPose* cls = ctx.classes.class_data(t[m].class_id);
    if (cls == nullptr) return;
    const FbsVec p = fbs_pos(t, m), q = fbs_target(t, m);
    const float h = fbs_heading(t, m);
    const std::optional<uint64_t> target = fbs_target_row(t, m);
    // The blow lands only between frames 17.25 and 17.75 of the sequence. The target must then be
    // less than 1 unit off in height, within 15 degrees of the heading and nearer than 2.75 units.
    // As a charge strikes from 1.8 units, a target that backs off by less than 0.95 can still be
    // hit. The check for a target row also guards the use of it in the call below.
    if (fbsh::abs_by_compare(anim_frame_of(*cls, t[m].anim) - 17.5f) <= 0.25f &&
        fbsh::abs_by_compare(q[2] - p[2]) < 1.0f && target &&
        fbs_fold(h, creature_angle_to(p[0], p[1], q[0], q[1])) < 0.2617994f && fbsh::flat_gap(p, q) < 2.75f) {
        // The contact point is 0.75 above the target's position, and the push is 0.2 units along
        // the beast's heading.
        attack_submit(ctx, *target, m, fbsh::w(1.0f), 1, fbsh::point(q[0], q[1], q[2] + 0.75f, q[3]),
                      fbsh::point(0.2f * host::cos_f32(h), 0.2f * host::sin_f32(h), 0.0f, 0.0f));
    }
}

void fbs_walk_home(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    fleet_beast_walk_to(ctx, m, kFbsHomeSpeed, pvar_read_vec4(t, m, fbsp::kHome));
    fbs_speed(t, m, 1.35f);
    const FbsVec p = fbs_pos(t, m);
    const float d = fbsh::flat_gap(p, fbs_home(t, m));
    // Between 0.3 and 1.4 units from home the beast waits for its sequence to end before it stops;
    // nearer than 0.3 it stops at once. Inside this ring it does not strike.
    if (d < 1.4f) {
        if (fbs_ended(t, m) || d < 0.3f) fleet_beast_enter_search(ctx, m);
        return;
    }
    // A strike on the way home needs the hero in the region; an alarm alone is not enough here.
    if (fbs_ended(t, m) && fbsh::flat_gap(p, fbs_target(t, m)) < fleet_beast_reach(ctx, m) &&
        fleet_beast_hero_in_region(ctx, m)) {
        t[m].state = fbss::kStrike;
        fbs_start(ctx, m, 10);
    }
}

// False when the beast is gone.
bool fbs_knocked_back(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
    const uint32_t r = creature_jump_step(ctx, m, fbsp::kMotion);
    // Either of these two bits ends the flight; the tumble state tests the same pair.
    if ((r & 0x60u) != 0) {
        // The effects and debris take their place from the beast's row, so they must be spawned
        // before fbs_death removes it.
        spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.5f, 13.0f, m, t[m].position, -1);
        for (const uint16_t c : {uint16_t{1742}, uint16_t{1743}})
            spawn_moby_at_spread(ctx, m, c, t[m].position, t[m].rotation, 0, 0);
        spawn_debris_set(ctx, m, 1917, 1, 1917, 1, 3, true);
        fbs_death(ctx, m);
        return false;
    }
    // Below a height of 2 the beast is removed without the explosion and debris.
    if (fbsh::f(t[m].position.z) < 2.0f) {
        fbs_death(ctx, m);
        return false;
    }
    return true;
}

}  // namespace

// Shared by the charge and the walk home. The beast moves along its heading and not straight at
// the point, so it walks a curve while it is still turning.
bool fleet_beast_walk_to(ServicesContext& ctx, uint64_t m, float speed, const Ps2Vec& point) {
    MobyArray& t = ctx.table;
    const FbsVec p = fbs_pos(t, m), q = fbsh::vec(point);
    moby_seek_angle(ctx, m, creature_angle_to(p[0], p[1], q[0], q[1]), 0.0034906589f, 0.0034906589f, 0.122173056f,
                    fbsp::kTurnRate);
    float v = fbs_f(t, m, fbsp::kWalkSpeed);
    constexpr float kStep = 0.0036111115f;
    // The speed changes by at most one step per tick and settles exactly on the wanted value
    // instead of swinging around it. From rest to 0.0833 takes 23 steps and a final snap on the
    // 24th tick. The stored speed carries over between states.
    if (speed - v > kStep) v += kStep;
    else if (v - speed > kStep) v -= kStep;
    else v = speed;
    fbs_setf(t, m, fbsp::kWalkSpeed, v);
    const float h = fbs_heading(t, m);
    // A small downward part is added to every step.
    HostPoint4 step{host::cos_f32(h) * v, host::sin_f32(h) * v, -0.008333334f, 0.0f};
    moby_move_collide(ctx, m, 0.5f, 0.5f, 0.0f, step, 0);
    // Measured after the collision move, so a beast held back by a wall does not count as arrived.
    return fbsh::flat_gap(fbs_pos(t, m), q) < 0.2f;
}

// Both counters start from the same 120 scaled frames, so each entry gives a disguised hero the
// full delay again.
void fleet_beast_enter_search(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    t[m].state = fbss::kSearch;
    fbs_start(ctx, m, 3);
    const uint16_t frames = wrapping_cast<uint16_t>(fbs_frames(ctx, 120));
    pvar_write_u16(t, m, fbsp::kSearchHold, frames);
    pvar_write_u16(t, m, fbsp::kSearchCountdown, frames);
}

void fleet_beast_choose_taunt(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // One time in three only sequence 2 is started and the state stays as it was. The caller's
    // state then runs again: notice chooses anew when the sequence ends, and search goes on
    // turning.
    if (fbs_draw(ctx) % 3 == 0) {
        fbs_start(ctx, m, 2);
        return;
    }
    if (hero_body_override(ctx) == kFleetBeastDisguiseBody) {
        t[m].state = fbss::kTauntDisguised;
        fbs_start(ctx, m, 7);
    } else {
        t[m].state = fbss::kTaunt;
        fbs_start(ctx, m, 8);
    }
}

// Enters settle rather than idle; idle follows when the running sequence ends. If sequence 0 is
// already requested it plays on and no random number is drawn.
void fleet_beast_enter_idle(ServicesContext& ctx, uint64_t m, int32_t frames) {
    MobyArray& t = ctx.table;
    t[m].state = fbss::kSettle;
    if (t[m].anim.target_sequence == 0) return;
    const uint32_t draw = fbs_draw(ctx);
    const uint32_t n = static_cast<uint32_t>(std::max(frames, 1));
    moby_play_anim(ctx, m, 0, static_cast<int32_t>(draw % n), fbs_frames(ctx, 10));
}

// The fallback of 1 lets callers use the count as a divisor.
int32_t fleet_beast_idle_frames(const ServicesContext& ctx, uint64_t m) {
    const formats::MobyBindPose* cls = ctx.classes.class_data(ctx.table[m].class_id);
    const formats::MobySequence* s = cls != nullptr ? cls->sequence(0) : nullptr;
    return s != nullptr ? int32_t{s->frame_count()} : 1;
}

// Ten scaled frames count in full and forty at half, which makes 30 frames of a sixtieth of the
// walking speed, plus 1.5 units. With a factor of 1 and a speed of 0.0833 the reach is about 1.54,
// so the fixed part dominates.
float fleet_beast_reach(const ServicesContext& ctx, uint64_t m) {
    const float u = fbs_f(ctx.table, m, fbsp::kWalkSpeed) * kFbsSixtieth;
    const Ps2Float factor = ctx.game.frame_time_factor;
    const float x = fbsh::finite_or_limit(formats::ps2_mul(factor, fbsh::w(10.0f)).to_host());
    const float w = fbsh::finite_or_limit(formats::ps2_mul(factor, fbsh::w(40.0f)).to_host());
    return x * u + (w * u) * 0.5f + 1.5f;
}

bool fleet_beast_states(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    switch (t[m].state) {
        case fbss::kSetup: fbs_setup(ctx, m); break;
        case fbss::kIdle:
            // Either kind of sight will do. The draw comes second, so an unseen hero uses up no
            // random numbers.
            if (fleet_beast_sight(ctx, m) != 0 && fbs_draw(ctx) % 31 == 0) {
                t[m].state = fbss::kNotice;
                fbs_start(ctx, m, 1);
            }
            break;
        case fbss::kNotice:
            if (!fbs_ended(t, m)) break;
            // Only a hero seen in front is taunted; otherwise the beast turns to look for him.
            if (fleet_beast_sight(ctx, m) == 2) fleet_beast_choose_taunt(ctx, m);
            else fleet_beast_enter_search(ctx, m);
            break;
        case fbss::kSettle:
            if (!fbs_ended(t, m)) break;
            t[m].state = fbss::kIdle;
            if (t[m].anim.target_sequence != 0) {
                // The bound is at least 1 even for a sequence of a single frame.
                const int32_t n = std::max(fleet_beast_idle_frames(ctx, m), 2) - 1;
                moby_play_anim(ctx, m, 0, ps2_randi(ctx.seed, n), fbs_frames(ctx, 10));
            }
            break;
        case fbss::kTumble: {
            const uint32_t r = creature_jump_step(ctx, m, fbsp::kMotion);
            // Unlike the knock-back, a landing here leads back to the search, and the beast
            // survives.
            if ((r & 0x60u) != 0) {
                fleet_beast_enter_search(ctx, m);
            } else if (fbsh::f(t[m].position.z) < 2.0f) {
                fbs_death(ctx, m);
                return false;
            }
            break;
        }
        case fbss::kSearch: fbs_search(ctx, m); break;
        case fbss::kTauntDisguised:
        case fbss::kTaunt: fbs_taunt(ctx, m); break;
        case fbss::kFace: fbs_face(ctx, m); break;
        case fbss::kCharge: fbs_charge(ctx, m); break;
        case fbss::kStrike: fbs_strike(ctx, m); break;
        case fbss::kWalkHome: fbs_walk_home(ctx, m); break;
        case fbss::kRig:
            if (creature_rig_update(ctx, m, fbsp::kMotion) != 0) {
                // Set-up runs on the next tick, and until then the sense step ignores the beast.
                t[m].state = fbss::kSetup;
                pvar_write_u16(t, m, fbsp::kRigEnd, 0);
            }
            break;
        case fbss::kKnockedBack: return fbs_knocked_back(ctx, m);
        // An unknown state does nothing and counts as still present.
        default: break;
    }
    return true;
}

}  // namespace qz::game
