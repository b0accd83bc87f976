/*
 * Flies a trooper's shot and runs the airborne trooper's hover, hum, aim and exhaust. A shot gets
 * its velocity, life and shooter stored in pvars at spawn; the update reads them back each tick,
 * casts a ray along the path, and either moves the shot on with a trail particle or ends it with a
 * sound and a shell. The trooper's side also keeps its state in pvars, and its steps run in a
 * fixed order, because hover moves the position that the hum and aim steps then read. The random
 * draws share one seed in the context.
 */
#include "qz-game/src/moby_update/classes/units/drop_trooper.hpp"

#include <cmath>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace tsv = trooper_shot_pvar;
namespace dtv = drop_trooper_pvar;
using V3 = hv::Vec3;

constexpr float kTrooperSpin = 0.104719765f;  // 6 degrees a tick
constexpr float kTrooperFlyBy = 15.0f;
constexpr float kTrooperHumReach = 32.0f;
// 45 degrees, the limit on either side for heading and pitch; the 20 degrees below limit only the
// third heading.
constexpr float kTrooperQuarter = 0.7853982f;
constexpr float kTrooperTwenty = 0.34906584f;
constexpr float kTrooperHoverTop = 0.25f;
// One 240th, so an amplitude that starts at 0 takes about 60 hover calls to reach 0.25.
constexpr float kTrooperHoverStep = 0.004166667f;
constexpr uint32_t kTrooperHitMarker = 0x45afdf66u;  // 5627.925
constexpr EffectMobyTemplate kTrooperShell{4, kBlastShellClass};
constexpr uint8_t kTrooperFlyBySound = 9;
constexpr uint8_t kTrooperImpactSound = 8;
constexpr uint8_t kTrooperHumSound = 7;

float tr_pf(const MobyArray& t, uint64_t row, uint64_t offset) { return pvar_read_word(t, row, offset).to_host(); }
void tr_set_pf(MobyArray& t, uint64_t row, uint64_t offset, float v) {
    pvar_write_f32(t, row, offset, Ps2Float::from_host(v));
}
// Reinterprets the bits, so 0xffffffff reads as -1. The hum voice test depends on negative values
// surviving the trip through the unsigned pvar word.
int32_t tr_pi(const MobyArray& t, uint64_t row, uint64_t offset) {
    return std::bit_cast<int32_t>(pvar_read_u32(t, row, offset));
}
void tr_set_pi(MobyArray& t, uint64_t row, uint64_t offset, int32_t v) {
    pvar_write_u32(t, row, offset, std::bit_cast<uint32_t>(v));
}
int32_t tr_sc(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }
Ps2Vec tr_words(const V3& v, float w) { return {hv::word(v[0]), hv::word(v[1]), hv::word(v[2]), hv::word(w)}; }
// A NaN fails both comparisons and is returned unchanged.
float tr_clamp(float v, float limit) { return v < -limit ? -limit : (v > limit ? limit : v); }

// int(x times the frame-time factor) by the console's multiply, saturating.
int32_t tr_frames(Ps2Float x, Ps2Float factor) { return ps2_float_to_int(ps2_mul(x, factor)); }

// The shot's end: its impact sound, a small green-yellow shell where it is,
// and it is gone.
void trooper_shot_impact(ServicesContext& ctx, uint64_t row) {
    push_moby_event_ex(ctx, kTrooperImpactSound, 0, row, kDropTrooperClass);
    const Ps2Vec at = ctx.table[row].position;
    spawn_effect_moby(ctx, kTrooperShell, 0.5f, row, at, Ps2Vec{}, tr_sc(ctx, 15), 144, 192, 0, 96);
    // Comes last because the sound event and the shell both refer to this row.
    despawn_moby(ctx, row);
}

// The shot's trail particle at its new position.
void trooper_shot_trail(ServicesContext& ctx, uint64_t row) {
    Ps2Vec j1{}, j2{};
    // The seed is passed from one draw to the next, so reordering these calls changes the values
    // they yield.
    ps2_rand_direction(ctx.seed, Ps2Float::from_host(1.0f / 240.0f), Ps2Float::from_host(1.0f / 240.0f), j1);
    ps2_rand_direction(ctx.seed, Ps2Float::from_host(1.0f / 30.0f), Ps2Float::from_host(1.0f / 30.0f), j2);
    const Ps2Float factor = ctx.game.frame_time_factor;
    const int32_t t1 = tr_frames(ps2_rand_float(ctx.seed, Ps2Float::from_host(2.0f), Ps2Float::from_host(2.0f)), factor);
    const int32_t t2 = tr_frames(ps2_rand_float(ctx.seed, Ps2Float::from_host(5.0f), Ps2Float::from_host(10.0f)), factor);
    const int32_t t3 = tr_frames(ps2_rand_float(ctx.seed, Ps2Float::from_host(5.0f), Ps2Float::from_host(10.0f)), factor);
    Type02Params p;
    p.position = ctx.table[row].position;
    p.velocity = {j1.x, j1.y, j1.z};
    // The fourth component of each random vector serves as a particle size: j1 gives the start
    // size and j2 the end size.
    p.start_size = j1.w;
    p.end_velocity = {j2.x, j2.y, j2.z};
    p.end_size = j2.w;
    p.start_colour = 0x8000c070u;
    p.end_colour = 0x4000c0c0u;
    p.time_a = t1;
    p.time_b = t2;
    p.time_c = t3;
    p.options = 24;
    spawn_particle_type02(ctx, p);
}

}  // namespace

// Returns false when no slot is free, with nothing written here. On success the new row takes its
// look from the shooter, its place from the point and its motion from the velocity.
bool trooper_shot_spawn(ServicesContext& ctx, uint64_t shooter, const std::array<float, 4>& velocity,
                        const std::array<float, 4>& point) {
    const SlotSpawn s = spawn_moby(ctx, kTrooperShotClass);
    if (!s.taken) return false;
    MobyArray& t = ctx.table;
    const uint64_t row = s.slot;
    {
        // The references into the table live only inside this block. The row is looked up again
        // after the pvar calls instead of holding a reference across them.
        const MobyRecord& from = t[shooter];
        const uint32_t prefix = from.render_word;
        const std::array<uint8_t, 4> colour = from.colour;
        MobyRecord& m = t[row];
        m.spawn_mark = 255;
        m.activation_distance = 255;
        m.always_active = 0;
        m.state = 0;
        // Multiplies the scale the spawn left on the row, so the shot is three times that size.
        m.scale = hv::word(hv::load(m.scale) * 3.0f);
        m.render_word = prefix;
        m.colour = colour;
        m.position = tr_words({point[0], point[1], point[2]}, point[3]);
    }
    pvar_extend(t, row, tsv::kBlock);
    for (uint64_t k = 0; k < 4; ++k) tr_set_pf(t, row, tsv::kVelocity + 4 * k, qz::at(velocity, k));
    pvar_write_u32(t, row, tsv::kWarned, 0);
    // The count is scaled to the frame rate here once; the update then takes off exactly 1 a tick.
    tr_set_pi(t, row, tsv::kLife, tr_sc(ctx, 240));
    // Stored as row + 1, so that 0 can mean no shooter: row 7 is kept as 8, and the update takes
    // the 1 off again before it compares.
    tr_set_pi(t, row, tsv::kShooter, narrow<int32_t>(strict_add(shooter, uint64_t{1})));
    MobyRecord& m = t[row];
    m.rotation.z = hv::word(hv::heading(velocity[1], velocity[0]));
    // The pitch compares the climb with the horizontal speed. A velocity of (3, 4, 5) has a flat
    // length of 5, so it climbs at 45 degrees, and the rotation takes the negated angle.
    const float flat = host::sqrt_f32(velocity[0] * velocity[0] + velocity[1] * velocity[1]);
    m.rotation.y = hv::word(-hv::heading(velocity[2], flat));
    m.always_active = 0;
    m.flags = static_cast<uint16_t>(m.flags | 1u);
    return true;
}

void trooper_shot_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, tsv::kBlock);
    // The position before this tick's move. The fly-by distance and both ends of the ray are
    // measured from it.
    const V3 p = hv::point(t[row].position);
    // The fly-by warning, once.
    if (pvar_read_u32(t, row, tsv::kWarned) == 0 &&
        hv::length(hv::sub(hv::point(ctx.hero.position), p)) < kTrooperFlyBy) {
        push_moby_event_ex(ctx, kTrooperFlyBySound, 0, row, kDropTrooperClass);
        pvar_write_u32(t, row, tsv::kWarned, 1);
    }
    // The fly-by test above runs in any state; the spin, the ray and the movement need state 0.
    if (t[row].state != 0) return;
    t[row].rotation.x = hv::word(wrap_angle(hv::load(t[row].rotation.x) + kTrooperSpin));
    // While the hero wears body 2, four hits in five carry no damage.
    float damage = 1.0f;
    // The strength has to be in the template before the ray runs, so the draw is made on each tick
    // of flight and not just on a hit. With any other body the seed is left alone.
    if (hero_body_override(ctx) == 2) damage = rand_field15(rand_next(ctx.seed)) % 5 == 0 ? 1.0f : 0.0f;
    const V3 v{tr_pf(t, row, tsv::kVelocity), tr_pf(t, row, tsv::kVelocity + 4), tr_pf(t, row, tsv::kVelocity + 8)};
    const float vw = tr_pf(t, row, tsv::kVelocity + 12);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    hit.direction = tr_words(v, vw);
    hit.hit_kind = 0x00010003;
    hit.strength = hv::word(damage);
    hit.direction_present = 1;
    hit.hit_value = std::bit_cast<int16_t>(t[row].class_id);
    hit.byte_a = 0;
    // The ray starts two steps behind the shot and ends one step ahead. At x = 10 with a velocity
    // of 2 it runs from 6 to 12, so the rays of successive ticks overlap and something that moves
    // in behind the shot can still be met.
    const V3 from = hv::sub(p, hv::scale(v, 2.0f));
    const V3 to = hv::add(p, v);
    const CollisionResult r = collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, tr_words(from, 1.0f),
                                                 tr_words(to, 1.0f), 16, 1, row, hit);
    bool flies = false;
    if (r.kind == kHitNone) {
        const int32_t life = tr_pi(t, row, tsv::kLife);
        // A life of 240 gives 239 moves; the tick that finds 1 left ends the shot with the same
        // impact as a hit.
        if (life <= 1) {
            tr_set_pi(t, row, tsv::kLife, 0);
        } else {
            tr_set_pi(t, row, tsv::kLife, strict_sub(life, 1));
            flies = true;
        }
    } else {
        const int32_t shooter = tr_pi(t, row, tsv::kShooter);
        // A hit on the shooter's own row doesn't stop the shot, which matters just after the
        // spawn, when the ray reaches back past the muzzle. Life isn't counted down on such a
        // tick. A stored 0 matches no row, so then any hit ends the flight.
        flies = r.kind == kHitMoby && shooter > 0 && r.moby_index == static_cast<uint64_t>(shooter) - 1;
    }
    if (!flies) {
        trooper_shot_impact(ctx, row);
        return;
    }
    // The move must come before the trail, which reads the position back from the row. The w
    // component is carried over unchanged.
    t[row].position = tr_words(to, hv::load(t[row].position.w));
    trooper_shot_trail(ctx, row);
}

// Picks a heading from the point or, when there is motion, from the motion, and starts a creature
// jump with it. Both walk target words are set to -1 first.
void trooper_face_point(ServicesContext& ctx, uint64_t row, float x, float y, const std::array<float, 4>& motion,
                        uint8_t blend) {
    MobyArray& t = ctx.table;
    tr_set_pf(t, row, dtv::kWalkTarget, -1.0f);
    tr_set_pf(t, row, dtv::kWalkTarget + 4, -1.0f);
    const V3 at = hv::point(t[row].position);
    float a = host::atan2_f32(at[1] - y, at[0] - x);
    const auto [mx, my, mz, mw] = motion;
    // Any non-zero component counts as motion, even w alone. With x and y both 0 the heading then
    // becomes 0 and the point is ignored.
    const bool moving = mx != 0.0f || my != 0.0f || mz != 0.0f || mw != 0.0f;
    if (moving) {
        if (mx != 0.0f) a = host::atan2_f32(my, mx);
        else a = my != 0.0f ? host::atan2_f32(my, mx) : 0.0f;
        // The marker in w is compared by its bits and turns z and the flat length into
        // multipliers. A motion of (0.6, 0.8, 1.5) multiplies the stride rate by 1.5 and the
        // stride speed by 1. The products are written back, so repeated calls compound.
        if (std::bit_cast<uint32_t>(mw) == kTrooperHitMarker) {
            tr_set_pf(t, row, dtv::kStrideRate, tr_pf(t, row, dtv::kStrideRate) * mz);
            tr_set_pf(t, row, dtv::kStrideSpeed, tr_pf(t, row, dtv::kStrideSpeed) * host::sqrt_f32(mx * mx + my * my));
        }
    }
    creature_jump_start(ctx, row, dtv::kRig, a, blend, 1, 0);
}

uint16_t trooper_sound_word(const MobyArray& mobys, uint64_t row) { return pvar_read_u16(mobys, row, dtv::kSoundWord); }

// Each result is the dot product of one chosen matrix row with v; the fourth column is ignored.
// With rows 0, 1 and 2 of a rotation this turns a world offset into the moby's own frame: if row 0
// is (0, 1, 0), an offset of (0, 5, 0) has a local x of 5.
std::array<float, 3> matrix_rows_dot(const std::array<uint32_t, 3>& rows, const std::array<float, 3>& v,
                                     const std::array<std::array<float, 4>, 4>& matrix) {
    std::array<float, 3> out{};
    for (uint64_t k = 0; k < 3; ++k) {
        const std::array<float, 4>& r = qz::at(matrix, qz::at(rows, k));
        qz::at(out, k) = r[0] * v[0] + r[1] * v[1] + r[2] * v[2];
    }
    return out;
}

namespace {

std::array<std::array<float, 4>, 4> trooper_rows(const MobyRecord& m) {
    std::array<std::array<float, 4>, 4> rows{};
    // The record keeps the matrix as 16 words in row order, so row 1, column 2 is word 6.
    for (uint64_t r = 0; r < 4; ++r)
        for (uint64_t c = 0; c < 4; ++c) qz::at(qz::at(rows, r), c) = hv::load(qz::at(m.matrix, 4 * r + c));
    return rows;
}

// The heading and pitch of the offset in the trooper's frame.
std::pair<float, float> trooper_aim_angles(const MobyRecord& m, const V3& offset) {
    // No normalising is needed: a uniform scale in the rows multiplies all three local components
    // alike and leaves both angles as they were.
    const std::array<float, 3> local = matrix_rows_dot({0, 1, 2}, offset, trooper_rows(m));
    const float h = hv::heading(local[1], local[0]);
    const float p = hv::heading(local[2], hv::flat(local));
    return {h, p};
}

// Bobs the trooper around its stored anchor with three sines, one for each axis, each with its own
// phase and rate.
void trooper_hover(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    float amp = tr_pf(t, row, dtv::kAmplitude);
    // Within one step of the top the amplitude snaps to it. Without this it would keep stepping
    // over and under 0.25: 0.247 is 0.003 away and goes straight to 0.25.
    if (std::fabs(kTrooperHoverTop - amp) <= kTrooperHoverStep) amp = kTrooperHoverTop;
    else amp = amp < kTrooperHoverTop ? amp + kTrooperHoverStep : amp - kTrooperHoverStep;
    tr_set_pf(t, row, dtv::kAmplitude, amp);
    auto phase = [&](uint64_t rate, uint64_t at) {
        // Wrapping keeps the phase small, so that the fixed rate isn't lost to float rounding
        // after a long hover.
        const float next = wrap_angle(tr_pf(t, row, at) + tr_pf(t, row, rate));
        tr_set_pf(t, row, at, next);
        return next;
    };
    const float px = phase(dtv::kRateX, dtv::kPhaseX);
    const float py = phase(dtv::kRateY, dtv::kPhaseY);
    const float pz = phase(dtv::kRateZ, dtv::kPhaseZ);
    const V3 anchor{tr_pf(t, row, dtv::kHoverAnchor), tr_pf(t, row, dtv::kHoverAnchor + 4),
                    tr_pf(t, row, dtv::kHoverAnchor + 8)};
    // Built from the anchor each time and not from the last position, so the bob never adds up to
    // drift. It also means that a position set elsewhere is overwritten here unless the anchor
    // moves too.
    const V3 at = hv::add(anchor, hv::scale({host::sin_f32(px), host::sin_f32(py), host::sin_f32(pz)}, amp));
    t[row].position = tr_words(at, hv::load(t[row].position.w));
}

void trooper_hum(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Written as a negated comparison so that a NaN distance also returns.
    if (!(hv::length(hv::sub(hv::point(ctx.hero.position), hv::point(t[row].position))) <= kTrooperHumReach)) return;
    const int32_t voice = tr_pi(t, row, dtv::kHumVoice);
    bool start = false;
    // With a sound system the hum restarts once its voice is gone or belongs to another row.
    // Without one nobody can be asked, so only the stored -1 starts it.
    if (ctx.sound != nullptr)
        start = voice < 0 || !ctx.sound->voice_owned(static_cast<uint32_t>(voice), narrow<uint32_t>(row));
    else
        start = voice == -1;
    if (!start) return;
    // The returned voice must be kept; with -1 still stored, each tick in reach would push another
    // hum.
    tr_set_pi(t, row, dtv::kHumVoice, push_moby_event(ctx, kTrooperHumSound, 4, row));
}

// Turns the aim point into clamped joint angles. Mode 2 returns at once and leaves the angles of
// earlier ticks in place.
void trooper_aim(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (tr_pi(t, row, dtv::kAimMode) == 2) return;
    const int32_t target = tr_pi(t, row, dtv::kAimTarget);
    V3 aim{tr_pf(t, row, dtv::kAimPoint), tr_pf(t, row, dtv::kAimPoint + 4), tr_pf(t, row, dtv::kAimPoint + 8)};
    // The target is stored as row + 1, and the bound is checked before the row is read. A target
    // of class 0 replaces the stored aim point with the hero's head; any other target keeps the
    // stored point.
    if (target > 0 && static_cast<uint64_t>(target) - 1 < t.size() && t[static_cast<uint64_t>(target) - 1].class_id == 0)
        aim = hv::point(ctx.hero.head_point);
    const MobyRecord& m = t[row];
    V3 eye = hv::point(m.position);
    eye[2] = eye[2] + 2.0f;
    const auto [h, p] = trooper_aim_angles(m, hv::sub(aim, eye));
    // Clamped first and halved after, then written to two slots whose sum is the full clamped
    // angle. A target 60 degrees to the side gives 45, so 22.5 in each; one at 30 degrees gives 15
    // in each.
    const float heading = tr_clamp(h, kTrooperQuarter) * 0.5f;
    const float pitch = tr_clamp(p, kTrooperQuarter) * 0.5f;
    tr_set_pf(t, row, dtv::kHeading2, heading);
    tr_set_pf(t, row, dtv::kHeading1, heading);
    tr_set_pf(t, row, dtv::kPitch2, pitch);
    tr_set_pf(t, row, dtv::kPitch1, pitch);
    // The third pair of angles is refreshed only in states 4 and 5 and otherwise keeps its last
    // values.
    if (m.state != 4 && m.state != 5) return;
    const std::array<std::array<float, 4>, 4> rows = trooper_rows(m);
    const V3 r0 = hv::unit({rows[0][0], rows[0][1], rows[0][2]});
    const V3 r1 = hv::scale(hv::unit({rows[1][0], rows[1][1], rows[1][2]}), 0.5f);
    // A second origin, one unit along the trooper's first axis and half a unit along its second.
    // The axes are normalised, so the trooper's scale doesn't shift it. Its angles are stored
    // whole, not halved.
    const V3 from = hv::add(hv::add(hv::point(m.position), r0), r1);
    const auto [h3, p3] = trooper_aim_angles(m, hv::sub(aim, from));
    tr_set_pf(t, row, dtv::kPitch3, tr_clamp(p3, kTrooperQuarter));
    tr_set_pf(t, row, dtv::kHeading3, tr_clamp(h3, kTrooperTwenty));
}

// One exhaust particle from joint 4 or 5, three in four ticks.
void trooper_exhaust(ServicesContext& ctx, uint64_t row, uint32_t joint) {
    uint32_t& seed = ctx.seed;
    auto rf = [&](float a, float b) { return ps2_rand_float(seed, Ps2Float::from_host(a), Ps2Float::from_host(b)); };
    // This test comes before the joint pose is worked out, so a skipped tick costs a single draw.
    if (rf(0.0f, 1.0f).to_host() > 0.75f) return;
    const Ps2Mat4 pose = moby_class_joint_pose(ctx, row, joint, nullptr);
    const float a = rf(-0.2f, 0.2f).to_host();
    // Moves against the joint's first axis. With a between -0.2 and 0.2 the length is 0.04 to
    // 0.06.
    V3 v = hv::scale(hv::unit(hv::point(pose[0])), -((a + 1.0f) * 3.0f / 60.0f));
    const float b = rf(-0.2f, 0.2f).to_host();
    const float c = rf(-1.5f, 1.5f).to_host() / 60.0f;
    Ps2Vec jitter{};
    ps2_rand_direction(seed, Ps2Float::from_host(c), Ps2Float::from_host(c), jitter);
    v = hv::add(v, hv::point(jitter));
    v[2] = v[2] - (b + 1.0f) * 2.0f / 60.0f;
    const Ps2Float size1 = rf(0.2f, 0.2f);
    const Ps2Float size2 = rf(0.4f, 0.4f);
    const uint32_t colour1 = rgba_lerp_ps2(rf(0.0f, 1.0f), 0x801010ffu, 0x801080ffu);
    const uint32_t colour2 = rgba_lerp_ps2(rf(0.0f, 1.0f), 0x400000c0u, 0x4030ffffu);
    const Ps2Float factor = ctx.game.frame_time_factor;
    auto timer = [&](float base) {
        // The base varies by a tenth either way before it is scaled: at a factor of 1, a base of
        // 20 gives about 18 to 22 frames.
        const Ps2Float r = rf(-0.1f, 0.1f);
        return tr_frames(ps2_mul(ps2_add(r, ps2::kOne), Ps2Float::from_host(base)), factor);
    };
    const int32_t t1 = timer(5.0f);
    const int32_t t2 = timer(20.0f);
    const int32_t t3 = timer(20.0f);
    Type02Params p;
    p.position = {pose[3].x, pose[3].y, pose[3].z, ctx.table[row].position.w};
    p.velocity = {hv::word(v[0]), hv::word(v[1]), hv::word(v[2])};
    p.start_size = size1;
    p.end_size = size2;
    p.start_colour = colour1;
    p.end_colour = colour2;
    p.time_a = t1;
    p.time_b = t2;
    p.time_c = t3;
    p.options = -1;
    spawn_particle_type02(ctx, p);
}

}  // namespace

// Runs the trooper's shared per-tick steps, whatever its state; only the hover and the exhaust
// depend on the state.
void trooper_hover_and_aim(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Saved before the hover moves the row, so it holds the height the trooper had on entry.
    tr_set_pf(t, row, dtv::kHoverBaseZ, hv::load(t[row].position.z));
    const uint8_t state = t[row].state;
    if (state != 0 && state != 10) trooper_hover(ctx, row);
    trooper_hum(ctx, row);
    trooper_aim(ctx, row);
    // Follows the aim step, so that the angles written this tick are already in the pvars.
    // Manipulator k is paired with number k + 1.
    for (uint32_t k = 0; k < 3; ++k)
        joint_manip_update(ctx, row, row, qz::at(dtv::kManips, k), k + 1, Ps2Float::from_host(0.05f),
                           Ps2Float::from_host(0.3f));
    if (ctx.hero.state_kind != 22 && t[row].always_active != 0 && t[row].state != 10) {
        trooper_exhaust(ctx, row, 4);
        trooper_exhaust(ctx, row, 5);
    }
    // The trooper leaves with the level-18 scene.
    const GameState& g = ctx.game;
    // The scene pointer is tested before its frame is read. The window covers frames 3, 4 and 5,
    // and the despawn stands last because all the steps above use the row.
    if (g.current_level == 18 && g.flow_mode == 2 && g.pending_scene && g.pending_scene->frame >= 3 &&
        g.pending_scene->frame <= 5)
        despawn_moby(ctx, row);
}

}  // namespace qz::game
