/*
 * Runs a train of mobies along a closed path of points, plus the drops its cars shed. The head's
 * update sets up the head and its cars on the first tick; on later ticks it moves the head along
 * the path, chains the cars behind it by distance, and in the attack state turns hits on the cars
 * into lost cars. The head's pvars hold the shared state: car links, path segments, gaps and
 * health. A car's own update drips sludge while its timer runs and explodes once the head has
 * marked it detached. Each drop then falls, splashes at the water plane and shrinks away.
 */
#include "qz-game/src/moby_update/classes/units/dadurude/convoy.hpp"

#include <bit>
#include <cmath>
#include <optional>
#include <vector>

#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/particle_requests.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/ship_fighter.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/water_fx.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/particles/type34.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace cvy_pv = convoy_pvar;
namespace cvy_car_pv = convoy_car_pvar;
namespace cvy_sl_pv = convoy_sludge_pvar;
using CvV3 = hv::Vec3;

constexpr uint8_t kConvoyMounted = 50;
constexpr uint64_t kConvoyHint = 86;
// Added to the head's fraction per tick, so a path segment takes about five ticks whatever its
// length. The head's speed therefore follows the spacing of the path points.
constexpr float kConvoyStep = 0.2f;
// A twelfth of a path segment per tick: a gap of one segment closes in about 12 ticks, a gap of
// three in about 36.
constexpr float kConvoyGapStep = 0.083333336f;
constexpr float kConvoyCarGap = 7.0f;
constexpr float kConvoyCarSpacing = 3.5f;
// A car sheds a drop only while at least this many table slots are free, which keeps drops from
// using up the slots other spawns need.
constexpr uint32_t kConvoyDripRoom = 71;
// Three 16-bit numbers packed into one word, the first in the lowest bits; the top 16 bits stay
// zero.
constexpr uint64_t kConvoyWreck = uint64_t{1538} | uint64_t{1539} << 16 | uint64_t{1924} << 32;
constexpr uint64_t kConvoyCarWreck = uint64_t{1925} | uint64_t{1926} << 16 | uint64_t{1927} << 32;

float cv_f(const MobyArray& t, uint64_t row, uint64_t at) { return hv::load(pvar_read_word(t, row, at)); }
void cv_set_f(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, hv::word(v)); }
int32_t cv_i(const MobyArray& t, uint64_t row, uint64_t at) { return std::bit_cast<int32_t>(pvar_read_u32(t, row, at)); }
void cv_set_i(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, std::bit_cast<uint32_t>(v));
}
int16_t cv_s(const MobyArray& t, uint64_t row, uint64_t at) { return std::bit_cast<int16_t>(pvar_read_u16(t, row, at)); }
// Keeps the low 16 bits, which cv_s reads back as signed. A segment of -60 survives the round
// trip, but 40000 would come back as -25536, so segment indices must stay below 32768.
void cv_set_s(MobyArray& t, uint64_t row, uint64_t at, int64_t v) {
    pvar_write_u16(t, row, at, wrapping_cast<uint16_t>(v));
}
int32_t cv_frames(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }
// Gives 0 for a class without a spawn template. A drop spawned at that scale goes on its first
// floating tick, because a shrink step of 0 already reaches a scale of 0.
float cv_template_scale(const ServicesContext& ctx, uint16_t cls) {
    const std::optional<MobySpawnTemplate> t = ctx.classes.class_spawn_template(cls);
    return t ? hv::load(t->scale) : 0.0f;
}
float cv_wrap(float a) { return wrap_angle(a); }
void cv_set_xyz(Ps2Vec& v, const CvV3& p) {
    v.x = hv::word(p[0]);
    v.y = hv::word(p[1]);
    v.z = hv::word(p[2]);
}
CvV3 cv_row0(const MobyRecord& m) { return {hv::load(m.matrix[0]), hv::load(m.matrix[1]), hv::load(m.matrix[2])}; }
// The point 3.5 ahead of the moby along its matrix's first row.
CvV3 cv_ahead(const MobyRecord& m) {
    // The row is brought to unit length first, so a scaled matrix does not stretch the 3.5.
    return hv::add(hv::point(m.position), hv::scale(hv::unit(cv_row0(m)), kConvoyCarSpacing));
}
// Brings negative values into 0 to n - 1 as well: -60 with n = 100 gives -60 + 100 = 40, and 130
// gives 30. n must not be zero.
int64_t cv_mod(int64_t a, int64_t n) { return ((a % n) + n) % n; }

// Null for a negative or too large index, so a level without the path is handled by the callers.
// The pointer refers into the game's own path table and is not owned here.
const std::vector<Ps2Vec>* cv_path(const ServicesContext& ctx, int32_t p) {
    if (p < 0 || static_cast<uint64_t>(p) >= ctx.game.path_table.size()) return nullptr;
    return &qz::at(ctx.game.path_table, static_cast<size_t>(p));
}
int64_t cv_points(const std::vector<Ps2Vec>* path) { return path != nullptr ? static_cast<int64_t>(path->size()) : 0; }
// The index wraps both ways, which closes the path into a loop and lets callers pass i + 2 or a
// negative segment unchecked. An empty path would divide by zero, so callers test the point count
// first.
const Ps2Vec& cv_point(const std::vector<Ps2Vec>& path, int64_t i) {
    return qz::at(path, static_cast<size_t>(cv_mod(i, static_cast<int64_t>(path.size()))));
}

// The car of slot k: its row when the link names a row of the table.
std::optional<uint64_t> cv_car(const MobyArray& t, uint64_t head, int64_t k) {
    // Links hold row + 1, so that 0 can mean no car: a link of 5 names row 4. A link past the end
    // of the table also counts as no car.
    if (k < 0 || k >= kConvoyCars) return std::nullopt;
    const int32_t link = cv_i(t, head, cvy_pv::kCarLinks + 4 * static_cast<uint64_t>(k));
    if (link <= 0 || static_cast<uint64_t>(link - 1) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(link - 1);
}

float cv_hdist(const CvV3& a, const CvV3& b) { return hv::flat(hv::sub(b, a)); }

// ---- The sludge drop ---------------------------------------------------------------

Ps2Float cv_w(float v) { return hv::word(v); }
// Draws one number in the given range, scales it by the frame time factor and drops the fraction.
int32_t cv_frame_count(const ServicesContext& ctx, float lo, float hi) {
    const Ps2Float r = ps2_rand_float(ctx.seed, cv_w(lo), cv_w(hi));
    return saturating_cast<int32_t>(hv::load(formats::ps2_mul(r, ctx.game.frame_time_factor)));
}

void cv_sludge_trail(ServicesContext& ctx, uint64_t row, const Ps2Vec& velocity) {
    // One call in three goes on to emit a particle. The draw is made before the test, so a skipped
    // call still moves the shared seed on by one.
    if (rand_field15(rand_next(ctx.seed)) % 3 != 0) return;
    Ps2Vec d{};
    ps2_rand_direction(ctx.seed, cv_w(0.0f), cv_w(0.033333335f), d);
    const float size = hv::load(ps2_rand_float(ctx.seed, cv_w(2.0f), cv_w(4.0f)));
    Type02Params q;
    q.position = ctx.table[row].position;
    // The particle takes the drop's own velocity plus a random push of at most 0.0333, so the
    // trail spreads out around the falling drop.
    q.velocity = {cv_w(hv::load(d.x) + hv::load(velocity.x)), cv_w(hv::load(d.y) + hv::load(velocity.y)),
                  cv_w(hv::load(d.z) + hv::load(velocity.z))};
    q.start_size = cv_w(1.0f);
    // The drawn size also sets the final upward speed: a size of 3 gives 3 / 60 = 0.05 per tick.
    q.end_velocity = {cv_w(0.0f), cv_w(0.0f), cv_w(size * 0.0166666675f)};
    q.end_size = cv_w(2.0f);
    q.start_colour = rgba_lerp_ps2(ps2_rand_float(ctx.seed, cv_w(0.0f), cv_w(1.0f)), 0x4010c040u, 0x4010c080u);
    q.end_colour = rgba_lerp_ps2(ps2_rand_float(ctx.seed, cv_w(0.0f), cv_w(1.0f)), 0x2010c080u, 0x2010a0c0u);
    q.time_a = cv_frame_count(ctx, 8.0f, 12.0f);
    q.time_b = cv_frame_count(ctx, 40.0f, 60.000004f);
    q.time_c = cv_frame_count(ctx, 24.0f, 36.0f);
    q.options = -1;
    spawn_particle_type02(ctx, q);
}

void cv_sludge_bubble(ServicesContext& ctx, uint64_t row, float h) {
    Ps2Vec d{};
    ps2_rand_direction(ctx.seed, cv_w(0.0f), cv_w(0.0166666675f), d);
    // The random direction may point down; dropping the sign of z makes the bubble rise.
    d.z = cv_w(std::fabs(hv::load(d.z)));
    particle_type_count(ctx.game, 34);
    SparkParams p;
    random_spark_params(p, ctx.seed);
    const Ps2Float c = ps2_rand_float(ctx.seed, cv_w(0.0f), cv_w(1.0f));
    // The spark and colour draws are already done here, so this function uses the same random
    // numbers with or without a particle system.
    if (ctx.particles == nullptr) return;
    Type34Params record;
    record.size_cap = p.size;
    record.angle = wrapping_cast<uint8_t>(p.shade);
    record.frames = wrapping_cast<int16_t>(p.life);
    record.phase = p.angle;
    record.phase_step = p.turn;
    record.amplitude = p.rate;
    const auto [ok, slot] = particle_type34_spawn(*ctx.particles, cv_w(30000.0f), cv_w(h), ctx.table[row].position,
                                                  {d.x, d.y, d.z}, record);
    if (!ok) {
        particle_spawn_failed(ctx.game);
        return;
    }
    // The spawn record carries no colour, so it is written into the new particle afterwards. The
    // slot is usable only because the failed spawn has returned above.
    at(ctx.particles->particles, slot).set_u32(4, rgba_lerp_ps2(c, 0x6000c0c0u, 0x6000c000u));
}

}  // namespace

// Weights the first three matrix rows by x, y and z and adds the position, which is passed apart
// from the matrix. The rows are used as they are, so a scale in the matrix scales the offset too.
// With an identity matrix at (10, 20, 30), the offset (-0.8, 0, -6) gives (9.2, 20, 24). The
// result's w is 0.
Ps2Vec local_offset_to_world(const std::array<Ps2Float, 16>& m, float x, float y, float z, const Ps2Vec& position) {
    const CvV3 p = hv::point(position);
    CvV3 out{};
    for (size_t i = 0; i < 3; ++i)
        out[i] = p[i] + x * hv::load(m[i]) + y * hv::load(m[4 + i]) + z * hv::load(m[8 + i]);
    return {cv_w(out[0]), cv_w(out[1]), cv_w(out[2]), cv_w(0.0f)};
}

// Throws droplets up from the moby's position and lays rings at the water height h. A drop that
// lands asks for 8 droplets and 4 rings; a floating one asks for a single ring and no droplets.
void sludge_splash(ServicesContext& ctx, uint64_t row, float h, int32_t droplets, int32_t rings) {
    const Ps2Vec at_point = ctx.table[row].position;
    for (int32_t i = 0; i < droplets; ++i) {
        const float a = hv::load(ps2_rand_angle(ctx.seed));
        const float g = hv::load(ps2_rand_float(ctx.seed, cv_w(0.0f), cv_w(0.100000009f)));
        const float up = hv::load(ps2_rand_float(ctx.seed, cv_w(0.0500000045f), cv_w(0.108333342f)));
        const uint32_t s1 = rand_next(ctx.seed);
        const uint32_t s2 = rand_next(ctx.seed);
        // 0 to 30 plus 90, so a droplet lives 90 to 120 frames.
        const int32_t life = static_cast<int32_t>(rand_field15(s1) % 31) + 90;
        const Ps2Vec v{cv_w(host::cos_f32(a) * g), cv_w(host::sin_f32(a) * g), cv_w(up), cv_w(0.0f)};
        // Counted always; without a particle system no droplet and none of
        // its own draws.
        particle_type_count(ctx.game, 35);
        if (ctx.particles != nullptr &&
            !water_fx_particles(ctx).particle_type35_spawn(*ctx.particles, ctx.seed, at_point, v, (s2 >> 16) & 1u, life))
            particle_spawn_failed(ctx.game);
    }
    for (int32_t i = 0; i < rings; ++i) {
        Ps2Vec d{};
        ps2_rand_direction(ctx.seed, cv_w(1.0f), cv_w(1.0f), d);
        // Of the unit-length direction just the x and y parts are used, so a ring lies at most 1
        // away sideways. It sits 0.05 above the water plane rather than in it.
        const Ps2Vec p{cv_w(hv::load(at_point.x) + hv::load(d.x)), cv_w(hv::load(at_point.y) + hv::load(d.y)),
                       cv_w(h + 0.05f), at_point.w};
        const Ps2Float size = ps2_rand_float(ctx.seed, cv_w(3.0f), cv_w(6.0f));
        particle_type_count(ctx.game, 46);
        if (ctx.particles == nullptr) continue;
        const auto [ok, slot] = water_fx_particles(ctx).particle_type46_spawn(
            *ctx.particles, ctx.seed, size, cv_w(i == 0 ? 1.0f : -1.0f), p, Ps2Vec{}, cv_w(h));
        if (!ok) {
            particle_spawn_failed(ctx.game);
            continue;
        }
        // These draws happen only for a ring that was really spawned, so a failed spawn changes
        // which random numbers later code receives.
        const int32_t life = cv_frame_count(ctx, 30.0f, 90.0f);
        const uint32_t colour = rgba_lerp_ps2(ps2_rand_float(ctx.seed, cv_w(0.0f), cv_w(1.0f)), 0x20002080u, 0x20008080u);
        Particle& q = at(ctx.particles->particles, slot);
        q.set_depth_window(68);
        q.set_frames_u16(wrapping_cast<uint16_t>(life));
        q.set_u32(4, colour);
    }
}

void convoy_sludge_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The pvar block must exist before the counter and velocity below are read.
    pvar_extend(t, row, cvy_sl_pv::kBlock);
    const float h = ctx.game.water_state.water_plane.height;
    if (t[row].always_active != 0) {
        cv_set_s(t, row, cvy_sl_pv::kOffScreen, 0);
    } else {
        // Counts the ticks in a row with always_active at zero. Past 15 scaled frames the drop is
        // removed; a single tick with it set starts the count again.
        const int16_t n = wrapping_add(cv_s(t, row, cvy_sl_pv::kOffScreen), int16_t{1});
        cv_set_s(t, row, cvy_sl_pv::kOffScreen, n);
        if (n > cv_frames(ctx, 15)) {
            despawn_moby(ctx, row);
            return;
        }
    }
    // Read before this tick's move, so the water test works on the height the drop had when the
    // tick began.
    const float z = hv::load(t[row].position.z);
    if (t[row].state == convoy_sludge_state::kFalling) {
        // Gravity, added to the velocity's z once per tick before the move at the end.
        cv_set_f(t, row, cvy_sl_pv::kVelocity + 8, cv_f(t, row, cvy_sl_pv::kVelocity + 8) + -0.0041666674f);
        if (z > h + 3.0f) cv_sludge_trail(ctx, row, pvar_read_vec4(t, row, cvy_sl_pv::kVelocity));
        // Below the surface the drop keeps a quarter of its velocity: a fall of -0.4 goes on as
        // -0.1. The state changes in the same tick, so the big splash happens once per drop.
        if (h > z) {
            const Ps2Vec v = pvar_read_vec4(t, row, cvy_sl_pv::kVelocity);
            pvar_write_vec4(t, row, cvy_sl_pv::kVelocity,
                            {cv_w(hv::load(v.x) * 0.25f), cv_w(hv::load(v.y) * 0.25f), cv_w(hv::load(v.z) * 0.25f),
                             cv_w(hv::load(v.w) * 0.25f)});
            t[row].state = convoy_sludge_state::kFloating;
            sludge_splash(ctx, row, h, 8, 4);
        }
    } else if (t[row].state == convoy_sludge_state::kFloating) {
        // A third of the pull used in the air, so the drop sinks slowly while it shrinks.
        cv_set_f(t, row, cvy_sl_pv::kVelocity + 8, cv_f(t, row, cvy_sl_pv::kVelocity + 8) + -0.001388889f);
        const float s = cv_template_scale(ctx, kConvoySludgeClass);
        const int32_t j = cv_frames(ctx, 60);
        // Tests the shared frame counter and not the drop's age, so floating drops emit on the
        // same frames.
        if (ctx.frame % 4 == 0) {
            sludge_splash(ctx, row, h, 0, 1);
            cv_sludge_bubble(ctx, row, h);
        }
        // The step is based on the template's scale, not the drop's own. A drop at full template
        // scale lasts 60 scaled frames, and one spawned at half of it lasts 30.
        const float step = s / static_cast<float>(j);
        const float scale = hv::load(t[row].scale);
        // Ends the drop when a further step would reach or cross zero. The absolute value lets a
        // negative scale shrink toward zero in the same way.
        if (step >= std::fabs(scale)) {
            t[row].scale = cv_w(0.0f);
            despawn_moby(ctx, row);
            return;
        }
        const float next = scale > 0.0f ? scale - step : scale + step;
        t[row].scale = cv_w(next);
        if (next == 0.0f) {
            despawn_moby(ctx, row);
            return;
        }
    }
    // Read again after the state code, so on the landing tick the drop already moves with the
    // quartered velocity.
    const Ps2Vec v = pvar_read_vec4(t, row, cvy_sl_pv::kVelocity);
    MobyRecord& m = t[row];
    m.position = {cv_w(hv::load(m.position.x) + hv::load(v.x)), cv_w(hv::load(m.position.y) + hv::load(v.y)),
                  cv_w(hv::load(m.position.z) + hv::load(v.z)), cv_w(hv::load(m.position.w) + hv::load(v.w))};
    const float vx = hv::load(v.x), vy = hv::load(v.y);
    const float l = host::sqrt_f32(vx * vx + vy * vy);
    // Takes a fixed 0.00111 off the horizontal speed, keeping its direction: a speed of 0.0111 is
    // multiplied by 0.9. At or below that amount the factor is 0, which stops the drift and also
    // avoids dividing by a zero length. The vertical speed is left to gravity.
    const float k = std::fabs(l) > 0.0011111113f ? (l - 0.0011111113f) / l : 0.0f;
    pvar_write_vec4(t, row, cvy_sl_pv::kVelocity, {cv_w(vx * k), cv_w(vy * k), v.z, v.w});
}

// ---- The car ---------------------------------------------------------------------

void spawn_convoy_sludge(ServicesContext& ctx, float x, const Ps2Vec& point, const Ps2Vec& velocity) {
    // With no slot to be had the drop is simply left out; the caller is not told.
    const SlotSpawn s = spawn_moby(ctx, kConvoySludgeClass);
    if (!s.taken) return;
    MobyArray& t = ctx.table;
    pvar_extend(t, s.slot, cvy_sl_pv::kBlock);
    const Ps2Float rx = ps2_rand_angle(ctx.seed);
    const Ps2Float rz = ps2_rand_angle(ctx.seed);
    const float scale = cv_template_scale(ctx, kConvoySludgeClass);
    MobyRecord& m = t[s.slot];
    m.state = convoy_sludge_state::kFalling;
    m.position = point;
    m.rotation.x = rx;
    m.rotation.z = rz;
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 255;
    // x is a factor on the class's template scale, not a scale in itself.
    m.scale = cv_w(x * scale);
    pvar_write_vec4(t, s.slot, cvy_sl_pv::kVelocity, velocity);
}

void convoy_car_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, cvy_car_pv::kBlock);
    if (t[row].state == convoy_car_state::kInTrain) {
        const int32_t timer = cv_i(t, row, cvy_car_pv::kDripTimer);
        // cv_place_cars starts the timer at a marked path point. It runs down to 1 here and the
        // branch below then clears it; until it is 0 another marked point cannot start it again.
        if (timer >= 2) {
            cv_set_i(t, row, cvy_car_pv::kDripTimer, timer - 1);
            const uint32_t r = rand_field15(rand_next(ctx.seed));
            // One tick in twelve on average, so a timer of 60 sheds about five drops when the
            // other two conditions hold. The random number is drawn even when they do not.
            if (r % 12 == 0 && t[row].always_active != 0 && t.free_count >= kConvoyDripRoom) {
                const MobyRecord& m = t[row];
                const Ps2Vec point = local_offset_to_world(m.matrix, -0.8f, 0.0f, -6.0f, m.position);
                Ps2Vec d{};
                ps2_rand_direction(ctx.seed, cv_w(0.0f), cv_w(0.06666667f), d);
                // The car's movement since its last update stands in for its velocity. The drop
                // inherits it, with a small random push and a slight downward speed added.
                const Ps2Vec pos = t[row].position, prev = pvar_read_vec4(t, row, cvy_car_pv::kPrevious);
                const Ps2Vec v{cv_w(hv::load(d.x) + hv::load(pos.x) - hv::load(prev.x)),
                               cv_w(hv::load(d.y) + hv::load(pos.y) - hv::load(prev.y)),
                               cv_w(hv::load(d.z) + ((hv::load(pos.z) - hv::load(prev.z)) - 0.033333335f)),
                               cv_w(hv::load(pos.w) - hv::load(prev.w))};
                const float size = hv::load(ps2_rand_float(ctx.seed, cv_w(0.5f), cv_w(1.0f)));
                spawn_convoy_sludge(ctx, size, point, v);
            }
        } else if (timer != 0) {
            cv_set_i(t, row, cvy_car_pv::kDripTimer, 0);
        }
        // Must come after the drip code, which would otherwise see no movement. cv_detach reads
        // the same value to give a lost car its velocity.
        pvar_write_vec4(t, row, cvy_car_pv::kPrevious, t[row].position);
    } else if (t[row].state == convoy_car_state::kDetached) {
        // Runs for a single tick: the state set below matches no branch of this function, so the
        // car does not explode again.
        spawn_explosion_fx(ctx, explosion_records::kFxStandard, 5.0f, 13.0f, row, t[row].position, -1);
        spawn_wreck_pieces(ctx, row, kConvoyCarWreck);
        MobyRecord& m = t[row];
        m.state = convoy_car_state::kExploded;
        m.always_active = 0;
        m.flags = static_cast<uint16_t>(m.flags | moby_flag::kSimple);
    }
}

// ---- The head ------------------------------------------------------------------------

void convoy_reset_cars(ServicesContext& ctx, uint64_t head) {
    MobyArray& t = ctx.table;
    const int64_t n = cv_points(cv_path(ctx, cv_i(t, head, cvy_pv::kPathInUse)));
    for (uint64_t k = 0; k < kConvoyCars; ++k) {
        // Starts the search in cv_place_cars 100 points before the end of the path, behind a head
        // at point 0. With 250 points that is 150; with 40 it is -60, which cv_point wraps to 20.
        cv_set_s(t, head, cvy_pv::kSegments + 2 * k, n - 100);
        cv_set_f(t, head, cvy_pv::kGaps + 4 * k, 0.0f);
    }
}

namespace {

void cv_spread_fighters(ServicesContext& ctx, uint64_t head) {
    MobyArray& t = ctx.table;
    const int16_t group = cv_s(t, head, cvy_pv::kFighterGroup);
    // A group number that does not fit a signed byte is taken as no group, and no fighter is
    // moved.
    if (group < -128 || group > 127) return;
    std::vector<uint64_t> fighters;
    for (const uint64_t m : group_members(ctx, group))
        if (m < t.size() && t[m].class_id == kShipFighterClass) fighters.push_back(m);
    if (fighters.empty()) return;
    const int32_t attack = cv_i(t, head, cvy_pv::kAttackPath);
    const std::vector<Ps2Vec>* found = cv_path(ctx, attack);
    const std::vector<Ps2Vec> points = found != nullptr ? *found : std::vector<Ps2Vec>{};
    const int64_t np = static_cast<int64_t>(points.size());
    const int64_t n = static_cast<int64_t>(fighters.size());
    // Whole division spaces the fighters: 10 points and 3 fighters give a step of 3, so they start
    // at points 0, 3 and 6. With more fighters than points the step is 0 and they share the first
    // point.
    const int16_t step = wrapping_cast<int16_t>(np / n);
    for (int64_t k = 0; k < n; ++k) {
        const uint64_t f = fighters[static_cast<size_t>(k)];
        const int64_t j = k * step;
        // Without a usable attack path the fighters are put at the zero vector, still with the
        // path number and point 0 step stored below.
        t[f].position = np > 0 ? cv_point(points, j) : Ps2Vec{};
        pvar_extend(t, f, ship_fighter_pvar::kBlock);
        cv_set_i(t, f, ship_fighter_pvar::kPoint, wrapping_cast<int32_t>(j));
        cv_set_f(t, f, ship_fighter_pvar::kFraction, 0.0f);
        cv_set_i(t, f, ship_fighter_pvar::kPath, attack);
    }
}

void cv_start(ServicesContext& ctx, uint64_t head) {
    MobyArray& t = ctx.table;
    // Comes before the pending-request test, so the fighters get their places even when the head
    // is removed straight away.
    cv_spread_fighters(ctx, head);
    if (level_request_pending(ctx, t[head].respawn_group)) {
        despawn_moby(ctx, head);
        return;
    }
    t[head].activation_distance = 255;
    t[head].spawn_mark = 512;
    cv_set_i(t, head, cvy_pv::kPathInUse, cv_i(t, head, cvy_pv::kIdlePath));
    const std::vector<Ps2Vec>* idle = cv_path(ctx, cv_i(t, head, cvy_pv::kPathInUse));
    t[head].position = idle != nullptr && !idle->empty() ? idle->front() : Ps2Vec{};
    // -1 means no voice yet, which makes cv_running_sound ask for one.
    cv_set_i(t, head, cvy_pv::kVoice, -1);
    cv_set_f(t, head, cvy_pv::kHealth, kConvoyHealth);
    cv_set_i(t, head, cvy_pv::kCarCount, kConvoyCars);
    cv_set_i(t, head, cvy_pv::kPoint, 0);
    cv_set_f(t, head, cvy_pv::kFraction, 0.0f);
    t[head].state = convoy_state::kIdle;
    const float s = 2.0f * cv_template_scale(ctx, kConvoyCarClass);
    for (uint64_t k = 0; k < kConvoyCars; ++k) {
        const SlotSpawn c = spawn_moby(ctx, kConvoyCarClass);
        // Stores the slot plus one. A failed spawn leaves 0, which cv_car reads as no car, and the
        // train runs with that slot empty.
        cv_set_i(t, head, cvy_pv::kCarLinks + 4 * k, c.taken ? static_cast<int32_t>(c.slot + 1) : 0);
        if (!c.taken) continue;
        pvar_extend(t, c.slot, cvy_car_pv::kBlock);
        const MobyRecord& h = t[head];
        MobyRecord& car = t[c.slot];
        car.spawn_mark = 512;
        car.activation_distance = 255;
        car.always_active = 1;
        car.render_word = h.render_word;
        car.colour = h.colour;
        // The cars begin stacked on the head; cv_place_cars spreads them along the path from the
        // next tick on.
        car.position = h.position;
        car.rotation = h.rotation;
        car.flags = static_cast<uint16_t>(h.flags & ~0x20u);
        car.scale = cv_w(s);
    }
    // Needs kPathInUse, set above, because the starting segments are counted from that path's end.
    convoy_reset_cars(ctx, head);
}

void cv_advance(ServicesContext& ctx, uint64_t head, int64_t n) {
    MobyArray& t = ctx.table;
    float frac = cv_f(t, head, cvy_pv::kFraction) + kConvoyStep;
    // The point moves on only above 1: 0.9 becomes 1.1, which leaves 0.1 on the next segment,
    // while exactly 1.0 is kept for a tick. The excess is carried over, so no distance is lost at
    // a point.
    if (frac > 1.0f) {
        frac -= 1.0f;
        // The last point is followed by point 0. With no path the point stays put, since a modulo
        // by zero is not defined.
        if (n != 0) cv_set_i(t, head, cvy_pv::kPoint, static_cast<int32_t>((int64_t{cv_i(t, head, cvy_pv::kPoint)} + 1) % n));
    }
    cv_set_f(t, head, cvy_pv::kFraction, frac);
    for (uint64_t k = 0; k < kConvoyCars; ++k) {
        const float g = cv_f(t, head, cvy_pv::kGaps + 4 * k);
        // Moves the gap toward zero from either side and snaps to zero within the last step, so it
        // cannot swing past.
        const float next = std::fabs(g) <= kConvoyGapStep ? 0.0f : (g > 0.0f ? g - kConvoyGapStep : g + kConvoyGapStep);
        cv_set_f(t, head, cvy_pv::kGaps + 4 * k, next);
        // True just on the tick the gap closes, so the event is sent once per closing and not for
        // cars that had no gap.
        if (g != 0.0f && next == 0.0f)
            if (const std::optional<uint64_t> car = cv_car(t, head, static_cast<int64_t>(k))) push_moby_event(ctx, 0, 0, *car);
    }
}

// Places the head between two points and turns it gradually from this segment's direction to the
// next one's. At a fraction of 1 the angles equal those the next segment starts with, so there is
// no jump at a point.
void cv_head_pose(ServicesContext& ctx, uint64_t head, const std::vector<Ps2Vec>& path) {
    MobyArray& t = ctx.table;
    const int64_t i = cv_i(t, head, cvy_pv::kPoint);
    const CvV3 p0 = hv::point(cv_point(path, i)), p1 = hv::point(cv_point(path, i + 1)),
               p2 = hv::point(cv_point(path, i + 2));
    const float f = cv_f(t, head, cvy_pv::kFraction);
    // The differences run from the next point back to the current one, against the direction of
    // travel.
    const float yaw0 = hv::heading(p0[1] - p1[1], p0[0] - p1[0]), yaw1 = hv::heading(p1[1] - p2[1], p1[0] - p2[0]);
    const float pitch0 = hv::heading(p1[2] - p0[2], cv_hdist(p0, p1));
    const float pitch1 = hv::heading(p2[2] - p1[2], cv_hdist(p1, p2));
    MobyRecord& m = t[head];
    m.rotation.y = cv_w(cv_wrap(pitch0 + f * cv_wrap(pitch1 - pitch0)));
    // Wrapping the difference makes the turn take the short way: from 170 to -170 degrees it
    // covers 20 degrees, not 340 backwards.
    m.rotation.z = cv_w(cv_wrap(yaw0 + f * cv_wrap(yaw1 - yaw0)));
    cv_set_xyz(m.position, hv::add(p0, hv::scale(hv::sub(p1, p0), f)));
}

// floor(t) as the console takes it: truncated (saturating), one less for a
// negative remainder.
int64_t cv_floor(float v) {
    // For -0.25 the cast gives 0, which is greater, so the result is -1; -2.0 stays -2.
    const int32_t w = saturating_cast<int32_t>(v);
    return static_cast<float>(w) > v ? int64_t{w} - 1 : int64_t{w};
}

// Builds the train from front to back. Each car is put where the path comes within 7 of a
// reference point, taken first from the head and then from the car just handled, so the head must
// be posed before this runs.
void cv_place_cars(ServicesContext& ctx, uint64_t head, const std::vector<Ps2Vec>& path) {
    MobyArray& t = ctx.table;
    const int64_t n = static_cast<int64_t>(path.size());
    CvV3 origin = cv_ahead(t[head]);
    const int32_t count = std::min(std::max(cv_i(t, head, cvy_pv::kCarCount), 0), kConvoyCars);
    // Holds origin by reference, so after each car the distances are measured from the new
    // reference point.
    const auto dist = [&](int64_t i) { return hv::length(hv::sub(hv::point(cv_point(path, i)), origin)); };
    for (int32_t k = 0; k < count; ++k) {
        const uint64_t ku = static_cast<uint64_t>(k);
        const std::optional<uint64_t> car = cv_car(t, head, k);
        // A missing car leaves origin as it was, so the next car closes up to the one in front.
        if (!car) continue;
        pvar_extend(t, *car, cvy_car_pv::kBlock);
        // Carries on from the segment found last tick, which keeps the search short. It walks
        // forward until e is the last point beyond 7 and c the first one within it.
        int64_t e = cv_s(t, head, cvy_pv::kSegments + 2 * ku);
        int64_t c = (e + 1) % n;
        // A point at 7 or nearer ends the search; when there is none (the
        // head off its path, points not numbers) the search stops after a
        // lap and the slot keeps its values this tick.
        bool found = true;
        for (int64_t steps = 0; !(dist(c) <= kConvoyCarGap); ++steps) {
            if (steps == n) {
                found = false;
                break;
            }
            e = c;
            c = (c + 1) % n;
        }
        if (found) {
            const float de = dist(e), dc = dist(c);
            // The w of a path point can mark it as a place to drip. The test for a stopped timer
            // keeps a car that stays on the same segment for several ticks from restarting it.
            if (hv::load(cv_point(path, e).w) == kConvoyDripMarker && cv_i(t, *car, cvy_car_pv::kDripTimer) == 0) {
                if (ctx.game.flow_mode == 0) push_moby_event(ctx, 2, 0, *car);
                cv_set_i(t, *car, cvy_car_pv::kDripTimer, cv_frames(ctx, 60));
            }
            // Finds by linear interpolation where the distance becomes 7: with de = 9 and dc = 5
            // it is (9 - 7) / (9 - 5) = 0.5. When e is itself within 7 the car stays at e, and the
            // division is skipped.
            const float frac = de > kConvoyCarGap ? (de - kConvoyCarGap) / (de - dc) : 0.0f;
            // The segment without the gap is stored, so a closing gap shifts where the car is
            // shown but not where the next search begins.
            cv_set_s(t, head, cvy_pv::kSegments + 2 * ku, e);
            cv_set_f(t, head, cvy_pv::kCarFractions + 4 * ku, frac);
            const float g = cv_f(t, head, cvy_pv::kGaps + 4 * ku);
            int64_t a = e, b = c, d = (c + 1) % n;
            float f = frac;
            // A gap holds the car back by that many segments. With frac 0.25 and g 1.5, tv is
            // -1.25, the floor is -2 and f is 0.75, so the car stands three quarters along the
            // segment two before e. Adding n keeps the indices positive for gaps of less than a
            // lap.
            if (g != 0.0f) {
                const float tv = frac - g;
                const int64_t w = cv_floor(tv);
                f = tv - static_cast<float>(w);
                a = n + e + w;
                b = n + c + w;
                d = n + (c + 1) % n + w;
            }
            const CvV3 pa = hv::point(cv_point(path, a)), pb = hv::point(cv_point(path, b)),
                       pd = hv::point(cv_point(path, d));
            const float yaw_a = hv::heading(pa[1] - pb[1], pa[0] - pb[0]);
            const float yaw_b = hv::heading(pb[1] - pd[1], pb[0] - pd[0]);
            const float pitch_a = hv::heading(pa[2] - pb[2], cv_hdist(pa, pb));
            const float pitch_b = hv::heading(pb[2] - pd[2], cv_hdist(pb, pd));
            MobyRecord& m = t[*car];
            cv_set_xyz(m.position, hv::add(pa, hv::scale(hv::sub(pb, pa), f)));
            // This is the blended slope with its sign turned. The heights above are subtracted in
            // the opposite order to cv_head_pose, so head and cars tilt the same way.
            m.rotation.y = cv_w(cv_wrap(cv_wrap(pitch_a - pitch_b) * f - pitch_a));
            m.rotation.z = cv_w(cv_wrap(yaw_a + f * cv_wrap(yaw_b - yaw_a)));
            moby_refresh_grid(ctx.game, t, ctx.classes, *car);
        }
        // Also done when the search failed, so the following cars line up behind the place where
        // this one still stands.
        origin = cv_ahead(t[*car]);
    }
}

// Always takes the last car off the train, whichever one was hit, and moves it to the hit car's
// place. It then looks as if the hit car broke away, while the links of the remaining slots need
// no change.
void cv_detach(ServicesContext& ctx, uint64_t head, int32_t last, int32_t hit_slot) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> hit = cv_car(t, head, hit_slot);
    const std::optional<uint64_t> gone = cv_car(t, head, last);
    if (!gone) {
        if (hit) push_moby_event(ctx, 1, 0, *hit);
        return;
    }
    pvar_extend(t, *gone, cvy_car_pv::kBlock);
    t[*gone].state = convoy_car_state::kDetached;
    t[*gone].kept_in_grid = 0;
    // Must be read before the position is overwritten below, or the jump to the hit car's place
    // would count as velocity.
    const Ps2Vec p = t[*gone].position, prev = pvar_read_vec4(t, *gone, cvy_car_pv::kPrevious);
    pvar_write_vec4(t, *gone, cvy_car_pv::kVelocity,
                    {cv_w(hv::load(p.x) - hv::load(prev.x)), cv_w(hv::load(p.y) - hv::load(prev.y)),
                     cv_w(hv::load(p.z) - hv::load(prev.z)), cv_w(hv::load(p.w) - hv::load(prev.w))});
    for (const uint64_t at : {cvy_car_pv::kSpinA, cvy_car_pv::kSpinB}) {
        const float r = hv::load(ps2_rand_float(ctx.seed, cv_w(20.0f), cv_w(60.0f)));
        // 20 to 60 degrees per second, turned into radians per tick at 60 ticks: a draw of 60
        // gives about 0.01745.
        cv_set_f(t, *gone, at, r * 0.0174532924f * 0.0166666675f);
    }
    if (hit) {
        t[*gone].position = t[*hit].position;
        t[*gone].rotation = t[*hit].rotation;
        push_moby_event(ctx, 1, 0, *hit);
    }
}

// The slots behind the hit one move up; the car keeping slot v closes the gap.
void cv_close_up(ServicesContext& ctx, uint64_t head, int32_t v, int32_t last, int64_t n) {
    MobyArray& t = ctx.table;
    const auto seg = [&](int32_t j) { return cv_s(t, head, cvy_pv::kSegments + 2 * static_cast<uint64_t>(j)); };
    const auto gap = [&](int32_t j) { return cv_f(t, head, cvy_pv::kGaps + 4 * static_cast<uint64_t>(j)); };
    // Both segments are read before the slots are shifted, because the gap is measured between
    // their old values. The caller makes sure that v + 1 is a valid slot.
    const int32_t sv = seg(v), sv1 = seg(v + 1);
    // Runs upward so that slot j + 1 still holds its old value when it is copied.
    for (int32_t j = v; j < last; ++j) cv_set_f(t, head, cvy_pv::kGaps + 4 * static_cast<uint64_t>(j), gap(j + 1));
    // gap(v) is by now the old gap of slot v + 1. With segments 10 and 7 and no old gap, the car
    // in slot v starts 3 segments back, where the car behind it was, and then catches up.
    float g = static_cast<float>(sv - sv1) + gap(v);
    // The two segments may lie on either side of the path's end: 2 and 98 on 100 points give -96,
    // which becomes 4.
    if (g < 0.0f) g += static_cast<float>(n);
    cv_set_f(t, head, cvy_pv::kGaps + 4 * static_cast<uint64_t>(v), g);
    for (int32_t j = v; j < last; ++j) cv_set_s(t, head, cvy_pv::kSegments + 2 * static_cast<uint64_t>(j), seg(j + 1));
}

// True when the head was destroyed.
bool cv_damage(ServicesContext& ctx, uint64_t head, int64_t n) {
    // Adds up the hits on the cars, takes them from the head's health and removes at most one car
    // per call. The head itself is never looked up in the damage table.
    MobyArray& t = ctx.table;
    const std::vector<DamageRecord>& ring = ctx.game.damage_table.records;
    float total = 0.0f;
    bool noted = false;
    int32_t hit_slot = 0;
    const int32_t count = cv_i(t, head, cvy_pv::kCarCount);
    for (int32_t k = 0; k < std::min(count, kConvoyCars); ++k) {
        const std::optional<uint64_t> car = cv_car(t, head, k);
        if (!car) continue;
        const uint8_t s = t[*car].damage_slot;
        // 255 means no hit. The target is compared too, because a record in the ring may belong to
        // another moby than this car.
        if (s == 255 || s >= ring.size() || ring[s].target != *car) continue;
        const DamageRecord& rec = ring[s];
        if (rec.hit_kind != 0 && rec.source_kind != 2) {
            total += hv::load(rec.strength);
            t[*car].damage_slot = 255;
            noted = true;
            // When several cars are hit in one tick, the one furthest back counts as the hit car.
            hit_slot = k;
        } else if (rec.hit_kind == 0) {
            t[*car].damage_slot = 255;
        }
    }
    float health = cv_f(t, head, cvy_pv::kHealth);
    // Health stops at 0 instead of changing sign, and a negative value is moved toward 0 as well.
    if (total >= std::fabs(health)) {
        health = 0.0f;
    } else {
        health = health > 0.0f ? health - total : health + total;
    }
    cv_set_f(t, head, cvy_pv::kHealth, health);
    if (total == 0.0f) return false;
    const int32_t last = count - 1;
    // Health is compared in eighths. With 8 cars, one is lost once health is at 7/8 or less. A
    // blow that takes half the health still costs one car now; the next goes with a later hit,
    // since a tick without damage has returned above.
    if (!noted || health / kConvoyHealth * 8.0f > static_cast<float>(last)) return false;
    HintSlot hint = help_record_slot(ctx.game, kConvoyHint);
    hint.shown = -1;
    help_record_store(ctx.game, kConvoyHint, hint);
    cv_set_i(t, head, cvy_pv::kCarCount, last);
    cv_detach(ctx, head, last, hit_slot);
    // If the last car was the one hit, nothing behind it has to move up.
    if (hit_slot < last && last < kConvoyCars) cv_close_up(ctx, head, hit_slot, last, n);
    // The head goes together with its last car, which by the test above happens only when health
    // has run out.
    if (count != 1) return false;
    push_moby_event(ctx, 2, 0, head);
    // The explosion and the wreck pieces are made from the head's row, so the row is given up
    // after them.
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 3.0f, 13.0f, head, t[head].position, -1);
    spawn_wreck_pieces(ctx, head, kConvoyWreck);
    despawn_moby(ctx, head);
    return true;
}

void cv_running_sound(ServicesContext& ctx, uint64_t head) {
    MobyArray& t = ctx.table;
    const int32_t voice = cv_i(t, head, cvy_pv::kVoice);
    if (ctx.sound != nullptr) {
        // The voice is kept while this head still owns it; once it has ended or passed to another
        // moby, a new one is requested. Without a sound system the request is repeated only while
        // the stored voice is -1.
        if (voice >= 0 && ctx.sound->voice_owned(static_cast<uint32_t>(voice), static_cast<uint32_t>(head))) return;
    } else if (voice != -1) {
        return;
    }
    cv_set_i(t, head, cvy_pv::kVoice, push_moby_event(ctx, 0, 4, head));
}

}  // namespace

void dadurude_convoy_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, cvy_pv::kBlock);
    switch (t[row].state) {
        case convoy_state::kStart: cv_start(ctx, row); return;
        case convoy_state::kIdle:
            if (ctx.hero.state == kConvoyMounted) {
                t[row].state = convoy_state::kAttack;
                // The point and the car segments are indices into the old path and mean nothing on
                // the new one, so they are reset together with the switch. The cars' reset reads
                // kPathInUse and has to come last.
                cv_set_i(t, row, cvy_pv::kPoint, 0);
                cv_set_i(t, row, cvy_pv::kPathInUse, cv_i(t, row, cvy_pv::kAttackPath));
                convoy_reset_cars(ctx, row);
            }
            break;
        case convoy_state::kAttack: break;
        default: return;
    }
    const std::vector<Ps2Vec>* path = cv_path(ctx, cv_i(t, row, cvy_pv::kPathInUse));
    const int64_t n = cv_points(path);
    // Also runs without a path, so gaps keep closing; the head and cars then stay where they are.
    cv_advance(ctx, row, n);
    if (n > 0) {
        cv_head_pose(ctx, row, *path);
        cv_place_cars(ctx, row, *path);
    }
    // Hits are taken in the attack state only. When the head is destroyed its row has been
    // despawned, so the tick must end here before the sound code uses that row.
    if (t[row].state == convoy_state::kAttack && cv_damage(ctx, row, n)) return;
    cv_running_sound(ctx, row);
}

}  // namespace qz::game
