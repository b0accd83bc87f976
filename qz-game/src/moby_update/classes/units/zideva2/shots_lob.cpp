// The level-18 boss's lob shell and its smoke trail (see shots.hpp).
#include <array>
#include <optional>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/shots.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type44.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vlp = vuduza_lob_pvar;
using host_words::f;
using host_words::h;

using LobLanes = std::array<float, 4>;

// A hero in this state makes the update drop the shell at once, with no blast.
constexpr uint32_t kVuduzaLobHeldState = 114;
// Hitting a moby of the first class blasts with the shell's own flags. Hitting the second strips
// them down to bit 2 before the blast.
constexpr uint16_t kVuduzaLobBlastClass = 419, kVuduzaLobSoftClass = 479;
constexpr uint64_t kVuduzaLobSmokeTexture = 23;

LobLanes lob_lanes(const Ps2Vec& v) { return {h(v.x), h(v.y), h(v.z), h(v.w)}; }
Ps2Vec lob_vec(const LobLanes& l) { return {f(l[0]), f(l[1]), f(l[2]), f(l[3])}; }
// The word is stored unsigned. Reading it as signed lets the frame counts be subtracted and
// compared as ordinary integers.
int32_t lob_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}
float lob_dot(const Ps2Vec& row, float x, float y, float z) { return h(row.x) * x + h(row.y) * y + h(row.z) * z; }

// min that takes the other value for a NaN.
float lob_min(float a, float b) {
    if (a != a) return b;
    if (b != b) return a;
    return a < b ? a : b;
}

// Ends the shell: builds the blast from the flag bits, sets it off at the shell's position and
// removes the row. Bit 0 doubles the shell and flash sizes, and bit 2 zeroes the blast radius and
// skips the object query. The row is gone on return, so the caller must not touch it again.
void lob_explode(ServicesContext& ctx, uint64_t row, uint32_t flags) {
    MobyArray& t = ctx.table;
    const bool heavy = (flags & 1u) != 0, harmless = (flags & 4u) != 0;
    ExplosionRecord blast;
    blast.blast_radius = harmless ? 0.0f : 1.5f;
    blast.blast_damage = 1.0f;
    blast.shell_size = heavy ? 4.0f : 2.0f;
    blast.flash_size = heavy ? 2.0f : 1.0f;
    blast.far_distance = 9.0f;
    blast.effect_scale = heavy ? 2.0f : 0.75f;
    blast.glow_size = 5.0f;
    blast.spark_count = 20;
    blast.fire_count = 6;
    blast.ember_count = 32;
    blast.debris_count = 0;
    blast.blast_sound = 1;
    blast.shake = 0;
    const Ps2Vec at = t[row].position;
    explode_at(ctx, blast, row, at, 0);
    if (!harmless && hero_body_override(ctx) == 2)
        collision_query_objects_ctx(ctx, f(2.0f), f(3.0f), 1.0f, row, at, 2, 0, 1, 0);
    despawn_moby(ctx, row);
}

}  // namespace

// Drops one smoke puff and one type 21 particle at a shared random point between the current
// position and position plus step. Calling it before the shell moves spreads the smoke along the
// path about to be flown instead of bunching it at the frame positions.
void vuduza_shots_trail_puffs(ServicesContext& ctx, uint64_t row, const Ps2Vec& step, int32_t frames) {
    Ps2Vec drift{};
    ps2_rand_direction(ctx.seed, f(0.0016666668f), f(0.0033333336f), drift);
    // A fraction from 0 to 1 along the step: with a step of 2 on x and c at 0.25, the puff sits
    // 0.5 ahead of the shell.
    const float c = h(ps2_rand_float(ctx.seed, f(0.0f), f(1.0f)));
    const Ps2Vec& p = ctx.table[row].position;
    const std::array<Ps2Float, 3> point{f(h(p.x) + c * h(step.x)), f(h(p.y) + c * h(step.y)),
                                        f(h(p.z) + c * h(step.z))};
    const int32_t life = formats::ps2_scale_frames(ctx.game.frame_time_factor, frames);
    Type44Params puff;
    puff.size = f(40000.0f);
    puff.growth = f(1000.0f);
    puff.drag = f(1.0f);
    puff.drift = f(-0.0002f);
    puff.fourth = f(0.0f);
    puff.position = point;
    puff.velocity = {drift.x, drift.y, drift.z};
    puff.frames = wrapping_cast<int16_t>(life);
    puff.colour = 0x00606060u;
    puff.spin = 3;
    puff.alpha = 127;
    // With a particle system at hand the puff is spawned directly, because its slot is needed to
    // patch single bytes afterwards. Otherwise the wrapper spawns it without those patches.
    if (ctx.particles == nullptr) {
        spawn_particle_type44(ctx, puff);
    } else {
        particle_type_count(ctx.game, 44);
        ParticleSystem& ps = *ctx.particles;
        const auto [made, slot] = particle_type44_spawn(ps, puff, 0);
        if (made) {
            Particle& q = qz::at(ps.particles, slot);
            // This draw gives 0 to 254 and happens only after a successful spawn, so a failed one
            // leaves the random sequence one step shorter.
            q.set_u8(8, narrow<uint8_t>(rand_field15(rand_next(ctx.seed)) % 255));
            q.set_u8(2, particle_texture_slot(ps, kVuduzaLobSmokeTexture));
            q.set_u8(3, 68);
        } else {
            particle_spawn_failed(ctx.game);
        }
    }
    // Lanes 8 to 11 are the third row of the shell's matrix, scaled down to a small velocity along
    // that axis.
    const auto& mx = ctx.table[row].matrix;
    const Ps2Vec up{f(h(mx[8]) * 0.02f), f(h(mx[9]) * 0.02f), f(h(mx[10]) * 0.02f), f(h(mx[11]) * 0.02f)};
    spawn_particle_type21(ctx, f(20000.0f), {point[0], point[1], point[2], p.w}, up, 0x4f007fffu, 0x1fffffffu, life,
                          1);
}

// Flies the shell for one update. It aims afresh at the target from where the shell is now, bends
// that step by the curve angles, eases from the launch velocity into it, moves, then tests the
// path just covered. Aiming again on each update keeps the flight on schedule despite the bend and
// the easing.
void vuduza_shots_lob_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < vlp::kBlock) return;
    if (ctx.hero.state == kVuduzaLobHeldState || ctx.game.flow_mode == 2) {
        despawn_moby(ctx, row);
        return;
    }
    if (t[row].state != 0) return;

    const int32_t n = lob_i32(t, row, vlp::kFlown);
    const int32_t frames = lob_i32(t, row, vlp::kFrames);
    const int32_t blend = lob_i32(t, row, vlp::kBlend);
    const LobLanes target = lob_lanes(pvar_read_vec4(t, row, vlp::kTarget));
    const LobLanes launch = lob_lanes(pvar_read_vec4(t, row, vlp::kLaunch));
    const Ps2Vec old = t[row].position;
    const LobLanes pos = lob_lanes(old);
    // Updates left, counting this one. With 60 frames, 20 flown and the target 80 away on x, the
    // step is 80 / 40 = 2. The shell blasts once flown reaches frames, so a shell still flying
    // enters its next update with at least 1 left.
    const float left = static_cast<float>(wrapping_sub(frames, n));
    LobLanes s{};
    for (size_t i = 0; i < 4; ++i) s[i] = (target[i] - pos[i]) / left;

    const float psi = host::angle_of(s[1], s[0]);
    const formats::Ps2Mat34 hm = formats::euler_to_matrix(f(0.0f), f(0.0f), f(psi));
    const formats::Ps2Mat34 cm = formats::euler_to_matrix(f(0.0f), pvar_read_word(t, row, vlp::kCurvePitch),
                                                          pvar_read_word(t, row, vlp::kCurveYaw));
    std::array<float, 3> l{};
    // The step is turned into a frame aligned with its own heading, rotated there by the curve
    // matrix, and turned back to world axes. This makes the curve angles relative to the direction
    // of flight. An identity curve matrix would give the step back, apart from rounding.
    for (size_t i = 0; i < 3; ++i) l[i] = lob_dot(hm[i], s[0], s[1], s[2]);
    std::array<float, 3> m{};
    for (size_t k = 0; k < 3; ++k) m[k] = l[0] * h(cm[0][int(k)]) + l[1] * h(cm[1][int(k)]) + l[2] * h(cm[2][int(k)]);
    LobLanes x{};
    for (size_t k = 0; k < 3; ++k) x[k] = m[0] * h(hm[0][int(k)]) + m[1] * h(hm[1][int(k)]) + m[2] * h(hm[2][int(k)]);
    x[3] = s[3];

    // With a blend of 20, update 5 is a quarter of the way from launch velocity to guided step. A
    // blend of 0 divides to NaN or infinity, and lob_min turns both into 1, which means full
    // guidance from the start.
    const float blend_t = lob_min(static_cast<float>(n) / static_cast<float>(blend), 1.0f);
    LobLanes v{};
    for (size_t i = 0; i < 4; ++i) v[i] = launch[i] + blend_t * (x[i] - launch[i]);
    // Must run before the position changes, since the puffs start from the table's position and
    // reach forward by this step.
    vuduza_shots_trail_puffs(ctx, row, lob_vec(v), 20);

    LobLanes moved{};
    for (size_t i = 0; i < 4; ++i) moved[i] = pos[i] + v[i];
    MobyRecord& me = t[row];
    me.position = lob_vec(moved);
    me.rotation.z = f(host::angle_of(v[1], v[0]));
    const float flat = host::sqrt_f32(v[0] * v[0] + v[1] * v[1]);
    // Negated, so a climbing shell has a negative pitch: a velocity of (1, 0, 1) gives about
    // -0.785.
    me.rotation.y = f(-host::angle_of(v[2], flat));
    // A tenth of pi per update, so one full turn takes 20 updates.
    pvar_write_f32(t, row, vlp::kSpin, f(wrap_angle(h(pvar_read_word(t, row, vlp::kSpin)) + 0.31415927f)));
    const int32_t flown = wrapping_add(n, 1);
    pvar_write_u32(t, row, vlp::kFlown, wrapping_cast<uint32_t>(flown));

    uint32_t flags = pvar_read_u32(t, row, vlp::kFlags);
    // The whole segment from old to new position is tested, so a fast shell can't skip over
    // something between the two points.
    const CollisionResult hit = collision_segment_query(ctx, old, t[row].position, 0, 1, row);
    bool blast = flown >= frames;
    if (hit.kind == 0) blast = true;
    // Mobys of other classes don't set the shell off, and it flies on through them.
    if (hit.kind == 1 && hit.moby_index < t.size()) {
        const uint16_t c = t[hit.moby_index].class_id;
        if (c == kVuduzaLobBlastClass) blast = true;
        if (c == kVuduzaLobSoftClass) {
            // Keeps just the harmless bit: 7 becomes 4 and 3 becomes 0, so the blast below is
            // never the heavy one.
            flags &= 4u;
            pvar_write_u32(t, row, vlp::kFlags, flags);
            blast = true;
        }
    }
    if (blast) {
        lob_explode(ctx, row, flags);
        return;
    }
    const float remaining = static_cast<float>(wrapping_sub(frames, flown));
    // The target marker shows during roughly the last 60 frames, scaled by the frame time factor.
    // At a factor of 1, a shell with 100 frames starts showing it once 40 are flown.
    if ((flags & 2u) != 0 && remaining <= 60.0f * h(ctx.game.frame_time_factor)) {
        const std::optional<uint16_t> record = unit_record_at(18, kVuduzaLobMarkerAddress);
        // The record number fills the upper 16 bits of the call word and the kind the lower ones.
        // Without a record no marker is queued.
        if (record)
            deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBatches, row));
    }
}

// Builds the ground marker, a two by two quad centred on the target rather than on the shell. Size
// and class are checked again here, so a row that doesn't hold a lob shell yields nothing.
std::optional<FxPrimBatch> vuduza_shots_lob_marker_hook(const MobyArray& table, const GameState&, uint64_t row) {
    if (row >= table.size()) return std::nullopt;
    const MobyRecord& m = table[row];
    if (m.class_id != kVuduzaLobClass || m.pvars.size() < vlp::kBlock) return std::nullopt;
    const LobLanes tp = lob_lanes(pvar_read_vec4(table, row, vlp::kTarget));
    const int32_t n = lob_i32(table, row, vlp::kFlown);
    // The low four bits of the flown count give a 16-update cycle. Count 4 is the peak, with green
    // at about 240, and count 12 the trough, at about 32.
    const float pulse = (host::sin_f32(static_cast<float>(n & 15) * 0.0625f * 6.28318f) + 1.0f) / 2.0f;
    const uint32_t g = static_cast<uint32_t>(saturating_cast<int32_t>(32.0f + 208.0f * pulse)) & 0xFFu;
    const uint32_t colour = 240u | g << 8 | 128u << 24;
    // Raised slightly so the quad doesn't lie exactly level with the target point.
    const float z = tp[2] + 0.1f;
    FxPrim q;
    q.corners = {{{tp[0] + 1.0f, tp[1] + 1.0f, z},
                  {tp[0] + 1.0f, tp[1] - 1.0f, z},
                  {tp[0] - 1.0f, tp[1] + 1.0f, z},
                  {tp[0] - 1.0f, tp[1] - 1.0f, z}}};
    q.uv = {{{1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {0.0f, 1.0f}}};
    q.colours = {colour, colour, colour, colour};
    return FxPrimBatch{{q}, 13, 0, 0};
}

}  // namespace qz::game
