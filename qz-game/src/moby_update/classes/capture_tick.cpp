/*
 * Carries a moby through being caught, stored and launched again, as a state machine whose state
 * word, velocity, progress and countdown sit in a record inside the moby's own pvar block.
 * capture_tick finds that record, copies the position into it and runs one state: turning,
 * lifting, the pull to the mouth that ends in capture_absorb, storage, or the drop; launched
 * bodies go to fired_tick. Both flight paths finish in capture_end, which resets the pose, frees
 * the record and then lands, hands over or despawns the moby. The counts, status words, mouth and
 * axes in ctx.game.held_enemies are shared by all captured mobies, so changes to them must stay
 * paired.
 */
#include "qz-game/src/moby_update/classes/capture_tick.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/sandshark.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_parts.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_record.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/neighbours.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

using namespace creature_host;
namespace cf = capture_field;
namespace cs = capture_state_value;

namespace {

// Named here too, so that it overloads any other f in reach.
using creature_host::f;

using host::kPi;

// The effect moby of the capture burst. The contents of the burst's effect
// template are not known here; until they are, the effect moby is spawned
// with an empty one.
const CreatureFxTemplate kCaptureBurstFx{};

float len3(const V3& v) { return host::sqrt_f32((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]); }
// Multiplies before dividing and answers a zero vector with zero, so callers may pass a null
// direction without a division by zero. (3, 0, 4) scaled to 10 gives (6, 0, 8).
V3 capture_scaled_to(const V3& v, float length) {
    const float l = len3(v);
    if (l == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {v[0] * length / l, v[1] * length / l, v[2] * length / l};
}

// The matrix is stored four words to a row; the fourth word is skipped here and left untouched by
// set_rows.
Rows3 rows_of(const MobyRecord& m) {
    Rows3 r;
    for (size_t i = 0; i < 3; ++i)
        for (size_t k = 0; k < 3; ++k) r[i][k] = f(m.matrix[4 * i + k]);
    return r;
}
void set_rows(MobyRecord& m, const Rows3& r) {
    for (size_t i = 0; i < 3; ++i)
        for (size_t k = 0; k < 3; ++k) m.matrix[4 * i + k] = w(r[i][k]);
}

// euler_to_matrix of the angles times the vortex axes (row i = sum E[i][k] axes row k).
Rows3 euler_times_axes(const HeldEnemyState& held, float ax, float ay, float az) {
    const formats::Ps2Mat34 e = formats::euler_to_matrix(w(ax), w(ay), w(az));
    const auto axes = held_vortex_axes(held);
    Rows3 out{};
    for (size_t i = 0; i < 3; ++i) {
        const float ei[3] = {f(e[i].x), f(e[i].y), f(e[i].z)};
        for (size_t j = 0; j < 3; ++j) out[i][j] = (ei[0] * f(axes[0][j]) + ei[1] * f(axes[1][j])) + ei[2] * f(axes[2][j]);
    }
    return out;
}

// Raises kStoredMatrix just for the grid refresh, then puts back that one bit as it was. The flags
// are read again from the table afterwards, so other bits changed during the refresh survive.
void refresh_held(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    const uint16_t kept = m.flags;
    m.flags |= moby_flag::kStoredMatrix;
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row);
    ctx.table[row].flags = static_cast<uint16_t>((ctx.table[row].flags & ~moby_flag::kStoredMatrix) |
                                                 (kept & moby_flag::kStoredMatrix));
}

// Shared by the burst and by the fired body; the push, the flags and the reaction byte are what
// differ between the two hits.
HitTemplate capture_hit(uint64_t row, const Ps2Vec& push, int32_t flags, uint8_t reaction) {
    HitTemplate h;
    h.source_kind = 1;
    h.source = row;
    h.direction = push;
    h.hit_kind = flags;
    h.strength = w(2.0f);
    h.direction_present = 1;
    h.hit_value = 849;
    h.byte_a = reaction;
    h.byte_b = 1;
    return h;
}

uint8_t anim_of(const ServicesContext& ctx, uint64_t row, uint32_t phase) { return capture_anim(ctx, row, phase); }

uint32_t fired_tick(ServicesContext& ctx, uint64_t row, uint64_t R, uint16_t state);

}  // namespace

// With no active vortex the matrix stays as it is, but flag 0x4 is still set and the grid
// refreshed. That flag makes capture_keepalive refresh the moby on later ticks, until capture_end
// or the stored state clears it.
void vortex_orient_moby(ServicesContext& ctx, uint64_t row, float ax, float ay, float az) {
    const HeldEnemyState& held = ctx.game.held_enemies;
    if (held.active != 0) set_rows(ctx.table[row], euler_times_axes(held, ax, ay, az));
    ctx.table[row].flags |= 0x4;
    refresh_held(ctx, row);
}

// Counts down one per call while the state is 3 or lower, and tests the value before lowering it:
// a count of 2 is released on the third call. Higher states just get the grid refresh, and that
// only with flag 0x4 set.
void capture_keepalive(ServicesContext& ctx, uint64_t row, uint64_t R) {
    if ((ctx.table[row].flags & 0x4) != 0) refresh_held(ctx, row);
    if (pvar_read_u16(ctx.table, row, R + cf::kState) > 3) return;
    const float keep = pvar_f32(ctx.table, row, R + cf::kKeepAlive);
    if (keep <= 0.0f) capture_release(ctx, row);
    set_pvar_f32(ctx.table, row, R + cf::kKeepAlive, keep - 1.0f);
}

// Returns 0 and changes nothing when there is no record or the moby is exempt. On success the
// scale drops to zero; the stored case of capture_tick later brings it back at 0.3 of the class
// scale.
uint32_t capture_store(ServicesContext& ctx, uint64_t row, const std::array<float, 4>& at) {
    const std::optional<uint64_t> rec = capture_record_offset(ctx, row);
    if (!rec || pvar_read_u16(ctx.table, row, *rec + cf::kState) == cs::kExempt) return 0;
    ctx.table[row].position = words(at);
    vortex_orient_moby(ctx, row, -kPi / 2.0f, 0.0f, -kPi / 2.0f);
    refresh_held(ctx, row);
    HeldEnemyState& held = ctx.game.held_enemies;
    if (held.active != 0) held.status_word = held.status_word + 1;
    moby_on_destroyed(ctx, row, 0, -1);
    pvar_write_u16(ctx.table, row, *rec + cf::kState, cs::kStored);
    moby_play_anim_if_new(ctx, row, anim_of(ctx, row, capture_phase::kStored), 0, scaled_frames(ctx, 10));
    ctx.table[row].scale = formats::ps2::kZero;
    return 1;
}

// A moby without a profile answers 1 with nothing stored. Otherwise capture_set_held is told the
// result of the store, even when that is 0.
uint32_t capture_absorb(ServicesContext& ctx, uint64_t row, const std::array<float, 4>& at) {
    const CaptureProfile* profile = capture_profile(ctx, row);
    if (profile == nullptr) return 1;
    const uint32_t r = capture_store(ctx, row, at);
    capture_set_held(ctx, row, *profile, r);
    // For variant 1 the word at 648 is the row of a linked moby whose counter at 332 drops by one.
    // The row must be in the table and its block at least 336 bytes, as the counter fills bytes
    // 332 to 335.
    if (r != 0 && profile->variant == 1) {
        const int32_t linked = pvar_i32(ctx.table, row, 648);
        if (linked >= 0 && static_cast<uint64_t>(linked) < ctx.table.size() &&
            ctx.table[static_cast<uint64_t>(linked)].pvars.size() >= 336) {
            const uint64_t l = static_cast<uint64_t>(linked);
            pvar_write_u32(ctx.table, l, 332, pvar_read_u32(ctx.table, l, 332) - 1u);
        }
    }
    return r;
}

// u is 1 when extra slots are present and 0 otherwise. It scales the scatter values, 1/30 and 1
// against 2/30 and 2, and adds the area hit at the end.
void capture_burst(ServicesContext& ctx, uint64_t row) {
    HeldEnemyState& held = ctx.game.held_enemies;
    held.burst_count = held.burst_count + 1;
    const uint8_t u = held.extra_slots != 0 ? 1 : 0;
    const Ps2Vec p = ctx.table[row].position;
    creature_neighbours(ctx).bomb_scatter_spawn(ctx, ScatterRecord::CaptureBurst, row, p,
                                                point(0, 0, 0.033333335f * static_cast<float>(u + 1), 0),
                                                point(0, 0, 1, 0), w(static_cast<float>(u + 1)), 2 - u, true, u);
    const V3 hero = {finite_or_limit(f(ctx.view_position.x)), finite_or_limit(f(ctx.view_position.y)),
                     finite_or_limit(f(ctx.view_position.z))};
    // Shake strength falls in a line with the distance from the view position: 0.4 at 0, 0.225 at
    // 10 and 0.05 at 20. From there on it holds at about 0.05, so there is no jump at the limit.
    const float d = len3({f(p.x) - hero[0], f(p.y) - hero[1], f(p.z) - hero[2]});
    ShakeRequest shake;
    shake.strength = d < 20.0f ? w(0.4f - 0.0175f * d) : Ps2Float::from_bits(0x3D4CCCD0u);
    shake.duration = static_cast<uint32_t>(scaled_frames(ctx, 25));
    ctx.game.shake_requests.push_back(shake);
    spawn_creature_fx_moby(ctx, kCaptureBurstFx, p);
    // The extra hit pushes straight up and passes the moby's own row as its source.
    if (u == 1) {
        const Ps2Vec at = point(flushed(f(p.x)), flushed(f(p.y)), flushed(f(p.z)), f(p.w));
        collision_query_ctx(ctx, w(3.0f), at, 16, 1, row,
                            capture_hit(row, point(0, 0, 1, f(Ps2Float{kPlanarPushMarker})), 0x830000, 2));
    }
}

// Stores the picked row plus 1 at 636, so that 0 can mean none. Without a pick the moby sprays and
// despawns; with one it stays in the table in state 26, stopped, out of the grid and 10 below the
// point kept at 544.
void capture_hand_over(ServicesContext& ctx, uint64_t row) {
    const std::optional<uint64_t> m = group_pick_668(ctx, row);
    pvar_write_u32(ctx.table, row, 636, m ? static_cast<uint32_t>(*m + 1) : 0u);
    if (!m) {
        sandshark_spray(ctx, row);
        despawn_moby(ctx, row);
        return;
    }
    MobyRecord& c = ctx.table[row];
    c.anim.speed = formats::ps2::kZero;
    c.state = 26;
    c.position = pvar_read_vec4(ctx.table, row, 544);
    c.kept_in_grid = 0;
    c.position.z = w(f(c.position.z) - 10.0f);
}

// The burst comes first because it needs the position the moby still has; the hand-over may move
// the moby and the other endings may remove it. Callers must leave their tick right after this
// call, since the row may be despawned.
void capture_end(ServicesContext& ctx, uint64_t row, uint64_t R, bool burst) {
    if (burst) capture_burst(ctx, row);
    MobyRecord& m = ctx.table[row];
    m.rig_word = pvar_read_u32(ctx.table, row, R + cf::kMaskAtEnd);
    m.rotation = {};
    const formats::Ps2Mat34 e = formats::euler_to_matrix({}, {}, {});
    for (size_t i = 0; i < 3; ++i) {
        m.matrix[4 * i] = e[i].x, m.matrix[4 * i + 1] = e[i].y, m.matrix[4 * i + 2] = e[i].z;
    }
    // The upright matrix goes into the grid before flag 0x4 is cleared, after which
    // capture_keepalive no longer refreshes this moby.
    refresh_held(ctx, row);
    ctx.table[row].flags = static_cast<uint16_t>(ctx.table[row].flags & ~uint16_t{0x4});
    ctx.table[row].scale = w(class_base_scale(ctx, row));
    pvar_write_u16(ctx.table, row, R + cf::kState, cs::kFree);
    const CaptureProfile* profile = capture_profile(ctx, row);
    // A landing state takes precedence over variant 1, and a moby with neither, or with no
    // profile, despawns. The record is already free by now, so a surviving moby's next tick takes
    // the early exit of capture_tick.
    if (profile != nullptr && profile->landing_state) {
        capture_land_state(ctx, row, *profile->landing_state);
    } else if (profile != nullptr && profile->variant == 1) {
        capture_hand_over(ctx, row);
    } else {
        despawn_moby(ctx, row);
    }
}

// Returns 1 in one case, when a dropped moby's move reports a contact, and 0 otherwise. turn_block
// is the base offset of the turning data used while the moby is being pulled.
uint32_t capture_tick(ServicesContext& ctx, uint64_t row, uint64_t turn_block) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> rec = capture_record_offset(ctx, row);
    if (!rec) {
        if ((t[row].flags & 0x4) != 0) refresh_held(ctx, row);
        return 0;
    }
    const uint64_t R = *rec;
    // Copied before the state test, so free mobies are recorded too; the value is the position
    // before this tick's movement.
    pvar_write_vec4(t, row, R + cf::kPosition, t[row].position);
    const uint16_t state = pvar_read_u16(t, row, R + cf::kState);
    if (state == cs::kFree || state > cs::kDropped) {
        capture_keepalive(ctx, row, R);
        return 0;
    }
    // The comparison relies on the numeric order of the states: fired, rolling and dropped mobies,
    // and the one being drawn in, must run wherever they are. A stored one gives that up again.
    if (state >= cs::kFired || state == cs::kDrawnIn) {
        t[row].always_active = 1;
        t[row].flags = static_cast<uint16_t>(t[row].flags & ~uint16_t{0x1});
    } else if (state == cs::kStored) {
        t[row].always_active = 0;
    }
    HeldEnemyState& held = ctx.game.held_enemies;
    MobyRecord& m = t[row];
    // p stays the position at the start of the tick; the cases below work from it even after they
    // move the moby.
    const Vec4 p = vec(m.position);
    switch (state) {
    case cs::kPulled: {
        const Vec4 mouth = pvar_vec(t, row, R + cf::kMouth);
        const float dx = mouth[0] - p[0], dy = mouth[1] - p[1];
        // The added half turn makes the body face away from the mouth: with the mouth along +x the
        // wanted heading is pi. The same heading is used when the two points coincide in plan,
        // where there is no direction to take.
        const float g = dx == 0.0f && dy == 0.0f ? wrap_angle(kPi) : wrap_angle(host::atan2_f32(dy, dx) + kPi);
        moby_turn_damped(ctx, row, g, std::bit_cast<float>(0x3E490FDBu), std::bit_cast<float>(0x3E490FDBu),
                         std::bit_cast<float>(0x3EC90FF9u), turn_block + 68);
        const float lo = wrap_angle(-0.01f + g), hi = wrap_angle(g + 0.01f);
        const float h = f(t[row].rotation.z);
        if (h > lo && h < hi) {
            // The lift ramps the same progress field, so it has to start from zero.
            set_pvar_f32(t, row, R + cf::kProgress, 0.0f);
            pvar_write_u16(t, row, R + cf::kState, cs::kLifted);
        }
        set_pvar_vec(t, row, R + cf::kVelocity, {0, 0, 0, 0});
        break;
    }
    case cs::kLifted: {
        // The animation speed uses the progress before this tick's step, so it climbs from 1
        // towards 2. The rise is progress / 100, at most 0.01 a tick.
        float progress = pvar_f32(t, row, R + cf::kProgress);
        m.anim.speed = w(progress + 1.0f);
        progress = progress + 1.0f / static_cast<float>(scaled_frames(ctx, 1));
        if (progress > 1.0f) progress = 1.0f;
        set_pvar_f32(t, row, R + cf::kProgress, progress);
        m.position.z = w(p[2] + progress / 100.0f);
        // Saved again on each lifted tick, so the draw-in starts its blend from the last lifted
        // pose.
        const Quat q = quat_from_matrix(rows_of(m));
        set_pvar_vec(t, row, R + cf::kStartOrientation, {q[0], q[1], q[2], q[3]});
        set_pvar_vec(t, row, R + cf::kVelocity, {0, 0, 0, 0});
        break;
    }
    case cs::kDrawnIn: {
        // Without an active vortex there is no mouth to fly to; the moby waits and still runs the
        // keep-alive count below.
        if (held.active != 1) break;
        float progress = pvar_f32(t, row, R + cf::kProgress);
        if (progress < 1.0f) {
            progress = progress + 1.0f / static_cast<float>(scaled_frames(ctx, 30));
            set_pvar_f32(t, row, R + cf::kProgress, progress);
            // Blends from the saved start pose and not from the current one, so progress is the
            // whole fraction covered, over scaled_frames(30) ticks. The end pose is rebuilt each
            // tick because the vortex axes can move.
            const Vec4 s = pvar_vec(t, row, R + cf::kStartOrientation);
            const Quat q = quat_slerp({s[0], s[1], s[2], s[3]},
                                      quat_from_matrix(euler_times_axes(held, -kPi / 2.0f, 0.0f, -kPi / 2.0f)), progress);
            set_rows(t[row], rows_of_quat(q));
            t[row].flags = static_cast<uint16_t>((t[row].flags & ~uint16_t{0x8000}) | 0x4);
        } else {
            set_pvar_f32(t, row, R + cf::kProgress, 1.0f);
        }
        const V3 mouth = {f(held.mouth[0]), f(held.mouth[1]), f(held.mouth[2])};
        const V3 D = {mouth[0] - p[0], mouth[1] - p[1], mouth[2] - p[2]};
        const float dist = len3(D);
        // Shrinks with the distance left, from full size at the start distance towards half size
        // at the mouth. With a start distance of 8 and 4 to go the factor is 4 / 16 + 0.5 = 0.75.
        t[row].scale = w(class_base_scale(ctx, row) *
                         (dist / (2.0f * pvar_f32(t, row, R + cf::kStartDistance)) + 0.5f));
        // The pull gains 0.11 a tick up to 0.75; from rest it reaches the cap on the seventh tick.
        float step = pvar_f32(t, row, R + cf::kDrawStep) + 0.11f;
        if (step > 0.75f) step = 0.75f;
        set_pvar_f32(t, row, R + cf::kDrawStep, step);
        // Raised once 70 steps of the present size would cover the distance, which at full pull
        // means closer than 52.5.
        if (70.0f * step > dist) held.status_c = 1;
        if (dist < 3.0f) {
            held.status_a = 1, held.status_b = 2;
            t[row].kept_in_grid = 0;
        }
        if (dist >= step) {
            V3 M0, M1;
            for (size_t k = 0; k < 3; ++k) {
                const Ps2Vec& r0 = ctx.hero.equipment_rows[0];
                const Ps2Vec& r1 = ctx.hero.equipment_rows[1];
                const float a0[3] = {f(r0.x), f(r0.y), f(r0.z)}, a1[3] = {f(r1.x), f(r1.y), f(r1.z)};
                M0[k] = finite_or_limit(a0[k]), M1[k] = finite_or_limit(a1[k]);
            }
            // Bends the path by aiming beside the mouth. A negative a puts the moby out along M0,
            // and the aim moves half that distance out and up to 2 sideways, the sign following b:
            // a = -6, b = 1 gives c0 = 3, c1 = 2. Otherwise the offsets come from b alone: b = -3
            // gives c0 = 2, c1 = -1.5. They shrink with the distance, and height is never offset.
            const float a = creature_host::dot3(D, M0), b = creature_host::dot3(D, M1);
            float c0 = 0.0f, c1 = 0.0f;
            if (a < 0.0f && b > 0.0f) {
                c0 = -a / 2.0f, c1 = -a < 2.0f ? -a : 2.0f;
            } else if (a < 0.0f) {
                c0 = -a / 2.0f, c1 = a > -2.0f ? a : -2.0f;
            } else {
                const float ab = b < 0.0f ? -b : b;
                c0 = ab < 2.0f ? ab : 2.0f, c1 = b / 2.0f;
            }
            const V3 aim = {mouth[0] + c0 * M0[0] + c1 * M1[0], mouth[1] + c0 * M0[1] + c1 * M1[1], mouth[2]};
            V3 v = {aim[0] - p[0], aim[1] - p[1], aim[2] - p[2]};
            if (len3(v) != 0.0f) v = capture_scaled_to(v, step);
            t[row].position = point(p[0] + v[0], p[1] + v[1], p[2] + v[2], p[3]);
            refresh_held(ctx, row);
        } else {
            // Less than one step away counts as arrived, which avoids overshooting the mouth. The
            // moby moves from the incoming count to the held count before it is stored.
            held.held_count = held.held_count + 1;
            held.incoming_count = held.incoming_count - 1;
            capture_absorb(ctx, row, {mouth[0], mouth[1], mouth[2], 1.0f});
            // A slot holds a row plus 1, with 0 for empty. A negative slot number is read as slot
            // 0, and numbers from 10 up are left alone.
            const int16_t s = pvar_i16(t, row, R + cf::kSlot);
            if (s < 10) {
                const int32_t taken = at(held.slots, static_cast<size_t>(s < 0 ? 0 : s));
                if (taken != 0 && static_cast<uint64_t>(taken - 1) < t.size())
                    t[static_cast<uint64_t>(taken - 1)].flags &= static_cast<uint16_t>(~moby_flag::kCollected);
            }
        }
        break;
    }
    case cs::kStored:
        // Clearing 0x4 stops the per-tick grid refresh while the moby is stored.
        m.flags = static_cast<uint16_t>((m.flags & ~uint16_t{0x4}) | 0x3);
        m.kept_in_grid = 0;
        if ((m.anim.advance_flags & 2) != 0) {
            play_anim_if_new_blend3(ctx, row, anim_of(ctx, row, capture_phase::kStored));
            t[row].scale = w(class_base_scale(ctx, row) * 0.3f);
            t[row].rotation = {};
        }
        break;
    case cs::kDropped: {
        Vec4 v = pvar_vec(t, row, R + cf::kVelocity);
        v[2] = v[2] + -0.013f;
        set_pvar_vec(t, row, R + cf::kVelocity, v);
        // Below a height of 2 the fall ends in a burst, whereas fired_tick ends without one at the
        // same height.
        if (p[2] < 2.0f) {
            capture_end(ctx, row, R, true);
            return 0;
        }
        // Cuts the step limit down to whole 1/1024 units: 0.3 becomes 307 / 1024, about 0.2998.
        const float radius =
            static_cast<float>(saturating_cast<int32_t>(pvar_f32(t, row, R + cf::kStepLimit) * 1024.0f)) * 0.0009765625f;
        HostPoint4 d = v;
        const uint32_t moved = moby_move_collide(ctx, row, 0.8f, radius, 0.0f, d, 0);
        // Whatever velocity the move left in d is kept for the next tick, so the gravity step
        // above adds to it.
        set_pvar_vec(t, row, R + cf::kVelocity, d);
        MobyRecord& c = t[row];
        // The tilt dies away by a third each tick, 0.9 to 0.6 to 0.4, and is zeroed outright on
        // contact.
        c.rotation.x = w(f(c.rotation.x) / 1.5f);
        c.rotation.y = w(f(c.rotation.y) / 1.5f);
        if (moved != 0) {
            c.rotation.y = formats::ps2::kZero;
            c.anim.speed = formats::ps2::kOne;
            c.rotation.x = formats::ps2::kZero;
            return 1;
        }
        if ((c.anim.advance_flags & 2) != 0) c.anim.speed = pvar_read_word(t, row, R + cf::kFallSpeed);
        break;
    }
    default: {
        // An answer of 2 means the moby is still flying and goes on to the keep-alive. With 0
        // capture_end has already run, so the row must not be touched again.
        const uint32_t r = fired_tick(ctx, row, R, state);
        if (r != 2) return r;
        break;
    }
    }
    capture_keepalive(ctx, row, R);
    return 0;
}

namespace {

// States 5 and 6: 2 when the tick goes on to the common end, else the answer.
uint32_t fired_tick(ServicesContext& ctx, uint64_t row, uint64_t R, uint16_t state) {
    MobyArray& t = ctx.table;
    if (f(t[row].position.z) < 2.0f) {
        capture_end(ctx, row, R, false);
        return 0;
    }
    Vec4 v = pvar_vec(t, row, R + cf::kVelocity);
    // Kept from before steering and bouncing; its length is the distance rolled in this tick.
    const Vec4 vs = v;
    const float base = class_base_scale(ctx, row);
    // Adds a fixed share of the class scale each tick and stops at full size: from 0.3 with a
    // share of 0.1 it takes about seven ticks.
    const float grown = f(t[row].scale) + base * pvar_f32(t, row, R + cf::kRegrowth);
    t[row].scale = w(grown < base ? grown : base);

    // The target is a row plus 1, with 0 for none. Homing waits until the countdown is below
    // scaled_frames(300) less scaled_frames(5), and stops if the target is removed.
    const int32_t target = pvar_i32(t, row, R + cf::kTarget);
    const int32_t countdown = pvar_i32(t, row, R + cf::kCountdown);
    if (target > 0 && static_cast<uint64_t>(target - 1) < t.size() &&
        !moby_state::is_removed(t[static_cast<uint64_t>(target - 1)].state) &&
        countdown < scaled_frames(ctx, 300) - scaled_frames(ctx, 5)) {
        const Vec4 tp = vec(t[static_cast<uint64_t>(target - 1)].position);
        const Vec4 T = {tp[0], tp[1], tp[2] + pvar_f32(t, row, R + cf::kTargetHeight), tp[3]};
        // Read before it is overwritten, so that T - P is the target's motion since the point was
        // last stored.
        const Vec4 P = pvar_vec(t, row, R + cf::kLastTarget);
        set_pvar_vec(t, row, R + cf::kLastTarget, T);
        const Vec4 pos = vec(t[row].position);
        const V3 dT = {T[0] - P[0], T[1] - P[1], T[2] - P[2]};
        const V3 Rv = {T[0] - pos[0], T[1] - pos[1], T[2] - pos[2]};
        const float s = len3({v[0], v[1], v[2]});
        // Solves |Rv + dT tau| = s tau, that is A tau^2 + B tau - C = 0. With Rv = (10, 0, 0), dT
        // = (0.6, 0, 0) and s = 1: A = 0.64, B = -12, C = 100, the root is 20 and t1 = 32 / 1.28 =
        // 25, when both have reached 25. The absolute value keeps the square root real.
        const float A = s * s - creature_host::dot3(dT, dT);
        const float B = -2.0f * creature_host::dot3(Rv, dT);
        const float C = creature_host::dot3(Rv, Rv);
        const float q = 4.0f * A * C + B * B;
        const float disc = host::sqrt_f32(q < 0.0f ? -q : q);
        const float t1 = (disc - B) / (2.0f * A), t2 = (-B - disc) / (2.0f * A);
        std::optional<float> tau;
        if (t1 > 0.0f) tau = (t2 > 0.0f && t2 >= t1) ? t2 : t1;
        else if (t2 > 0.0f) tau = t2;
        // A target as fast as the creature (A = 0) gives no finite time: aim
        // straight at it then.
        if (tau && !std::isfinite(*tau)) tau.reset();
        V3 aim = Rv;
        if (tau) aim = {Rv[0] + dT[0] * *tau, Rv[1] + dT[1] * *tau, Rv[2] + dT[2] * *tau};
        // Steers by adding a nudge of about 0.025 towards the aim and scaling back to the old
        // speed s, so homing turns the body without speeding it up. At speed 0.5 that is a turn of
        // at most about 0.05 radians a tick.
        const V3 n = capture_scaled_to(aim, std::bit_cast<float>(0x3CCCCCCFu));
        const V3 vn = capture_scaled_to({v[0] + n[0], v[1] + n[1], v[2] + n[2]}, s);
        v = {vn[0], vn[1], vn[2], v[3]};
    }
    const Vec4 before = vec(t[row].position);
    t[row].position = point(before[0] + v[0], before[1] + v[1], before[2] + v[2], before[3]);
    const Vec4 np = vec(t[row].position);
    const Ps2Vec probe = point(flushed(np[0]), flushed(np[1]), flushed(np[2]), np[3]);
    const float r = pvar_f32(t, row, R + cf::kRadius);
    const float hl = host::sqrt_f32(v[0] * v[0] + v[1] * v[1]);
    // A purely vertical flight has no heading in plan; the push is then straight up.
    const float ux = hl == 0.0f ? 0.0f : flushed(v[0] / hl), uy = hl == 0.0f ? 0.0f : flushed(v[1] / hl);
    const uint64_t count = collision_query_ctx(
        ctx, w(r), probe, 1, 1, row, capture_hit(row, point(ux, uy, 1.0f, f(Ps2Float{kPlanarPushMarker})), 0, 1));
    const CollisionResult res = collision_probe_ctx(ctx, probe, w(r), 0, 1, row);
    if (res.kind != kHitNone) {
        // The push-out is applied before the contact offset is taken, so the offset is relative to
        // the corrected position.
        if (res.has_push_out != 0) {
            t[row].position.x = res.push_out.x, t[row].position.y = res.push_out.y, t[row].position.z = res.push_out.z;
        }
        const Vec4 cp = vec(t[row].position);
        set_pvar_vec(t, row, R + cf::kContact,
                     {f(res.point.x) - cp[0], f(res.point.y) - cp[1], f(res.point.z) - cp[2], 0.0f});
    }
    bool impact = res.kind != kHitNone || count > 0;
    // When the probe meets a moby, its class alone decides: class 0 cancels the impact even if the
    // query above counted hits.
    if (res.kind == kHitMoby) impact = t[res.moby_index].class_id != 0;

    // state is the value from the start of the tick, so a body that first strikes something now
    // begins to roll on the next tick.
    if (state == cs::kRolling) {
        MobyRecord& m = t[row];
        m.flags = static_cast<uint16_t>((m.flags & ~uint16_t{0x8000}) | 0x4);
        const auto tpl = ctx.classes.class_spawn_template(m.class_id);
        m.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
        set_pvar_vec(t, row, R + cf::kContact, {0.0f, 0.0f, 1.0f, 0.01f});
        const Quat q = quat_from_matrix(rows_of(m));
        const float vl = len3({v[0], v[1], v[2]});
        const V3 u = vl == 0.0f ? V3{0, 0, 0} : V3{-v[0] / vl, -v[1] / vl, -v[2] / vl};
        // The axis lies flat and square to the travel: moving along +x it is +y. h is half the
        // roll angle, distance over radius; at speed 0.5 and radius 1 the body turns 0.5 radians
        // and h is 0.25.
        const V3 axis = capture_scaled_to({u[1], -u[0], 0.0f}, 1.0f);
        const float h = len3({vs[0], vs[1], vs[2]}) / r / 2.0f;
        const float sh = host::sin_f32(h);
        const Quat tq = {axis[0] * sh, axis[1] * sh, axis[2] * sh, host::cos_f32(h)};
        // The quaternion product q times tq, with w last. Normalising the rows afterwards keeps
        // rounding from building up in the matrix over many ticks.
        const Quat nq = {tq[3] * q[0] + tq[0] * q[3] + q[1] * tq[2] - q[2] * tq[1],
                         tq[3] * q[1] + tq[1] * q[3] + q[2] * tq[0] - q[0] * tq[2],
                         tq[3] * q[2] + tq[2] * q[3] + q[0] * tq[1] - q[1] * tq[0],
                         tq[3] * q[3] - ((tq[0] * q[0] + tq[1] * q[1]) + tq[2] * q[2])};
        set_rows(m, normalize_rows3(rows_of_quat(nq)));
    }

    if (impact) {
        // Up is the fallback normal, for hits that came from the query alone or a probe result
        // with a zero normal.
        V3 n = {0.0f, 0.0f, 1.0f};
        if (res.kind != kHitNone) {
            const V3 raw = {f(res.normal.x), f(res.normal.y), f(res.normal.z)};
            if (len3(raw) != 0.0f) n = capture_scaled_to(raw, 1.0f);
        }
        bool strong = false;
        if (res.kind == kHitMoby) {
            const auto tpl = ctx.classes.class_spawn_template(t[res.moby_index].class_id);
            strong = tpl && (tpl->kind_word & 0xFF) >= 5;
        }
        moby_play_anim_if_new(ctx, row, anim_of(ctx, row, capture_phase::kRolling), 0, scaled_frames(ctx, 20));
        t[row].rig_word = pvar_read_u32(t, row, R + cf::kMaskAfterImpact);
        pvar_write_u16(t, row, R + cf::kState, cs::kRolling);
        const float ground = host::sqrt_f32(n[0] * n[0] + n[1] * n[1]);
        // 0.87266463 radians is 50 degrees from upright. A normal of (0.8, 0, 0.6) leans about 53
        // degrees and ends the flight; (0.6, 0, 0.8) leans about 37 and bounces. A strong moby
        // also ends it, but just while extra slots are present.
        const bool steep = (ground != 0.0f || n[2] != 0.0f) && host::atan2_f32(ground, n[2]) > 0.87266463f;
        if (steep || (ctx.game.held_enemies.extra_slots != 0 && strong)) {
            const uint16_t event = pvar_read_u16(t, row, R + cf::kImpactEvent);
            // The top bit of the event word suppresses the event.
            if ((event & 0x8000) == 0) push_moby_event(ctx, event, 0, row);
            capture_end(ctx, row, R, true);
            return 0;
        }
        // Mirrors the velocity just when it points into the surface, so a body already leaving is
        // not turned back. (0.3, 0, -0.2) on flat ground becomes (0.3, 0, 0.2), with no speed
        // lost.
        const float d = (v[0] * n[0] + v[1] * n[1]) + v[2] * n[2];
        if (d <= 0.0f)
            for (size_t i = 0; i < 3; ++i) v[i] = v[i] - 2.0f * d * n[i];
    }
    set_pvar_vec(t, row, R + cf::kVelocity, v);

    const int32_t c = pvar_i32(t, row, R + cf::kCountdown);
    if (c == 0) {
        pvar_write_u32(t, row, R + cf::kCountdown, 0);
        capture_end(ctx, row, R, true);
        return 0;
    }
    // A count of 1 or a negative one gives 0 left and ends the flight in this tick; 2 leaves 1.
    const int32_t left = (c > 1 ? c : 1) - 1;
    pvar_write_u32(t, row, R + cf::kCountdown, static_cast<uint32_t>(left));
    const Vec4 now = vec(t[row].position);
    const V3 off = {now[0] - f(ctx.hero.position.x), now[1] - f(ctx.hero.position.y), now[2] - f(ctx.hero.position.z)};
    // Also bursts when more than 60 from the hero or nearly at rest. Speed is tested before
    // gravity is added, so the pull cannot hide a stopped body.
    if (left == 0 || len3(off) > 60.0f || len3({v[0], v[1], v[2]}) < 0.01f) {
        capture_end(ctx, row, R, true);
        return 0;
    }
    // Applied after the move and the checks, so it first shows in the next tick's movement.
    v[2] = v[2] + -0.00925f;
    set_pvar_vec(t, row, R + cf::kVelocity, v);
    const MobyRecord& m = t[row];
    const std::array<Ps2Vec, 3> rows = {Ps2Vec{m.matrix[0], m.matrix[1], m.matrix[2], m.matrix[3]},
                                        Ps2Vec{m.matrix[4], m.matrix[5], m.matrix[6], m.matrix[7]},
                                        Ps2Vec{m.matrix[8], m.matrix[9], m.matrix[10], m.matrix[11]}};
    particle_type_count(ctx.game, 18);
    if (ctx.particles != nullptr) {
        if (!creature_neighbours(ctx).particle_type18_spawn(*ctx.particles, ctx.seed, m.position, rows))
            particle_spawn_failed(ctx.game);
    } else {
        // With no particle store the values are drawn and dropped, which still moves ctx.seed on
        // for later draws.
        ps2_rand_float(ctx.seed, w(-0.1f), w(0.1f));
        ps2_rand_float(ctx.seed, w(-0.3f), w(0.3f));
        ps2_rand_float(ctx.seed, w(-0.3f), w(0.3f));
        rand_next(ctx.seed);
        ps2_rand_float(ctx.seed, Ps2Float::from_bits(0x46DAB201u), Ps2Float::from_bits(0x47433C00u));
    }
    return 2;
}

}  // namespace

}  // namespace qz::game
