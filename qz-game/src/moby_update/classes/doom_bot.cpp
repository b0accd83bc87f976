// The doom bot's class update and its hunting brain.
#include "qz-game/src/moby_update/classes/doom_bot.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/bot_dispenser.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/doom_bot_jump.hpp"
#include "qz-game/src/moby_update/classes/doom_canister.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/trigger_frames.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace dtw = doom_bot_word;
namespace dtf = doom_bot_field;
namespace dts = doom_bot_state;
namespace dth = creature_host;
using DtV3 = std::array<float, 3>;
using DtV4 = std::array<float, 4>;

// Inclusive bounds that dt_inside puts on x, y and z alike. A bot past them is despawned by
// doom_bot_update and sets off no explosion in doom_bot_blast.
constexpr float kDtLow = 2.0f, kDtHigh = 1021.0f;
constexpr float kDtPi = 3.14159265358979f;
// Taken off the vertical velocity once per dt_fall_move. From rest, gravity alone needs about 20
// ticks to reach the 0.05 limit that dt_drop_in sets.
constexpr float kDtFall = 0.0025000004f;

float dt_f(const ServicesContext& ctx, uint64_t row, uint64_t at) { return dth::pvar_f32(ctx.table, row, at); }
void dt_set_f(ServicesContext& ctx, uint64_t row, uint64_t at, float v) { dth::set_pvar_f32(ctx.table, row, at, v); }
// Copies the raw 32-bit word, so a float and an integer both arrive bit for bit.
void dt_copy(ServicesContext& ctx, uint64_t row, uint64_t from, uint64_t to) {
    pvar_write_u32(ctx.table, row, to, pvar_read_u32(ctx.table, row, from));
}
DtV3 dt_pos(const MobyRecord& m) { return {dth::f(m.position.x), dth::f(m.position.y), dth::f(m.position.z)}; }
void dt_set_pos(MobyRecord& m, const DtV3& p) {
    m.position.x = dth::w(p[0]);
    m.position.y = dth::w(p[1]);
    m.position.z = dth::w(p[2]);
}
// The range test is written as a negated "in range", so a NaN coordinate fails it and counts as
// outside.
bool dt_inside(const MobyRecord& m) {
    const DtV3 p = dt_pos(m);
    for (const float v : p)
        if (!(v >= kDtLow && v <= kDtHigh)) return false;
    return true;
}
bool dt_ended(const MobyRecord& m) { return (m.anim.advance_flags & 0x2u) != 0; }
float dt_heading(const MobyRecord& m) { return dth::f(m.rotation.z); }
// |x| folded into [0, pi].
float dt_fold(float x) {
    // Meant for the difference of two angles in [-pi, pi], where |x| is at most 2 pi: 3.0 - (-3.0)
    // = 6.0 folds to about 0.283. A larger input would give a negative result, so wrap such an
    // angle first.
    const float a = dth::abs_f(x);
    return a > kDtPi ? 2.0f * kDtPi - a : a;
}
CollisionResult dt_segment(ServicesContext& ctx, const DtV3& a, const DtV3& b, uint32_t flags, uint64_t ignored) {
    return collision_segment_query(ctx, dth::point(a[0], a[1], a[2]), dth::point(b[0], b[1], b[2]), flags, 1, ignored);
}
// The target; a word naming no moby of the table counts as none.
std::optional<uint64_t> dt_target(const ServicesContext& ctx, uint64_t row) {
    const uint32_t word = pvar_read_u32(ctx.table, row, dtf::kTarget);
    // The word holds the row plus one: 5 names row 4 and 0 means none. Zero is tested first, so
    // word - 1 can't wrap round.
    if (word == 0 || uint64_t{word - 1} >= ctx.table.size()) return std::nullopt;
    return uint64_t{word - 1};
}
void dt_set_target(ServicesContext& ctx, uint64_t row, std::optional<uint64_t> t) {
    // Adding one keeps row 0 distinct from no target; dt_target takes the one off again.
    pvar_write_u32(ctx.table, row, dtf::kTarget, t ? wrapping_cast<uint32_t>(*t + 1) : 0u);
}
bool dt_is_hero(const ServicesContext& ctx, uint64_t i) { return ctx.hero_found && ctx.hero_slot == i; }
bool dt_gone(const MobyRecord& m) { return moby_state::is_removed(m.state); }
// One generator step; true one time in four (both bits 0x30000 clear).
bool dt_quarter(ServicesContext& ctx) { return (rand_next(ctx.seed) & 0x30000u) == 0; }
void dt_set_velocity(ServicesContext& ctx, uint64_t row, const DtV4& v) {
    dth::set_pvar_vec(ctx.table, row, dtw::kVelocity, v);
}
void dt_walk_speed(ServicesContext& ctx, uint64_t row, float v) { dt_set_f(ctx, row, dtw::kWalkSpeed, v); }

// The x/y length of v cut to `limit`.
void dt_clamp_flat(DtV4& v, float limit) {
    // Only x and y change; z and w pass through. With limit 0.05, (0.06, 0.08) has length 0.1 and
    // becomes (0.03, 0.04). A zero vector never exceeds the limit, so nothing is divided by zero.
    const float l = host::sqrt_f32(v[0] * v[0] + v[1] * v[1]);
    if (l > limit) {
        v[0] = v[0] * (limit / l);
        v[1] = v[1] * (limit / l);
    }
}
// x, y, z no longer than `limit` in console operations, an exponent 255
// becoming the largest finite value of its sign.
void dt_clamp_ps2(DtV4& v, float limit) {
    // Only three components go through the limiter; v[3] keeps its value.
    std::array<Ps2Float, 3> c{dth::w(v[0]), dth::w(v[1]), dth::w(v[2])};
    vec3_limit_length_ps2(c, dth::w(limit));
    for (size_t k = 0; k < 3; ++k) qz::at(v, k) = dth::finite_or_limit(dth::f(qz::at(c, k)));
}

// The hit of the segment meets what the bot may run into: its target, any
// attack-class moby, or level geometry while it has no target.
bool dt_meets_target(const ServicesContext& ctx, uint64_t row, const CollisionResult& r) {
    const std::optional<uint64_t> target = dt_target(ctx, row);
    // Without a target a wall counts as met, so doom_bot_steer takes that direction at once with
    // clearance 100 and doom_bot_think treats the way ahead as open.
    if (r.kind == kHitLevel) return !target;
    if (r.kind != kHitMoby) return false;
    // An empty target never equals an index, so with no target a moby counts only through its
    // attack class.
    if (target == r.moby_index) return true;
    return r.moby_index < ctx.table.size() && doom_bot_attack_class(ctx, ctx.table[r.moby_index].class_id);
}

// The velocity away from the destination, a tenth of a unit a tick.
DtV4 dt_away(const DtV3& p, const DtV4& destination, float w) {
    const float dx = p[0] - destination[0], dy = p[1] - destination[1];
    // The 0.0001 keeps the root at 0.01 or more, so standing exactly on the destination gives no
    // flat velocity and 0.1 upwards instead of a division by zero. With dx = 3 and dy = 4, k is
    // about 0.02 and the flat velocity (0.06, 0.08).
    const float k = 0.1f / host::sqrt_f32(dx * dx + dy * dy + 0.0001f);
    return {dx * k, dy * k, k * 0.01f, w};
}

void dt_play_fall(ServicesContext& ctx, uint64_t row) { play_anim_if_new_scaled(ctx, row, 5, 5); }

// Turns to face the velocity, then takes the saved motion words back.
void dt_face_velocity(ServicesContext& ctx, uint64_t row) {
    const DtV4 v = dth::pvar_vec(ctx.table, row, dtw::kVelocity);
    moby_turn_damped(ctx, row, hv::heading(v[1], v[0]), dt_f(ctx, row, 140), dt_f(ctx, row, 144), dt_f(ctx, row, 148),
                     dtw::kFaceTurn);
    // Pairs with the doom_bot_save_motion in dt_fall_move, so both callers must run the move
    // earlier in the same tick.
    doom_bot_restore_motion(ctx, row);
}

// The fall step shared by the drop and the fall: gravity, the collided
// move, and the braking on ground. The move's result bits.
uint32_t dt_fall_move(ServicesContext& ctx, uint64_t row, DtV4& v) {
    // Gravity goes in before the move, so a bot at rest is still pressed down and the move can
    // report ground.
    v[2] -= kDtFall;
    doom_bot_save_motion(ctx, row);
    // The radius is stored in 1/1024 units by doom_bot_update. For a plain bot with d = 1 that is
    // 183 + 1 = 184, or about 0.18 units.
    const float radius = static_cast<float>(pvar_read_u32(ctx.table, row, dtw::kWalkRecord)) / 1024.0f;
    const float depth = static_cast<float>(pvar_read_u32(ctx.table, row, dtw::kGroundDepth));
    // The move gets a copy, so v itself changes only through the gravity above and the braking
    // below.
    HostPoint4 step = v;
    const uint32_t r = moby_move_collide(ctx, row, (1.0f + doom_bot_gold(ctx)) * 0.7f, radius, depth, step, 0);
    // On ground the flat speed halves each tick and the fall speed is cleared, so gravity doesn't
    // pile up while the bot stands.
    if ((r & move_bits::kGround) != 0) {
        v[0] *= 0.5f;
        v[1] *= 0.5f;
        v[2] = 0.0f;
        v[3] *= 0.5f;
    }
    return r;
}

// Runs in order: separate from other bots, fall, limit and store the velocity, choose the state,
// then face the stored velocity. dt_face_velocity reads the velocity from the pvars, so it has to
// come after dt_set_velocity.
void dt_drop_in(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float d = 1.0f + doom_bot_gold(ctx);
    // 1. Bots released together push each other apart.
    const DtV3 p = dt_pos(t[row]);
    const CollisionResult c = collision_probe_ctx(ctx, dth::point(p[0], p[1], p[2]), dth::w(d * 0.5f), 1, 1, row);
    // Only another doom bot that gives a push-out point moves this one; other contacts are left to
    // the collided move below.
    if (c.kind == kHitMoby && c.moby_index < t.size() && t[c.moby_index].class_id == kDoomBotClass &&
        (c.has_push_out & 1u) != 0) {
        const float dx = dth::f(c.push_out.x) - p[0], dy = dth::f(c.push_out.y) - p[1],
                    dz = dth::f(c.push_out.z) - p[2];
        const float flat = dx * dx + dy * dy;
        if (flat != 0.0f) {
            // Turns the whole push-out length, plus a tenth, into a sideways shift and leaves the
            // height alone. A push of (0.3, 0, 0.4) is 0.5 long, so k is 0.5 * 1.1 / 0.3 and x
            // moves by 0.55. With no sideways part there is no direction to use, hence the test
            // for zero.
            const float k = host::sqrt_f32(dz * dz + dx * dx + dy * dy) * 1.1f / host::sqrt_f32(flat);
            dt_set_pos(t[row], {p[0] + dx * k, p[1] + dy * k, p[2]});
        }
    }
    // 2, 3.
    DtV4 v = dth::pvar_vec(t, row, dtw::kVelocity);
    const uint32_t r = dt_fall_move(ctx, row, v);
    // Limits all three axes together, so the drop speed is capped as well; dt_fall caps only the
    // flat part and lets the fall speed grow.
    dt_clamp_ps2(v, 0.05f);
    dt_set_velocity(ctx, row, v);
    // 4.
    if ((r & move_bits::kGround) != 0)
        t[row].state = dts::kHunt;
    else
        dt_play_fall(ctx, row);
    // 5.
    dt_face_velocity(ctx, row);
}

// Unlike dt_drop_in, landing alone doesn't end this state: the fall sequence has to finish first.
void dt_fall(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    DtV4 v = dth::pvar_vec(t, row, dtw::kVelocity);
    const uint32_t r = dt_fall_move(ctx, row, v);
    dt_clamp_flat(v, 0.05f);
    for (float& x : v) x = dth::finite_or_limit(x);
    dt_set_velocity(ctx, row, v);
    // A bot that lands early stays here, braking, until the sequence ends. If it is still in the
    // air by then, the fall sequence is asked for again.
    if (dt_ended(t[row])) {
        if ((r & move_bits::kGround) != 0)
            t[row].state = dts::kHunt;
        else
            dt_play_fall(ctx, row);
    }
    dt_face_velocity(ctx, row);
}

// Turns on the spot towards the stored destination. The crouch sequence and the jump state start
// together, once the bot faces it closely enough.
void dt_face(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const DtV4 dest = dth::pvar_vec(t, row, dtf::kDestination);
    const DtV3 p = dt_pos(t[row]);
    const float a = hv::heading(dest[1] - p[1], dest[0] - p[0]);
    doom_bot_save_motion(ctx, row);
    // Uses the three walking turn values from words 172, 176 and 180, with the first and last
    // doubled and the middle one halved.
    moby_turn_damped(ctx, row, a, 2.0f * dt_f(ctx, row, 172), 0.5f * dt_f(ctx, row, 176), 2.0f * dt_f(ctx, row, 180),
                     132);
    doom_bot_restore_motion(ctx, row);
    // The limit is 5 degrees in radians, measured on the heading after this tick's turn. Folding
    // matters near the seam: 3.12 against -3.12 is a gap of about 0.04, not 6.24.
    if (dt_fold(dt_heading(t[row]) - a) < 0.0872664601f) {
        moby_play_anim(ctx, row, dth::pvar_u8(t, row, dtf::kCrouchSequence), 0, dth::scaled_frames(ctx, 3));
        t[row].state = dts::kJump;
    }
}

void dt_back_to_walk(ServicesContext& ctx, uint64_t row, int32_t blend) {
    ctx.table[row].state = dts::kWalk;
    play_anim_if_new_scaled(ctx, row, 7, blend);
    dt_walk_speed(ctx, row, doom_bot_size(ctx) * 0.1f);
}

void dt_jump(ServicesContext& ctx, uint64_t row) {
    // The save and the restore must enclose the whole jump step, including the change back to
    // walking when the step returns 4.
    doom_bot_save_jump(ctx.table, row);
    if (doom_bot_jump_step(ctx, row) == 4) dt_back_to_walk(ctx, row, 3);
    doom_bot_restore_jump(ctx.table, row);
}

// Carried by a moby with a carry record met straight below.
void dt_ride(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const DtV3 p = dt_pos(t[row]);
    // The segment starts half a unit above the bot and runs down to z 0.01, however high the bot
    // is. A bot in the air over a carrier is therefore moved along with it too.
    const CollisionResult g = collision_segment_query(ctx, dth::point(p[0], p[1], p[2] + 0.5f),
                                                      dth::point(p[0], p[1], 0.01f), 2, 0, 0);
    if (g.kind != kHitMoby || g.moby_index >= t.size()) return;
    const std::optional<TriggerFrame> frame = moby_trigger_frame(t[g.moby_index]);
    // A moby without a carry record leaves the bot where it is; otherwise position and all three
    // angles are replaced, so the bot turns with its carrier.
    if (!frame) return;
    MobyRecord& d = t[row];
    const Pose carried =
        trigger_frame_carry(*frame, Pose{p, {dth::f(d.rotation.x), dth::f(d.rotation.y), dth::f(d.rotation.z)}});
    dt_set_pos(d, carried.position);
    d.rotation.x = dth::w(carried.angles[0]);
    d.rotation.y = dth::w(carried.angles[1]);
    d.rotation.z = dth::w(carried.angles[2]);
}

// An attack-class moby or a deadly surface underfoot blows the bot up.
void dt_ground_check(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const DtV3 p = dt_pos(t[row]);
    // Reaches from one unit above to 0.3 below the bot, so a bot well above the ground finds
    // nothing and keeps its state.
    const CollisionResult g = dt_segment(ctx, {p[0], p[1], p[2] + 1.0f}, {p[0], p[1], p[2] - 0.3f}, 6, row);
    if (g.kind == kHitNone) return;
    if (g.kind == kHitMoby && g.moby_index < t.size() && doom_bot_attack_class(ctx, t[g.moby_index].class_id)) {
        // The switch in doom_bot_update has already run by now, so the blast itself happens on the
        // next update.
        t[row].state = dts::kBlast;
        return;
    }
    if (doom_bot_deadly_surface(g.surface_word)) t[row].state = dts::kBlast;
}

// Ends in the drop-in state, so the same update can carry on through its later steps and take the
// first fall move.
void dt_first_run(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float d = 1.0f + doom_bot_gold(ctx);
    // Clears words 192 to 252, sixteen in all. It must come before the writes to 232, 238 and 244
    // to 252 below, which lie in that range.
    for (uint64_t k = 192; k < 256; k += 4) pvar_write_u32(t, row, k, 0);
    dt_set_f(ctx, row, 120, d * 0.25f);
    dt_set_f(ctx, row, 124, d * 0.25f);
    dt_set_f(ctx, row, 176, 0.01f);
    dt_set_f(ctx, row, 140, d * 0.01f);
    dt_set_f(ctx, row, 172, 0.02f);
    dt_set_f(ctx, row, 180, 0.045f);
    dt_set_f(ctx, row, dtf::kJumpGravity, 0.008250001f);
    dt_set_f(ctx, row, dtw::kWalkTurn, 0.2f);
    dt_set_f(ctx, row, dtf::kJumpMaxSpeed, d * 0.1f);
    dt_set_f(ctx, row, dtw::kFaceTurn, d * 0.01f);
    dt_set_f(ctx, row, 144, 0.3f);
    dt_set_f(ctx, row, 148, 2.7f);
    dt_set_f(ctx, row, 136, 0.0f);
    dt_walk_speed(ctx, row, doom_bot_size(ctx) * 0.066f);
    pvar_write_u8(t, row, 238, 4);
    pvar_write_u8(t, row, dtf::kCrouchSequence, 2);
    pvar_write_u8(t, row, dtf::kTakeOffSequence, 3);
    dt_set_f(ctx, row, 152, kDtPi);
    dt_set_f(ctx, row, dtf::kTakeOffFrame, 7.5f);
    dt_set_f(ctx, row, 232, 11.5f);
    // Keeps a second copy of the three walking turn values, so it has to follow both the clearing
    // loop and the writes to 172, 176 and 180.
    dt_copy(ctx, row, 172, 244);
    dt_copy(ctx, row, 176, 248);
    dt_copy(ctx, row, 180, 252);
    pvar_write_u32(t, row, dtf::kTarget, 0);
    t[row].state = dts::kDropIn;
    pvar_write_u32(t, row, dtw::kFallPenalty, 0);
    dt_walk_speed(ctx, row, doom_bot_size(ctx) * 0.1f);
    doom_bot_save_motion(ctx, row);
    doom_bot_save_jump(t, row);
    play_anim_if_new_scaled(ctx, row, 5, 5);
}

// The tick's hit: one without the blast bits only frees the slot.
void dt_take_hit(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    const std::vector<DamageRecord>& ring = ctx.game.damage_table.records;
    // Slot 255 means no hit. The target is compared as well, because a slot number alone doesn't
    // prove that the record belongs to this bot.
    if (m.damage_slot == 255 || m.damage_slot >= ring.size() || ring[m.damage_slot].target != row) return;
    const DamageRecord& r = ring[m.damage_slot];
    // A hit of kind 0x10000, as doom_bot_blast deals, has neither bit and just frees the slot.
    // With a bit set, source kind 2 changes nothing and any other source sets the blast state.
    if ((wrapping_cast<uint32_t>(r.hit_kind) & 0x800001u) == 0)
        m.damage_slot = 255;
    else if (r.source_kind != 2)
        m.state = dts::kBlast;
}

void dt_body_contact(ServicesContext& ctx, uint64_t row) {
    const CollisionResult c = doom_bot_body_probe(ctx, row, 5, std::nullopt);
    if (c.kind == kHitLevel) {
        doom_bot_bounce(ctx, row, c);
    } else if (c.kind == kHitMoby) {
        // Signed on purpose: a target word of 0 gives -1, which stands for no target.
        const int32_t slot = dth::pvar_i32(ctx.table, row, dtf::kTarget) - 1;
        if (c.moby_index < ctx.table.size() && doom_bot_target_ok(slot, ctx, c.moby_index)) {
            ctx.table[row].state = dts::kBlast;
        } else if (wrapping_cast<int32_t>(c.surface_word) < 0) {
            // A moby that isn't a fit target pushes the bot back only if the top bit of its
            // surface word is set; otherwise the contact has no effect here.
            doom_bot_bounce(ctx, row, c);
        }
    }
}

// The contact step of the hunt: true when the bot blew up on its target.
bool dt_contact(ServicesContext& ctx, uint64_t row, const DtV3& p, float s) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> ti = dt_target(ctx, row);
    // No target, or one already removed, means no contact, and doom_bot_think carries on.
    if (!ti || dt_gone(t[*ti])) return false;
    const MobyRecord& target = t[*ti];
    const DtV4 tv = dth::vec(target.position);
    const DtV3 tp{tv[0], tv[1], tv[2]};
    float reach = s, aim = tp[2];
    if ((target.flags & 0x20u) != 0 && target.pvars.size() >= 4) {
        const uint32_t h = pvar_read_u32(t, *ti, 0);
        // The target's first word is an offset to a block holding a byte at +10 and a float at
        // +16, which ends at +20. The sum is made in 64 bits so a huge offset can't wrap past the
        // size check.
        if (h != 0 && uint64_t{h} + 20 <= target.pvars.size()) {
            // The byte counts eighths of a unit: 8 lengthens the reach by 1.0.
            reach = s + static_cast<float>(dth::pvar_u8(t, *ti, uint64_t{h} + 10)) * 0.125f;
            aim = tp[2] + dth::pvar_f32(t, *ti, uint64_t{h} + 16);
        }
    }
    // Two tests guard the blast: the target lies within reach, and a probe of the bot's size
    // touches something. The probe accepts any hit, not just the target.
    if (reach > creature_host::gap3(p, tp)) {
        if (collision_probe_ctx(ctx, dth::point(p[0], p[1], p[2]), dth::w(s), 1, 1, row).kind != kHitNone) {
            t[row].state = dts::kBlast;
            return true;
        }
    }
    // Needs the target within half the reach both sideways and in height, the height being taken
    // from slightly above the bot's origin. With a reach of 2, both gaps must be under 1.
    if (reach / 2.0f > creature_host::flat_gap(p, tp) && reach / 2.0f > dth::abs_f(aim - (p[2] + s * 0.1f))) {
        doom_bot_save_jump(t, row);
        doom_bot_solve_jump(t, row, tv);
        doom_bot_restore_jump(t, row);
        dth::set_pvar_vec(t, row, dtf::kDestination, tv);
        dt_walk_speed(ctx, row, s * 0.066f);
        if (t[row].anim.current_sequence != 0) moby_play_anim(ctx, row, 0, 0, dth::scaled_frames(ctx, 2));
    }
    return false;
}

// The lunge when a jump is found; else thrown back into the air.
bool dt_jump_or_fall_back(ServicesContext& ctx, uint64_t row, float s, float w) {
    MobyArray& t = ctx.table;
    const DtV4 dest = dth::pvar_vec(t, row, dtf::kDestination);
    // A planned jump doesn't leave the ground yet: dt_face first turns the bot, then starts the
    // jump.
    if (doom_bot_plan_jump(ctx, row, {dest[0], dest[1], dest[2]}, false)) {
        dt_walk_speed(ctx, row, s * 0.066f);
        play_anim_if_new_scaled(ctx, row, 0, 2);
        t[row].state = dts::kFace;
        return false;
    }
    const uint32_t target = pvar_read_u32(t, row, dtf::kTarget);
    if (target != 0) {
        pvar_write_u32(t, row, dtw::kLastTarget, target);
        // Each failure costs 500, doom_bot_update counts the sum down, and above 4000 the bot
        // blows up. Eight failures in quick succession give at most 4000; a ninth goes over.
        pvar_write_u32(t, row, dtw::kFallPenalty, pvar_read_u32(t, row, dtw::kFallPenalty) + 500);
    }
    // Pushes away from the destination in the pvars, so the caller must have stored the current
    // one first.
    dt_set_velocity(ctx, row, dt_away(dt_pos(t[row]), dest, w));
    t[row].state = dts::kFall;
    dt_play_fall(ctx, row);
    // True makes doom_bot_update skip the ground check, as the bot has just been sent into the
    // air.
    return true;
}

}  // namespace

// The five word pairs must match those in doom_bot_restore_motion, which copies them the other
// way. A pair changed in one has to be changed in the other.
void doom_bot_save_motion(ServicesContext& ctx, uint64_t row) {
    dt_copy(ctx, row, 64, 128);
    dt_copy(ctx, row, 68, 132);
    dt_copy(ctx, row, 72, 136);
    dt_copy(ctx, row, 76, 184);
    dt_copy(ctx, row, 92, 148);
}

void doom_bot_restore_motion(ServicesContext& ctx, uint64_t row) {
    dt_copy(ctx, row, 128, 64);
    dt_copy(ctx, row, 132, 68);
    dt_copy(ctx, row, 136, 72);
    dt_copy(ctx, row, 184, 76);
    dt_copy(ctx, row, 148, 92);
}

void doom_bot_bounce(ServicesContext& ctx, uint64_t row, const CollisionResult& probe) {
    MobyArray& t = ctx.table;
    // Puts the bot at the push-out point before anything else moves it, so the fall starts clear
    // of the surface.
    dt_set_pos(t[row], {dth::f(probe.push_out.x), dth::f(probe.push_out.y), dth::f(probe.push_out.z)});
    DtV4 v{dth::f(probe.normal.x), dth::f(probe.normal.y), dth::f(probe.normal.z), 0.0f};
    // The surface normal becomes the new velocity, shortened to 0.05, so the bot leaves straight
    // off what it touched whatever its former speed.
    dt_clamp_ps2(v, 0.05f);
    dt_clamp_flat(v, 0.05f);
    for (float& x : v) x = dth::finite_or_limit(x);
    v[3] = 0.0f;
    dt_set_velocity(ctx, row, v);
    // When called from dt_body_contact this comes before the state switch, so the first fall step
    // follows in the same tick.
    t[row].state = dts::kFall;
    const uint32_t target = pvar_read_u32(t, row, dtf::kTarget);
    if (target != 0) {
        pvar_write_u32(t, row, dtw::kLastTarget, target);
        pvar_write_u32(t, row, dtw::kFallPenalty, pvar_read_u32(t, row, dtw::kFallPenalty) + 500);
    }
    dt_play_fall(ctx, row);
}

void doom_bot_blast(ServicesContext& ctx, uint64_t row) {
    const MobyRecord& m = ctx.table[row];
    // Outside the bounds the bot vanishes without explosion, hit or event; the despawn below
    // happens either way.
    if (dt_inside(m)) {
        const float g = doom_bot_gold(ctx);
        const uint8_t gold = qz::at(ctx.hero.equipment.aim.item_upgrade, 20);
        explode_at(ctx, explosion_records::kCommon, row, m.position, gold);
        const DtV3 p = dt_pos(ctx.table[row]);
        HitTemplate hit;
        hit.source_kind = 1;
        hit.source = row;
        // This kind has none of the bits 0x800001 that dt_take_hit looks for, so one bot's blast
        // doesn't set off the next.
        hit.hit_kind = 0x10000;
        hit.strength = dth::w(3.0f);
        hit.hit_value = wrapping_cast<int16_t>(ctx.table[row].class_id);
        // Radius and centre height both grow with the gold value: at 0 the radius is 1 and the
        // centre 0.5 up, at 1 they are 1.5 and 1.
        collision_query_ctx(ctx, dth::w(1.0f + g / 2.0f), dth::point(p[0], p[1], p[2] + 0.5f * (1.0f + g)), 0, 1, row,
                            hit);
        push_moby_event(ctx, gold != 0 ? 4 : 0, 0, row);
    }
    despawn_moby(ctx, row);
}

// The lowest score wins, and on a tie the earlier moby in the list. With allow_blocked a blocked
// candidate is only made dearer; without it, it is dropped.
std::optional<uint64_t> doom_bot_pick_target(ServicesContext& ctx, uint64_t row, const DtV3& q, bool allow_blocked) {
    const MobyArray& t = ctx.table;
    const float bot_z = dth::f(t[row].position.z);
    const float pitch = dth::f(t[row].rotation.y), heading = dt_heading(t[row]);
    float best = 1e9f;
    bool near = true;
    std::optional<uint64_t> winner;
    for (const uint64_t i : ctx.game.flagged_mobys) {
        if (i >= t.size() || !doom_bot_attack_class(ctx, t[i].class_id)) continue;
        const DtV3 c = dt_pos(t[i]);
        const float a = creature_host::gap3(q, c);
        // Cuts off by distance before the angles and the costlier line-of-sight segment are worked
        // out.
        if (a > 40.0f) continue;
        const float e = hv::heading(c[1] - q[1], c[0] - q[0]);
        const float f = c[2] + 0.4f;
        const float g = hv::heading(f - q[2], a);
        if (a > 30.0f) near = false;
        bool blocked = false;
        if (near)
            blocked = dth::abs_f(c[2] - bot_z) > 8.0f || dt_segment(ctx, q, {c[0], c[1], f}, 6, i).kind != kHitNone;
        else
            blocked = t[i].always_active == 0;
        if (!allow_blocked && blocked) continue;
        const float dp = dt_fold(pitch - g), dh = dt_fold(heading - e);
        // The 15 extra units for a target more than 3.25 above the bot make it choose one on its
        // own level unless that is much farther away.
        const float d = creature_host::gap3(q, {c[0], c[1], f}) + (c[2] > bot_z + 3.25f ? 15.0f : 0.0f);
        // Squared radians are added to units of distance, so a target directly behind costs about
        // 9.9 more than one ahead. A blocked target 10 units straight ahead scores 15 and loses to
        // an open one at 12.
        const float score = dp * dp + dh * dh + d + (blocked ? 5.0f : 0.0f);
        if (score < best) {
            best = score;
            winner = i;
        }
    }
    if (winner) return winner;
    const DtV3 bot = dt_pos(t[row]);
    const DtV3 hero{dth::f(ctx.hero.position[0]), dth::f(ctx.hero.position[1]), dth::f(ctx.hero.position[2])};
    // With no prey the hero is the target, but only beyond 3.2 units on the flat. Nearer than that
    // there is none, so the bot wanders instead of crowding the hero.
    if (creature_host::flat_gap(bot, hero) > 3.2f && ctx.hero_found) return ctx.hero_slot;
    return std::nullopt;
}

// Returns the heading to take and sets c to the clearance found: 100 when a feeler meets the
// target, 4 for an open way with ground, otherwise the longest blocked distance, or 0.
// doom_bot_think reads a value below 4 as no way through.
float doom_bot_steer(ServicesContext& ctx, uint64_t row, float angle, float h, float step, const DtV3& p,
                     const std::optional<DtV3>& target, float& c) {
    struct Feeler {
        CollisionResult hit;
        DtV3 start, end;
        float distance = 0.0f;  // start to the hit point
    };
    const auto feel = [&](const DtV3& from, const DtV3& to) {
        Feeler f{dt_segment(ctx, from, to, 4, row), from, to, 0.0f};
        if (f.hit.kind != kHitNone)
            f.distance = creature_host::gap3(from, {dth::f(f.hit.point.x), dth::f(f.hit.point.y), dth::f(f.hit.point.z)});
        return f;
    };
    const auto ahead = [&](float b) {
        // Starts at the bot's edge at height h and climbs to 2h four units out, so low bumps and
        // gentle slopes don't count as walls.
        return feel({p[0] + step * host::cos_f32(b), p[1] + step * host::sin_f32(b), p[2] + h},
                    {p[0] + 4.0f * host::cos_f32(b), p[1] + 4.0f * host::sin_f32(b), p[2] + 2.0f * h});
    };
    // A landing height of zero stands for no ground, which keeps an open feeler over a drop from
    // being chosen.
    const auto ground_at = [&](const Feeler& f) { return doom_bot_landing_ground(ctx, row, f.end).height != 0.0f; };
    // 1, 2.
    c = 0.0f;
    const float aim = target ? hv::heading((*target)[1] - p[1], (*target)[0] - p[0]) : angle;
    float choice = aim, best_clear = 0.0f, best_dev = 2.0f * kDtPi;
    const Feeler first = ahead(aim);
    if (first.hit.kind == kHitNone) {
        if (ground_at(first)) {
            c = 4.0f;
            best_clear = 4.0f;
        } else {
            // Clearance stays 0 and the deviation 2 pi, so the first usable feeler of the fan
            // replaces this choice.
            choice = angle;
        }
    } else if (dt_meets_target(ctx, row, first.hit)) {
        c = 100.0f;
        return aim;
    } else {
        // No feeler can beat a deviation of 0 at equal clearance, so the aim gives way only to a
        // longer or an open way.
        best_dev = 0.0f;
        best_clear = first.distance;
        if (first.distance > 0.0f) c = first.distance;
    }
    // 3.
    for (int k = 0; k < 4; ++k) {
        // The four feelers lie at -0.924, -0.462, 0 and +0.462 radians from angle, not from the
        // aim. Their deviation is still measured from the aim, so the one closest to the target is
        // preferred.
        const float b = wrap_angle(angle - 0.9239978f + static_cast<float>(k) * 0.46199891f);
        const Feeler f = ahead(b);
        const float dev = dt_fold(b - aim);
        if (f.hit.kind == kHitNone) {
            if (!ground_at(f)) continue;
            // An open feeler replaces any blocked choice; among open ones the smaller deviation
            // wins.
            if (dev < best_dev || best_clear < 4.0f) {
                choice = b;
                best_clear = 4.0f;
                best_dev = dev;
            }
            c = std::max(c, 4.0f);
        } else if (dt_meets_target(ctx, row, f.hit)) {
            c = 100.0f;
            return b;
        } else {
            // Between blocked ways the longer one wins, and deviation only settles a tie.
            if (f.distance > best_clear || (f.distance == best_clear && dev < best_dev)) {
                choice = b;
                best_clear = f.distance;
                best_dev = dev;
            }
            c = std::max(c, f.distance);
        }
    }
    // 4. The side feelers along the choice.
    const float z = p[2] + h * 0.125f;
    const float ct = host::cos_f32(choice), st = host::sin_f32(choice);
    const auto side = [&](float across) {
        // The side feelers start at the bot's left and right edges and run parallel to the choice,
        // lower than the fan, to catch corners the body would clip.
        const DtV3 from{p[0] + step * host::cos_f32(across), p[1] + step * host::sin_f32(across), z};
        return feel(from, {from[0] + 4.0f * ct, from[1] + 4.0f * st, z + 0.12f});
    };
    const Feeler left = side(choice - kDtPi / 2.0f), right = side(choice + kDtPi / 2.0f);
    float result = choice;
    // The closer the obstacle, the harder the turn away from it: at distance 1 it is 3 * pi / 12,
    // or 45 degrees. Equal hits on both sides cancel out. Meeting the target doesn't turn the bot.
    if (left.hit.kind != kHitNone && !dt_meets_target(ctx, row, left.hit))
        result = wrap_angle(result + (4.0f - left.distance) * kDtPi / 12.0f);
    if (right.hit.kind != kHitNone && !dt_meets_target(ctx, row, right.hit))
        result = wrap_angle(result + (4.0f - right.distance) * kDtPi / -12.0f);
    // 5. Never straight back round.
    const float heading = dt_heading(ctx.table[row]);
    const float turn = wrap_angle(result - heading);
    // A turn above 2.513 radians, 144 degrees, is halved: 170 degrees becomes 85. The bot then
    // comes round in an arc over several steers.
    if (dt_fold(turn) > 2.5132742f) result = heading + turn * 0.5f;
    return result;
}

// Returns true when doom_bot_update should leave out its ground check for this tick, false when
// the check should still run.
bool doom_bot_think(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float s = doom_bot_size(ctx), d = 1.0f + doom_bot_gold(ctx);
    const DtV3 p = dt_pos(t[row]);
    // 1.
    if (dt_contact(ctx, row, p, s)) return true;
    // 2.
    if (dt_quarter(ctx)) dt_set_target(ctx, row, doom_bot_pick_target(ctx, row, {p[0], p[1], p[2] + d * 0.3f}, true));
    // 3.
    dt_walk_speed(ctx, row, s * 0.1f);
    t[row].state = dts::kWalk;
    // Each path on to the movement below sets this, either from doom_bot_steer or to 5. The 5 lies
    // above the limit of 4, so a tick without steering doesn't count as blocked.
    float c = 0.0f;
    const float step = static_cast<float>(pvar_read_u32(t, row, dtw::kWalkRecord)) / 1024.0f;
    // 4.
    std::optional<uint64_t> ti = dt_target(ctx, row);
    if (!ti) {
        // Drawn even when the next test leaves it unused. Moving it into the branch would shift
        // the generator for everything drawn afterwards.
        const float a = rand_float_host(ctx.seed, -kDtPi, kDtPi);
        if (dt_quarter(ctx))
            dt_set_f(ctx, row, dtw::kSteer, doom_bot_steer(ctx, row, a, d * 0.35f, step, p, std::nullopt, c));
        else
            c = 5.0f;
    } else if (!dt_is_hero(ctx, *ti)) {
        const MobyRecord& m = t[*ti];
        // A target that is removed, no longer of an attack class or without flag 0x1000 is
        // forgotten, and the tick ends without a move. The hero isn't put through these tests.
        if (dt_gone(m) || !doom_bot_attack_class(ctx, m.class_id) || (m.flags & 0x1000u) == 0) {
            dt_set_target(ctx, row, std::nullopt);
            t[row].state = dts::kHunt;
            dt_walk_speed(ctx, row, s * 0.0273f);
            return true;
        }
    }
    // 5.
    ti = dt_target(ctx, row);
    if (!ti) {
        t[row].state = dts::kWander;
        play_anim_if_new_scaled(ctx, row, 6, 10);
        dt_walk_speed(ctx, row, s * 0.0273f);
    } else {
        const DtV4 tv = dth::vec(t[*ti].position);
        const DtV3 tp{tv[0], tv[1], tv[2]};
        // The generator is stepped first, so a jump is planned in only one tick out of four.
        if (dt_quarter(ctx) && doom_bot_plan_jump(ctx, row, tp, true)) {
            dth::set_pvar_vec(t, row, dtf::kDestination, tv);
            dt_walk_speed(ctx, row, s * 0.066f);
            play_anim_if_new_scaled(ctx, row, 0, 2);
            t[row].state = dts::kFace;
            return true;
        }
        if (dt_is_hero(ctx, *ti)) {
            t[row].state = dts::kWander;
            if (dt_ended(t[row]) && t[row].anim.current_sequence != 6) moby_play_anim(ctx, row, 6, 0, 0);
            dt_walk_speed(ctx, row, s * 0.0273f);
        } else {
            // Within 20 units on the flat the bot runs at 0.1 of its size; beyond that it goes at
            // the slow wandering speed.
            const bool close = creature_host::flat_gap(p, tp) <= 20.0f;
            t[row].state = close ? dts::kWalk : dts::kWander;
            dt_walk_speed(ctx, row, s * (close ? 0.1f : 0.0273f));
            play_anim_if_new_scaled(ctx, row, close ? 7 : 0, 10);
        }
        // Steering also runs in one tick out of four; in between, the angle kept in kSteer goes on
        // being followed.
        if (dt_quarter(ctx))
            dt_set_f(ctx, row, dtw::kSteer, doom_bot_steer(ctx, row, dt_heading(t[row]), 0.35f, step, p, tp, c));
        else
            c = 5.0f;
    }
    // 6.
    const float a = dt_f(ctx, row, dtw::kSteer);
    DtV4 dest = dth::pvar_vec(t, row, dtf::kDestination);
    // The walking goal is a point five units along the steering angle, not the target itself, so
    // it moves ahead with the bot. The fourth component is kept.
    dest = {p[0] + 5.0f * host::cos_f32(a), p[1] + 5.0f * host::sin_f32(a), p[2] + 1.0f, dest[3]};
    dth::set_pvar_vec(t, row, dtf::kDestination, dest);
    doom_bot_save_motion(ctx, row);
    moby_turn_damped(ctx, row, a, dt_f(ctx, row, 172), dt_f(ctx, row, 176), dt_f(ctx, row, 180), dtw::kWalkTurn);
    // 7.
    const DtV4 v = dth::pvar_vec(t, row, dtw::kVelocity);
    const float hz = p[2] + d * 0.15f;
    // Looks five ticks of the current velocity ahead at a low height. A standing bot gives a
    // segment of no length.
    const CollisionResult way = dt_segment(ctx, {p[0], p[1], hz}, {p[0] + 5.0f * v[0], p[1] + 5.0f * v[1], hz}, 6, row);
    const bool open = way.kind == kHitNone || dt_meets_target(ctx, row, way);
    if (!open) {
        // 8.
        dt_set_velocity(ctx, row, dt_away(p, dest, v[3]));
        // Every exit after the save above has to restore, so this early return does it as well as
        // the normal end.
        doom_bot_restore_motion(ctx, row);
        return dt_jump_or_fall_back(ctx, row, s, v[3]);
    }
    // 9.
    DtV4 made{};
    const uint32_t r = creature_goto_point(ctx, row, dtw::kWalkRecord, dest, made);
    dt_set_velocity(ctx, row, made);
    // Compares with the height at the start of the tick and reads the row anew at each call,
    // because the correction below may move the bot again.
    const auto off_level = [&] { return dth::abs_f(dth::f(t[row].position.z) - p[2]) > 1.0f; };
    if (off_level()) {
        // A height change of more than one unit in a single walk step is undone. The body probe
        // may then push the bot clear, and the old height is set once more if that push moved it
        // too far.
        t[row].position.z = dth::w(p[2]);
        const CollisionResult b = doom_bot_body_probe(ctx, row, 5, std::nullopt);
        if (b.kind != kHitNone)
            dt_set_pos(t[row], {dth::f(b.push_out.x), dth::f(b.push_out.y), dth::f(b.push_out.z)});
        if (off_level()) t[row].position.z = dth::w(p[2]);
    }
    doom_bot_restore_motion(ctx, row);
    // Uses the velocity's fourth component from before the move. No clear way or move result bit
    // 0x2 leads to a jump or a fall back.
    if (c < 4.0f || (r & 0x2u) != 0) return dt_jump_or_fall_back(ctx, row, s, v[3]);
    return false;
}

void doom_bot_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // 1, 2.
    pvar_extend(t, row, dtf::kBlock);
    // In this mode the bot is frozen: age, penalty and state stand still, and the two flag bits
    // are taken off again on the first update after it.
    if (ctx.game.flow_mode == 2) {
        t[row].flags = static_cast<uint16_t>(t[row].flags | 0x41u);
        return;
    }
    t[row].flags = static_cast<uint16_t>(t[row].flags & ~0x41u);
    // 3.
    if (!dt_inside(t[row])) {
        despawn_moby(ctx, row);
        return;
    }
    // 4.
    dt_take_hit(ctx, row);
    // 5, 6.
    const float g = doom_bot_gold(ctx), d = 1.0f + g;
    {
        // The template gives the full size; the gold value then multiplies it.
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(kDoomBotClass);
        const float full = tpl ? dth::finite_or_limit(dth::f(tpl->scale)) : 0.0f;
        const float scale = dth::f(t[row].scale);
        // Closes a twentieth of the gap each tick, so growth is quick at first and then slows:
        // from 0 towards 1 it goes 0.05, 0.0975 and so on.
        t[row].scale = dth::w(scale + (full * d - scale) * 0.05f);
        const uint8_t seq = t[row].anim.current_sequence;
        // Sequences 0, 6 and 7 play slower on a larger bot: a gold value of 1 gives 1.5 / 2 =
        // 0.75. The others run at normal speed.
        t[row].anim.speed = dth::w(seq == 0 || seq == 6 || seq == 7 ? (1.0f + g / 2.0f) / d : 1.0f);
    }
    // 7.
    if (t[row].state != dts::kBlast) {
        // 8.
        pvar_write_u32(t, row, dtw::kWalkRecord, wrapping_cast<uint32_t>(saturating_cast<int32_t>(d * 183.296f) + 1));
        pvar_write_u32(t, row, dtw::kGroundDepth, 0);
        dt_set_f(ctx, row, 116, d * 0.198f + 0.02f);
        // 9.
        if (t[row].state == dts::kFirstRun) dt_first_run(ctx, row);
        // 10.
        if (t[row].state == dts::kParked) {
            // A parked bot lives only while its hand-over word is set. It returns before the age
            // count, so waiting doesn't use up its life.
            if (pvar_read_u32(t, row, dtw::kHandOver) == 0 || !dt_inside(t[row])) despawn_moby(ctx, row);
            return;
        }
        // 11.
        const uint32_t age = pvar_read_u32(t, row, dtw::kAge) + 1;
        pvar_write_u32(t, row, dtw::kAge, age);
        // Sets a limit on the bot's life: past it the state becomes blast, and the switch below
        // carries it out in this same update. Both sides are widened to 64 bits so signed and
        // unsigned compare correctly.
        if (static_cast<int64_t>(dth::scaled_frames(ctx, 3600)) < static_cast<int64_t>(age)) t[row].state = dts::kBlast;
        // 12.
        pvar_countdown_u32(t, row, dtw::kFallPenalty);
        // Stored before the contact step, which may already move the bot.
        pvar_write_vec4(t, row, dtw::kTickStart, t[row].position);
        // 13.
        dt_body_contact(ctx, row);
        // 14.
        if (dth::f(t[row].position.z) < 0.1f) {
            despawn_moby(ctx, row);
            return;
        }
        // 15.
        if (pvar_read_u32(t, row, dtw::kFallPenalty) > 4000) t[row].state = dts::kBlast;
    }
    // 16.
    dt_ride(ctx, row);
    // 17, 18.
    bool ground_check = true;
    switch (t[row].state) {
        // These states only wait for their sequence to end, then hand over to the hunt; the ground
        // check still runs.
        case 1:
        case 9:
        case 10:
            if (dt_ended(t[row])) t[row].state = dts::kHunt;
            break;
        case 2:
        case 3:
        case 4:
        case 5:
            ground_check = !doom_bot_think(ctx, row);
            break;
        case dts::kFace:
            dt_face(ctx, row);
            break;
        case dts::kJump:
            dt_jump(ctx, row);
            break;
        case dts::kFall:
            dt_fall(ctx, row);
            break;
        // Returns at once, because the bot has been despawned and the checks after the switch must
        // not touch its row.
        case dts::kBlast:
            doom_bot_blast(ctx, row);
            return;
        case dts::kAlert:
            if (dt_ended(t[row])) dt_back_to_walk(ctx, row, 10);
            ground_check = false;
            break;
        case dts::kParked:
            ground_check = false;
            break;
        case dts::kDropIn:
            dt_drop_in(ctx, row);
            break;
        // An unexpected state is sent back to the first run, which sets the pvars up afresh on the
        // next update.
        default:
            t[row].state = dts::kFirstRun;
            ground_check = false;
            break;
    }
    if (ground_check) dt_ground_check(ctx, row);
    // 19.
    if (!dt_inside(t[row])) despawn_moby(ctx, row);
}

}  // namespace qz::game
